#pragma once

// The upgrade of a synth preset's parameter values and modulation cells from the schema version it
// was stored with to the current one. Each step belongs to the version that changed a name, a menu
// order or a value scale, and runs for every document stored before it, in the order the changes
// were made.

#include "documents/BindingDocs.h"
#include "documents/ParamMap.h"

#include <vector>

namespace zavrin
{

// The first schema version that needs no step of the ladder.
inline constexpr int kSynthPresetFirstUnmigratedVersion = 24;

// Runs every step that a document of `storedVersion` needs on its values and cells, in place. A
// document of version 24 or later is left as it is. Never fails; the caller fills in missing
// parameters and sets the current version afterwards.
void migrateSynthPresetParams(int storedVersion, ParamMap& params, std::vector<ModMatrixCellDoc>& cells);

// Single steps that the plug-in state's upgrade shares with the preset ladder.
// Sets a stored panning mode to 0 (the oldest files stored a mode that means nothing today).
void resetPanningMode(ParamMap& params);
// A stored panning mode strictly between 2 and 2.5 becomes 2.
void snapPanningMode(ParamMap& params);
// Requantises a continuous panning mode to 0..4; a value up to 1 was a width with panning off and
// moves into the width.
void quantisePanningMode(ParamMap& params);
// Cells aimed at the amp attack now shape the decay.
void moveAmpAttackCellsToDecay(std::vector<ModMatrixCellDoc>& cells);
// Removes the parameters of the retired chorus.
void eraseRetiredChorusKeys(ParamMap& params);

// Removes the cells aimed at the compressor attack knob, which can no longer be modulated; the
// other cells keep their order.
void dropCompAttackModCells(std::vector<ModMatrixCellDoc>& cells);

// Removes the cells aimed at the retired chorus; the other cells keep their order.
void dropRetiredChorusModCells(std::vector<ModMatrixCellDoc>& cells);

} // namespace zavrin
