#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/ModMatrix.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/KnobWithLabel.h"
#include "ui/toolkit/ModDisplayRegistry.h"
#include "ui/toolkit/ParamAttachments.h"
#include "ui/toolkit/Selector.h"
#include "ui/toolkit/ZavrinKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace zavrin::ui
{

// The simplified (macro) form of the synth page: eight macro knobs, four BYPASS pills and five
// modulation pairs in six tiles. A pair is a source menu and a depth knob editing one row of the
// engine's matrix directly; a source change clears the whole row, so the pair leaves at most one
// source in it. The window re-reads the pairs after anything that can change the matrix. A 33 ms
// timer dims a bypassed group (still usable) to 40 %.
class SimplifiedSynthBody : public juce::Component, private juce::Timer
{
public:
    using KnobAttachment = KnobParamAttachment<KnobWithLabel>;

    struct ModPair
    {
        ModDest dest = ModDest::macroFilter;
        std::unique_ptr<Selector> source;
        std::unique_ptr<ZavrinKnob> amount;
        std::int32_t sourceIndex = 0; // the ModSource 0..5 the pair shows and edits
    };

    SimplifiedSynthBody(ZavrinAudioProcessor& processor, ModDisplayRegistry* registry);
    ~SimplifiedSynthBody() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Public so that tests can step the dimming without waiting for the clock.
    void timerCallback() override;
    // Hands the stepping to the window's poll, which calls timerCallback() on its own tick: the
    // message thread then wakes once a tick for the whole window instead of once more per page.
    void stopOwnClock() { stopTimer(); }

    // Sets a pair from its matrix row (read under the engine lock): the strongest source, the lower
    // index on a tie, Velocity at zero depth for an empty row. Never writes the matrix. Indices
    // outside the pairs are ignored.
    void refreshModPairFromLive(int pair);
    // A new preset's sources (LFO 1, Aftertouch, Velocity, Joystick X, Joystick Y) at zero depth,
    // shown without touching the matrix: a new preset's matrix is empty.
    void applyDefaultModSourcesForNewPreset();

    // The menu's change: clears the row, shows the source at zero depth and writes that depth.
    void handleSourceChange(ModPair& pair);
    // The depth knob's change: writes the cell of the shown source.
    void writeDepth(ModPair& pair);

    std::array<ModPair, 5> modPairs;
    ZavrinAudioProcessor& processor;
    ModDisplayRegistry* modDisplayRegistry;

    std::unique_ptr<KnobWithLabel> voiceKnob, percussionKnob;
    std::unique_ptr<KnobAttachment> voiceAttachment, percussionAttachment;
    std::unique_ptr<KnobWithLabel> filterKnob, filterShapeKnob;
    Button filterBypassPill{{}, ButtonSize::Switch};
    std::unique_ptr<KnobAttachment> filterAttachment, filterShapeAttachment;
    std::unique_ptr<ButtonParamAttachment> filterBypassAttachment;
    std::atomic<float>* filterEnableValue = nullptr;
    std::unique_ptr<KnobWithLabel> ampShapeKnob;
    std::unique_ptr<KnobAttachment> ampShapeAttachment;
    std::unique_ptr<KnobWithLabel> gritKnob, crushKnob, spaceKnob;
    std::unique_ptr<KnobAttachment> gritAttachment, crushAttachment, spaceAttachment;
    Button gritBypassPill{{}, ButtonSize::Switch};
    Button crushBypassPill{{}, ButtonSize::Switch};
    Button spaceBypassPill{{}, ButtonSize::Switch};
    std::unique_ptr<ButtonParamAttachment> gritBypassAttachment, crushBypassAttachment, spaceBypassAttachment;
    std::atomic<float>* gritEnableValue = nullptr;
    std::atomic<float>* crushEnableValue = nullptr;
    std::atomic<float>* spaceEnableValue = nullptr;

    std::array<juce::Rectangle<int>, 6> tileBounds;
    std::array<juce::Rectangle<int>, 6> dividerBounds;
    std::array<juce::Rectangle<int>, 6> captionBounds;

private:
    std::unique_ptr<KnobWithLabel> makeMacroKnob(const juce::String& caption, const juce::String& paramId,
                                                 KnobSize size, KnobWithLabel::Formatter formatter,
                                                 std::unique_ptr<KnobAttachment>& attachment);
    void buildBypassPill(Button& pill, const char* componentId, const char* paramId,
                         std::unique_ptr<ButtonParamAttachment>& attachment, std::atomic<float>*& enableValue);
    void buildModPair(ModPair& pair, ModDest dest, int index);
    void bindAnalytics();
    // Shows a source at a knob position without notifications.
    void showPair(ModPair& pair, int source, float position);
};

} // namespace zavrin::ui
