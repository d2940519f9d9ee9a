// The main window's poll and the audio thread share the engine through atomics and the engine lock
// only. Here the audio thread plays chord and phrase pads from MIDI block after block while the
// window drains the processor's notifications and polls, for a while. Built with ThreadSanitizer
// (ZAVRIN_TSAN) a data race between the two ends the run with a report; in every build the window
// must have followed what played.

#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

class WindowThreads : public ProcessorTest
{
};

// Seconds of playing: ZAVRIN_THREADS_TEST_SECONDS when set (the thread-checking run asks for more),
// else one.
double runSeconds()
{
    if (const char* text = std::getenv("ZAVRIN_THREADS_TEST_SECONDS"))
    {
        const double seconds = std::atof(text);
        if (seconds > 0.0 && seconds < 600.0)
            return seconds;
    }
    return 1.0;
}

TEST_F(WindowThreads, TheWindowPollsWhileTheAudioThreadPlaysPadsFromMidi)
{
    // The standalone application runs its own transport, so phrases step without a host.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<ZavrinAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    constexpr int kBlock = 256;
    processor->prepareToPlay(48000.0, kBlock);
    ZavrinAudioProcessorEditor editor(*processor);
    {
        // The transport runs, as after the footer's play button.
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setPlaying(true);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, kBlock);
            juce::MidiBuffer midi;
            for (int k = 0; !stop.load(); ++k)
            {
                midi.clear();
                buffer.clear();
                // A phrase pad held for a while (notes 52 to 55), chord pads pressed and let go
                // quickly over it (notes 36 to 51), so presses wait for their lines and get released.
                const int phraseNote = 52 + (k / 60) % 4;
                if (k % 60 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, phraseNote, 0.8f), 0);
                if (k % 60 == 45)
                    midi.addEvent(juce::MidiMessage::noteOff(1, phraseNote), 10);
                const int chordNote = 36 + (k / 12) % 16;
                if (k % 12 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, chordNote, 0.9f), 20);
                if (k % 12 == 7)
                    midi.addEvent(juce::MidiMessage::noteOff(1, chordNote), 30);
                processor->processBlock(buffer, midi);
                blocks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(1500));
            }
        });

    // The synth page's timer reads the tempo for the delay readout; its DECAY text asks the engine.
    editor.synthPanel.selectedEffect = 3;
    bool chordLit = false;
    bool phraseLit = false;
    bool metered = false;
    bool stepped = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(runSeconds());
    while (std::chrono::steady_clock::now() < until)
    {
        processor->drainMidiDispatch();
        editor.poll();
        editor.synthPanel.timerCallback();
        juce::ignoreUnused(editor.synthPanel.percussionSection.extraKnob->formatter(0.5f));
        chordLit = chordLit || editor.chordGrid.litPad >= 0;
        phraseLit = phraseLit || editor.phraseGrid.litPad >= 0;
        metered = metered || editor.footer.outputSlider.meterLevel > 0.0f;
        stepped = stepped || processor->engine.sequencer.displayStep.load() >= 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop.store(true);
    audio.join();
    processor->drainMidiDispatch();
    editor.poll();

    EXPECT_GT(blocks.load(), 100);
    EXPECT_TRUE(chordLit) << "MIDI chord presses light their pads";
    EXPECT_TRUE(phraseLit) << "MIDI phrase presses light their pads";
    EXPECT_TRUE(metered) << "the meter follows the output";
    EXPECT_TRUE(stepped) << "the phrase stepped";
}

} // namespace
