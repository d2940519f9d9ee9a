#pragma once

// Stored knob values converted from the scales of earlier versions into today's: the filter
// envelope amount, the saturation and reverb knobs, the delay time and repeats, and the panning
// width that was once kept per panning mode. Maps and cells are changed in place; a name the map
// lacks leaves its step without effect unless the step says it adds the name.

#include "documents/BindingDocs.h"
#include "documents/ParamMap.h"

#include <array>
#include <string_view>
#include <vector>

namespace zavrin
{

// A panning mode that once kept its own width, the key it was stored under, and the width it
// takes when a file lacks that key.
struct LegacyPanningWidth
{
    int mode;
    std::string_view key;
    float fallback;
};

extern const std::array<LegacyPanningWidth, 4> kLegacyPanningWidths;

// The old amount moved the filter by up to 4 octaves either way; today's amount of 1 reaches the
// 20 kHz ceiling and -1 the 20 Hz floor from `cutoffHz`. Returns the amount on today's scale,
// capped at magnitude 1; an amount or a cutoff that gives no span of octaves (a cutoff at a limit,
// not above 0 or not finite) leaves the amount as it was. Also converts live values when the synth
// mode changes.
float rescaleFixedWidthFilterEnvAmount(float amount, float cutoffHz);

// "filterEnvAmount" rescaled against the stored cutoff (its default when absent).
void migrateFilterEnvAmountToCeilingFloor(ParamMap& params);

// The saturation knobs of old files are reset to neutral: drive 0, tone 0.5.
void migrateSaturationLegacyKnobs(ParamMap& params);

// Both reverb knobs are set to their defaults and cells aimed at the first are dropped, since it
// now means something else.
void migrateReverbLegacyKnobs(ParamMap& params, std::vector<ModMatrixCellDoc>& cells);

// The delay time knob snaps from its old linear spread of the seven divisions to their own
// positions; the upper half of the repeats range is compressed. Values that are not finite become
// 0.5.
void migrateDelayTimeAndRepeats(ParamMap& params);

// The width of the stored panning mode becomes the one "spreadWidth"; the per-mode keys go.
void migratePanningWidthV31(ParamMap& params);

} // namespace zavrin
