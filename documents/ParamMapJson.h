#pragma once

// The stored form of a parameter map, shared by the synth preset and performance documents: one
// member per name, each value a 32-bit float widened to a JSON number.

#include "documents/DocumentJson.h"
#include "documents/ParamMap.h"

namespace zavrin
{

// A 32-bit float written as its exact 64-bit widening; the library prints the shortest text that
// reads back to the same double (0.8f is 0.800000011920929, 1 is 1.0).
Json floatNumber(float value);

Json paramMapJson(const ParamMap& params);

// The required object `key`, every member a number (and, with `booleansAsNumbers`, true or false
// as 1 or 0). A value beyond the float range fails the read like a wrong type: it would be written
// back as null and the saved file could no longer be read.
ParamMap requiredParamMap(const Json& object, const char* key, bool booleansAsNumbers);

} // namespace zavrin
