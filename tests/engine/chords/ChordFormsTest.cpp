/*
 * Pins the catalogue of 57 chord forms and the tone selection that draws on it. A form id is the
 * row's index in formTable(), and a row lists its tones as semitones above the root, most
 * important first. selectIntervals() walks that list, takes up to the number of tones asked for
 * and hands them back in ascending order, so reordering a row changes which tones survive in a
 * small chord.
 */
#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace zavrin;
using namespace zavrin::ChordLibrary;

namespace
{

// Copies only the first s.count entries, because the array has a fixed size and zero is also a
// valid interval, the root. The check on the tail therefore matters: a stray value there would not
// show up in the returned vector.
std::vector<int> selected(short formId, int count, bool noRoot)
{
    const IntervalSelection s = selectIntervals(formId, count, noRoot);
    std::vector<int> out(s.intervals.begin(), s.intervals.begin() + s.count);
    for (int i = s.count; i < 6; ++i)
        EXPECT_EQ(s.intervals[static_cast<std::size_t>(i)], 0) << "unused entries stay 0";
    return out;
}

} // namespace

TEST(ChordForms, CatalogueHasItsRowsInOrder)
{
    // An assertion, not an expectation: the ids below index the table directly up to 56, so a
    // wrong count has to end the test first.
    ASSERT_EQ(formCount(), 57);
    const auto& table = formTable();
    struct Case
    {
        short id;
        const char* symbol;
        std::vector<int> intervals;
        ChordFamily family;
        int weight;
    };
    const Case cases[] = {
        {0, "", {4, 0, 7}, ChordFamily::major, 0},
        {8, "maj13", {4, 11, 21, 14, 17, 0, 7}, ChordFamily::major, 40},
        {15, "13sus4", {5, 10, 21, 14, 0, 7}, ChordFamily::dominant, 40},
        {19, "mMaj7", {3, 11, 0, 7}, ChordFamily::minor, 10},
        {30, "7#5", {4, 10, 8, 0}, ChordFamily::dominant, 15},
        {37, "7alt", {4, 10, 13, 8, 0}, ChordFamily::dominant, 50},
        {38, "m7b5", {3, 6, 10, 0}, ChordFamily::halfDiminished, 15},
        {42, "m11b5", {3, 6, 10, 17, 14, 0}, ChordFamily::diminished, 40},
        {45, "aug7", {4, 10, 8, 0}, ChordFamily::augmented, 15},
        {46, "5", {0, 7}, ChordFamily::major, 0},
        {47, "maj7sus4", {5, 11, 0, 7}, ChordFamily::dominant, 10},
        {56, "7#5#9", {4, 10, 15, 8, 0}, ChordFamily::dominant, 50},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        const auto& row = table[static_cast<std::size_t>(c.id)];
        EXPECT_EQ(row.symbol, c.symbol);
        EXPECT_EQ(row.intervals, c.intervals);
        EXPECT_EQ(prioritizedIntervals(c.id), c.intervals);
        EXPECT_EQ(row.family, c.family);
        EXPECT_EQ(formFamily(c.id), c.family);
        EXPECT_EQ(row.weight, c.weight);
    }
    EXPECT_TRUE(table[30].aliases.empty()) << "7#5 has no aliases";

    // Every row holds distinct pitch classes, and every row but the power chord leads with a colour tone.
    for (short id = 0; id < 57; ++id)
    {
        // Tones are compared modulo 12, so a row holding both 2 and 14 would fail, since both are
        // pitch class 2.
        std::set<int> pcs;
        for (const int interval : table[static_cast<std::size_t>(id)].intervals)
        {
            EXPECT_TRUE(pcs.insert(interval % 12).second) << "form " << id;
        }
        if (id != 46)
        {
            EXPECT_NE(table[static_cast<std::size_t>(id)].intervals.front(), 0) << "form " << id;
        }
    }
}

TEST(ChordForms, InvalidIdsReadAsNoForm)
{
    // 57 is the first id past the last row. Major is also a valid family, so formFamily() alone
    // cannot tell a bad id from a real one; the empty interval list can.
    for (const short id : {short(-1), short(57), short(200)})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(formFamily(id), ChordFamily::major);
        EXPECT_TRUE(prioritizedIntervals(id).empty());
        EXPECT_TRUE(selected(id, 4, false).empty());
        EXPECT_TRUE(selected(id, 4, true).empty());
        EXPECT_FALSE(formSupportsNoRoot(id));
    }
}

TEST(ChordForms, SelectIntervalsTakesTonesInPriorityOrder)
{
    struct Case
    {
        const char* name;
        short form;
        int count;
        bool noRoot;
        std::vector<int> expected;
    };
    // The maj13 row is stored as 4, 11, 21, 14, 17, 0, 7. Four tones give 4, 11, 14, 21 once
    // sorted, the root enters only as the sixth, and without the root the sixth tone is 7.
    const Case cases[] = {
        {"major triad", 0, 4, false, {0, 4, 7}},
        {"maj7", 2, 4, false, {0, 4, 7, 11}},
        {"maj7 rootless", 2, 4, true, {4, 7, 11}},
        {"maj9 four", 6, 4, false, {0, 4, 11, 14}},
        {"maj9 five", 6, 5, false, {0, 4, 7, 11, 14}},
        {"maj13 four", 8, 4, false, {4, 11, 14, 21}},
        {"maj13 five", 8, 5, false, {4, 11, 14, 17, 21}},
        {"maj13 six", 8, 6, false, {0, 4, 11, 14, 17, 21}},
        {"maj13 six rootless", 8, 6, true, {4, 7, 11, 14, 17, 21}},
        {"6/9 rootless", 3, 4, true, {4, 7, 9, 14}},
        {"m11b5 five", 42, 5, false, {3, 6, 10, 14, 17}},
        {"7alt four", 37, 4, false, {4, 8, 10, 13}},
        {"power chord rootless falls back to the plain walk", 46, 4, true, {0, 7}},
        {"triad asked for six", 16, 6, false, {0, 3, 7}},
        {"count zero", 2, 0, false, {}},
        {"negative count", 2, -3, true, {}},
        {"count above six behaves as six", 8, 9, false, {0, 4, 11, 14, 17, 21}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selected(c.form, c.count, c.noRoot), c.expected);
    }
}

TEST(ChordForms, OnlyThePowerChordCannotDropItsRoot)
{
    // Form 46 is just 0 and 7, so dropping the root would leave a single note.
    for (short id = 0; id < 57; ++id)
        EXPECT_EQ(formSupportsNoRoot(id), id != 46) << "form " << id;
}
