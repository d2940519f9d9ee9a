#pragma once

// The processor's recorder behind the process-wide recorder slots: it counts finished gestures and
// help-surface views into the processor's tables, and only while recording is on.

#include "online/analytics/AnalyticsCounters.h"
#include "online/registries/AnalyticsRecorderSlots.h"

#include <cstdint>

class ZavrinAnalyticsRecorder : public zavrin::ui::InteractionRecorder, public zavrin::ui::SurfaceObservationRecorder
{
public:
    ZavrinAnalyticsRecorder(zavrin::InteractionCounterBank& counterBank,
                            zavrin::SurfaceObservationTracker& surfaceTracker) noexcept
        : counters(counterBank), tracker(surfaceTracker)
    {
    }

    // A value below 0 means the gesture carries none. Out-of-range numbers are dropped.
    void record(std::int32_t controlId, std::int32_t interactionKind, std::int32_t inputOrigin,
                std::int32_t value) override;
    void enterSurface(std::int32_t surfaceId, std::int32_t openReason, double timeMs) override;
    void exitSurface(std::int32_t exitKind, double timeMs) override;

    zavrin::InteractionCounterBank& counters;
    zavrin::SurfaceObservationTracker& tracker;
    // Nothing is counted while false; the processor switches it with the upload pipeline.
    bool recording = false;
};
