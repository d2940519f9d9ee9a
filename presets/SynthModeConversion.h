#pragma once

// Carrying the sound from the simplified synth to the advanced one: the advanced parameter values the
// macros currently resolve to, in the three batches the processor applies one after the other.

#include "documents/ParamMap.h"
#include "engine/voices/SimplifiedMacros.h"

#include <array>

namespace zavrin
{

// Puts a value under the parameter's serialized name, replacing an earlier one; an id without a
// registry row adds nothing. Values are not clamped: applying a map limits them to the range.
void addParamValue(ParamMap& params, ParamID id, float value);

// [0]: voices, percussion, envelopes and effect controls; [1]: the filter approximated for the
// advanced page (mode, cutoff, resonance) with structure and drive at 0; [2]: the filter-envelope
// amount rescaled for the approximated cutoff.
std::array<ParamMap, 3> advancedParamsFromSimplifiedTargets(const SimplifiedMacroTargets& targets);

// Every macro knob, switch and enable at its registry default: what the simplified page starts from.
ParamMap simplifiedMacroDefaults();

} // namespace zavrin
