#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/HoverTipTarget.h"
#include "ui/toolkit/ParamAttachments.h"
#include "ui/toolkit/Selector.h"
#include "ui/toolkit/rules/PeakMeterSmoother.h"
#include "ui/toolkit/rules/ZavrinAnimator.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// The bar along the bottom of the main window: transport, SYNC (inside a host), MIDI LEARN and PIANO
// MODE on the left; tempo, TAP, the two quantise selectors and the metronome (standalone) in the
// middle; the OUTPUT fader, which is also the level meter, and its dB readout on the right. It reads
// the engine's flags directly, writes parameters through attachments and the two switch flags
// directly, and hands MIDI learn and piano mode to the main window through two hooks. The main
// window's poll keeps it current through the refresh operations.
class TransportFooterComponent : public juce::Component
{
public:
    // The master-volume fader, painted as two level bars behind an 8 x 31 thumb. It reports one
    // gesture per finished drag and calls `onValueCommitted` when a drag or a key left the value
    // changed.
    class OutputMeterSlider : public juce::Slider, public zavrin::ui::AuditableTarget, public zavrin::ui::HoverTipTarget
    {
    public:
        OutputMeterSlider();
        ~OutputMeterSlider() override;

        void paint(juce::Graphics& g) override;
        bool keyPressed(const juce::KeyPress& key) override;
        void startedDragging() override;
        void stoppedDragging() override;
        std::vector<zavrin::ui::GestureSlot> auditableSlots() const override;

        std::function<void()> onValueCommitted;
        float meterLevel = 0.0f; // 0 to 1, written by the window's poll
        double dragStartValue = 0.0;
    };

    explicit TransportFooterComponent(ZavrinAudioProcessor& processor);
    ~TransportFooterComponent() override;

    void resized() override;

    // Caption and pulsing highlight of the transport button from the engine's playing flag; the poll
    // calls it every tick, which steps the pulse.
    void refreshPlayPauseButton();
    // Shows the SYNC state: tempo and TAP are usable only while it is off, and turning it off shows
    // the tempo parameter again.
    void refreshSyncState(bool on);
    // Rewrites the dB readout from the fader's value.
    void refreshOutputDbLabel();
    // Lights TAP for 120 ms after the newest tap.
    void flashTapButton();

    // Members in construction order: each attachment after its widget, so it goes first.
    std::int32_t flashGeneration = 0;
    std::function<void(bool)> onMidiLearnToggled;
    std::function<void(bool)> onPianoModeToggled;
    ZavrinAudioProcessor& processor;
    zavrin::ui::Button playPauseButton{"", zavrin::ButtonSize::Medium};
    zavrin::ZavrinAnimator playHighlight;
    zavrin::ui::Button syncButton{"SYNC", zavrin::ButtonSize::Medium};
    const bool hosted;
    zavrin::ui::Button midiLearnButton{"MIDI LEARN", zavrin::ButtonSize::Medium};
    zavrin::ui::Button pianoModeButton{"PIANO MODE", zavrin::ButtonSize::Medium};
    zavrin::ui::Selector tempoSelector;
    std::unique_ptr<zavrin::ui::SelectorParamAttachment> tempoAttachment;
    zavrin::ui::Button tapButton{"TAP", zavrin::ButtonSize::Medium};
    zavrin::TapTempoEstimator tapTempo;
    // The clock TAP reads, in milliseconds; JUCE's high-resolution counter unless a test sets another.
    std::function<double()> tapClockMs;
    zavrin::ui::Selector chordQuantizeSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> chordQuantizeAttachment;
    zavrin::ui::Selector phraseQuantizeSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> phraseQuantizeAttachment;
    zavrin::ui::AuditableToggleButton metronomeToggle{"Metronome"};
    juce::Label outputLabel{{}, "OUTPUT"};
    OutputMeterSlider outputSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> masterVolumeAttachment;
    juce::Label outputDbLabel;
    zavrin::PeakMeterSmoother peakMeter;

private:
    // Fills, shows, binds and tags one of the two quantise selectors.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>
    showQuantizeSelector(zavrin::ui::Selector& selector, const char* caption, const char* treeId);
    void transportClicked();
    void syncClicked();
    void tapClicked();
    void metronomeClicked();
    void saveMasterVolume();
    void saveSwitches();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TransportFooterComponent)
};
