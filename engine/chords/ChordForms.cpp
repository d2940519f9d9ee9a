/*
 * Keeps the chord catalogue as a table built on first use and answers questions about a form by
 * its row number. Each row lists its tones by priority rather than by pitch, and choosing voices
 * means walking that list, skipping pitch classes already taken, until enough are found. A
 * rootless request adds one more filter to the walk and gives way to the plain one when it finds
 * too little. Ids outside the table get a neutral answer instead of being used as an index.
 */
#include "engine/chords/ChordLibrary.h"

#include <algorithm>

namespace zavrin::ChordLibrary
{

namespace
{

// The family arrives as the integer value of the enum and is cast without a check, so a row may
// only use 0 to 5. Strings and lists are taken by value so that they can be moved into the entry.
void addForm(std::vector<ChordFormEntry>& table, std::string symbol, std::vector<std::string> aliases,
             std::vector<int> intervals, int family, int weight)
{
    table.push_back({std::move(symbol), std::move(aliases), std::move(intervals),
                     static_cast<ChordFamily>(family), weight});
}

// Row order carries meaning: the index is the form id, so inserting a row renumbers the forms
// after it. It also settles ties in recognition, which keeps the first of two equally cheap
// readings. The number of rows has to equal kFormCount, because that constant bounds validFormId
// and the tone cache used by recognition.
std::vector<ChordFormEntry> buildFormTable()
{
    std::vector<ChordFormEntry> t;
    t.reserve(kFormCount);
    addForm(t, "", {"maj", "major", "M"}, {4, 0, 7}, 0, 0);
    addForm(t, "6", {"6", "maj6"}, {4, 9, 0, 7}, 0, 15);
    addForm(t, "maj7", {"maj7", "ma7", "M7"}, {4, 11, 0, 7}, 0, 10);
    addForm(t, "6/9", {"6/9", "69", "6add9"}, {4, 9, 14, 0, 7}, 0, 30);
    addForm(t, "add2", {"add2"}, {4, 2, 0, 7}, 0, 25);
    addForm(t, "add9", {"add9"}, {4, 14, 0, 7}, 0, 20);
    addForm(t, "maj9", {"maj9", "M9"}, {4, 11, 14, 0, 7}, 0, 25);
    addForm(t, "maj11", {"maj11", "M11"}, {4, 11, 17, 14, 0, 7}, 0, 40);
    // Seven tones compete for at most six voices, so the fifth, listed last, is left out even at
    // full size. With four voices the walk stops after 4, 11, 21, 14, which drops the root as
    // well.
    addForm(t, "maj13", {"maj13", "M13"}, {4, 11, 21, 14, 17, 0, 7}, 0, 40);
    addForm(t, "maj7#11", {"maj7#11", "maj#11"}, {4, 11, 18, 0, 7}, 0, 35);
    addForm(t, "sus2", {"sus2"}, {2, 0, 7}, 2, 10);
    addForm(t, "sus4", {"sus4"}, {5, 0, 7}, 2, 10);
    addForm(t, "7sus2", {"7sus2"}, {2, 10, 0, 7}, 2, 20);
    addForm(t, "7sus4", {"7sus4"}, {5, 10, 0, 7}, 2, 20);
    addForm(t, "9sus4", {"9sus4", "11sus4"}, {5, 10, 14, 0, 7}, 2, 30);
    addForm(t, "13sus4", {"13sus4"}, {5, 10, 21, 14, 0, 7}, 2, 40);
    addForm(t, "m", {"m", "min", "minor", "-"}, {3, 0, 7}, 1, 0);
    addForm(t, "m6", {"m6", "min6"}, {3, 9, 0, 7}, 1, 15);
    addForm(t, "m7", {"m7", "min7"}, {3, 10, 0, 7}, 1, 10);
    addForm(t, "mMaj7", {"mmaj7", "minmaj7", "m/maj7", "mM7"}, {3, 11, 0, 7}, 1, 10);
    addForm(t, "madd9", {"madd9", "minadd9"}, {3, 14, 0, 7}, 1, 20);
    addForm(t, "m9", {"m9", "min9"}, {3, 10, 14, 0, 7}, 1, 25);
    addForm(t, "m11", {"m11", "min11"}, {3, 10, 17, 14, 0, 7}, 1, 40);
    addForm(t, "m13", {"m13", "min13"}, {3, 10, 21, 14, 17, 0, 7}, 1, 40);
    addForm(t, "m7b13", {"m7b13", "min7b13"}, {3, 10, 20, 0, 7}, 1, 40);
    addForm(t, "7", {"7", "dom7", "dominant7"}, {4, 10, 0, 7}, 2, 10);
    addForm(t, "9", {"9", "dom9"}, {4, 10, 14, 0, 7}, 2, 25);
    addForm(t, "11", {"11", "dom11"}, {4, 10, 17, 14, 0, 7}, 2, 40);
    addForm(t, "13", {"13", "dom13"}, {4, 10, 21, 14, 17, 0, 7}, 2, 40);
    addForm(t, "7b5", {"7b5"}, {4, 10, 6, 0}, 2, 15);
    // An empty alias list still leaves the form typeable, since the alias index also takes the
    // symbol. The tones and weight equal those of aug7 further down, so recognition settles on
    // this earlier row; only the family differs.
    addForm(t, "7#5", {}, {4, 10, 8, 0}, 2, 15);
    addForm(t, "7b9", {"7b9"}, {4, 10, 13, 0, 7}, 2, 35);
    addForm(t, "7#9", {"7#9"}, {4, 10, 15, 0, 7}, 2, 35);
    addForm(t, "7#11", {"7#11"}, {4, 10, 18, 0, 7}, 2, 40);
    addForm(t, "7b13", {"7b13"}, {4, 10, 20, 0, 7}, 2, 40);
    addForm(t, "7b9#11", {"7b9#11"}, {4, 10, 13, 18, 0, 7}, 2, 50);
    addForm(t, "7#9b13", {"7#9b13"}, {4, 10, 15, 20, 0, 7}, 2, 50);
    addForm(t, "7alt", {"7alt", "alt"}, {4, 10, 13, 8, 0}, 2, 50);
    addForm(t, "m7b5", {"m7b5", "min7b5", "halfdim", "halfdiminished", "%7"}, {3, 6, 10, 0}, 3, 15);
    addForm(t, "dim", {"dim", "o", "diminished"}, {3, 6, 0}, 4, 15);
    addForm(t, "dim7", {"dim7", "o7", "diminished7"}, {3, 6, 9, 0}, 4, 20);
    addForm(t, "m9b5", {"m9b5", "min9b5"}, {3, 6, 10, 14, 0}, 4, 25);
    addForm(t, "m11b5", {"m11b5", "min11b5"}, {3, 6, 10, 17, 14, 0}, 4, 40);
    addForm(t, "aug", {"aug", "+", "#5"}, {4, 8, 0}, 5, 15);
    addForm(t, "augMaj7", {"augmaj7", "+maj7", "maj7#5"}, {4, 11, 8, 0}, 5, 15);
    addForm(t, "aug7", {"aug7", "+7"}, {4, 10, 8, 0}, 5, 15);
    // The one row with a single tone besides the root. It therefore cannot be played rootless:
    // selectIntervals falls back to 0, 7 and formSupportsNoRoot returns false.
    addForm(t, "5", {"5", "power", "no3"}, {0, 7}, 0, 0);
    addForm(t, "maj7sus4", {"maj7sus4"}, {5, 11, 0, 7}, 2, 10);
    addForm(t, "add11", {"add11"}, {4, 17, 0, 7}, 0, 30);
    addForm(t, "madd11", {"madd11", "minadd11"}, {3, 17, 0, 7}, 1, 30);
    addForm(t, "add#11", {"add#11"}, {4, 18, 0, 7}, 0, 35);
    addForm(t, "mMaj9", {"mmaj9", "minmaj9", "m/maj9", "mM9"}, {3, 11, 14, 0, 7}, 1, 25);
    addForm(t, "m6/9", {"m6/9", "m69", "m6add9"}, {3, 9, 14, 0, 7}, 1, 30);
    addForm(t, "7b5b9", {"7b5b9"}, {4, 10, 13, 6, 0}, 2, 50);
    addForm(t, "7#5b9", {"7#5b9"}, {4, 10, 13, 8, 0}, 2, 50);
    addForm(t, "7b5#9", {"7b5#9"}, {4, 10, 15, 6, 0}, 2, 50);
    addForm(t, "7#5#9", {"7#5#9"}, {4, 10, 15, 8, 0}, 2, 50);
    return t;
}

bool validFormId(short formId)
{
    return formId >= 0 && formId < kFormCount;
}

// The remainder of a negative number is negative in C++, so 12 is added before the second
// remainder: -1 gives 11, and 14 gives 2.
int pitchClassOf(int interval)
{
    return ((interval % 12) + 12) % 12;
}

} // namespace

// The static is initialised once even if several threads arrive together, and the vector is not
// changed afterwards, so references into it stay valid.
const std::vector<ChordFormEntry>& formTable()
{
    static const std::vector<ChordFormEntry> table = buildFormTable();
    return table;
}

int formCount()
{
    return static_cast<int>(formTable().size());
}

// An id outside the table reads as major, so the result can always be used as an index by family.
ChordFamily formFamily(short formId)
{
    const auto& table = formTable();
    return validFormId(formId) ? table[static_cast<std::size_t>(formId)].family : ChordFamily::major;
}

// Returns a reference in both cases; an invalid id refers to a static empty list, which makes the
// walks below select nothing.
const std::vector<int>& prioritizedIntervals(short formId)
{
    static const std::vector<int> kEmpty;
    const auto& table = formTable();
    return validFormId(formId) ? table[static_cast<std::size_t>(formId)].intervals : kEmpty;
}

// Takes tones in priority order, then sorts them by pitch. For form 13 and four voices the walk
// takes 4, 10, 21, 14 and returns 4, 10, 14, 21. The root is missing there although noRoot is
// false: the flag forbids the root, while its absence does not guarantee one. The result holds
// fewer than count tones when the form runs out, as a triad does at four.
IntervalSelection selectIntervals(short formId, int count, bool noRoot)
{
    count = std::clamp(count, 0, 6);
    const std::vector<int>& list = prioritizedIntervals(formId);

    IntervalSelection result;
    std::uint16_t chosenPcs = 0;
    // Tones are compared by pitch class, one bit each, so 2 and 14 would count as the same tone
    // and the one listed first would stay.
    const auto choose = [&](int interval)
    {
        result.intervals[static_cast<std::size_t>(result.count++)] = interval;
        chosenPcs = static_cast<std::uint16_t>(chosenPcs | (1u << pitchClassOf(interval)));
    };
    const auto finish = [&]
    {
        // Insertion sort: at most six entries, and GCC 12 misreads std::sort on part of an array.
        for (int i = 1; i < result.count; ++i)
            for (int j = i; j > 0 && result.intervals[static_cast<std::size_t>(j - 1)] >
                                         result.intervals[static_cast<std::size_t>(j)];
                 --j)
                std::swap(result.intervals[static_cast<std::size_t>(j - 1)],
                          result.intervals[static_cast<std::size_t>(j)]);
        return result;
    };

    if (noRoot)
    {
        for (const int interval : list)
        {
            if (result.count >= count)
                break;
            const int pc = pitchClassOf(interval);
            if (pc == 0 || (chosenPcs & (1u << pc)) != 0)
                continue;
            choose(interval);
        }
        if (result.count > 1)
            return finish();
        // A rootless walk that finds at most one tone leaves the choice to the plain walk.
        result = IntervalSelection{};
        // The mask has to be cleared along with the result, or the plain walk would skip the tone
        // that the rootless walk had already marked.
        chosenPcs = 0;
    }

    for (const int interval : list)
    {
        if (result.count >= count)
            break;
        if ((chosenPcs & (1u << pitchClassOf(interval))) != 0)
            continue;
        choose(interval);
    }
    return finish();
}

// Repeats the rootless walk of selectIntervals with six voices and only counts. The threshold of
// two matches the test there, so true means that a rootless request for two or more voices is met
// without the root.
bool formSupportsNoRoot(short formId)
{
    const std::vector<int>& list = prioritizedIntervals(formId);
    std::uint16_t chosenPcs = 0;
    int chosen = 0;
    for (const int interval : list)
    {
        if (chosen >= 6)
            break;
        const int pc = pitchClassOf(interval);
        if (pc == 0 || (chosenPcs & (1u << pc)) != 0)
            continue;
        chosenPcs = static_cast<std::uint16_t>(chosenPcs | (1u << pc));
        ++chosen;
    }
    return chosen >= 2;
}

} // namespace zavrin::ChordLibrary
