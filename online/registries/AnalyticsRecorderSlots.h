#pragma once

#include "online/registries/AnalyticsVocabulary.h"
#include "online/registries/SurfaceRegistry.h"

#include <cstdint>

// The two process-wide sinks through which the user interface reports usage: finished gestures on
// controls, and help surfaces (crash-course pages and dialogs) opening and closing. The toolkit only
// forwards; whoever installs a recorder (the audio processor) owns it and decides what to count.
// Nothing is checked or clamped on the way: the recorder discards what it cannot count.

namespace zavrin::ui
{

class InteractionRecorder
{
public:
    virtual ~InteractionRecorder() = default;

    // One finished gesture: the control's registry id, its interaction kind, how it was made, and its
    // bounded value (-1 when the gesture carries none).
    virtual void record(std::int32_t controlId, std::int32_t interactionKind, std::int32_t inputOrigin,
                        std::int32_t value) = 0;
};

class SurfaceObservationRecorder
{
public:
    virtual ~SurfaceObservationRecorder() = default;

    // Time stamps are recorderClockMs() at the moment of the event; only their differences mean
    // anything.
    virtual void enterSurface(std::int32_t surfaceId, std::int32_t openReason, double timeMs) = 0;
    virtual void exitSurface(std::int32_t exitKind, double timeMs) = 0;
};

// A steady millisecond clock with sub-millisecond resolution, the time source of surface reports.
double recorderClockMs();

// Install a recorder, or remove it with null. Each slot has its own mutex, which also guards every
// call into the installed recorder: once removal returns, the old recorder is not being called and
// will not be called again, so its owner may destroy it.
void setInteractionRecorder(InteractionRecorder* recorder);
void setSurfaceObservationRecorder(SurfaceObservationRecorder* recorder);

// Reports one interaction to the installed recorder, if any; for code that is not an AuditableTarget
// or that works out the value itself.
void recordInteraction(std::int32_t controlId, std::int32_t interactionKind, std::int32_t inputOrigin,
                       std::int32_t value);

// Every dialog and help page reports its opening and its closing.
void reportSurfaceEntered(SurfaceId surface, OpenReason reason);
void reportSurfaceExited(ExitKind kind);

} // namespace zavrin::ui
