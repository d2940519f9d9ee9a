/*
 * Decides whether the live sound, chords and phrases differ from their baseline documents, and
 * packs an engine snapshot into a performance document. The comparisons are exact and
 * order-sensitive, so both sides must first be brought to one form: modMatrixCellsFromAmounts and
 * appliedModMatrixCells give cell lists in the same order, and paramsOfScope cuts a full map down
 * to one scope. Rounding differences are forgiven only where absorbParamRoundingNoise is run
 * beforehand, as isUntouchedBlankPerformance does. The functions keep no state between calls and
 * work on the values handed to them.
 */
#include "presets/PresetBaselines.h"

#include "documents/BlankDocuments.h"
#include "engine/voices/SimplifiedMacros.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

namespace
{

// The index is not checked, so `dest` must lie in 0 to kModDestCount - 1. A destination without a
// schema gives an empty name rather than a null pointer, which callers could not compare or copy.
const char* destinationName(int dest) noexcept
{
    const ParamSchema* schema = paramSchemaFor(kModDestParamIds[static_cast<std::size_t>(dest)]);
    return schema != nullptr ? schema->serializedName : "";
}

// Compares position by position: the same cells in another order count as different, so both lists
// must come in matrix order.
bool sameCells(const std::vector<ModMatrixCellDoc>& a, const std::vector<ModMatrixCellDoc>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].source != b[i].source || a[i].dest != b[i].dest || !(a[i].amount == b[i].amount))
            return false;
    return true;
}

// Equal sizes, names and values, in key order; NaN equals nothing.
bool sameParams(const ParamMap& a, const ParamMap& b)
{
    if (a.size() != b.size())
        return false;
    // Only `ia` is tested for the end because the equal sizes checked above keep `ib` in step with
    // it.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
        if (ia->first != ib->first || !(ia->second == ib->second))
            return false;
    return true;
}

// Turns an empty id into no value, so a child made from a never saved document carries no
// `sourceId` at all.
template <typename Doc>
std::optional<std::string> sourceIdOf(const Doc& source)
{
    if (source.id.empty())
        return std::nullopt;
    return source.id;
}

// A child named after its source document (the source's id as `sourceId` when it has one), not yet
// holding any content; returns its document to be filled.
template <typename Doc>
Doc& startChild(LoadedChild<Doc>& child, const Doc& source, bool dirty, std::int32_t schemaVersion)
{
    child.sourceId = sourceIdOf(source);
    child.dirty = dirty;
    child.data.schemaVersion = schemaVersion;
    child.data.id = source.id;
    child.data.name = source.name;
    child.data.owner = source.owner;
    // The source's own save time is not carried into the child, so it cannot make two captures of
    // the same state differ.
    child.data.updatedAtUnix = 0;
    return child.data;
}

// Leaves `schemaVersion` and all content alone, so those still take part in a comparison made
// afterwards.
template <typename Doc>
void copyIdentity(Doc& to, const Doc& from)
{
    to.id = from.id;
    to.name = from.name;
    to.owner = from.owner;
    to.updatedAtUnix = from.updatedAtUnix;
}

} // namespace

void absorbParamRoundingNoise(ParamMap& target, const ParamMap& reference)
{
    for (auto& [name, value] : target)
    {
        const auto found = reference.find(name);
        if (found == reference.end())
            continue;
        const float other = found->second;
        // NaN is unequal even to itself, so it passes this test and is turned away by the finite
        // check below.
        if (value == other)
            continue;
        const auto id = paramIdForSerializedName(name);
        const ParamSchema* schema = id ? paramSchemaFor(*id) : nullptr;
        if (schema == nullptr || !std::isfinite(value) || !std::isfinite(other))
            continue;
        // The tolerance grows with the parameter's range. For a range of 20 to 20000 it is 20000 x
        // 2^-20, about 0.019: 440.01 takes a reference of 440, while 440.03 stays as it is. For 0
        // to 1 it is only about 0.00000095.
        const float magnitude = std::max({std::fabs(schema->minValue), std::fabs(schema->maxValue),
                                          std::fabs(value), std::fabs(other)});
        if (std::fabs(value - other) <= magnitude * kParamRoundingTolerance)
            value = other;
    }
}

