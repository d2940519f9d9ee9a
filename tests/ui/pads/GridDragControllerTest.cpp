// The drag that reorders pads, on a plain host with sixteen plain pads and hooks that record what
// the controller asks of the grid; the animation is stepped by calling tick directly.

#include "support/ControlTestSupport.h"
#include "ui/pads/GridDragController.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{

// Cells 92 by 68 on a pitch of 100 by 76, from (16, 60).
constexpr zavrin::GridGeometry kGeometry{16.0f, 60.0f, 100.0f, 76.0f, 92.0f, 68.0f, 4, 4};

// Works the home rectangle out from its own literals, so a wrong sum in the controller cannot hide
// behind shared code. Slot 5 is column 1, row 1: x = 16 + 100 = 116 and y = 60 + 76 = 136.
juce::Rectangle<float> homeOf(int slot)
{
    return {16.0f + 100.0f * static_cast<float>(slot % 4), 60.0f + 76.0f * static_cast<float>(slot / 4), 92.0f, 68.0f};
}

juce::Point<int> homeTopLeft(int slot)
{
    return homeOf(slot).getTopLeft().roundToInt();
}

// Owns the controller and the pads it moves. Each hook either answers from fixed data or writes to
// a member here, so a test drives the controller and then compares the recorded starts, moves,
// landings and pad positions.
class DragFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last pad ends at (16 + 300 + 92, 60 + 228 + 68) = (408, 356), which leaves 24 px
        // free on the right and at the bottom.
        host.setSize(432, 380);
        for (int i = 0; i < 16; ++i)
        {
            auto& pad = pads[static_cast<std::size_t>(i)];
            pad = std::make_unique<juce::Component>();
            host.addAndMakeVisible(*pad);
            pad->setBounds(homeOf(i).toNearestInt());
            // As the grid's layout pass does: each pad is shown at its home.
            c.slotSmoothers[static_cast<std::size_t>(i)].value = {homeOf(i).getX(), homeOf(i).getY()};
        }
        c.gridGeometry = [] { return kGeometry; };
        c.slotBounds = [](int slot) { return homeOf(slot); };
        // Counting the calls, besides moving the pad, lets a test tell a step that places pads
        // where they already are from a step that places nothing.
        c.placePad = [this](int pad, juce::Point<int> topLeft) {
            ++placed;
            pads[static_cast<std::size_t>(pad)]->setTopLeftPosition(topLeft);
        };
        c.setPadVisible = [this](int pad, bool visible) { pads[static_cast<std::size_t>(pad)]->setVisible(visible); };
        c.labelFor = [](int slot) { return "Pad " + juce::String(slot); };
        // Reads the set at the time of the call, so a test can fill it after SetUp as long as it
        // does so before the drag.
        c.isSlotEmpty = [this](int slot) { return empty.count(slot) > 0; };
        c.colourFor = [](int) { return zavrin::ui::theme().accentTeal; };
        c.onDragStarted = [this](int slot) { started.push_back(slot); };
        c.onMove = [this](int from, int to) { moves.emplace_back(from, to); };
        c.onLanded = [this](int slot) { landed.push_back(slot); };
    }

    juce::Point<int> at(int pad) const { return pads[static_cast<std::size_t>(pad)]->getPosition(); }

    // Presses pad `from` at its centre and drags it by (dx, dy) in steps no longer than 20 px.
    void pressAndDrag(int from, float dx, float dy)
    {
        c.beginPress(from);
        // A drag of 300 px makes 15 steps. One of 3 px rounds down to 0, and the lower bound of 1
        // still sends its single event.
        const int steps = std::max(1, juce::roundToInt(std::max(std::abs(dx), std::abs(dy)) / 20.0f));
        for (int i = 1; i <= steps; ++i)
        {
            const float share = static_cast<float>(i) / static_cast<float>(steps);
            // (46, 34) is the centre of a 92 by 68 pad. The last step has a share of 1, so the
            // gesture ends exactly at (dx, dy) from the press.
            const auto e = eventAt(from, 46 + dx * share, 34 + dy * share);
            c.dragTo(e);
        }
    }

    // A drag event of the pad's gesture at a point of the pad.
    juce::MouseEvent eventAt(int pad, float x, float y)
    {
        auto& p = *pads[static_cast<std::size_t>(pad)];
        // The mouse-down position is fixed at the pad's centre, so the distance from the press is
        // whatever x and y add to (46, 34). The final true marks the mouse as having moved since
        // the press.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y},
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &p, &p, juce::Time::getCurrentTime(), {46, 34}, juce::Time::getCurrentTime(), 1,
                                true);
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            c.tick();
    }

    // Must be declared before the controller, whose initialiser takes it. The pads come later and
    // so are destroyed first, each leaving its parent while that still exists.
    juce::Component host;
    GridDragController c{host};
    std::array<std::unique_ptr<juce::Component>, 16> pads;
    std::set<int> empty;
    int placed = 0;
    std::vector<int> started;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> landed;
};

