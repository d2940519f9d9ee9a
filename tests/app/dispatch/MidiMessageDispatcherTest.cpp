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

// A target whose work is pending while `pending` is raised; each drain is logged. Like the processor,
// it wakes the dispatcher when it raises its flag, and again after a drain that left work behind.
struct FakeTarget : MidiMessageDispatchTarget
{
    explicit FakeTarget(int name = 0, std::vector<int>* log = nullptr) : name(name), log(log) {}

    void raise()
    {
        pending = true;
        MidiMessageDispatcher::instance().wake();
    }
    bool takeMidiDispatchPending() override
    {
        ++asked;
        return pending.exchange(false);
    }
    void drainMidiDispatch() override
    {
        ++drained;
        if (log != nullptr)
            log->push_back(name);
        if (stayPending)
            raise();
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

TEST_F(MidiMessageDispatcherTest, RegisteringTwiceLeavesOneEntryAndOneRunningWaker)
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

TEST_F(MidiMessageDispatcherTest, TheWakerRunsUntilTheLastTargetLeaves)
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

TEST_F(MidiMessageDispatcherTest, TheLastTargetLeavingOnAnotherThreadStopsTheWakerAtOnce)
{
    // A plug-in wrapper destroys its last instance on a worker thread and then shuts JUCE's message
    // thread down: a stop left for the message thread would never run, and the process-wide waker
    // would stay marked as running into the next message thread.
    FakeTarget target;
    dispatcher.registerTarget(&target);
    ASSERT_TRUE(dispatcher.isDispatching());
    std::thread worker([&] { dispatcher.unregisterTarget(&target); });
    worker.join();
    EXPECT_TRUE(dispatcher.registeredTargets().empty());
    EXPECT_FALSE(dispatcher.isDispatching());
}

TEST_F(MidiMessageDispatcherTest, TargetsAreDrainedInRegistrationOrderOncePerPass)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << kLoopAlreadyRan;
    // Both always have work left, so every pass drains both: the log alternates, first-registered
    // first, and never drains one twice in a pass.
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

TEST_F(MidiMessageDispatcherTest, OnlyAWakeStartsAPassAndAPassDrainsOnlyPendingWork)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << kLoopAlreadyRan;
    // Work raised before registration is found by the registration's own look.
    FakeTarget idle, busy;
    busy.pending = true;
    dispatcher.registerTarget(&idle);
    dispatcher.registerTarget(&busy);

    // Once that work is drained, nothing is raised for a while: a poll would ask the targets dozens of
    // times in that window, the dispatcher leaves the message thread alone. Then a raise from another
    // thread, as the audio thread makes it, is drained.
    int askedWhenDrained = -1;
    int askedWhileIdle = -1;
    double drainedAt = 0.0;
    std::thread worker;
    const auto result = runMessageLoopUntil(
        [&]
        {
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (askedWhenDrained < 0)
            {
                if (busy.drained >= 1)
                {
                    askedWhenDrained = idle.asked;
                    drainedAt = now;
                }
                return false;
            }
            if (askedWhileIdle < 0)
            {
                if (now - drainedAt < 150.0)
                    return false;
                askedWhileIdle = idle.asked;
                worker = std::thread([&] { idle.raise(); });
            }
            return idle.drained >= 1;
        },
        5000);
    if (worker.joinable())
        worker.join();
    ASSERT_EQ(result, MessageLoopResult::ConditionMet);
    EXPECT_GE(askedWhenDrained, 1);
    // One more pass may have been queued by the second registration's look.
    EXPECT_LE(askedWhileIdle, askedWhenDrained + 1) << "targets were asked while nothing was raised";
    EXPECT_EQ(busy.drained, 1);
}

TEST_F(MidiMessageDispatcherTest, EveryItemRaisedInABurstFromAnotherThreadIsDrained)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << kLoopAlreadyRan;
    // The audio thread queues work block after block while the message thread may be busy: wakes
    // that come while a pass is queued or running fold into it, and no item is left behind.
    struct QueueTarget : MidiMessageDispatchTarget
    {
        bool takeMidiDispatchPending() override { return pending.exchange(false); }
        void drainMidiDispatch() override { taken += queued.exchange(0); }
        void add()
        {
            queued.fetch_add(1);
            if (!pending.exchange(true))
                MidiMessageDispatcher::instance().wake();
        }
        std::atomic<bool> pending{false};
        std::atomic<int> queued{0};
        int taken = 0;
    } target;
    dispatcher.registerTarget(&target);
    constexpr int kItems = 2000;
    std::thread worker(
        [&]
        {
            for (int i = 0; i < kItems; ++i)
            {
                target.add();
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
        });
    const auto result = runMessageLoopUntil([&] { return target.taken >= kItems; }, 10000);
    worker.join();
    ASSERT_EQ(result, MessageLoopResult::ConditionMet);
    EXPECT_EQ(target.taken, kItems);
}

TEST_F(MidiMessageDispatcherTest, AThreadTheMessageThreadWaitsForCanRegisterAndUnregister)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << kLoopAlreadyRan;
    // A host builds and destroys plug-ins on a worker thread while its message thread waits for that
    // worker. Neither call may wait for the message thread.
    FakeTarget destroyed, kept;
    destroyed.pending = true;
    kept.pending = true; // found by the registration's own look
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
        // Work is always left, so it asks for the next pass at once.
        MidiMessageDispatcher::instance().wake();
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
            return juce::Time::getMillisecondCounterHiRes() - doneAt > 30.0; // a few more passes
        },
        5000);
    worker.join();
    ASSERT_EQ(result, MessageLoopResult::ConditionMet);
    EXPECT_GE(target.drained, 3);
    EXPECT_EQ(target.drainsAfterUnregistration, 0);
    EXPECT_FALSE(dispatcher.isDispatching());
}

} // namespace
} // namespace zavrin::ui
