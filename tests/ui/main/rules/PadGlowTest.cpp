/*
 * Drives the pad glow rules with a fake grid instead of real widgets. A press goes through
 * applyPressGlow, which either lights the pad or marks it as queued together with the cancel
 * counter of that moment. Later calls of stepPadGlow compare that counter with the sequencer's
 * current one to tell a strike from a cancellation, and move the light or drop the mark. The
 * release and hold rules then decide whether the light may go out. Most checks look at which pads
 * ended up lit, queued or waiting, and at the grid's own indices.
 */
#include "ui/main/rules/PadGlow.h"

#include "ui/main/rules/WindowPollRules.h"
#include "ui/toolkit/rules/ZavrinAnimator.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zavrin::ui
{
namespace
{

// Stands in for a pad widget and counts repaints, so a test can tell whether a rule touched it.
struct FakePad
{
    bool lit = false;
    bool queued = false;
    bool waiting = false;
    float glowLevel = 0.0f;
    int repaints = 0;

    void setLit(bool on) { change(lit, on); }
    void setQueued(bool on) { change(queued, on); }
    void setWaiting(bool on) { change(waiting, on); }
    void setGlowLevel(float level)
    {
        glowLevel = level;
        // Counts every call, even one with an unchanged level, so a needless write during an idle
        // tick is noticed.
        ++repaints;
    }

private:
    void change(bool& flag, bool on)
    {
        // Setting a flag to the value it already has costs no repaint.
        if (flag != on)
            ++repaints;
        flag = on;
    }
};

// A grid with the glow state of the window's grids, lit by the grids' own press rule: a press the
// sequencer queued breathes as queued (with the cancel counter read then), any other takes the light.
struct FakeGrid
{
    std::array<std::unique_ptr<FakePad>, 16> pads;
    int litPad = -1;
    int queuedPad = -1;
    int waitingPad = -1;
    int heldPad = -1;
    int queuedToken = 0;
    ZavrinAnimator queuedGlow;
    ZavrinAnimator waitingGlow;
    std::array<int, 16> midiPressCount{};
    std::array<bool, 16> padHeld{};

    FakeGrid()
    {
        for (auto& pad : pads)
            pad = std::make_unique<FakePad>();
    }

    // There is no bounds check, and -1 would turn into a huge index, so a rule has to reject pads
    // outside 0 to 15 before it calls this.
    FakePad& pad(int i) { return *pads[static_cast<std::size_t>(i)]; }

    void applyPressGlow(int p, bool sequencerQueued, int token)
    {
        if (sequencerQueued)
        {
            // Only one pad may breathe as queued, so a replaced press loses its mark. The same pad
            // pressed again is skipped to save switching it off and on.
            if (queuedPad >= 0 && queuedPad != p)
                pad(queuedPad).setQueued(false);
            queuedPad = p;
            queuedToken = token;
            // Restarts the breath with each queued press; the animator test compares it with a
            // fresh one and relies on this.
            queuedGlow.reset();
            pad(p).setQueued(true);
            // Leaves before the light is touched: the previous pad stays lit until the queued
            // press strikes.
            return;
        }
        // A press that sounds at once replaces a waiting one, even when both are on the same pad.
        if (queuedPad >= 0)
            pad(queuedPad).setQueued(false);
        queuedPad = -1;
        if (litPad >= 0 && litPad != p)
            pad(litPad).setLit(false);
        litPad = p;
        pad(p).setLit(true);
    }

    std::string lit() const { return flags(&FakePad::lit); }
    std::string queued() const { return flags(&FakePad::queued); }
    std::string waiting() const { return flags(&FakePad::waiting); }

    // Lists the pads whose flag is set in ascending order, such as "2,5", or gives an empty
    // string. Reading the pads themselves reveals a stray second light that litPad alone would not
    // show.
    std::string flags(bool FakePad::*flag) const
    {
        std::string out;
        for (int i = 0; i < 16; ++i)
            if ((*pads[static_cast<std::size_t>(i)]).*flag)
                out += (out.empty() ? "" : ",") + std::to_string(i);
        return out;
    }
};

// One thing that happens to a grid: a press lit by the grid, or a tick of the poll with what the
// sequencer says then.
struct Event
{
    enum Kind
    {
        press,
        tick
    } kind;
    int pad = -1;          // press
    bool queued = false;   // press: the sequencer queued it; tick: a press still waits
    int token = 0;         // the sequencer's cancel counter
    bool waiting = false;  // tick: armed but silent
};

Event pressLit(int pad) { return {Event::press, pad, false, 0, false}; }
Event pressQueued(int pad, int token) { return {Event::press, pad, true, token, false}; }
// Event is filled by position and has queued before token, the reverse of the parameters here, so
// the two must change places.
Event tick(int token, bool pressQueued, bool waiting = false) { return {Event::tick, -1, pressQueued, token, waiting}; }

TEST(PadGlow, QueuedPressesBreatheStrikeOrAreCancelledAndWaitingPadsBreathe)
{
    struct Case
    {
        const char* name;
        std::vector<Event> events;
        std::string lit, queued, waiting;
        int litPad, queuedPad;
        std::vector<int> newlyLit; // what each tick returned, in order
    };
    // With a press queued at counter 7, tick(7, false) means it struck: the light moves to pad 5
    // and the tick returns 5. tick(8, false) means it was cancelled, because the counter moved on,
    // and the tick returns -1. A strike on the pad that is already lit also returns -1, as no
    // light moved. The last list has one entry for each tick and none for presses.
    const Case cases[] = {
        {"a queued press breathes while it waits",
         {pressLit(2), pressQueued(5, 7), tick(7, true), tick(7, true)}, "2", "5", "", 2, 5, {-1, -1}},
        {"when it strikes it takes the light from the previous pad",
         {pressLit(2), pressQueued(5, 7), tick(7, true), tick(7, false)}, "5", "", "", 5, -1, {-1, 5}},
        {"a cancelled press stops breathing and the previous pad stays lit",
         {pressLit(2), pressQueued(5, 7), tick(7, true), tick(8, false)}, "2", "", "", 2, -1, {-1, -1}},
        {"a press replaced by another breathes only on the new pad",
         {pressLit(2), pressQueued(5, 7), pressQueued(9, 8), tick(8, true)}, "2", "9", "", 2, 9, {-1}},
        {"a strike of the lit pad keeps it lit without moving the light",
         {pressLit(2), pressQueued(2, 3), tick(3, true), tick(3, false)}, "2", "", "", 2, -1, {-1, -1}},
        {"the lit pad breathes while its chord waits for the transport",
         {pressLit(4), tick(0, false, true), tick(0, false, true)}, "4", "", "4", 4, -1, {-1, -1}},
        {"waiting ends when something steps",
         {pressLit(4), tick(0, false, true), tick(0, false, false)}, "4", "", "", 4, -1, {-1, -1}},
        {"waiting follows the light to a struck pad",
         {pressLit(4), tick(0, false, true), pressQueued(6, 0), tick(0, false, true)}, "6", "", "6", 6, -1, {-1, 6}},
        {"nothing lit: nothing waits", {tick(0, false, true)}, "", "", "", -1, -1, {-1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row needs its own grid, since the glow state carries over from event to event.
        FakeGrid grid;
        std::vector<int> newlyLit;
        for (const Event& e : c.events)
        {
            if (e.kind == Event::press)
                grid.applyPressGlow(e.pad, e.queued, e.token);
            else
                newlyLit.push_back(stepPadGlow(grid, {e.token, e.queued, e.waiting}, kPollStepSeconds));
        }
        EXPECT_EQ(grid.lit(), c.lit);
        EXPECT_EQ(grid.queued(), c.queued);
        EXPECT_EQ(grid.waiting(), c.waiting);
        EXPECT_EQ(grid.litPad, c.litPad);
        EXPECT_EQ(grid.queuedPad, c.queuedPad);
        EXPECT_EQ(newlyLit, c.newlyLit);
    }
}

TEST(PadGlow, BreathingPadsFollowTheirAnimatorsAndOnlyChangesRepaint)
{
    FakeGrid grid;
    grid.applyPressGlow(1, false, 0);
    grid.applyPressGlow(3, true, 5);
    ZavrinAnimator reference;
    for (int i = 0; i < 12; ++i)
    {
        stepPadGlow(grid, {5, true, false}, kPollStepSeconds);
        // The reference must be updated exactly once per tick with the same step, or the two
        // animators drift apart.
        EXPECT_FLOAT_EQ(grid.pad(3).glowLevel, reference.update(kPollStepSeconds)) << i;
    }
    // The level breathes: it moved down from full and came back up within the 0.6 s period.
    EXPECT_GT(grid.pad(3).glowLevel, 0.3f);

    // Nothing queued, nothing waiting: a tick touches no pad.
    FakeGrid quiet;
    quiet.applyPressGlow(7, false, 0);
    // Read after the press, because lighting the pad is itself a repaint.
    const int before = quiet.pad(7).repaints;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stepPadGlow(quiet, {0, false, false}, kPollStepSeconds), -1);
    EXPECT_EQ(quiet.pad(7).repaints, before);
}

TEST(PadGlow, ChordReleasesKeepTheLightUnderHoldOrWhenAnotherPadTookIt)
{
    struct Case
    {
        const char* name;
        bool hold;
        bool anotherPadLitMeanwhile;
        std::string lit;
    };
    const Case cases[] = {
        {"released without hold goes dark", false, false, ""},
        {"released with hold stays lit", true, false, "3"},
        {"another pad lit meanwhile stays lit", false, true, "8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeGrid grid;
        // Set by hand, because applyPressGlow does not record which pad is held.
        grid.heldPad = 3;
        grid.applyPressGlow(3, false, 0);
        if (c.anotherPadLitMeanwhile)
            grid.applyPressGlow(8, false, 0);
        // Releasing pad 3 must not darken pad 8 when that one has the light by now. The held pad
        // is cleared in every row, even where hold keeps the light.
        releaseChordPadGlow(grid, 3, c.hold);
        EXPECT_EQ(grid.lit(), c.lit);
        EXPECT_EQ(grid.heldPad, -1);
    }
}

TEST(PadGlow, PhraseReleasesCountMidiPressesAndSkipQuietOnes)
{
    struct Op
    {
        bool pressed;
        bool quiet;
    };
    struct Case
    {
        const char* name;
        std::vector<Op> ops; // all on pad 6
        bool heldOnGrid;     // another pad is held with the pointer
        bool holdLatched;
        std::string lit;
        int count;
    };
    // Overlapping presses are counted: two presses and one release leave 1, so the pad stays lit
    // and held. A quiet press followed by its release must end at 0, not at -1. In the last two
    // rows the count is 0 and the light stays for another reason, a pad held on screen or phrase
    // hold.
    const Case cases[] = {
        {"one press, one release: dark", {{true, false}, {false, false}}, false, false, "", 0},
        {"two presses, one release: still lit", {{true, false}, {true, false}, {false, false}}, false, false, "6", 1},
        {"two presses, two releases: dark",
         {{true, false}, {true, false}, {false, false}, {false, false}}, false, false, "", 0},
        {"a quiet press and its release: dark at once", {{true, true}, {false, false}}, false, false, "", 0},
        {"a pad held on screen keeps it lit", {{true, false}, {false, false}}, true, false, "6", 0},
        {"phrase hold keeps it lit", {{true, false}, {false, false}}, false, true, "6", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeGrid grid;
        for (const Op& op : c.ops)
        {
            if (op.pressed)
            {
                notePhrasePadPress(grid, 6, op.quiet);
                grid.applyPressGlow(6, false, 0);
            }
            else
            {
                releasePhrasePadGlow(grid, 6, c.heldOnGrid, c.holdLatched);
            }
        }
        EXPECT_EQ(grid.lit(), c.lit);
        EXPECT_EQ(grid.midiPressCount[6], c.count);
        // The pad counts as held exactly while presses are outstanding, whether or not it is still
        // lit.
        EXPECT_EQ(grid.heldPad, c.count > 0 ? 6 : -1);
    }
}

TEST(PadGlow, PadsOutsideTheGridAreIgnored)
{
    FakeGrid grid;
    grid.applyPressGlow(2, false, 0);
    grid.heldPad = 2;
    // -1 and 16 are the nearest numbers on either side of the sixteen pads. Neither the light nor
    // the held pad may change.
    for (const int pad : {-1, -100, 16, 1000})
    {
        SCOPED_TRACE(pad);
        notePhrasePadPress(grid, pad, false);
        releasePhrasePadGlow(grid, pad, false, false);
        releaseChordPadGlow(grid, pad, false);
        EXPECT_EQ(grid.lit(), "2");
        EXPECT_EQ(grid.heldPad, 2);
    }
    // A queued pad out of range (a grid written wrongly) is dropped instead of indexed.
    grid.queuedPad = 16;
    // The tick reports the press as still waiting, so without a range check the rule would go on
    // to breathe pad 16.
    stepPadGlow(grid, {0, true, false}, kPollStepSeconds);
    EXPECT_EQ(grid.queuedPad, -1);
}

TEST(PadGlow, HoldSwitchedOffDarkensUnlessAPadIsHeld)
{
    FakeGrid chords;
    chords.applyPressGlow(1, false, 0);
    chords.applyPressGlow(4, true, 2);
    chords.heldPad = 1;
    // The flag says whether a queued press still waits. The calls build on each other: pad 4 must
    // keep its mark through the first two, and only the third, with false, removes it.
    chordHoldReleasedGlow(chords, false);
    EXPECT_EQ(chords.lit(), "1") << "a held pad keeps the glow";
    chords.heldPad = -1;
    chordHoldReleasedGlow(chords, true);
    EXPECT_EQ(chords.lit(), "");
    EXPECT_EQ(chords.queued(), "4") << "a press that still waits keeps breathing";
    chordHoldReleasedGlow(chords, false);
    EXPECT_EQ(chords.queued(), "");

    FakeGrid phrases;
    phrases.applyPressGlow(9, false, 0);
    // Here the flag has another meaning than in the chord rule: true says that a pad is still
    // held, which keeps the light on.
    phraseHoldReleasedGlow(phrases, true);
    EXPECT_EQ(phrases.lit(), "9");
    phraseHoldReleasedGlow(phrases, false);
    EXPECT_EQ(phrases.lit(), "");
}

} // namespace
} // namespace zavrin::ui
