// The audio callback at real-time pace while the message thread plays pads and loads performances:
// how often a block finds the engine lock busy, and that such a block never clicks.

#include "ProcessorFixture.h"

#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

// The audio thread's record of one block.
struct BlockRecord
{
    bool contended = false;
};

TEST_F(ProcessorTest, PadsAndPerformanceLoadsBesideRealTimeBlocksNeverClick)
{
    // A dark sound, so a step to silence would stand far above the music's own steps.
    const juce::File performance = userData().getChildFile("user-performances").getChildFile("engine-defaults.zavrinpreset");
    zavrin::PerformanceDoc doc;
    ASSERT_TRUE(zavrin::fromJsonString(performance.loadFileAsString().toStdString(), doc));
    doc.synthPreset.data.params["filterCutoff"] = 300.0f;
    doc.synthPreset.data.params["filterResonance"] = 0.0f;
    doc.synthPreset.data.params["filterEnvAmount"] = 0.0f;
    ASSERT_TRUE(performance.replaceWithText(zavrin::toJsonString(doc)));

    ZavrinAudioProcessor processor;
    processor.prepareToPlay(kRate, kBlock);

    constexpr int kBlocks = static_cast<int>(3.0 * kRate / kBlock);
    std::vector<float> output(static_cast<std::size_t>(kBlocks) * kBlock, 0.0f);
    std::vector<BlockRecord> records(static_cast<std::size_t>(kBlocks));
    std::atomic<int> blocksDone{0};
    std::atomic<std::uint64_t> contendedSoFar{0};

    // The audio thread: 64-sample blocks, each started at its time in the stream.
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double>(kBlock / kRate);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kBlocks; ++b)
        {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::nanoseconds>(period * b));
            const auto before = processor.audioThreadStats.contendedBlocks.load();
            processor.processBlock(buffer, midi);
            const auto after = processor.audioThreadStats.contendedBlocks.load();
            records[static_cast<std::size_t>(b)].contended = after != before;
            contendedSoFar.store(after);
            std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock,
                      output.begin() + static_cast<std::ptrdiff_t>(b) * kBlock);
            blocksDone.store(b + 1);
        }
    });

    // The message thread (this one): a chord pad pressed every 60 ms and let go 60 ms later, a
    // performance loaded every 600 ms, and four times, while a chord sounds, a hold long enough to
    // cost whole blocks.
    constexpr int kForcedHolds = 4;
    std::uint32_t held = 0;
    int step = 0;
    int forcedHolds = 0;
    std::uint64_t contendedByForcedHolds = 0;
    while (blocksDone.load() < kBlocks)
    {
        if (held != 0)
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            processor.engine.releaseChordPress(std::exchange(held, 0u));
        }
        else
            held = processor.pressChordPad(step % 8, 100.0f); // as the chord grid presses a pad
        if (step % 10 == 9)
        {
            EXPECT_TRUE(processor.loadPerformance(zavrin::PresetOwner::user, "engine-defaults",
                                                  ZavrinAudioProcessor::ModeLoad::followDocument));
        }
        if (forcedHolds < kForcedHolds && held != 0 && blocksDone.load() > kBlocks * (forcedHolds + 2) / 8)
        {
            // Held until the audio thread has lost two blocks to it (or a generous deadline).
            std::this_thread::sleep_for(std::chrono::milliseconds(30)); // into the chord's sustain
            const auto before = contendedSoFar.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            processor.engineLock.lock();
            while (contendedSoFar.load() < before + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            processor.engineLock.unlock();
            contendedByForcedHolds += contendedSoFar.load() - before;
            ++forcedHolds;
        }
        ++step;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    audio.join();

    ASSERT_EQ(forcedHolds, kForcedHolds);
    EXPECT_GE(contendedByForcedHolds, 2u * kForcedHolds);
    const std::uint64_t contended = processor.audioThreadStats.contendedBlocks.load();
    // Holds last microseconds and the callback retries a busy lock, so only a holder preempted for
    // longer than the retry costs a block: on an idle core none, on a loaded machine a rare few.
    EXPECT_LE(contended - contendedByForcedHolds, static_cast<std::uint64_t>(kBlocks / 100))
        << contended << " contended blocks of " << kBlocks;
    RecordProperty("contendedBlocks", static_cast<int>(contended - contendedByForcedHolds));

    // Around every run of contended blocks, the largest step into, through and out of the faded
    // blocks and the block fading in stays within twice the music's own largest step in the two
    // rendered blocks on either side.
    const auto stepsIn = [&](int firstBlock, int lastBlock) {
        float largest = 0.0f;
        for (int b = std::max(firstBlock, 0); b <= std::min(lastBlock, kBlocks - 1); ++b)
            for (int i = std::max(b * kBlock, 1); i < (b + 1) * kBlock; ++i)
                largest = std::max(largest, std::abs(output[static_cast<std::size_t>(i)] -
                                                     output[static_cast<std::size_t>(i - 1)]));
        return largest;
    };
    int faded = 0;
    for (int b = 1; b < kBlocks;)
    {
        if (!records[static_cast<std::size_t>(b)].contended)
        {
            ++b;
            continue;
        }
        int last = b;
        while (last + 1 < kBlocks && records[static_cast<std::size_t>(last + 1)].contended)
            ++last;
        const float music = std::max(stepsIn(b - 2, b - 1), stepsIn(last + 2, last + 3));
        const float around = stepsIn(b, last + 1);
        if (music > 1e-3f)
        {
            ++faded;
            EXPECT_LE(around, 2.0f * music) << "blocks " << b << " to " << last;
        }
        b = last + 1;
    }
    EXPECT_GE(faded, kForcedHolds); // the long holds came while a chord sounded
}

