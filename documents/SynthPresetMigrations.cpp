#include "documents/SynthPresetMigrations.h"

#include "documents/KnobMigrations.h"
#include "documents/LegacySourceMenus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace zavrin
{

namespace
{

constexpr std::array<std::string_view, 4> kRetiredChorusCellDests = {"fxChorusCtrl1", "fxChorusCtrl2",
                                                                     "fxChorusMix", "macroChorus"};
constexpr std::array<std::string_view, 6> kRetiredChorusKeys = {
    "fxChorusCtrl1", "fxChorusCtrl2", "fxChorusMix", "fxChorusEnable", "macroChorus", "macroChorusEnable",
};

struct LadderStep
{
    int lastVersion; // the step runs for documents of this version or older
    void (*run)(ParamMap&, std::vector<ModMatrixCellDoc>&);
};

// In the order the changes were made; each step sees the result of the ones before it.
constexpr std::array<LadderStep, 16> kLadder = {{
    {2, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { resetPanningMode(p); }},
    {17, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { snapPanningMode(p); }},
    {18, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { quantisePanningMode(p); }},
    {7, [](ParamMap& p, std::vector<ModMatrixCellDoc>& c) { migrateLegacySourceMenus(p, c); }},
    {8, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { migrateFilterEnvAmountToCeilingFloor(p); }},
    {11, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { migrateSaturationLegacyKnobs(p); }},
    {12, [](ParamMap& p, std::vector<ModMatrixCellDoc>& c) { migrateReverbLegacyKnobs(p, c); }},
    {13, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { migrateDelayTimeAndRepeats(p); }},
    {14, [](ParamMap&, std::vector<ModMatrixCellDoc>& c) { moveAmpAttackCellsToDecay(c); }},
    // Before the switch existed the percussion did not follow the amp envelope; old presets were
    // made that way.
    {15, [](ParamMap& p, std::vector<ModMatrixCellDoc>&)
     { p[serializedParamName(ParamID::percIgnoreAmpEnv)] = 1.0f; }},
    {16, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { migratePercussionMenuV24(p); }},
    {19, [](ParamMap&, std::vector<ModMatrixCellDoc>& c) { dropCompAttackModCells(c); }},
    {20, [](ParamMap& p, std::vector<ModMatrixCellDoc>& c)
     {
         dropRetiredChorusModCells(c);
         eraseRetiredChorusKeys(p);
     }},
    {21, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { migrateVoice1MenuV29(p); }},
    {22, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { migratePercussionMenuV30(p); }},
    {23, [](ParamMap& p, std::vector<ModMatrixCellDoc>&) { migratePanningWidthV31(p); }},
}};

static_assert(std::all_of(kLadder.begin(), kLadder.end(),
                          [](const LadderStep& step)
                          { return step.lastVersion < kSynthPresetFirstUnmigratedVersion; }));

} // namespace

// Version 2 and older stored a panning mode that means nothing today.
void resetPanningMode(ParamMap& params)
{
    if (const auto mode = params.find(serializedParamName(ParamID::spreadMode)); mode != params.end())
        mode->second = 0.0f;
}

// Version 17 and older could hold a mode just above 2 that meant 2.
void snapPanningMode(ParamMap& params)
{
    const auto mode = params.find(serializedParamName(ParamID::spreadMode));
    if (mode != params.end() && mode->second > 2.0f && mode->second < 2.5f)
        mode->second = 2.0f;
}

// Version 18 and older kept the panning mode continuous; a value up to 1 was a width with
// panning off. The bounds are uneven, so an exact 2 lands on mode 1: stored files rely on it.
// A mode that is not finite reads as 0.
void quantisePanningMode(ParamMap& params)
{
    const auto mode = params.find(serializedParamName(ParamID::spreadMode));
    if (mode == params.end())
        return;
    const float v = std::isfinite(mode->second) ? mode->second : 0.0f;
    if (v >= 3.5f)
        mode->second = 4.0f;
    else if (v >= 2.5f)
        mode->second = 3.0f;
    else if (v >= 2.125f)
        mode->second = 2.0f;
    else if (v > 1.0f)
        mode->second = 1.0f;
    else
    {
        mode->second = 0.0f;
        params[serializedParamName(ParamID::spreadWidth)] = std::max(v, 0.0f);
    }
}

// The amp attack could be modulated until version 14; those cells now shape the decay.
void moveAmpAttackCellsToDecay(std::vector<ModMatrixCellDoc>& cells)
{
    const std::string& attack = serializedParamName(ParamID::ampEnvAttack);
    const std::string& decay = serializedParamName(ParamID::ampEnvDecay);
    for (ModMatrixCellDoc& cell : cells)
    {
        if (cell.dest == attack)
            cell.dest = decay;
    }
}

void eraseRetiredChorusKeys(ParamMap& params)
{
    for (std::string_view key : kRetiredChorusKeys)
        params.erase(std::string(key));
}

void migrateSynthPresetParams(int storedVersion, ParamMap& params, std::vector<ModMatrixCellDoc>& cells)
{
    for (const LadderStep& step : kLadder)
    {
        if (storedVersion <= step.lastVersion)
            step.run(params, cells);
    }
}

void dropCompAttackModCells(std::vector<ModMatrixCellDoc>& cells)
{
    const std::string& attack = serializedParamName(ParamID::fxCompCtrl1);
    // erase_if is a stable remove: the cells left keep their order.
    std::erase_if(cells, [&attack](const ModMatrixCellDoc& cell) { return cell.dest == attack; });
}

void dropRetiredChorusModCells(std::vector<ModMatrixCellDoc>& cells)
{
    std::erase_if(cells,
                  [](const ModMatrixCellDoc& cell)
                  {
                      return std::find(kRetiredChorusCellDests.begin(), kRetiredChorusCellDests.end(),
                                       cell.dest) != kRetiredChorusCellDests.end();
                  });
}

} // namespace zavrin
