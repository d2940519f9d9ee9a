#pragma once

#include "engine/core/ModDisplay.h"
#include "engine/core/ModMatrix.h"
#include "engine/core/ParamRegistry.h"

#include <array>
#include <functional>

namespace zavrin::ui
{

class ZavrinKnob;

// For each parameter, the knob that draws its modulation ring. The window owns one, zero-initialised;
// the knob attachments fill and empty it, and the window's poll reads it to paint the rings. Message
// thread only, so it takes no lock.
struct ModDisplayRegistry
{
    // Maps a modulated normalised value to the knob's ring position; null means none.
    using RingMapping = float (*)(float);

    std::array<ZavrinKnob*, kParamCount> knobs{};
    std::array<RingMapping, kParamCount> ringMappings{};
    // Told which destination a user began to turn, so the modulation page can select it.
    std::function<void(ModDest)> onGestureBegin;

    // Which attachment made each entry. Rebinding a knob by assigning a new attachment builds the new
    // one before the old one goes, so the knob alone cannot tell whose entry it is; only the
    // attachment that made an entry removes it.
    std::array<const void*, kParamCount> entryOwners{};

    // The modulated values of the current tick, copied by the window once per tick under the engine
    // lock (a host restoring the state rewrites the cells on its own thread) and shared by the rings
    // and the synth page's wet dots. `frameShared` says that the window keeps it current; a page
    // without a window takes its own copy.
    ModDisplayFrame frame;
    bool frameShared = false;
};

} // namespace zavrin::ui