std::vector<ModMatrixCellDoc> modMatrixCellsFromAmounts(const ModMatrixAmounts& amounts)
{
    std::vector<ModMatrixCellDoc> cells;
    // This nesting fixes the order of the list, which sameCells relies on; swapping the loops
    // would make unchanged sounds compare as different.
    for (int source = 0; source < kModSourceCount; ++source)
        for (int dest = 0; dest < kModDestCount; ++dest)
        {
            const float amount = amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)];
            if (amount == 0.0f) // either sign of zero is an empty cell
                continue;
            cells.push_back({modSourceId(static_cast<ModSource>(source)), destinationName(dest), amount});
        }
    return cells;
}

std::optional<std::pair<ModSource, ModDest>> modMatrixCellTarget(const ModMatrixCellDoc& cell) noexcept
{
    const std::optional<ModSource> source = modSourceForId(cell.source);
    if (!source)
        return std::nullopt;
    // Searches with the same destinationName that modMatrixCellsFromAmounts writes, so names read
    // back match the names written.
    for (int dest = 0; dest < kModDestCount; ++dest)
        if (cell.dest == destinationName(dest))
            return std::pair{*source, static_cast<ModDest>(dest)};
    return std::nullopt;
}

std::vector<ModMatrixCellDoc> appliedModMatrixCells(const std::vector<ModMatrixCellDoc>& cells)
{
    // The engine's own matrix decides what a cell becomes (limits, joystick cells).
    ModMatrix matrix;
    // Writing into a matrix and listing it again is what sorts the cells and merges repeats: 0.5
    // and then 0 for the same place leave no cell.
    for (const ModMatrixCellDoc& cell : cells)
        if (const auto target = modMatrixCellTarget(cell))
            matrix.setCell(target->first, target->second, cell.amount);
    return modMatrixCellsFromAmounts(matrix.amounts);
}

ModMatrixAmounts canonicalSimplifiedModAmounts(const ModMatrixAmounts& amounts) noexcept
{
    ModMatrixAmounts result{};
    for (std::size_t dest = 0; dest < static_cast<std::size_t>(kModDestCount); ++dest)
    {
        // The matrix is indexed source first, but the reduction works on one destination at a
        // time, so its column is gathered into `row` and the result is spread back the same way.
        std::array<float, kModSourceCount> row{};
        for (std::size_t source = 0; source < row.size(); ++source)
            row[source] = amounts[source][dest];
        const auto canonical = canonicalSimplifiedModRow(static_cast<ModDest>(dest), row);
        for (std::size_t source = 0; source < row.size(); ++source)
            result[source][dest] = canonical[source];
    }
    return result;
}

ParamMap paramsOfScope(const ParamMap& params, ParamScope scope)
{
    ParamMap result;
    for (const auto& [name, value] : params)
    {
        const auto id = paramIdForSerializedName(name);
        // An unknown name gives no id and so a null schema, which drops the entry instead of
        // failing.
        const ParamSchema* schema = id ? paramSchemaFor(*id) : nullptr;
        if (schema != nullptr && schema->scope == scope)
            result.emplace(name, value);
    }
    return result;
}

// Both maps should cover the same scope, since a single extra name changes the count and is enough
// to report a difference. No rounding tolerance applies here.
bool synthPresetDiffers(const ParamMap& liveSynthParams, bool simplifiedMode,
                        const std::vector<ModMatrixCellDoc>& liveCells, const SynthPresetDoc& baseline)
{
    if (!sameParams(liveSynthParams, baseline.params))
        return true;
    if (simplifiedMode != baseline.simplified)
        return true;
    return !sameCells(liveCells, baseline.modMatrix);
}