// Allocations made on this thread while it held the engine lock, counted by the lock's observer.
thread_local long holdStartAllocations = -1;
std::atomic<long> allocationsInHolds{0};

void countAllocationsInHolds(bool holdStarts)
{
    if (holdStarts)
        holdStartAllocations = zavrin::test::allocationsOnThisThread();
    else if (holdStartAllocations >= 0)
    {
        allocationsInHolds += zavrin::test::allocationsOnThisThread() - holdStartAllocations;
        holdStartAllocations = -1;
    }
}

// What the window, the MIDI dispatch and the host do on the message thread holds the engine lock
// only to copy and write: whatever allocates (voicing aside, which never does) happens outside.
TEST_F(ProcessorTest, MessageThreadHoldsOfTheEngineLockAllocateNothing)
{
    ZavrinAudioProcessor processor;
    processor.prepareToPlay(kRate, kBlock);
    const zavrin::Chord chord = processor.engine.chord(5);
    zavrin::Phrase phrase = processor.engine.phrase(3);
    phrase.rows[0][1].on = !phrase.rows[0][1].on;
    // Learned names longer than a string keeps in place, which a copy of the learn maps would
    // allocate for.
    zavrin::GlobalSettingsDoc settings = processor.captureGlobalSettings();
    zavrin::MidiCcBindingDoc longParameter;
    longParameter.cc = 20;
    longParameter.target = "lfo2RestartOnChordPress";
    zavrin::MidiCcBindingDoc longAction;
    longAction.cc = 21;
    longAction.target = "action:transport.playPause";
    longAction.behavior = "trigger";
    settings.midiCcMap = {longParameter, longAction};
    processor.applyGlobalSettings(settings);
    ASSERT_EQ(processor.engine.midiCcMap.target(20), zavrin::MidiTarget::parameter(longParameter.target));
    ASSERT_EQ(processor.engine.midiCcMap.target(21), zavrin::MidiTarget::action("transport.playPause"));
    juce::MemoryBlock state;
    processor.getStateInformation(state);

    struct Case
    {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"chord pad pressed and let go",
         [&] {
             const std::uint32_t id = processor.pressChordPad(3, 100.0f);
             const zavrin::EngineLockGuard guard(processor.engineLock);
             processor.engine.releaseChordPress(id);
         }},
        {"chord edited", [&] { processor.setChord(2, chord); }},
        {"chords moved", [&] { processor.applyChordBatch({{0, chord}, {1, processor.engine.chord(0)}}); }},
        {"phrase edited", [&] { processor.setPhraseFromEditor(3, phrase, true); }},
        {"phrases pasted", [&] { processor.applyPhraseBatch({{4, phrase}, {5, phrase}}); }},
        {"performance loaded",
         [&] {
             EXPECT_TRUE(processor.loadPerformance(zavrin::PresetOwner::user, "engine-defaults",
                                                   ZavrinAudioProcessor::ModeLoad::followDocument));
         }},
        {"blank banks", [&] { processor.createBlankChordBank(), processor.createBlankPhraseBank(); }},
        {"controller learned", [&] { processor.bindControllerNote(1, 60, zavrin::MidiTarget::chordPad(2)); }},
        {"global settings applied", [&] { processor.applyGlobalSettings(processor.captureGlobalSettings()); }},
        {"plug-in state saved", [&] { processor.getStateInformation(state); }},
        {"plug-in state restored",
         [&] { processor.setStateInformation(state.getData(), static_cast<int>(state.getSize())); }},
    };
    zavrin::JuceSpinLockSync::setHoldObserverForTesting(&countAllocationsInHolds);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        allocationsInHolds = 0;
        c.run();
        EXPECT_EQ(allocationsInHolds.load(), 0);
    }
    zavrin::JuceSpinLockSync::setHoldObserverForTesting(nullptr);
}

} // namespace
