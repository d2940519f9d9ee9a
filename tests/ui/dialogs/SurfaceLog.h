#pragma once

#include "online/registries/AnalyticsRecorderSlots.h"

#include <cstdint>
#include <string>
#include <vector>

// Installed as the process's surface recorder while it lives; keeps "enter S R" and "exit K" lines.
class SurfaceLog : public zavrin::ui::SurfaceObservationRecorder
{
public:
    SurfaceLog() { zavrin::ui::setSurfaceObservationRecorder(this); }
    ~SurfaceLog() override { zavrin::ui::setSurfaceObservationRecorder(nullptr); }

    void enterSurface(std::int32_t surfaceId, std::int32_t openReason, double) override
    {
        lines.push_back("enter " + std::to_string(surfaceId) + " " + std::to_string(openReason));
    }
    void exitSurface(std::int32_t exitKind, double) override { lines.push_back("exit " + std::to_string(exitKind)); }

    std::vector<std::string> lines;
};
