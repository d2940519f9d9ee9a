// The step grid driven by synthesised mouse events, with what it reports to its owner recorded, and
// painted offscreen at scale 1 and 2.

#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"
#include "support/SyntheticMouse.h"
#include "ui/pads/StepGridComponent.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using Mode = StepGridComponent::Mode;

// Notes of one phrase row as (start, length) pairs.
std::vector<std::pair<int, int>> notesOf(const zavrin::Phrase& phrase, int lane)
{
    // Steps are scanned in ascending order, so expected lists have to be written in that order
    // too. Length is read only where a note is on, and a note appears once, at its starting step,
    // however long it is.
    std::vector<std::pair<int, int>> notes;
    for (int k = 0; k < zavrin::kPhraseSteps; ++k)
        if (phrase.rows[std::size_t(lane)][std::size_t(k)].on)
            notes.emplace_back(k, phrase.rows[std::size_t(lane)][std::size_t(k)].dur);
    return notes;
}

using Notes = std::vector<std::pair<int, int>>;

// Colours equal but for the rounding of premultiplied alpha.
::testing::AssertionResult near(juce::Colour actual, juce::Colour expected)
{
    // The channels are 8-bit values that promote to int before the subtraction, so a negative
    // difference does not wrap. The largest of the four is the one that counts: a single channel
    // off by 3 fails the comparison.
    const int d = std::max({std::abs(actual.getAlpha() - expected.getAlpha()),
                            std::abs(actual.getRed() - expected.getRed()),
                            std::abs(actual.getGreen() - expected.getGreen()),
                            std::abs(actual.getBlue() - expected.getBlue())});
    if (d <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString(true) << " is not " << expected.toDisplayString(true);
}

// GoogleTest builds a new fixture for each test, so the grid, the mouse and the edit log start
// fresh every time. Tests set state with show(), aim with at() and then read back shownPhrase and
// edits.
class StepGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.setBounds(0, 0, 1000, 124);
        // One entry is logged per report: true when an edit begins, false when a drag continues
        // it. The length of the log therefore also proves that an action reported nothing.
        grid.onEdit = [this](bool startsNewEdit) { edits.push_back(startsNewEdit); };
    }

    // The centre of a cell in visual row `row` (0 at the top).
    juce::Point<float> at(int row, int step) const
    {
        // Geometry is fetched on each call, so the same row and step still land on a cell centre
        // after the bounds or the voice count change.
        const zavrin::StepGridGeometry g = grid.geometry();
        return {g.stepX[std::size_t(step)] + g.cellWidth / 2, g.rowTop(row) + g.rowHeight() / 2};
    }

    void click(juce::Point<float> p, int modifiers = 0)
    {
        mouse.press(p.x, p.y, modifiers);
        mouse.release(p.x, p.y, modifiers);
    }

    void show(const zavrin::Phrase& phrase) { grid.setPhrase(phrase); }

    StepGridComponent grid;
    // Bound to the grid by reference, so it has to be declared after it.
    zavrin::test::MouseGesture mouse{grid};
    std::vector<bool> edits;
};

TEST_F(StepGridTest, AClickRemovesAWholeNoteOrAddsAOneStepNoteAndIsOneGestureEach)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder scoped(recorder);
    zavrin::Phrase phrase;
    // The pair is on and length: the note starts at step 4 and covers steps 4 to 7.
    phrase.rows[1][4] = {true, 4};
    show(phrase);

    click(at(1, 5)); // the second step of the four-step note in lane 1 (row 1 with four voices)
    EXPECT_TRUE(notesOf(grid.shownPhrase, 1).empty());
    click(at(1, 9));
    EXPECT_EQ(notesOf(grid.shownPhrase, 1), (Notes{{9, 1}}));
    EXPECT_EQ(edits, (std::vector<bool>{true, true})) << "each press starts a new edit";

    const std::int32_t id = std::int32_t(zavrin::ControlId::PhraseEditorStepGrid);
    // Stops the test here if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(recorder.gestures.size(), 2u);
    EXPECT_EQ(recorder.gestures[0].controlId, id);
    EXPECT_EQ(recorder.gestures[0].value, 0) << "reported as the steps mode";
}

