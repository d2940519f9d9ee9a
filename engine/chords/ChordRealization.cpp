/*
 * Works out which notes a pad chord sounds at four, five and six voices, and stretches short
 * stacks to a wanted size. Chords with a valid root and form are rebuilt from the catalogue; the
 * others use their stored notes. A realization may hold fewer notes than its size, and
 * materializeStack can fill that gap by octave repetition.
 */
#include "engine/chords/ChordRealization.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/InsertionSort.h"

#include <algorithm>
#include <cstddef>

namespace zavrin
{

namespace
{

bool isLibraryChord(const Chord& chord)
{
    return !chord.captured && chord.rootPc >= 0 && chord.rootPc <= 11 && chord.formId >= 0 &&
           chord.formId < ChordLibrary::formCount();
}

ChordCore libraryRealization(const Chord& chord, int size)
{
    ChordCore core;
    const IntervalSelection selection = ChordLibrary::selectIntervals(chord.formId, size, chord.noRoot);
    core.count = std::clamp(selection.count, 0, 6);
    for (int i = 0; i < core.count; ++i)
    {
        const int note = chord.rootPc + 48 + selection.intervals[static_cast<std::size_t>(i)];
        core.notes[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(std::clamp(note, 0, 127));
    }
    return core;
}

// Sorting comes before the cut, so a smaller size loses the highest notes and not the last ones
// stored. Negative notes are raised to 0 first.
ChordCore playedRealization(const Chord& chord, int size)
{
    const int available = std::clamp(static_cast<int>(chord.count), 0, 6);
    std::array<std::int8_t, 6> sorted{};
    for (int i = 0; i < available; ++i)
        sorted[static_cast<std::size_t>(i)] =
            std::max<std::int8_t>(chord.notes[static_cast<std::size_t>(i)], 0);
    insertionSort(sorted.data(), sorted.data() + available);

    ChordCore core;
    core.count = std::min(available, size);
    for (int i = 0; i < core.count; ++i)
        core.notes[static_cast<std::size_t>(i)] = sorted[static_cast<std::size_t>(i)];
    return core;
}

} // namespace

ChordRealizationSet makeChordRealizationSet(const Chord& chord)
{
    ChordRealizationSet set;
    const bool library = isLibraryChord(chord);
    for (int size = 4; size <= 6; ++size)
        set.entries[static_cast<std::size_t>(size - 4)] =
            library ? libraryRealization(chord, size) : playedRealization(chord, size);
    return set;
}

std::array<ChordRealizationSet, 16> makeBankRealizations(const std::array<Chord, 16>& bank)
{
    std::array<ChordRealizationSet, 16> sets;
    for (std::size_t pad = 0; pad < bank.size(); ++pad)
        sets[pad] = makeChordRealizationSet(bank[pad]);
    return sets;
}

// Voice k takes note k % c, raised by k / c octaves: 48, 52, 55 at size 5 becomes 48, 52, 55, 60,
// 64. A size below the count keeps just the first notes.
ChordCore materializeStack(const ChordCore& core, int size) noexcept
{
    const int c = std::clamp(static_cast<int>(core.count), 0, 6);
    ChordCore result;
    if (c <= 1)
    {
        result.count = c;
        if (c == 1)
            result.notes[0] = core.notes[0];
        return result;
    }

    const int n = std::clamp(size, 1, 6);
    for (int k = 0; k < n; ++k)
    {
        const int note = core.notes[static_cast<std::size_t>(k % c)] + 12 * (k / c);
        result.notes[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(std::clamp(note, 0, 127));
    }
    // A stack wider than an octave comes out of order: 52, 58, 62, 69 at size 6 adds 64 and 70,
    // and 64 belongs below 69.
    insertionSort(result.notes.data(), result.notes.data() + n);
    result.count = n;
    return result;
}

} // namespace zavrin
