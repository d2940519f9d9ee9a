#include "engine/phrases/AuthoredEdit.h"

#include "PhraseGridText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zavrin;
using zavrin::test::gridOf;
using zavrin::test::phraseFromGrid;

namespace
{

using Velocities = std::array<std::uint8_t, kPhraseSteps>;
using Grid = std::vector<std::string>;

// The stored phrase, and the live copy the sequencer plays after improvisation varied it.
struct EditFixture : ::testing::Test
{
    Phrase stored =
        phraseFromGrid({"X...X...X...X...", "X.......X.......", "X...X...X...X...", "X.X.X.X.X.X.X.X."},
                       Velocities{127, 10, 69, 10, 98, 10, 69, 10, 127, 10, 69, 10, 98, 10, 69, 10});
    Phrase live = [this]
    {
        Phrase p = stored;
        p.rows[0][2].on = true; // improvised notes
        p.rows[1][5].on = true;
        p.rows[1][6].on = true;
        p.rows[3][4].on = false; // an improvised drop
        p.velocities[2] = 45;
        p.velocities[8] = 95;
        p.velocityDefaultProfile = 1;
        return p;
    }();
};

} // namespace

TEST_F(EditFixture, OnlyWhatTheEditChangedReachesTheLiveCopy)
{
    Phrase after = stored;
    after.rows[2][5] = PhraseCell{true, 1};
    after.velocities[5] = 39;

    Phrase merged = live;
    applyAuthoredEdit(merged, stored, after);

    Phrase expected = live;
    expected.rows[2][5] = PhraseCell{true, 1};
    expected.velocities[5] = 39;
    EXPECT_EQ(gridOf(merged), gridOf(expected));
    EXPECT_EQ(merged.velocities, expected.velocities);
    EXPECT_EQ(merged.velocityDefaultProfile, 1); // the live profile is kept
}

TEST_F(EditFixture, AnEditedOffCellLengthIsTakenToo)
{
    Phrase after = stored;
    after.rows[0][2].dur = 3; // both bytes of a cell count as its content
    Phrase merged = live;
    applyAuthoredEdit(merged, stored, after);
    EXPECT_FALSE(merged.rows[0][2].on);
    EXPECT_EQ(merged.rows[0][2].dur, 3);
}

TEST_F(EditFixture, SettingsStrumsAndNameAlwaysFollowTheEdit)
{
    Phrase after = stored;
    copyFixedText(after.name, "Renamed");
    // The stored phrase and the edit agree on these, but the live copy does not: they still win.
    stored.loopStart = after.loopStart = 2;
    stored.loopEnd = after.loopEnd = 10;
    stored.subdivision = after.subdivision = Subdivision::quarter;
    stored.loop = after.loop = false;
    stored.strumDirections[3] = after.strumDirections[3] = 0;
    after.velocityDefaultProfile = 3;

    Phrase merged = live;
    applyAuthoredEdit(merged, stored, after);
    EXPECT_EQ(std::string(fixedTextView(merged.name)), "Renamed");
    EXPECT_EQ(merged.loopStart, 2);
    EXPECT_EQ(merged.loopEnd, 10);
    EXPECT_EQ(merged.subdivision, Subdivision::quarter);
    EXPECT_FALSE(merged.loop);
    EXPECT_EQ(merged.strumDirections, after.strumDirections);
    EXPECT_EQ(merged.velocityDefaultProfile, 1);
    EXPECT_EQ(gridOf(merged), gridOf(live));
    EXPECT_EQ(merged.velocities, live.velocities);
}

TEST_F(EditFixture, ALengthenedNoteClearsWhatItCovers)
{
    struct Case
    {
        const char* name;
        int row, step, dur;
        Grid expectedRows; // rows 0..3 of the merged copy
    };
    const Case cases[] = {
        // Row 1 steps 5 and 6 were improvised; only step 4 differs in the edit, yet 4..7 are taken.
        {"note at step 4 of row 1 made 4 long",
         1,
         4,
         4,
         {"X.X.X...X...X...", "X...4...X.......", "X...X...X...X...", "X.X...X.X.X.X.X."}},
        // A length reaching past the end stops at the last step.
        {"note at step 12 of row 0 made 8 long",
         0,
         12,
         8,
         {"X.X.X...X...8...", "X....XX.X.......", "X...X...X...X...", "X.X...X.X.X.X.X."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase after = stored;
        after.rows[c.row][c.step] = PhraseCell{true, static_cast<std::uint8_t>(c.dur)};
        Phrase merged = live;
        applyAuthoredEdit(merged, stored, after);
        EXPECT_EQ(gridOf(merged, 4), c.expectedRows);
        EXPECT_EQ(merged.velocities, live.velocities);
    }
}

TEST_F(EditFixture, LongNotesAlreadyInTheEditAlsoClaimTheirSteps)
{
    // The stored phrase and the edit both hold a long note over steps the live copy filled in.
    stored.rows[3][8] = PhraseCell{true, 4};
    stored.rows[3][10] = PhraseCell{};
    Phrase after = stored;
    Phrase merged = live;
    merged.rows[3][9].on = true;
    applyAuthoredEdit(merged, stored, after);
    EXPECT_EQ(gridOf(merged)[3], "X.X...X.4...X.X.");
}

TEST_F(EditFixture, AnUnrepairedLengthStaysInsideTheRow)
{
    Phrase after = stored;
    after.rows[3][15] = PhraseCell{true, 255};
    Phrase merged = live;
    applyAuthoredEdit(merged, stored, after);
    EXPECT_EQ(merged.rows[3][15].dur, 255);
    EXPECT_EQ(gridOf(merged)[4], gridOf(live)[4]);
    EXPECT_EQ(gridOf(merged)[5], gridOf(live)[5]);
    EXPECT_EQ(merged.velocities, live.velocities);
    EXPECT_EQ(merged.strumDirections, after.strumDirections);
}