TEST_F(StepGridTest, ADragTogglesEachCellItEntersOnce)
{
    zavrin::Phrase phrase;
    // The even cells start on, so toggling cells 0 to 7 once each must leave exactly the odd ones
    // on.
    for (const int step : {0, 2, 4, 6})
        phrase.rows[0][std::size_t(step)] = {true, 1};
    show(phrase);
    mouse.press(at(0, 0).x, at(0, 0).y);
    for (int step = 1; step < 8; ++step)
        mouse.drag(at(0, step).x, at(0, step).y);
    // A second toggle on the way back would restore the starting pattern, and the expected notes
    // would not match.
    for (int step = 7; step >= 0; --step) // back over every cell again
        mouse.drag(at(0, step).x, at(0, step).y);
    mouse.drag(-20.0f, 10.0f);          // outside: nothing
    mouse.drag(at(0, 9).x, 400.0f);     // below the grid: nothing
    mouse.release(at(0, 0).x, at(0, 0).y);
    EXPECT_EQ(notesOf(grid.shownPhrase, 0), (Notes{{1, 1}, {3, 1}, {5, 1}, {7, 1}}));
    // Eight cells changed: the press on step 0 reports true and the seven cells entered by
    // dragging report false. The return pass and the two outside points add nothing.
    EXPECT_EQ(edits, (std::vector<bool>{true, false, false, false, false, false, false, false}));
}

TEST_F(StepGridTest, ShiftClicksMakeANoteRangeAndTheAnchorWaitsAcrossReleases)
{
    zavrin::Phrase phrase;
    // This note covers steps 2 to 6, so the range made below overlaps its tail.
    phrase.rows[2][2] = {true, 5};
    show(phrase);
    const int shift = juce::ModifierKeys::shiftModifier;
    click(at(2, 12), shift);
    EXPECT_TRUE(grid.rangeAnchorSet);
    EXPECT_TRUE(edits.empty()) << "the anchor alone changes nothing";
    // The second click lies left of the anchor, so the range has to work in either direction.
    // Steps 4 to 12 inclusive make a note of length 9, and the older note is cut to steps 2 and 3,
    // length 2.
    click(at(2, 4), shift);
    EXPECT_EQ(notesOf(grid.shownPhrase, 2), (Notes{{2, 2}, {4, 9}}));
    EXPECT_FALSE(grid.rangeAnchorSet);
    EXPECT_EQ(edits, (std::vector<bool>{true}));

    // An anchor in another row moves; a click without Shift drops it.
    click(at(0, 1), shift);
    // A range needs both ends in one row, so this click becomes the new anchor instead of
    // completing a note. Row 0 is checked below to show that nothing was written there.
    click(at(3, 6), shift);
    EXPECT_EQ(grid.rangeAnchorLane, 3);
    EXPECT_EQ(grid.rangeAnchorStep, 6);
    click(at(1, 0));
    EXPECT_FALSE(grid.rangeAnchorSet);
    EXPECT_TRUE(notesOf(grid.shownPhrase, 0).empty());
}

