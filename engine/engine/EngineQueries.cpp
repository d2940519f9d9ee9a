// Read-only questions the panels ask of the engine, and the simplified mode's macro catalogue.

#include "engine/engine/Engine.h"

#include "engine/core/ParamRegistry.h"

namespace zavrin
{

float Engine::resolvedTempoBpm() const noexcept
{
    // The target, not the glided value: the panels show where the tempo is going.
    if (hostSyncEnabled && hostTempo > 0.0)
        return static_cast<float>(hostTempo);
    return params.targetValue(ParamID::globalTempo);
}

} // namespace zavrin
