#pragma once

// Recursive filter states of the voices are kept out of the subnormal range and within a bound
// that a stable filter never reaches, so a core that was driven into nonsense (or fed a NaN)
// comes back to silence instead of staying broken: flushFilterState and limitFilterState, shared
// with the state-variable filter.

#include "engine/core/StateVariableFilter.h"