TEST_F(StepGridTest, VelocityClicksMoveTheBarTopAndPaintLitCells)
{
    grid.setMode(Mode::Velocity);
    zavrin::Phrase phrase; // velocity 95: three of four cells lit
    phrase.rows[3][0] = {true, 1};
    show(phrase);
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    for (const float scale : {1.0f, 2.0f})
    {
        const juce::Image image = zavrin::test::paintComponent(grid, scale);
        for (int row = 0; row < 4; ++row)
        {
            // Cell centres are in component units and are multiplied by the scale to find the
            // image pixel. Row 0 is the unlit fourth cell, rows 1 to 3 are the lit ones.
            const juce::Point<float> p = at(row, 0) * scale;
            const juce::Colour expected = row == 0 ? t.stepGridLine : t.stepAccent;
            EXPECT_EQ(zavrin::test::pixelAt(image, int(p.x), int(p.y)), expected) << "row " << row << " at " << scale;
        }
    }

    // Three cells are lit, so clicking the third from the bottom leaves two, which is level 69.
    // Clicking a cell that is not the top lit one moves the bar top to it, as the next click and
    // the drag show.
    click(at(1, 0)); // the top lit cell lowers the bar by one
    EXPECT_EQ(grid.shownPhrase.velocities[0], 69);
    click(at(0, 1)); // the top cell fills it
    EXPECT_EQ(grid.shownPhrase.velocities[1], 127);
    // A drag from there paints that level across the columns it crosses.
    mouse.press(at(3, 2).x, at(3, 2).y);
    // One mouse event jumps from step 2 to step 6, so the columns skipped between them must be
    // filled in as well.
    mouse.drag(at(3, 6).x, at(3, 6).y);
    mouse.release(at(3, 6).x, at(3, 6).y);
    for (int step = 2; step <= 6; ++step)
        EXPECT_EQ(grid.shownPhrase.velocities[std::size_t(step)], 39) << step;
    // Two clicks and the press each start an edit. The drag reports once although it changes four
    // columns.
    EXPECT_EQ(edits, (std::vector<bool>{true, true, true, false}));
}

TEST_F(StepGridTest, StrumClicksSetTheDirectionByHalfAndDrawItsArrow)
{
    grid.setMode(Mode::Strum);
    zavrin::Phrase phrase;
    // Both steps start opposite to what the clicks will set, so an ignored click would be noticed.
    phrase.strumDirections[0] = -1;
    phrase.strumDirections[1] = +1;
    show(phrase);
    // The grid is 124 high, so the halves meet at 62: y 100 sets +1, the up arrow, and y 20 sets
    // -1, the down arrow.
    click({at(0, 0).x, 100.0f}); // lower half
    click({at(0, 1).x, 20.0f});  // upper half
    EXPECT_EQ(grid.shownPhrase.strumDirections[0], 1);
    EXPECT_EQ(grid.shownPhrase.strumDirections[1], -1);

    const zavrin::ui::Theme& t = zavrin::ui::theme();
    for (const float scale : {1.0f, 2.0f})
    {
        const juce::Image image = zavrin::test::paintComponent(grid, scale);
        // Up arrow in the bottom row of step 0, down arrow in the top row of step 1, none opposite.
        const juce::Point<float> up = at(3, 0) * scale;
        const juce::Point<float> down = at(0, 1) * scale;
        EXPECT_EQ(zavrin::test::pixelAt(image, int(up.x), int(up.y)), t.stepGlyph) << scale;
        EXPECT_EQ(zavrin::test::pixelAt(image, int(down.x), int(down.y)), t.stepGlyph) << scale;
        const juce::Point<float> none = at(0, 0) * scale;
        // The cell opposite the arrow shows only its background, with alpha 0x59, or 89 of 255.
        EXPECT_EQ(zavrin::test::pixelAt(image, int(none.x), int(none.y)).getAlpha(), 0x59) << "cells are faint";
    }
}

