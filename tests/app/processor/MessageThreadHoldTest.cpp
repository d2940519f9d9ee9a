#include "app/processor/MessageThreadHold.h"

#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

// This thread is the message thread: it runs the loop while another thread takes the hold.

namespace
{

using zavrin::test::MessageLoopResult;
using zavrin::test::runMessageLoopUntil;
using namespace std::chrono_literals;

constexpr const char* kNoLoop = "an application quit in this process; run each test on its own (ctest)";

// Posts a message that raises the flag it returns when it runs on the message thread.
std::shared_ptr<std::atomic<bool>> postMarker()
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([ran] { *ran = true; });
    return ran;
}

TEST(MessageThreadHold, RunsNothingOnTheMessageThreadUntilReleased)
{
    juce::MessageManager::getInstance();
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << kNoLoop;
    struct Seen
    {
        bool holding = false;
        bool markerRanWhileHeld = true;
    };
    auto seen = std::async(std::launch::async,
                           []
                           {
                               Seen result;
                               auto hold = MessageThreadHold::take(20s, 60s);
                               result.holding = hold.holding();
                               // Posted while held: a message thread that went on would run it at once.
                               const auto marker = postMarker();
                               const auto until = std::chrono::steady_clock::now() + 300ms;
                               while (!*marker && std::chrono::steady_clock::now() < until)
                                   std::this_thread::sleep_for(1ms);
                               result.markerRanWhileHeld = *marker;
                               hold.release();
                               EXPECT_FALSE(hold.holding());
                               return result;
                           });
    const auto result = runMessageLoopUntil(
        [&] { return seen.wait_for(0s) == std::future_status::ready; }, 30000);
    ASSERT_EQ(result, MessageLoopResult::ConditionMet);
    const auto outcome = seen.get();
    EXPECT_TRUE(outcome.holding);
    EXPECT_FALSE(outcome.markerRanWhileHeld);
}

TEST(MessageThreadHold, GivesUpOnAMessageThreadThatWaitsForTheTaker)
{
    juce::MessageManager::getInstance();
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << kNoLoop;
    // The message thread waits for the taking thread, as a host that destroys a plug-in on a worker
    // and waits for it: the hold is not taken, and the parking message it left behind does not keep
    // the message thread later (it would for the minute of its hold limit).
    auto taken = std::async(std::launch::async, [] { return MessageThreadHold::take(100ms, 60s).holding(); });
    ASSERT_EQ(taken.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(taken.get());
    // The loop checks its own limit only between messages, so another thread watches the marker.
    const auto marker = postMarker();
    auto markerRan = std::async(std::launch::async,
                                [marker]
                                {
                                    const auto until = std::chrono::steady_clock::now() + 20s;
                                    while (!*marker && std::chrono::steady_clock::now() < until)
                                        std::this_thread::sleep_for(1ms);
                                    return marker->load();
                                });
    runMessageLoopUntil([&] { return markerRan.wait_for(0s) == std::future_status::ready; }, 90000);
    EXPECT_TRUE(markerRan.get());
}

TEST(MessageThreadHold, LetsTheMessageThreadGoAfterTheHoldLimit)
{
    juce::MessageManager::getInstance();
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << kNoLoop;
    // A tear-down that itself waits for the message thread while it holds it: the hold ends on its
    // own after its limit, so both go on.
    auto taker = std::async(std::launch::async,
                            []
                            {
                                auto hold = MessageThreadHold::take(20s, 200ms);
                                const bool holding = hold.holding();
                                const auto marker = postMarker();
                                const auto until = std::chrono::steady_clock::now() + 60s;
                                while (!*marker && std::chrono::steady_clock::now() < until)
                                    std::this_thread::sleep_for(1ms);
                                return holding && *marker;
                            });
    ASSERT_EQ(runMessageLoopUntil([&] { return taker.wait_for(0s) == std::future_status::ready; }, 30000),
              MessageLoopResult::ConditionMet);
    EXPECT_TRUE(taker.get());
}

TEST(MessageThreadHold, HoldsNothingWhenTakenOnTheMessageThread)
{
    juce::MessageManager::getInstance();
    // Nothing else could run on the message thread meanwhile; waiting for it here would never end.
    const auto hold = MessageThreadHold::take(20s, 60s);
    EXPECT_FALSE(hold.holding());
}

} // namespace
