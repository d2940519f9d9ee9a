#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/KnobWithLabel.h"
#include "ui/toolkit/ModDisplayRegistry.h"
#include "ui/toolkit/ParamAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// The knob card of the performance side panel: six small knobs that play the phrase sequencer's
// performance parameters live. The first, the timing knob, edits the swing; held still for four
// seconds it opens a per-beat editor in which it edits one beat's lurch, chosen with the BEAT button.
// Opened from swing mode, the editor carries the swing over as a pending per-beat pattern that is
// written only when the user really changes a value, so that merely looking changes nothing.
//
// Every parameter this panel writes itself is one complete host gesture, sent only when the value
// changes. Message thread only.
class PhrasePerformancePanel : public juce::Component
{
public:
    using KnobAttachment = zavrin::ui::KnobParamAttachment<zavrin::ui::KnobWithLabel>;
    // The high-resolution millisecond counter the long press measures with.
    using Clock = std::function<double()>;
    // Runs `check` once after `delayMs` on the message thread.
    using OneShotScheduler = std::function<void(int delayMs, std::function<void()> check)>;

    PhrasePerformancePanel(ZavrinAudioProcessor& processor, zavrin::ui::ModDisplayRegistry* registry);
    ~PhrasePerformancePanel() override;

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

    // Follows the parameters (presets, host automation, MIDI) and the number of editable beats: 3 on
    // triplet grids, else 4. `force` drops a pending per-beat pattern (a document was loaded).
    void refresh(int beatCount, bool force);
    // Binds the timing knob to "phrase_swing" or one "phrase_lurch_" beat.
    void rebindSwingKnobTo(const juce::String& parameterTreeId);
    void revealBeatEditor();
    void hideBeatEditor();
    // Writes the pending pattern, leaving the 0-based beat `skipBeat` alone (-1: none), and turns
    // per-beat mode on. False, writing no further, once a load happened since the editor opened.
    bool commitPendingBeatEdit(int skipBeat);

    std::function<void()> onStrumDragStarted;
    ZavrinAudioProcessor& processor;
    zavrin::ui::ModDisplayRegistry* modDisplayRegistry;
    zavrin::ui::Button beatButton;
    double longPressMs = 4000.0;
    float longPressSlopPx = 3.0f;
    juce::Point<float> pressPosition;
    double pressTimeMs = 0.0;
    bool pressActive = false;
    bool pressMoved = false;
    std::int32_t pressSerial = 0;
    bool beatEditorVisible = false;
    bool pendingBeatEdit = false;
    std::uint64_t epochAtReveal = 0;
    std::array<float, 4> pendingLurch{};
    std::array<float, 4> lurchAtReveal{};
    std::int32_t selectedBeat = 1;
    std::int32_t beatCount = 4;

    std::unique_ptr<zavrin::ui::KnobWithLabel> timingKnob;
    std::unique_ptr<zavrin::ui::KnobWithLabel> dynamicsKnob;
    std::unique_ptr<zavrin::ui::KnobWithLabel> improvKnob;
    std::unique_ptr<zavrin::ui::KnobWithLabel> glideKnob;
    std::unique_ptr<zavrin::ui::KnobWithLabel> gateKnob;
    std::unique_ptr<zavrin::ui::KnobWithLabel> strumKnob;
    // Declared after the knobs, so they go first.
    std::unique_ptr<KnobAttachment> timingAttachment;
    std::unique_ptr<KnobAttachment> dynamicsAttachment;
    std::unique_ptr<KnobAttachment> improvAttachment;
    std::unique_ptr<KnobAttachment> glideAttachment;
    std::unique_ptr<KnobAttachment> gateAttachment;
    std::unique_ptr<KnobAttachment> strumAttachment;

    // Seams of the long press; by default the real counter and a one-shot timer.
    Clock clock;
    OneShotScheduler scheduleOnce;

private:
    zavrin::ui::KnobWithLabel&
    makeKnob(const juce::String& caption, const char* parameterTreeId,
             zavrin::ui::KnobWithLabel::Formatter (*formatterFor)(juce::RangedAudioParameter*),
             std::unique_ptr<zavrin::ui::KnobWithLabel>& knobSlot,
             std::unique_ptr<KnobAttachment>& attachmentSlot, bool bipolar);
    void runLongPressCheck(std::int32_t serial);
    std::uint64_t loadEpoch() const;
    bool perBeatModeOn() const;
    void showSelectedBeatCaption();
};