TEST_F(StepGridTest, FiveVoicesAddARowOnTopForPhraseRowFour)
{
    zavrin::Phrase phrase;
    // Rows 4 and 5 hold notes while only four voices are shown, so an edit that strayed into
    // hidden rows would alter them.
    phrase.rows[4][7] = {true, 2};
    phrase.rows[5][9] = {true, 1};
    show(phrase);
    // Four voices: every row dragged across leaves rows 4 and 5 as they were.
    for (int row = 0; row < 4; ++row)
    {
        // The press toggles step 0 and the drags toggle steps 1 to 15, so all four visible rows
        // end up full. The check on rows[3][0] further down relies on this.
        mouse.press(at(row, 0).x, at(row, 0).y);
        for (int step = 1; step < 16; ++step)
            mouse.drag(at(row, step).x, at(row, step).y);
        mouse.release(at(row, 15).x, at(row, 15).y);
    }
    EXPECT_EQ(notesOf(grid.shownPhrase, 4), (Notes{{7, 2}}));
    EXPECT_EQ(notesOf(grid.shownPhrase, 5), (Notes{{9, 1}}));

    grid.setPolyphony(5);
    EXPECT_EQ(grid.geometry().rows, 5);
    // With five rows the top one maps to phrase row 4, and step 7 is the start of its two-step
    // note.
    click(at(0, 7));
    EXPECT_TRUE(notesOf(grid.shownPhrase, 4).empty()) << "the top row edits phrase row 4";
    // The cell must be on beforehand, otherwise the next click would add a note and prove nothing
    // about removal.
    ASSERT_TRUE(grid.shownPhrase.rows[3][0].on);
    click(at(4, 0));
    EXPECT_FALSE(grid.shownPhrase.rows[3][0].on) << "voice 0 stays in the bottom row";
    // Voice counts outside the range are clamped: 0 gives one row and 9 gives six.
    grid.setPolyphony(0);
    EXPECT_EQ(grid.geometry().rows, 1);
    grid.setPolyphony(9);
    EXPECT_EQ(grid.geometry().rows, 6);
}

TEST_F(StepGridTest, TheLoopDimsStepsOutsideItAndSplitsANoteAtItsStart)
{
    zavrin::Phrase phrase;
    // The loop starts inside this note, so steps 1 and 2 are drawn dimmed and steps 3 to 5 at full
    // strength.
    phrase.rows[0][1] = {true, 5}; // steps 1..5
    phrase.loopStart = 3;
    phrase.loopEnd = 13;
    show(phrase);
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = zavrin::test::paintComponent(grid, scale);
        const zavrin::StepGridGeometry g = grid.geometry();
        const auto pixel = [&](float x, float y) { return zavrin::test::pixelAt(image, int(x * scale), int(y * scale)); };
        const float y = at(0, 0).y;
        EXPECT_TRUE(near(pixel(at(0, 0).x, y), zavrin::ui::withScaledAlpha(t.stepGridLine, 0.4f))) << "outside the loop";
        EXPECT_TRUE(near(pixel(at(0, 1).x, y), zavrin::ui::withScaledAlpha(t.stepOn, 0.4f)));
        EXPECT_TRUE(near(pixel(at(0, 3).x, y), t.stepOn)) << "inside";
        EXPECT_TRUE(near(pixel(at(0, 14).x, y), zavrin::ui::withScaledAlpha(t.stepGridLine, 0.4f)));
        // The gap before step 2 carries the connector, the gap before step 3 does not: two pieces.
        const float gapBefore2 = g.stepX[2] - 4.0f;
        const float gapBefore3 = g.stepX[3] - 4.0f;
        EXPECT_GT(pixel(gapBefore2, y).getAlpha(), 0);
        EXPECT_EQ(pixel(gapBefore3, y).getAlpha(), 0);
        // Steps 3 and 4 belong to the same piece inside the loop, so their connector has the full
        // note colour.
        EXPECT_EQ(pixel(g.stepX[4] - 4.0f, y), t.stepOn);
    }
}

TEST_F(StepGridTest, ThePlayingVariantShowsGhostCellsAndFollowsEdits)
{
    zavrin::Phrase phrase;
    phrase.rows[0][2] = {true, 1};
    show(phrase);
    zavrin::Phrase live;
    // The live phrase has step 5 and lacks step 2, the reverse of the written one, so each cell
    // exists in only one of them.
    live.rows[0][5] = {true, 1}; // improvised in; step 2 improvised out
    grid.livePhrase = live;
    grid.hasLivePhrase = true;
    grid.playheadStep = 8;
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    const juce::Image image = zavrin::test::paintComponent(grid, 2.0f);
    const auto pixel = [&](juce::Point<float> p) { return zavrin::test::pixelAt(image, int(p.x * 2), int(p.y * 2)); };
    EXPECT_TRUE(near(pixel(at(0, 5)), t.stepOn.interpolatedWith(t.stepOutline, 0.55f))) << "ghost";
    EXPECT_TRUE(near(pixel(at(0, 2)), t.stepOn.withAlpha(juce::uint8(0x59)))) << "written, not playing";
    // The playhead outlines step 8 down through the gaps between rows.
    const zavrin::StepGridGeometry g = grid.geometry();
    // This point lies in the gap between rows 0 and 1, where no cell is painted, so the colour can
    // come only from the outline. The same spot at step 7 must be transparent.
    EXPECT_EQ(pixel({g.stepX[8] + 1.0f, g.rowTop(1) - 4.0f}), t.stepOutline);
    EXPECT_EQ(pixel({g.stepX[7] + 1.0f, g.rowTop(1) - 4.0f}).getAlpha(), 0);

    click(at(0, 10));
    EXPECT_TRUE(grid.livePhrase.rows[0][10].on) << "an edit reaches the overlay at once";
    // Step 5 is absent from the written phrase, so copying that phrase over the live one after an
    // edit would lose it.
    EXPECT_TRUE(grid.livePhrase.rows[0][5].on) << "what it did not touch stays";
}

