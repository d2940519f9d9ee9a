#include "online/registries/AnalyticsRecorderSlots.h"

#include <chrono>
#include <mutex>

namespace zavrin::ui
{
namespace
{

// The two slots live until exit and are built on first use, so a report made while other statics are
// being set up still finds them. The mutexes are never held together.
struct RecorderSlots
{
    std::mutex interactionLock;
    InteractionRecorder* interaction = nullptr;
    std::mutex surfaceLock;
    SurfaceObservationRecorder* surface = nullptr;
};

RecorderSlots& recorderSlots()
{
    static RecorderSlots slots;
    return slots;
}

} // namespace

double recorderClockMs()
{
    using Ms = std::chrono::duration<double, std::milli>;
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setInteractionRecorder(InteractionRecorder* recorder)
{
    RecorderSlots& slots = recorderSlots();
    const std::lock_guard lock(slots.interactionLock);
    slots.interaction = recorder;
}

void setSurfaceObservationRecorder(SurfaceObservationRecorder* recorder)
{
    RecorderSlots& slots = recorderSlots();
    const std::lock_guard lock(slots.surfaceLock);
    slots.surface = recorder;
}

void recordInteraction(std::int32_t controlId, std::int32_t interactionKind, std::int32_t inputOrigin,
                       std::int32_t value)
{
    RecorderSlots& slots = recorderSlots();
    // Held across the call, so that the recorder's owner cannot destroy it while it is counting.
    const std::lock_guard lock(slots.interactionLock);
    if (slots.interaction != nullptr)
        slots.interaction->record(controlId, interactionKind, inputOrigin, value);
}

void reportSurfaceEntered(SurfaceId surface, OpenReason reason)
{
    const double now = recorderClockMs();
    RecorderSlots& slots = recorderSlots();
    const std::lock_guard lock(slots.surfaceLock);
    if (slots.surface != nullptr)
        slots.surface->enterSurface(static_cast<std::int32_t>(surface), static_cast<std::int32_t>(reason),
                                    now);
}

void reportSurfaceExited(ExitKind kind)
{
    const double now = recorderClockMs();
    RecorderSlots& slots = recorderSlots();
    const std::lock_guard lock(slots.surfaceLock);
    if (slots.surface != nullptr)
        slots.surface->exitSurface(static_cast<std::int32_t>(kind), now);
}

} // namespace zavrin::ui
