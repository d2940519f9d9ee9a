#include "app/dispatch/MidiMessageDispatcher.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

// Tests that run the message loop can run only one loop per process (see support/MessageLoop.h);
// CTest runs each in its own process, and run together in one process the later ones skip.

namespace zavrin::ui
{
namespace
{

using test::MessageLoopResult;
using test::runMessageLoopUntil;

constexpr const char* kLoopAlreadyRan =
    "the message loop already ran in this process; run each test on its own (ctest)";

// A target whose work is pending while `pending` is raised; each drain is logged.
struct FakeTarget : MidiMessageDispatchTarget
{
    explicit FakeTarget(int name = 0, std::vector<int>* log = nullptr) : name(name), log(log) {}

    bool takeMidiDispatchPending() override
    {
        ++asked;
        return pending.exchange(stayPending);
    }
    void drainMidiDispatch() override
    {
        ++drained;
        if (log != nullptr)
            log->push_back(name);
    }

    const int name;
    std::vector<int>* const log;
    std::atomic<bool> pending{false};
    bool stayPending = false; // work remains after every drain
    std::atomic<int> asked{0};
    std::atomic<int> drained{0};
};

class MidiMessageDispatcherTest : public ::testing::Test
{
protected:
    // The thread that first asks for the message manager is the message thread: the test's own.
    void SetUp() override { juce::MessageManager::getInstance(); }

    void TearDown() override
    {
        for (MidiMessageDispatchTarget* target : dispatcher.registeredTargets())
            dispatcher.unregisterTarget(target);
    }

    MidiMessageDispatcher& dispatcher = MidiMessageDispatcher::instance();
};

TEST_F(MidiMessageDispatcherTest, RegisteringTwiceLeavesOneEntryAndOneRunningTimer)
{
    FakeTarget target;
    dispatcher.registerTarget(&target);
    dispatcher.registerTarget(&target);
    EXPECT_EQ(dispatcher.registeredTargets(), std::vector<MidiMessageDispatchTarget*>{&target});
    EXPECT_TRUE(dispatcher.isDispatching());
    dispatcher.unregisterTarget(&target);
    EXPECT_TRUE(dispatcher.registeredTargets().empty());
    EXPECT_FALSE(dispatcher.isDispatching());
}

TEST_F(MidiMessageDispatcherTest, TheTimerRunsUntilTheLastTargetLeaves)
{
    // Two plug-in instances in one host process.
    FakeTarget first, second;
    MidiMessageDispatcher::Request request{&dispatcher, &first};
    EXPECT_EQ(MidiMessageDispatcher::registerTargetOnMessageThread(&request), nullptr);
    dispatcher.registerTarget(&second);
    EXPECT_EQ(dispatcher.registeredTargets(), (std::vector<MidiMessageDispatchTarget*>{&first, &second}));

    EXPECT_EQ(MidiMessageDispatcher::unregisterTargetOnMessageThread(&request), nullptr);
    EXPECT_EQ(dispatcher.registeredTargets(), std::vector<MidiMessageDispatchTarget*>{&second});
    EXPECT_TRUE(dispatcher.isDispatching());

    dispatcher.unregisterTarget(&second);
    EXPECT_FALSE(dispatcher.isDispatching());
}

TEST_F(MidiMessageDispatcherTest, UnregisteringAStrangerChangesNothing)
{
    FakeTarget registered, stranger;
    dispatcher.registerTarget(&registered);
    dispatcher.unregisterTarget(&stranger);
    EXPECT_EQ(dispatcher.registeredTargets(), std::vector<MidiMessageDispatchTarget*>{&registered});
    EXPECT_TRUE(dispatcher.isDispatching());

    dispatcher.unregisterTarget(&registered);
    dispatcher.unregisterTarget(&stranger);
    EXPECT_TRUE(dispatcher.registeredTargets().empty());
    EXPECT_FALSE(dispatcher.isDispatching());
    dispatcher.registerTarget(nullptr);
    EXPECT_TRUE(dispatcher.registeredTargets().empty());
    EXPECT_FALSE(dispatcher.isDispatching());
}

TEST_F(MidiMessageDispatcherTest, TheLastTargetLeavingOnAnotherThreadStopsTheTimerAtOnce)
{
    // A plug-in wrapper destroys its last instance on a worker thread and then shuts JUCE's message
    // thread down: a stop left for the message thread would never run, and the process-wide timer
    // would stay marked as running into the next message thread.
    FakeTarget target;
    dispatcher.registerTarget(&target);
    ASSERT_TRUE(dispatcher.isDispatching());
    std::thread worker([&] { dispatcher.unregisterTarget(&target); });
    worker.join();
    EXPECT_TRUE(dispatcher.registeredTargets().empty());
    EXPECT_FALSE(dispatcher.isDispatching());
}

TEST_F(MidiMessageDispatcherTest, TargetsAreDrainedInRegistrationOrderOncePerTick)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << kLoopAlreadyRan;
    // Both always have work left, so every tick drains both: the log alternates, first-registered
    // first, and never drains one twice in a tick.
    std::vector<int> log;
    FakeTarget later(2, &log), earlier(1, &log);
    earlier.stayPending = later.stayPending = true;
    earlier.pending = later.pending = true;
    dispatcher.registerTarget(&earlier);
    dispatcher.registerTarget(&later);

