#pragma once

// Unsaved changes: how the live state compares with the document last loaded, saved or created for
// each kind of preset, and how the live state becomes a performance document. Plain values: the
// processor copies the live state under its engine lock and hands it here.

#include "documents/BankDocs.h"
#include "documents/BindingDocs.h"
#include "documents/ParamMap.h"
#include "documents/PerformanceDoc.h"
#include "documents/PresetOwner.h"
#include "documents/SynthPresetDoc.h"
#include "engine/core/ModMatrix.h"
#include "engine/engine/EngineSnapshot.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zavrin
{

// Which kinds differ from their baselines; one byte each, in this order.
struct DirtyState
{
    bool performance = false;
    bool synthPreset = false;
    bool chordBank = false;
    bool phraseBank = false;

    bool operator==(const DirtyState&) const = default;
};

// The identity a performance document is built with.
struct PerformanceDocIdentity
{
    std::string id;
    std::string name;
    PresetOwner owner = PresetOwner::user;
    std::int64_t updatedAtUnix = 0;
};

// Where two parameter values are taken as the same value that went through the host's 0..1 range
// and back: |a - b| <= M x 2^-20, M the largest of the range's ends and both values (in magnitude).
inline constexpr float kParamRoundingTolerance = 9.5367431640625e-7f;

// For each target entry whose name the reference also holds and the registry knows: when both values
// are finite and differ by no more than the rounding tolerance, the target takes the reference value.
// NaN and infinity are never absorbed; reference entries the target lacks are not added.
void absorbParamRoundingNoise(ParamMap& target, const ParamMap& reference);

// The live cells: source by source, destinations in matrix order within a source, zero amounts (of
// either sign) left out.
std::vector<ModMatrixCellDoc> modMatrixCellsFromAmounts(const ModMatrixAmounts& amounts);

// The cell of the matrix a stored cell names: a known source id and the first destination whose
// parameter is stored under `dest`; nothing when either is unknown.
std::optional<std::pair<ModSource, ModDest>> modMatrixCellTarget(const ModMatrixCellDoc& cell) noexcept;

// The cells a stored list leaves in the matrix once applied, in the order the live matrix lists them:
// unknown sources and destinations dropped, amounts limited, a later cell for the same place winning,
// zeros gone. A baseline holds its cells in this form, so that a document that was just loaded does
// not differ from the live matrix by the order or the spelling of its cells.
std::vector<ModMatrixCellDoc> appliedModMatrixCells(const std::vector<ModMatrixCellDoc>& cells);

// The matrix reduced to what the simplified synth page shows: per destination the canonical row.
ModMatrixAmounts canonicalSimplifiedModAmounts(const ModMatrixAmounts& amounts) noexcept;

// The registry's parameters of one scope taken from a full parameter map (names the registry does not
// know, or of another scope, are left out).
ParamMap paramsOfScope(const ParamMap& params, ParamScope scope);

// True when the live sound differs from the synth baseline: parameters (count, names, values
// compared exactly, NaN never equal), the synth mode, or the cells (count, then pair by pair in
// order). A baseline without parameters, a preset never saved, always differs.
bool synthPresetDiffers(const ParamMap& liveSynthParams, bool simplifiedMode,
                        const std::vector<ModMatrixCellDoc>& liveCells, const SynthPresetDoc& baseline);

// The chord bank differs when the baseline was never saved (no id) or a pad's chord differs.
bool chordBankDiffers(const std::array<Chord, 16>& liveChords, const ChordBankDoc& baseline);
// The phrase bank differs when a pad's phrase differs; there is no rule on the id.
bool phraseBankDiffers(const std::array<Phrase, kPhraseBankSize>& livePhrases, const PhraseBankDoc& baseline);

// The live state as a performance: the synth child's parameters are the snapshot's synth-preset
// parameters, the performance's own those of the performance scope (global settings are in neither),
// each child named after its source, with the source's id as `sourceId` when it has one.
PerformanceDoc buildPerformanceDoc(const EngineSnapshot& snapshot, const PerformanceDocIdentity& identity,
                                   const SynthPresetDoc& synthSource, bool synthDirty,
                                   const ChordBankDoc& chordSource, bool chordDirty,
                                   const PhraseBankDoc& phraseSource, bool phraseDirty);

// True when a captured live performance is still the blank one a new performance starts from: equal to
// the blank performance once identities, source ids and the synth mode are taken from it, rounding
// noise absorbed and a blank phrase bank of any accent profile accepted.
bool isUntouchedBlankPerformance(const PerformanceDoc& current);

} // namespace zavrin
