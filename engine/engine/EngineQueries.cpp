// Read-only questions the panels ask of the engine, and the simplified mode's macro catalogue.

#include "engine/engine/Engine.h"

#include "engine/core/ParamRegistry.h"

#include <algorithm>
#include <array>

namespace zavrin
{

namespace
{

// Steps per bar of each phrase subdivision, "1/32" to "1/2".
constexpr std::array<int, 8> kStepsPerBar{32, 24, 16, 12, 8, 6, 4, 2};

} // namespace

double Engine::phraseStepSeconds(float tempo) const noexcept
{
    int stepsPerBar = 4;
    if (!sequencer.previewActive)
    {
        const int pad = std::clamp(sequencer.currentPad, 0, kPhrasePadCount - 1);
        const int subdivision = static_cast<int>(phrases[static_cast<std::size_t>(pad)].subdivision);
        stepsPerBar = subdivision >= 0 && subdivision < static_cast<int>(kStepsPerBar.size())
                          ? kStepsPerBar[static_cast<std::size_t>(subdivision)]
                          : 16;
    }
    return 240.0 / std::max(static_cast<double>(tempo), 1.0) / stepsPerBar;
}

float Engine::resolvedTempoBpm() const noexcept
{
    // The target, not the glided value: the panels show where the tempo is going.
    if (hostSyncEnabled && hostTempo > 0.0)
        return static_cast<float>(hostTempo);
    return params.targetValue(ParamID::globalTempo);
}

} // namespace zavrin