    const auto result = runMessageLoopUntil([&] { return log.size() >= 20; }, 5000);
    ASSERT_EQ(result, MessageLoopResult::ConditionMet);
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i], i % 2 == 0 ? 1 : 2) << "drain " << i;
}

TEST_F(MidiMessageDispatcherTest, AnIdleTickDrainsNothing)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << kLoopAlreadyRan;
    FakeTarget idle, busy;
    busy.pending = true;
    dispatcher.registerTarget(&idle);
    dispatcher.registerTarget(&busy);

    const auto result = runMessageLoopUntil([&] { return idle.asked >= 10; }, 5000);
    ASSERT_EQ(result, MessageLoopResult::ConditionMet);
    EXPECT_EQ(idle.drained, 0);
    // The pending work of the other was drained exactly once.
    EXPECT_EQ(busy.drained, 1);
    EXPECT_GE(busy.asked, 10);
}

TEST_F(MidiMessageDispatcherTest, AThreadTheMessageThreadWaitsForCanRegisterAndUnregister)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << kLoopAlreadyRan;
    // A host builds and destroys plug-ins on a worker thread while its message thread waits for that
    // worker. Neither call may wait for the message thread.
    FakeTarget destroyed, kept;
    destroyed.pending = true;
    kept.pending = true;
    std::promise<void> finished;
    std::thread worker(
        [&]
        {
            dispatcher.registerTarget(&destroyed);
            dispatcher.registerTarget(&kept);
            dispatcher.unregisterTarget(&destroyed);
            finished.set_value();
        });
    const bool workerFinished =
        finished.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(workerFinished) << "registration waited for the busy message thread";

    // Running the loop serves any call the worker may still be blocked in, so it can be joined.
    const auto result = runMessageLoopUntil([&] { return kept.drained > 0; }, 5000);
    worker.join();
    ASSERT_TRUE(workerFinished);
    EXPECT_EQ(result, MessageLoopResult::ConditionMet);
    EXPECT_EQ(destroyed.asked, 0);
    EXPECT_EQ(destroyed.drained, 0);
    EXPECT_EQ(dispatcher.registeredTargets(), std::vector<MidiMessageDispatchTarget*>{&kept});
    EXPECT_TRUE(dispatcher.isDispatching());
}

// A target whose drain takes a while and checks, as it ends, whether its unregistration had already
// returned: if so, its owner could have been destroyed under it.
struct SlowTarget : MidiMessageDispatchTarget
{
    bool takeMidiDispatchPending() override { return true; }
    void drainMidiDispatch() override
    {
        inDrain = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (unregistered)
            ++drainsAfterUnregistration;
        ++drained;
        inDrain = false;
    }

    std::atomic<bool> inDrain{false};
    std::atomic<bool> unregistered{false};
    std::atomic<int> drained{0};
    std::atomic<int> drainsAfterUnregistration{0};
};

TEST_F(MidiMessageDispatcherTest, ATargetIsNeverDrainedAfterItsUnregistrationReturns)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << kLoopAlreadyRan;
    SlowTarget target;
    dispatcher.registerTarget(&target);
    std::atomic<bool> workerDone{false};
    std::thread worker(
        [&]
        {
            // Unregister in the middle of a drain, as a processor destroyed on a host thread would.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while ((target.drained < 3 || !target.inDrain) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            dispatcher.unregisterTarget(&target);
            target.unregistered = true;
            workerDone = true;
        });

    double doneAt = 0.0;
    const auto result = runMessageLoopUntil(
        [&]
        {
            if (!workerDone)
                return false;
            if (doneAt == 0.0)
                doneAt = juce::Time::getMillisecondCounterHiRes();
            return juce::Time::getMillisecondCounterHiRes() - doneAt > 30.0; // a few more ticks
        },
        5000);
    worker.join();
    ASSERT_EQ(result, MessageLoopResult::ConditionMet);
    EXPECT_GE(target.drained, 3);
    EXPECT_EQ(target.drainsAfterUnregistration, 0);
    // The posted stop reached the message thread.
    EXPECT_FALSE(dispatcher.isDispatching());
}

} // namespace
} // namespace zavrin::ui
