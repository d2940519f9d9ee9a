/*
 * Converts stored knob values in place, one function per change of scale or meaning. Most steps
 * look a name up and return or skip when it is absent; the reverb step and the panning step can
 * also add names. No step marks the map as converted, so each has to run once on values still on
 * the old scale.
 */
#include "documents/KnobMigrations.h"

#include "engine/core/DelayTime.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace zavrin
{

// Mode 5 has no row, since it had no width key of its own.
constexpr std::array<LegacyPanningWidth, 4> kLegacyPanningWidths = {{
    {1, "sidesWidth", 1.0f},
    {2, "binauralWidth", 1.0f},
    {3, "pingPongWidth", 1.0f},
    {4, "randomPanWidth", 1.0f},
}};

namespace
{

constexpr float kFilterCeilingHz = 20000.0f;
constexpr float kFilterFloorHz = 20.0f;
constexpr float kOldEnvAmountOctaves = 4.0f;
// The panning modes run from 0 (off) to 5.
constexpr int kHighestPanningMode = 5;

// Adds the name when the map lacks it. The id must have a schema, as the result is dereferenced
// unchecked.
void setToDefault(ParamMap& params, ParamID id)
{
    params[serializedParamName(id)] = paramSchemaFor(id)->defaultValue;
}

} // namespace

// The old shift in octaves is divided by the octaves available on that side of the cutoff. At 5000
// Hz the ceiling is 2 octaves up, so 0.5 (2 octaves) becomes 1; at 320 Hz the floor is 4 octaves
// down, so -0.5 stays -0.5.
float rescaleFixedWidthFilterEnvAmount(float amount, float cutoffHz)
{
    if (amount == 0.0f || !std::isfinite(amount) || !std::isfinite(cutoffHz) || cutoffHz <= 0.0f)
        return amount;
    const float span =
        amount > 0.0f ? std::log2(kFilterCeilingHz / cutoffHz) : std::log2(cutoffHz / kFilterFloorHz);
    // At 20000 Hz an upward span is 0 and above it negative; dividing by it would give no usable
    // amount.
    if (!(span > 0.0f))
        return amount;
    const float r = std::min(std::fabs(amount) * kOldEnvAmountOctaves / span, 1.0f);
    return amount > 0.0f ? r : -r;
}

void migrateFilterEnvAmountToCeilingFloor(ParamMap& params)
{
    const auto amount = params.find(serializedParamName(ParamID::filterEnvAmount));
    if (amount == params.end())
        return;
    amount->second =
        rescaleFixedWidthFilterEnvAmount(amount->second, storedValueOrDefault(params, ParamID::filterCutoff));
}

void migrateSaturationLegacyKnobs(ParamMap& params)
{
    if (const auto drive = params.find(serializedParamName(ParamID::fxSatCtrl1)); drive != params.end())
        drive->second = 0.0f;
    if (const auto tone = params.find(serializedParamName(ParamID::fxSatCtrl2)); tone != params.end())
        tone->second = 0.5f;
}

void migrateReverbLegacyKnobs(ParamMap& params, std::vector<ModMatrixCellDoc>& cells)
{
    setToDefault(params, ParamID::fxReverbCtrl1);
    setToDefault(params, ParamID::fxReverbCtrl2);
    const std::string first = serializedParamName(ParamID::fxReverbCtrl1);
    std::erase_if(cells, [&first](const ModMatrixCellDoc& cell) { return cell.dest == first; });
}

void migrateDelayTimeAndRepeats(ParamMap& params)
{
    if (const auto time = params.find(serializedParamName(ParamID::fxDelayCtrl1)); time != params.end())
    {
        const float v = time->second;
        if (!std::isfinite(v))
        {
            time->second = 0.5f;
        }
        else
        {
            // The clamp keeps the index within 0 to 6, the seven divisions. A stored 0.5 gives 3,
            // the fourth position.
            const float k = std::round(std::clamp(v, 0.0f, 1.0f) * 6.0f);
            time->second = kDelayDivisionPositions[static_cast<std::size_t>(k)];
        }
    }
    if (const auto repeats = params.find(serializedParamName(ParamID::fxDelayCtrl2)); repeats != params.end())
    {
        const float v = repeats->second;
        if (!std::isfinite(v))
        {
            repeats->second = 0.5f;
        }
        else
        {
            const float d = std::clamp(v, 0.0f, 1.0f);
            // Both halves meet at 0.5, so the curve has no jump; a stored 1.0 becomes about 0.929.
            repeats->second = d <= 0.5f ? d : (0.85f * d - 0.425f) / 0.99f + 0.5f;
        }
    }
}

void migratePanningWidthV31(ParamMap& params)
{
    const std::string widthName = serializedParamName(ParamID::spreadWidth);
    int mode = 0;
    if (const auto stored = params.find(serializedParamName(ParamID::spreadMode)); stored != params.end())
    {
        // roundedStoredIndex gives -1 for a mode that is not finite: no mode.
        const int rounded = roundedStoredIndex(stored->second);
        if (rounded >= 1)
            mode = std::min(rounded, kHighestPanningMode);
    }
    // With panning off, a width already stored is kept and only a missing one is set to 0.
    if (mode == 0)
        params.try_emplace(widthName, 0.0f);

    // A matching row overwrites any stored width. Mode 5 matches none and leaves it as it was.
    for (const LegacyPanningWidth& row : kLegacyPanningWidths)
    {
        if (row.mode != mode)
            continue;
        const auto legacy = params.find(std::string(row.key));
        params[widthName] = legacy != params.end() ? legacy->second : row.fallback;
    }
    // Erased only after the lookup above, which still needs the old key.
    for (const LegacyPanningWidth& row : kLegacyPanningWidths)
        params.erase(std::string(row.key));
}

} // namespace zavrin
