/*
 * Checks that surface and interaction reports reach whichever recorder is installed, and that
 * removing a recorder really ends its calls. The first test runs on one thread and compares the
 * recorded numbers, order and times. The second lets one thread install and remove a recorder
 * while two others report, with guarded sinks that count a call still running after its removal
 * returned. Recorders are installed as raw pointers in shared slots, so each test takes its own
 * out before the recorder goes out of scope.
 */
#include "online/registries/AnalyticsRecorderSlots.h"

#include "ui/toolkit/AuditableTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zavrin::ui
{
namespace
{

struct SurfaceEvent
{
    bool entered;
    std::int32_t value; // surface id when entered, exit kind otherwise
    std::int32_t reason;
    double timeMs;
};

struct FakeSurfaceRecorder : SurfaceObservationRecorder
{
    std::vector<SurfaceEvent> events;
    void enterSurface(std::int32_t surfaceId, std::int32_t openReason, double timeMs) override
    {
        events.push_back({true, surfaceId, openReason, timeMs});
    }
    void exitSurface(std::int32_t exitKind, double timeMs) override
    {
        // An exit has no open reason, so -1 fills the field.
        events.push_back({false, exitKind, -1, timeMs});
    }
};

TEST(SurfaceObservation, OpeningAndClosingReachTheRecorderWithTheirTime)
{
    FakeSurfaceRecorder recorder;
    setSurfaceObservationRecorder(&recorder);
    // Reading the recorder's own clock before and after the reports brackets their times, so the
    // test needs no fixed time and no tolerance.
    const double before = recorderClockMs();
    reportSurfaceEntered(SurfaceId::ModalChordSearch, OpenReason::UserAction);
    reportSurfaceExited(ExitKind::Escape);
    const double after = recorderClockMs();
    setSurfaceObservationRecorder(nullptr);
    // This report comes after the removal and must vanish; the count of two below would otherwise
    // be three.
    reportSurfaceEntered(SurfaceId::CrashCourseInterface, OpenReason::FirstLaunch);

    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_TRUE(recorder.events[0].entered);
    // The expected values are plain numbers, not the enumerators, so renumbering an enumerator
    // fails here.
    EXPECT_EQ(recorder.events[0].value, 7);
    EXPECT_EQ(recorder.events[0].reason, 3);
    EXPECT_FALSE(recorder.events[1].entered);
    EXPECT_EQ(recorder.events[1].value, 3);
    for (const SurfaceEvent& event : recorder.events)
    {
        EXPECT_GE(event.timeMs, before);
        EXPECT_LE(event.timeMs, after);
    }
    EXPECT_LE(recorder.events[0].timeMs, recorder.events[1].timeMs);
}

// One sink's side of a recorder that notices being called after its owner was told it had been
// removed.
struct GuardedSink
{
    // Starts as true because nothing is installed yet; the installer clears it before each
    // installation.
    std::atomic<bool> removed{true};
    // One flag is enough because each sink is called from a single reporting thread, so its calls
    // never overlap.
    std::atomic<bool> inCall{false};
    std::atomic<int> calls{0};
    std::atomic<int> callsAfterRemoval{0};

    void visit()
    {
        inCall = true;
        // Stay a moment, so that a removal racing with the call has time to return.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        // The flag is read after the pause: a removal that returned without waiting for this call
        // has set it by now, and the call is counted as late.
        if (removed)
            ++callsAfterRemoval;
        ++calls;
        inCall = false;
    }

    // Waits (briefly) until a call is under way, so that the removal races with it.
    void awaitCall() const
    {
        // The 2 ms limit keeps a round from hanging when no report arrives in time.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (!inCall && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    }
};

struct GuardedRecorder : InteractionRecorder, SurfaceObservationRecorder
{
    GuardedSink interactions, surfaces;
    void record(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { interactions.visit(); }
    void enterSurface(std::int32_t, std::int32_t, double) override { surfaces.visit(); }
    void exitSurface(std::int32_t, double) override { surfaces.visit(); }
};

TEST(InteractionRecorder, ARemovedRecorderIsNeverCalledWhileOtherThreadsReport)
{
    // One thread installs and removes (as processors come and go) while two others report; once a
    // removal returns, the recorder must be idle, or its owner could destroy it mid-call.
    GuardedRecorder recorder;
    std::atomic<bool> done{false};
    std::thread installer(
        [&]
        {
            for (int round = 0; round < 100; ++round)
            {
                // The order matters. The flags are cleared before installing, as a report may
                // arrive at once, and each is set only after its removal has returned, so a call
                // that the removal waited for is not counted.
                recorder.interactions.removed = false;
                recorder.surfaces.removed = false;
                setInteractionRecorder(&recorder);
                setSurfaceObservationRecorder(&recorder);
                recorder.interactions.awaitCall();
                setInteractionRecorder(nullptr);
                recorder.interactions.removed = true;
                recorder.surfaces.awaitCall();
                setSurfaceObservationRecorder(nullptr);
                recorder.surfaces.removed = true;
            }
            done = true;
        });
    std::thread controls(
        [&]
        {
            struct Button : AuditableTarget
            {
                std::vector<GestureSlot> auditableSlots() const override { return {GestureSlot::Main}; }
            } button;
            button.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterTapTempo));
            while (!done)
            {
                // Interactions arrive by both routes, through a bound control and by the direct
                // function, and both must respect the removal.
                button.completeGesture(GestureSlot::Main, InputOrigin::Mouse);
                recordInteraction(24, 0, 0, -1);
                std::this_thread::sleep_for(std::chrono::microseconds(10));
            }
        });
    std::thread dialogs(
        [&]
        {
            while (!done)
            {
                reportSurfaceEntered(SurfaceId::ModalGlobalSettings, OpenReason::UserAction);
                reportSurfaceExited(ExitKind::Close);
                std::this_thread::sleep_for(std::chrono::microseconds(10));
            }
        });
    // The installer ends by setting done, which lets the two reporting loops finish, so the later
    // joins return.
    installer.join();
    controls.join();
    dialogs.join();

    for (const GuardedSink* sink : {&recorder.interactions, &recorder.surfaces})
    {
        // Without at least one call the check for late calls would pass without testing anything.
        EXPECT_GT(sink->calls.load(), 0);
        EXPECT_EQ(sink->callsAfterRemoval.load(), 0);
    }
}

} // namespace
} // namespace zavrin::ui
