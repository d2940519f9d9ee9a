#pragma once

// The parameter values a synth preset document or a plug-in state carries: serialized parameter
// name to value, in byte-wise name order (the order the writers use). Names the registry does not
// know are kept as they are, so a newer file survives being read and written back.

#include "engine/core/ParamRegistry.h"

#include <map>
#include <string>

namespace zavrin
{

using ParamMap = std::map<std::string, float>;

// The serialized name of a registry row, the key under which maps store its value.
const std::string& serializedParamName(ParamID id);

// The stored value of a parameter, or its registry default when the map lacks its name.
float storedValueOrDefault(const ParamMap& params, ParamID id);

// The value rounded to the nearest integer with halves away from zero. A value that is not finite
// gives -1 and a value beyond the range of int is held at its ends, so the result never names an
// entry of a table by accident.
int roundedStoredIndex(float value) noexcept;

} // namespace zavrin
