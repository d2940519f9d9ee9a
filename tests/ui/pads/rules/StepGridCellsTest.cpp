// What the step grid does to a phrase's notes: toggles, note ranges and the flags it draws them by.

#include "ui/pads/rules/StepGridCells.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace zavrin;

Phrase withNote(int lane, int start, int length, Phrase phrase = {})
{
    phrase.rows[std::size_t(lane)][std::size_t(start)] = {true, std::uint8_t(length)};
    return phrase;
}

// The notes of a row as (start, length) pairs.
std::vector<std::pair<int, int>> notesOf(const Phrase& phrase, int lane)
{
    std::vector<std::pair<int, int>> notes;
    for (int k = 0; k < kPhraseSteps; ++k)
        if (phrase.rows[std::size_t(lane)][std::size_t(k)].on)
            notes.emplace_back(k, phrase.rows[std::size_t(lane)][std::size_t(k)].dur);
    return notes;
}

TEST(StepGridCells, AClickRemovesTheWholeNoteUnderItAndStartsOneElsewhere)
{
    Phrase phrase = withNote(1, 4, 4);
    toggleStepCell(phrase, 1, 5);
    EXPECT_TRUE(notesOf(phrase, 1).empty()) << "the second step removes the four-step note";
    for (int k = 0; k < kPhraseSteps; ++k)
        EXPECT_EQ(phrase.rows[1][std::size_t(k)].dur, 1);

    phrase = withNote(1, 4, 4);
    toggleStepCell(phrase, 1, 8);
    EXPECT_EQ(notesOf(phrase, 1), (std::vector<std::pair<int, int>>{{4, 4}, {8, 1}})) << "after it: a new one";
    toggleStepCell(phrase, 2, 8);
    EXPECT_EQ(notesOf(phrase, 2), (std::vector<std::pair<int, int>>{{8, 1}})) << "rows are apart";

    const Phrase before = phrase;
    toggleStepCell(phrase, 6, 0);
    toggleStepCell(phrase, 0, 16);
    toggleStepCell(phrase, -1, -1);
    EXPECT_EQ(phrase, before) << "out of range";
}

TEST(StepGridCells, ARangeMakesOneNoteAndCutsWhatItOverlaps)
{
    // An earlier note reaching into the range, a note inside it, and one starting after it.
    Phrase base = withNote(2, 2, 5);
    base = withNote(2, 8, 6, base);
    base = withNote(2, 14, 2, base);
    struct Case
    {
        const char* name;
        int anchor, clicked;
        std::vector<std::pair<int, int>> notes;
    };
    const Case cases[] = {
        {"12 then 4", 12, 4, {{2, 2}, {4, 9}, {14, 2}}},
        {"4 then 12", 4, 12, {{2, 2}, {4, 9}, {14, 2}}},
        {"one step", 0, 0, {{0, 1}, {2, 5}, {8, 6}, {14, 2}}},
        {"clamped", 20, -3, {{0, 16}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase phrase = base;
        applyStepRange(phrase, 2, c.anchor, c.clicked);
        EXPECT_EQ(notesOf(phrase, 2), c.notes);
        EXPECT_EQ(notesOf(phrase, 1), notesOf(base, 1));
    }
}

TEST(StepGridCells, FlagsJoinLongNotesAndSplitThemAtLoopBounds)
{
    Phrase phrase = withNote(0, 1, 5);   // steps 1..5
    phrase = withNote(0, 10, 8, phrase); // longer than what is left: drawn to step 15
    phrase.loopStart = 3;
    phrase.loopEnd = 13;
    const StepGridFlags flags = computeStepGridFlags(phrase);
    struct Case
    {
        int step;
        StepCellFlags expected;
    };
    const Case cases[] = {
        {0, {false, true, true, false}},
        {1, {true, true, false, true}},
        {2, {true, false, true, false}}, // cut before the loop start
        {3, {true, true, false, true}},
        {5, {true, false, true, false}},
        {6, {false, true, true, false}},
        {12, {true, false, true, false}}, // cut before the loop end
        {13, {true, true, false, true}},
        {15, {true, false, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flags[0][std::size_t(c.step)], c.expected) << "step " << c.step;
    EXPECT_EQ(noteStartCovering(phrase, 0, 4), 1);
    EXPECT_EQ(noteStartCovering(phrase, 0, 7), -1);
}

TEST(StepGridCells, AVelocityLightsItsLevelFromTheBottomRow)
{
    // 95 with four voices is level 3: rows 1..3 lit.
    const std::vector<bool> lit95 = {false, true, true, true};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(velocityRowLit(95, row, 4), lit95[std::size_t(row)]) << row;
    EXPECT_TRUE(velocityRowLit(127, 0, 6));
    EXPECT_FALSE(velocityRowLit(10, 3, 4));
}

} // namespace
