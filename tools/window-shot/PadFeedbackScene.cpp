#include "PadFeedbackScene.h"

#include "ui/main/PluginEditor.h"

namespace
{

// The peak the audio thread would report every block for a signal at half of full scale (-6 dB).
class PeakFeeder : public juce::Timer
{
public:
    explicit PeakFeeder(ZavrinAudioProcessor& p) : processor(p)
    {
        timerCallback();
        startTimer(10);
    }
    ~PeakFeeder() override { stopTimer(); }

    void timerCallback() override { processor.engine.outputPeak.store(0.5f); }

private:
    ZavrinAudioProcessor& processor;
};

} // namespace

std::unique_ptr<juce::Timer> stagePadFeedbackScene(ZavrinAudioProcessor& processor, ZavrinAudioProcessorEditor& editor)
{
    // Chord pad 6 and phrase pad 3 played from MIDI.
    processor.padNotifications.push({true, 5, true, false});
    processor.padNotifications.push({false, 2, true, false});
    processor.drainMidiDispatch();

    // Phrase pad 11 pressed while pad 3 plays: its switch waits for the next line and breathes.
    auto& seq = processor.engine.sequencer;
    seq.queuedPad = 10;
    seq.phraseSwitchQueued = true;
    processor.padNotifications.push({false, 10, true, false});
    processor.drainMidiDispatch();

    editor.noticeToast.layoutFor("Chord bank saved");
    return std::make_unique<PeakFeeder>(processor);
}