TEST_F(DragFixture, AScriptedDragFromSlot0To3WaitsForTheDwellThenCommitsFliesAndSettles)
{
    pressAndDrag(0, 3, 0);
    EXPECT_FALSE(c.dragging) << "3 px is no drag yet";
    // Starts a second press on the same pad without a release in between. The pad's centre goes
    // from (62, 94) to (362, 94), inside slot 3, which spans x 316 to 408.
    pressAndDrag(0, 300, 0); // the ghost's centre over slot 3
    ASSERT_TRUE(c.dragging);
    EXPECT_EQ(started, std::vector<int>{0});
    EXPECT_TRUE(c.ghost.isVisible());
    EXPECT_EQ(c.ghost.label, "Pad 0");
    EXPECT_EQ(c.ghost.colour, zavrin::ui::theme().accentTeal);
    // The ghost is the pad's rectangle moved by the drag and grown by 12 px on every side: (304,
    // 48), 116 by 92.
    EXPECT_EQ(c.ghost.getBounds(), juce::Rectangle<int>(16 + 300 - 12, 60 - 12, 92 + 24, 68 + 24));
    EXPECT_EQ(c.dwell.candidateSlot, 3);
    EXPECT_EQ(c.dwell.committedSlot, 0) << "the marker stays on the pad's own place";

    // Nothing moves before the dwell commits on the 8th step.
    for (int step = 1; step <= 7; ++step)
    {
        c.tick();
        EXPECT_EQ(c.dwell.committedSlot, 0) << step;
        for (int pad = 1; pad < 16; ++pad)
            EXPECT_EQ(at(pad), homeTopLeft(pad)) << "step " << step << " pad " << pad;
        EXPECT_FALSE(pads[0]->isVisible()) << "the ghost stands for the dragged pad";
    }
    // The eighth step both commits the slot and takes the first glide step, which is why the
    // positions below are already under way.
    c.tick();
    EXPECT_EQ(c.dwell.committedSlot, 3);
    // Pads 1-3 glide one slot left, each step half-way on at rate 20/s; the rest stay.
    for (int pad = 1; pad <= 3; ++pad)
    {
        const int target = homeTopLeft(pad - 1).x;
        const int start = homeTopLeft(pad).x;
        // The share covered in one step of 1/30 s is 1 - exp(-20/30), about 0.487. Pad 1 goes from
        // x = 116 towards 16 and is shown at 116 - 48.7, rounded to 67.
        const int expected = juce::roundToInt(static_cast<float>(start) + (1.0f - std::exp(-20.0f / 30.0f)) * static_cast<float>(target - start));
        EXPECT_EQ(at(pad).x, expected) << pad;
    }
    for (int pad = 4; pad < 16; ++pad)
        EXPECT_EQ(at(pad), homeTopLeft(pad));

    // Released over slot 3.
    c.dropAt(eventAt(0, 46 + 300, 34));
    // The drop has already given the pointer's place; the release commits the move and returns the
    // slot where the pad landed.
    EXPECT_EQ(c.release(), 3);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(landed, std::vector<int>{3});
    EXPECT_FALSE(c.dragging);
    EXPECT_EQ(c.pressedSlot, -1);
    // Settle start positions: slot 0 gets pad 1's content from where pad 1 was shown.
    EXPECT_TRUE(c.settleActive[0] && c.settleActive[1] && c.settleActive[2]);
    EXPECT_FALSE(c.settleActive[3]) << "the dragged pad's content arrives by the flight";
    // The settle arrays are indexed by slot, not by pad. No step has run since the release, so pad
    // 1 is still at its half-glided place, and slot 0 has to start from there to avoid a jump.
    EXPECT_EQ(c.settleFrom[0].roundToInt(), at(1));

    // The ghost flies for five steps and hides; the pads settle for nine and sit at home.
    ticks(4);
    EXPECT_TRUE(c.ghost.isVisible());
    EXPECT_TRUE(c.flying);
    c.tick();
    EXPECT_FALSE(c.ghost.isVisible());
    EXPECT_FALSE(c.flying);
    ticks(3);
    EXPECT_TRUE(c.settling) << "8 steps";
    // Four, one, three and this one make nine steps since the release; at 30 steps a second that
    // is the 0.3 s of the settle.
    c.tick();
    EXPECT_FALSE(c.settling) << "9 steps: 0.3 s, counted in whole steps";
    for (int pad = 1; pad < 16; ++pad)
        EXPECT_EQ(at(pad), homeTopLeft(pad));
    const int placedAfterSettle = placed;
    ticks(3);
    EXPECT_EQ(placed, placedAfterSettle) << "idle steps place nothing";
}

