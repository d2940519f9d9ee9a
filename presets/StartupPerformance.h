#pragma once

// Which performance the instrument starts with: the one the last-performance marker names (in
// whichever synth mode it was made), else the newest factory performance of the current synth mode
// that loads, else a blank one.

#include "documents/PerformanceDoc.h"
#include "presets/LastPerformanceMarker.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zavrin
{

enum class StartupPerformance
{
    marked,  // the marker's performance was loaded
    factory, // a factory performance of the current synth mode was loaded
    blank,   // nothing loaded: the caller creates a blank performance
};

// Loads one performance; `followMode` lets it switch the synth mode. True when it was applied.
using StartupPerformanceLoader = std::function<bool(PresetOwner owner, const std::string& id, bool followMode)>;

// Tries the marker, then each factory performance of `simplifiedMode` in list order (newest first),
// moving on whenever a load fails.
StartupPerformance loadStartupPerformance(const std::optional<LastUsedPerformanceMarker>& marker,
                                          const std::vector<PerformanceDoc>& factory, bool simplifiedMode,
                                          const StartupPerformanceLoader& load);

} // namespace zavrin
