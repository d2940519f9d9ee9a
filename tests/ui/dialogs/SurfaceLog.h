#pragma once

#include "online/registries/AnalyticsRecorderSlots.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

// The surface log that also keeps every finished gesture, as "gesture C O" (control id, input origin),
// in the same list, and marks an exit reported while the watched dialog still shows as "exit K shown".
// Tests add the owner's callbacks to `lines`, so the whole order of one way out can be compared.
class DialogLog : public SurfaceLog, public zavrin::ui::InteractionRecorder
{
public:
    explicit DialogLog(const juce::Component* dialog = nullptr) : watched(dialog)
    {
        zavrin::ui::setInteractionRecorder(this);
    }
    ~DialogLog() override { zavrin::ui::setInteractionRecorder(nullptr); }

    void exitSurface(std::int32_t exitKind, double time) override
    {
        SurfaceLog::exitSurface(exitKind, time);
        if (watched != nullptr && watched->isVisible())
            lines.back() += " shown";
    }
    void record(std::int32_t controlId, std::int32_t, std::int32_t origin, std::int32_t) override
    {
        lines.push_back("gesture " + std::to_string(controlId) + " " + std::to_string(origin));
    }

    const juce::Component* watched;
};