TEST_F(DragFixture, AnEmptyTargetSwapsAtOnceAndTheEmptyPadJumps)
{
    // Has to be set before the drag, because the controller asks whether a slot is empty while the
    // pointer moves over it.
    empty = {3};
    pressAndDrag(0, 300, 0);
    // No tick has run yet, so the commit came from the drag events alone.
    EXPECT_EQ(c.dwell.committedSlot, 3) << "moving only an empty pad needs no dwell";
    c.tick();
    // An empty target trades places with the dragged pad instead of shifting the row: pad 3 is
    // home in slot 0 after one step, and pads 1 and 2 stay put.
    EXPECT_EQ(at(3), homeTopLeft(0)) << "the empty pad jumps into the vacated slot";
    for (int pad = 1; pad <= 2; ++pad)
        EXPECT_EQ(at(pad), homeTopLeft(pad));
    c.dropAt(eventAt(0, 46 + 300, 34));
    EXPECT_EQ(c.release(), 3);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 3}}));
}

TEST_F(DragFixture, ADropOutsideOrOnTheHomeSlotCallsNothingAndTheGhostFliesHome)
{
    struct Case
    {
        const char* name;
        float dx, dy;
    };
    // From the centre (62, 94) the drags end at (62, -106), (82, 104) and (482, 94): above the
    // grid, still inside slot 0, and right of the last column, which ends at 408. Each is long
    // enough to count as a drag.
    for (const Case& cs : {Case{"far outside", 0, -200}, Case{"back home", 20, 10}, Case{"past the right edge", 420, 0}})
    {
        SCOPED_TRACE(cs.name);
        moves.clear();
        landed.clear();
        pressAndDrag(0, cs.dx, cs.dy);
        ASSERT_TRUE(c.dragging);
        c.dropAt(eventAt(0, 46 + cs.dx, 34 + cs.dy));
        // A drag that changes nothing returns the slot it started from, which differs from the -1
        // of a press that never became a drag.
        EXPECT_EQ(c.release(), 0);
        EXPECT_TRUE(moves.empty());
        EXPECT_TRUE(landed.empty());
        EXPECT_EQ(c.flightSlot, 0);
        // Ten steps outlast both the flight and the settle, so the next case starts from rest on
        // the same controller.
        ticks(10);
        EXPECT_FALSE(c.ghost.isVisible());
    }
}

