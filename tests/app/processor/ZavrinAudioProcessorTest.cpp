#include "ProcessorFixture.h"

#include "support/AllocationCounter.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

namespace
{

using zavrin::ui::MidiMessageDispatcher;

TEST_F(ProcessorTest, TwoProcessorsCoexistAndEachRegistersForMidiDispatch)
{
    auto& dispatcher = MidiMessageDispatcher::instance();
    const auto before = dispatcher.registeredTargets().size();
    {
        ZavrinAudioProcessor first;
        ZavrinAudioProcessor second;
        EXPECT_EQ(dispatcher.registeredTargets().size(), before + 2);
        EXPECT_EQ(first.getTotalNumOutputChannels(), 2);
        EXPECT_EQ(first.getTotalNumInputChannels(), 0);
        EXPECT_EQ(first.getBus(false, 0)->getName(), "Output");
        EXPECT_TRUE(first.acceptsMidi());
    }
    EXPECT_EQ(dispatcher.registeredTargets().size(), before);
}

TEST_F(ProcessorTest, ConstructionOnAnotherThreadRegistersWithoutWaitingForTheMessageThread)
{
    auto& dispatcher = MidiMessageDispatcher::instance();
    const auto before = dispatcher.registeredTargets().size();
    // The message thread (this one) is busy waiting here: a registration that needed it would hang.
    auto made = std::async(std::launch::async, [] { return std::make_unique<ZavrinAudioProcessor>(); });
    ASSERT_EQ(made.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto processor = made.get();
    EXPECT_EQ(dispatcher.registeredTargets().size(), before + 1);
    processor.reset();
    EXPECT_EQ(dispatcher.registeredTargets().size(), before);
}

TEST_F(ProcessorTest, FirstStartMakesTheFourUserFoldersAndNoSettingsFile)
{
    const ZavrinAudioProcessor processor;
    for (const char* folder : {"user-synth-presets", "user-chord-banks", "user-phrase-banks", "user-performances"})
        EXPECT_TRUE(userData().getChildFile(folder).isDirectory()) << folder;
    EXPECT_FALSE(userData().getChildFile("global-settings.json").exists());
    EXPECT_TRUE(processor.importLegacyMidiSettingsPending);
    // Nothing for presets shared by all users.
    for (const char* folder : {"synth-presets", "chord-banks", "phrase-banks", "performances"})
        EXPECT_FALSE(userData().getChildFile(folder).exists()) << folder;
}

TEST_F(ProcessorTest, OnlyASettingsFileCountsAsPresent)
{
    struct Case
    {
        const char* name;
        bool makeFolder;
        bool makeFile;
        bool legacyImportPending;
    };
    const Case cases[] = {
        {"missing", false, false, true},
        {"a folder in its place", true, false, true},
        {"a file", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File settings = userData().getChildFile("global-settings.json");
        settings.deleteRecursively();
        ASSERT_TRUE(userData().createDirectory());
        if (c.makeFolder)
        {
            ASSERT_TRUE(settings.createDirectory());
        }
        if (c.makeFile)
        {
            ASSERT_TRUE(settings.replaceWithText("{}"));
        }
        const ZavrinAudioProcessor processor;
        EXPECT_EQ(processor.importLegacyMidiSettingsPending, c.legacyImportPending);
        EXPECT_EQ(settings.isDirectory(), c.makeFolder);
    }
}

TEST_F(ProcessorTest, CreatesTheFrameworksGenericEditor)
{
    ZavrinAudioProcessor processor;
    EXPECT_TRUE(processor.hasEditor());
    const std::unique_ptr<juce::AudioProcessorEditor> editor{processor.createEditor()};
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor.get()), nullptr);
}

// The loudest sample of a block.
float peakOf(const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude(0, buffer.getNumSamples());
}

TEST_F(ProcessorTest, ProcessBlockRendersUnderTryLockAndAllocatesNothingAfterWarmUp)
{
    ZavrinAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;

    processor.processBlock(buffer, midi);
    EXPECT_LT(peakOf(buffer), 1e-6f); // nothing pressed: silence

    zavrin::Chord chord;
    chord.count = 3;
    chord.notes = {60, 64, 67, 0, 0, 0};
    chord.rootPc = 0;
    processor.engineLock.lock();
    processor.engine.playChord(chord, 127.0f);
    processor.engineLock.unlock();

    for (int i = 0; i < 4; ++i) // warm-up
        processor.processBlock(buffer, midi);
    float loudest = 0.0f;
    {
        const zavrin::test::AllocationScope scope;
        for (int i = 0; i < 20; ++i)
        {
            processor.processBlock(buffer, midi);
            loudest = std::max(loudest, peakOf(buffer));
        }
        EXPECT_EQ(scope.count(), 0);
    }
    EXPECT_GT(loudest, 0.01f);
    EXPECT_LE(loudest, 1.0f);

    // While the message thread holds the engine, the block returns without rendering: whatever the
    // host left in the buffer is gone, and the previous output fades to nothing.
    const float last = buffer.getSample(0, 511);
    processor.engineLock.lock();
    buffer.applyGain(0.0f);
    buffer.setSample(0, 300, 5.0f);
    processor.processBlock(buffer, midi); // would never return if it waited for this thread's hold
    processor.engineLock.unlock();
    EXPECT_EQ(buffer.getSample(0, 0), last);
    EXPECT_LE(peakOf(buffer), loudest);
    EXPECT_LT(std::abs(buffer.getSample(0, 511)), 0.01f);
    EXPECT_EQ(processor.audioThreadStats.contendedBlocks.load(), 1u);
}

TEST_F(ProcessorTest, HostAutomationOfEveryParameterAllocatesNothingOnTheAudioThread)
{
    // Hosts deliver automation on the audio thread, between or inside blocks; many parameter ids are
    // longer than a string's inline buffer, so a copy of the id would allocate.
    ZavrinAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto& parameters = processor.getParameters();
    ASSERT_GT(parameters.size(), 90);
    const auto automate = [&](float value) {
        for (auto* parameter : parameters)
        {
            parameter->setValueNotifyingHost(value);
            processor.processBlock(buffer, midi);
        }
    };
    automate(0.25f); // warm-up: every path a change takes has run once
    long allocations = 0;
    {
        const zavrin::test::AllocationScope scope;
        automate(0.75f);
        automate(0.25f);
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0);
    // The changes reached the engine.
    const zavrin::ParamSchema* schema = zavrin::paramSchemaFor(zavrin::ParamID::filterResonance);
    ASSERT_NE(schema, nullptr);
    auto* resonance = processor.valueTreeState.getParameter(schema->apvtsId);
    ASSERT_NE(resonance, nullptr);
    EXPECT_FLOAT_EQ(processor.engine.params.targetValue(zavrin::ParamID::filterResonance),
                    resonance->convertFrom0to1(0.25f));
}

TEST(JuceSpinLockSync, TryLockOnAHeldLockFailsAtOnceAndNoOwnerIsRecorded)
{
    zavrin::JuceSpinLockSync lock;
    EXPECT_TRUE(lock.tryLock());
    EXPECT_FALSE(lock.isHeldByCurrentThread());
    // Another thread's attempt fails without waiting.
    auto attempt = std::async(std::launch::async, [&lock] { return lock.tryLock(); });
    ASSERT_EQ(attempt.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(attempt.get());
    EXPECT_FALSE(lock.tryLock());
    lock.unlock();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

// An audio thread that renders block after block lets go of the lock only between two blocks; a
// message thread waiting in lock() must get it there, not be overtaken by the next block.
TEST(JuceSpinLockSync, AWaitingMessageThreadGoesBeforeTheNextBlock)
{
    zavrin::JuceSpinLockSync lock;
    std::atomic<int> order{0};
    std::atomic<int> waiterTurn{0};
    lock.lock(); // the block before
    auto waiter = std::async(std::launch::async, [&] {
        lock.lock();
        waiterTurn = ++order;
        lock.unlock();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lock.waitingForTesting() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(lock.waitingForTesting(), 1);
    lock.unlock();
    // The next block, on this thread at once; its budget is long enough for any scheduler.
    ASSERT_TRUE(lock.tryLockFor(std::chrono::seconds(10)));
    const int blockTurn = ++order;
    lock.unlock();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(waiterTurn.load(), 1);
    EXPECT_EQ(blockTurn, 2);
    EXPECT_EQ(lock.waitingForTesting(), 0);
}

// A waiter that does not come within the block's budget costs the block nothing: the free lock is
// taken once the budget is over. A held lock still fails after the budget.
TEST(JuceSpinLockSync, AWaiterThatDoesNotComeWithinTheBudgetLeavesTheBlockItsLock)
{
    zavrin::JuceSpinLockSync lock;
    lock.announceWaiterForTesting(+1);
    EXPECT_TRUE(lock.tryLockFor(std::chrono::microseconds(40)));
    EXPECT_FALSE(lock.tryLockFor(std::chrono::microseconds(40)));
    lock.unlock();
    lock.announceWaiterForTesting(-1);
    EXPECT_TRUE(lock.tryLockFor(std::chrono::microseconds(0)));
    lock.unlock();
}

} // namespace
