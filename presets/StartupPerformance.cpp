#include "presets/StartupPerformance.h"

namespace zavrin
{

StartupPerformance loadStartupPerformance(const std::optional<LastUsedPerformanceMarker>& marker,
                                          const std::vector<PerformanceDoc>& factory, bool simplifiedMode,
                                          const StartupPerformanceLoader& load)
{
    if (marker && load(marker->owner, marker->id, true))
        return StartupPerformance::marked;
    // A copy of the ids first: a load may rescan the list being walked.
    std::vector<std::string> ids;
    for (const PerformanceDoc& doc : factory)
        if (doc.synthPreset.data.simplified == simplifiedMode)
            ids.push_back(doc.id);
    for (const std::string& id : ids)
        if (load(PresetOwner::global, id, false))
            return StartupPerformance::factory;
    return StartupPerformance::blank;
}

} // namespace zavrin