TEST_F(DragFixture, LeavingTheGridReturnsTheOtherPadsAndRemovesTheMarkerAtOnce)
{
    pressAndDrag(0, 300, 0);
    ticks(10);
    ASSERT_EQ(c.dwell.committedSlot, 3);
    const auto e = eventAt(0, 46 + 300, 34 - 200);
    c.dragTo(e);
    // Checked before any tick: the drag event itself drops the committed slot, and with it the
    // marker.
    EXPECT_EQ(c.dwell.committedSlot, -1);
    const juce::Image marker = zavrin::test::paintImage(432, 380, 1.0f, [&](juce::Graphics& g) { c.paintVacatedSlotMarker(g); });
    EXPECT_TRUE(zavrin::test::inkBounds(marker).isEmpty());
    // Each step leaves about 0.513 of the remaining way, so after 20 steps less than 0.001 px of a
    // 100 px glide is left and the rounded position is the home.
    ticks(20);
    for (int pad = 1; pad < 16; ++pad)
        EXPECT_EQ(at(pad), homeTopLeft(pad)) << "the preview is the home order again";
}

TEST_F(DragFixture, TheMarkerIsADashedOutlineOnTheCommittedSlot)
{
    pressAndDrag(0, 300, 0);
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image marker =
            zavrin::test::paintImage(432, 380, scale, [&](juce::Graphics& g) { c.paintVacatedSlotMarker(g); });
        const juce::Rectangle<int> ink = zavrin::test::inkBounds(marker);
        // The outline runs 1 px inside the slot, from (17, 61) and 90 by 66. The 0.75 in the
        // checks is the half of the stroke that lies outside that line.
        const juce::Rectangle<float> expected = homeOf(0).reduced(1.0f) * scale;
        EXPECT_NEAR(ink.getX(), expected.getX() - 0.75f * scale, 1.5f);
        EXPECT_NEAR(ink.getRight(), expected.getRight() + 0.75f * scale, 1.5f);
        EXPECT_NEAR(ink.getBottom(), expected.getBottom() + 0.75f * scale, 1.5f);
        // Faint grey dashes: gaps along the top edge.
        int gaps = 0;
        const int y = juce::roundToInt(expected.getY());
        // Leaves out 8 px at either end, so that the corners do not count as gaps. At scale 1 that
        // scans x from 25 to 98.
        for (int x = juce::roundToInt(expected.getX() + 8 * scale); x < juce::roundToInt(expected.getRight() - 8 * scale); ++x)
        {
            const juce::Colour p = zavrin::test::pixelAt(marker, x, y);
            gaps += p.getAlpha() == 0 ? 1 : 0;
            EXPECT_LE(p.getAlpha(), 0x4C + 2);
        }
        EXPECT_GT(gaps, juce::roundToInt(10 * scale));
    }
    ticks(8);
    const juce::Image moved = zavrin::test::paintImage(432, 380, 1.0f, [&](juce::Graphics& g) { c.paintVacatedSlotMarker(g); });
    EXPECT_NEAR(zavrin::test::inkBounds(moved).getX(), 316, 2) << "the marker follows the committed slot";
}

TEST_F(DragFixture, APressDuringASettleSnapsHomeAndDuringAFlightHidesTheGhost)
{
    pressAndDrag(0, 300, 0);
    ticks(10);
    c.dropAt(eventAt(0, 46 + 300, 34));
    ASSERT_EQ(c.release(), 3);
    // Two steps are fewer than the five of the flight and the nine of the settle, so both are
    // still running when the next press comes.
    ticks(2);
    ASSERT_TRUE(c.settling && c.flying);
    ASSERT_NE(at(1), homeTopLeft(1));
    // A press on an unrelated pad must end both animations by itself; no tick follows before the
    // checks.
    c.beginPress(5);
    EXPECT_FALSE(c.settling);
    EXPECT_FALSE(c.flying);
    EXPECT_FALSE(c.ghost.isVisible());
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_EQ(at(pad), homeTopLeft(pad));
    for (const bool active : c.settleActive)
        EXPECT_FALSE(active);
}