bool chordBankDiffers(const std::array<Chord, 16>& liveChords, const ChordBankDoc& baseline)
{
    // Without an id the pads are not looked at, so even sixteen equal chords report a difference.
    if (baseline.id.empty())
        return true;
    for (std::size_t pad = 0; pad < liveChords.size(); ++pad)
        if (!(liveChords[pad] == baseline.chords[pad]))
            return true;
    return false;
}

// Unlike chordBankDiffers, a baseline without an id gives false when all its phrases match.
bool phraseBankDiffers(const std::array<Phrase, kPhraseBankSize>& livePhrases, const PhraseBankDoc& baseline)
{
    for (std::size_t pad = 0; pad < livePhrases.size(); ++pad)
        if (!(livePhrases[pad] == baseline.phrases[pad]))
            return true;
    return false;
}

// The sources supply only identity; parameters, cells, chords and phrases come from the snapshot,
// whatever the dirty flags say. The flags are stored as given, not worked out here.
PerformanceDoc buildPerformanceDoc(const EngineSnapshot& snapshot, const PerformanceDocIdentity& identity,
                                   const SynthPresetDoc& synthSource, bool synthDirty,
                                   const ChordBankDoc& chordSource, bool chordDirty,
                                   const PhraseBankDoc& phraseSource, bool phraseDirty)
{
    PerformanceDoc doc;
    doc.schemaVersion = kPerformanceDocSchemaVersion;
    doc.id = identity.id;
    doc.name = identity.name;
    doc.owner = identity.owner;
    doc.updatedAtUnix = identity.updatedAtUnix;

    // startChild returns a reference into `doc`, so the child is filled in place and nothing has
    // to be copied back.
    SynthPresetDoc& synth = startChild(doc.synthPreset, synthSource, synthDirty, kSynthPresetDocSchemaVersion);
    synth.productId.clear();
    synth.writerVersion.clear();
    synth.params = paramsOfScope(snapshot.params, ParamScope::SynthPreset);
    synth.modMatrix = snapshot.modMatrix;
    synth.simplified = snapshot.simplified;
    startChild(doc.chordBank, chordSource, chordDirty, kChordBankDocSchemaVersion).chords = snapshot.chords;
    startChild(doc.phraseBank, phraseSource, phraseDirty, kPhraseBankDocSchemaVersion).phrases = snapshot.phrases;

    doc.params = paramsOfScope(snapshot.params, ParamScope::Performance);
    return doc;
}

// Works by exclusion: everything allowed to differ is copied from `current` onto a fresh blank,
// and one comparison then covers the rest. A field that should not count as a touch has to be
// copied here before that comparison.
bool isUntouchedBlankPerformance(const PerformanceDoc& current)
{
    PerformanceDoc blank = blankPerformanceDoc();
    blank.schemaVersion = current.schemaVersion;
    blank.id = current.id;
    blank.name = current.name;
    blank.owner = current.owner;
    blank.updatedAtUnix = current.updatedAtUnix;
    blank.synthPreset.sourceId = current.synthPreset.sourceId;
    blank.chordBank.sourceId = current.chordBank.sourceId;
    blank.phraseBank.sourceId = current.phraseBank.sourceId;
    copyIdentity(blank.synthPreset.data, current.synthPreset.data);
    copyIdentity(blank.chordBank.data, current.chordBank.data);
    copyIdentity(blank.phraseBank.data, current.phraseBank.data);
    blank.synthPreset.data.simplified = current.synthPreset.data.simplified;

    // The blank side is the one adjusted, towards the live values, so `current` stays unchanged.
    // This must come before the comparison, which is exact.
    absorbParamRoundingNoise(blank.synthPreset.data.params, current.synthPreset.data.params);
    absorbParamRoundingNoise(blank.params, current.params);
    // The blank bank's accents follow the chord size; any size's blank bank is untouched.
    if (isBlankPhraseBankContent(current.phraseBank.data.phrases))
        blank.phraseBank.data.phrases = current.phraseBank.data.phrases;
    return blank == current;
}

} // namespace zavrin
