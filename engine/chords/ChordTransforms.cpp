/*
 * Steps a chord through fixed cycles of related forms, and rebuilds it on a new form or root
 * without losing the pad's own settings. A table indexed by chord family and transform kind holds
 * the cycles; nextFormId finds the present form in its cycle and yields the one after it.
 * applyTransform and transposeChordKey then make a fresh library chord and pass it through
 * carryPadFields, while the seed functions start a chord from nothing. Chords that cannot be
 * changed come back as they were.
 */
#include "engine/chords/ChordTransforms.h"

#include "engine/chords/ChordLibrary.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace zavrin
{

namespace
{

using Symbols = std::initializer_list<std::string_view>;

// Keeps the listed order, which is the stepping order. A symbol the library does not know, or one
// beyond the array's capacity, is left out, so count covers only usable ids.
TransformCycle cycleOf(Symbols symbols)
{
    TransformCycle cycle;
    for (const std::string_view symbol : symbols)
    {
        const auto form = ChordLibrary::findForm(symbol);
        if (form && cycle.count < static_cast<int>(cycle.formIds.size()))
            cycle.formIds[static_cast<std::size_t>(cycle.count++)] = *form;
    }
    return cycle;
}

TransformTable buildTransformTable()
{
    // An initializer_list does not own its strings' array; this named one keeps it alive for both
    // rows that use it.
    const Symbols suspensions = {"sus2", "sus4", "7sus2", "7sus4", "9sus4", "13sus4"};
    // Row numbers must match the values of ChordFamily and column numbers those of TransformKind,
    // because cycleFor casts both to indexes.
    TransformTable table{};
    // Per family: Extend, Quality, Suspend, Tension.
    table[0] = {cycleOf({"add2", "add9", "maj9", "maj11", "maj13", "6/9"}), cycleOf({"", "6", "maj7", "6/9"}),
                cycleOf(suspensions), cycleOf({"maj7#11"})};
    table[1] = {cycleOf({"madd9", "m9", "m11", "m13"}), cycleOf({"m", "m6", "m7", "mMaj7"}), cycleOf({}),
                cycleOf({"m9", "m11", "m7b13"})};
    table[2] = {cycleOf({"9", "11", "13"}), cycleOf({"7", "sus2", "sus4"}), cycleOf(suspensions),
                cycleOf({"7b5", "7#5", "7b9", "7#9", "7#11", "7b13", "7b9#11", "7#9b13", "7alt"})};
    // An empty cycle makes the transform unavailable for that family. A cycle of one form steps
    // from that form to itself, which canTransform reports as nothing to do.
    table[3] = {cycleOf({}), cycleOf({"m7b5"}), cycleOf({}), cycleOf({})};
    table[4] = {cycleOf({"m9b5", "m11b5"}), cycleOf({"dim", "dim7"}), cycleOf({}), cycleOf({})};
    table[5] = {cycleOf({}), cycleOf({"aug", "augMaj7", "aug7"}), cycleOf({}), cycleOf({})};
    return table;
}

bool validKind(TransformKind kind)
{
    const int k = static_cast<int>(kind);
    return k >= 0 && k < kTransformKindCount;
}

bool hasLibraryForm(const Chord& chord)
{
    return chord.formId >= 0 && chord.formId < ChordLibrary::formCount();
}

// Null covers an unknown kind or family and an empty cycle alike, so a returned cycle has at least
// one form. The pointer refers to the static table and stays valid.
const TransformCycle* cycleFor(ChordFamily family, TransformKind kind)
{
    const int f = static_cast<int>(family);
    if (!validKind(kind) || f < 0 || f >= static_cast<int>(transformTable().size()))
        return nullptr;
    const TransformCycle& cycle =
        transformTable()[static_cast<std::size_t>(f)][static_cast<std::size_t>(kind)];
    return cycle.count > 0 ? &cycle : nullptr;
}

int pitchClassOf(long value)
{
    // The remainder of a negative number is negative in C++, hence the second step: -3 gives -3 +
    // 12 = 9, and 14 gives 2.
    return static_cast<int>(((value % 12) + 12) % 12);
}

} // namespace

const TransformTable& transformTable()
{
    // Built on the first call, so the library lookups do not run during static initialisation of
    // this unit.
    static const TransformTable table = buildTransformTable();
    return table;
}

bool isEmptyChord(const Chord& chord) noexcept
{
    return chord.count <= 0;
}

short nextFormId(const Chord& chord, TransformKind kind)
{
    // A form id beyond the catalogue is no form, like a negative one.
    if (!hasLibraryForm(chord))
        return -1;
    const TransformCycle* cycle = cycleFor(ChordLibrary::formFamily(chord.formId), kind);
    if (cycle == nullptr)
        return -1;
    // The last form wraps to the first: in a cycle of four, index 3 leads to (3 + 1) % 4 = 0.
    for (int i = 0; i < cycle->count; ++i)
        if (cycle->formIds[static_cast<std::size_t>(i)] == chord.formId)
            return cycle->formIds[static_cast<std::size_t>((i + 1) % cycle->count)];
    // Forms outside the cycle (the power chord, added-note forms...) enter it at its start.
    return cycle->formIds[0];
}

bool canTransform(const Chord& chord, TransformKind kind)
{
    const short next = nextFormId(chord, kind);
    return next >= 0 && next != chord.formId;
}

Chord applyTransform(const Chord& chord, TransformKind kind)
{
    const short next = nextFormId(chord, kind);
    if (next < 0 || next == chord.formId)
        return chord;
    // Always a library chord, even when the pad held a captured chord with a recognised form.
    Chord result = ChordLibrary::makeChord(chord.rootPc, next);
    carryPadFields(result, chord);
    return result;
}

// The target must already have its root and form, since the rootless rebuild and the label depend
// on them.
void carryPadFields(Chord& target, const Chord& source)
{
    target.spelling = source.spelling;
    target.shape = source.shape;
    target.noRoot = source.noRoot;
    target.inversion = source.inversion;
    // Copied first, so a basis already pinned survives repeated transforms; only a zero basis with
    // an inversion set is replaced below. A four-note source then pins 4.
    target.inversionBasis = source.inversionBasis;
    // Inversion steps count notes of the chord they were set on; pin that count before the
    // new chord's own count can change their meaning.
    if (source.inversionBasis == 0 && source.inversion != 0)
        target.inversionBasis = static_cast<std::uint8_t>(std::clamp<int>(source.count, 1, 6));
    if (target.noRoot)
    {
        // Only the notes and their count are taken from the rebuilt chord, so the fields carried
        // over above stay in place.
        const Chord rootless = ChordLibrary::makeChord(target.rootPc, target.formId, true);
        target.notes = rootless.notes;
        target.count = rootless.count;
    }
    syncChordLabelToSymbol(target);
}

bool canSeedChord(TransformKind kind)
{
    return cycleFor(ChordFamily::major, kind) != nullptr;
}

// An empty pad has no family, so the major one supplies the cycle, and its first form becomes the
// seed.
Chord seedChordForTransform(TransformKind kind, int rootPc)
{
    const TransformCycle* cycle = cycleFor(ChordFamily::major, kind);
    if (cycle == nullptr)
        return Chord{};
    Chord chord = ChordLibrary::makeChord(rootPc, cycle->formIds[0]);
    syncChordLabelToSymbol(chord);
    return chord;
}

Chord seedChordForKey(int rootPc)
{
    const auto major = ChordLibrary::findForm("");
    if (!major)
        return Chord{};
    Chord chord = ChordLibrary::makeChord(rootPc, *major);
    syncChordLabelToSymbol(chord);
    return chord;
}

bool canTransposeKey(const Chord& chord) noexcept
{
    return chord.rootPc >= 0 && chord.formId >= 0 && chord.formId < ChordLibrary::kFormCount;
}

Chord transposeChordKey(const Chord& chord, int semitones)
{
    // A form id beyond the catalogue would rebuild as an empty chord and wipe the pad.
    if (!canTransposeKey(chord))
        return chord;
    // Moving root 2 by -5 gives -3, which wraps to 9. The form stays the same, and the notes are
    // rebuilt on the new root.
    Chord result =
        ChordLibrary::makeChord(pitchClassOf(static_cast<long>(chord.rootPc) + semitones), chord.formId);
    carryPadFields(result, chord);
    return result;
}

} // namespace zavrin