TEST_F(DragFixture, AShortPressIsNoDragAndBadIndicesOrMissingHooksDoNothing)
{
    // Moves 5 px in a straight line, which is still below the distance that starts a drag.
    pressAndDrag(2, 4, 3);
    EXPECT_EQ(c.release(), -1);
    EXPECT_TRUE(started.empty() && moves.empty() && landed.empty());
    EXPECT_EQ(c.pressedSlot, -1);

    // One past the last slot, one before the first, and a number far beyond the grid.
    for (const int slot : {16, -1, 1 << 30})
    {
        c.beginPress(slot);
        EXPECT_EQ(c.pressedSlot, -1) << slot;
    }
    // A controller whose grid has not set its hooks yet ignores the press and its steps.
    juce::Component bare;
    GridDragController early(bare);
    early.tick();
    early.cancel();
    EXPECT_EQ(early.release(), -1);
}

TEST_F(DragFixture, AReleaseWithoutADropLandsInTheDwellsCandidate)
{
    pressAndDrag(0, 100, 76); // over slot 5
    // No tick has run, so the dwell has not committed slot 5, and no drop was reported. The
    // release therefore goes by the candidate under the pointer.
    EXPECT_EQ(c.release(), 5);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 5}}));
}

TEST_F(DragFixture, CancelEndsEverythingWithoutCommitting)
{
    pressAndDrag(0, 300, 0);
    ticks(10);
    c.cancel();
    EXPECT_FALSE(c.dragging);
    EXPECT_EQ(c.pressedSlot, -1);
    EXPECT_FALSE(c.ghost.isVisible());
    // The mouse button may still come up after a cancel; that release must find no drag and commit
    // nothing.
    EXPECT_EQ(c.release(), -1);
    EXPECT_TRUE(moves.empty());
}

TEST(DragGhost, AGlowingCardWithTheLabelOrADashedEmptyCard)
{
    const auto& t = zavrin::ui::theme();
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        DragGhost ghost;
        // The card is a pad's 92 by 68 with 12 px around it for the shadow, so (20, 46) is on the
        // card and (4, 46) is in the margin.
        ghost.setSize(92 + 24, 68 + 24);
        ghost.label = "Cmaj7";
        const auto s = [scale](float v) { return juce::roundToInt(v * scale); };
        const juce::Image glowing = zavrin::test::paintComponent(ghost, scale);
        const juce::Colour body = zavrin::test::pixelAt(glowing, s(20), s(46));
        EXPECT_GT(body.getRed(), body.getBlue() + 80) << "amber when no colour is set";
        EXPECT_GT(zavrin::test::pixelAt(glowing, s(4), s(46)).getAlpha(), 0) << "the shadow around the card";
        // Looks around the centre (58, 46) for the pixel least like the card's body, which is the
        // inside of a letter, without depending on the exact glyph shapes.
        const juce::Colour ink = zavrin::test::farthestColourFrom(glowing, {s(36), s(36), s(44), s(20)}, body);
        EXPECT_LT(ink.getBrightness(), 0.35f) << "dark label";

        // The label stays set, so the plain fill at the centre shows that the empty look leaves it
        // out.
        ghost.showsEmpty = true;
        const juce::Image emptyCard = zavrin::test::paintComponent(ghost, scale);
        EXPECT_PRED3(zavrin::test::sameColour, zavrin::test::pixelAt(emptyCard, s(58), s(46)), t.padFill, 2)
            << "no label on an empty card";
    }
}

} // namespace