TEST_F(StepGridTest, BadGeometryAndInputHitAndDrawNothing)
{
    // Every ordered comparison with NaN is false, so a bounds check that only looks for values too
    // small or too large would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first rectangle has no height. The second leaves 132 / 16 = 8.25 units per column, a
    // width at which no cell may be hit or painted.
    for (const juce::Rectangle<int> bounds : {juce::Rectangle<int>(0, 0, 500, 0), juce::Rectangle<int>(0, 0, 132, 124)})
    {
        SCOPED_TRACE(bounds.toString());
        grid.setBounds(bounds);
        for (const Mode mode : {Mode::Steps, Mode::Velocity, Mode::Strum})
        {
            grid.setMode(mode);
            click({1.0f, 1.0f});
        }
        EXPECT_TRUE(zavrin::test::inkBounds(zavrin::test::paintComponent(grid, 2.0f)).isEmpty());
    }
    grid.setBounds(0, 0, 1000, 124);
    for (const Mode mode : {Mode::Steps, Mode::Velocity, Mode::Strum})
    {
        grid.setMode(mode);
        click({nan, 10.0f});
        click({10.0f, nan});
        // This gesture begins left of the grid and then moves to NaN, so neither the press nor the
        // drag may edit.
        mouse.press(-5.0f, 10.0f);
        mouse.drag(nan, nan);
        mouse.release(-5.0f, 10.0f);
    }
    // The log is not cleared between the two loops, so this covers the bad bounds as well as the
    // bad coordinates.
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(grid.shownPhrase == zavrin::Phrase{});
    int row = -1, step = -1;
    // The right edge is exclusive: x 1000 misses, while 999, 123 is still the last cell, row 3 and
    // step 15.
    EXPECT_FALSE(grid.cellAt({1000, 10}, row, step));
    EXPECT_TRUE(grid.cellAt({999, 123}, row, step));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(step, 15);
}

TEST_F(StepGridTest, AModeChangeEndsTheGestureAndReportsTheNewMode)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder scoped(recorder);
    mouse.press(at(0, 0).x, at(0, 0).y); // pending, not released
    EXPECT_TRUE(grid.gesturePending);
    // The mode changes while the button is still down. The pending gesture must be reported with
    // 0, the steps mode it began in, not with the new mode.
    grid.setMode(Mode::Strum);
    ASSERT_EQ(recorder.gestures.size(), 1u) << "the reset reports the pending gesture";
    EXPECT_EQ(recorder.gestures[0].value, 0);
    // No new press has happened, so this drag has no gesture to continue, and the log keeps only
    // the entry from the first press.
    mouse.drag(at(0, 3).x, at(0, 3).y);
    EXPECT_EQ(edits.size(), 1u) << "the ended drag goes no further";
    click(at(3, 5)); // step 5 points down: the lower half turns it up
    ASSERT_EQ(recorder.gestures.size(), 2u);
    // Strum mode is reported as 2, showing that a gesture begun after the change carries the new
    // mode.
    EXPECT_EQ(recorder.gestures[1].value, 2);
}

} // namespace
