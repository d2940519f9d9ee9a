/*
 * Drives the per-source press, hold-gate and ratchet bookkeeping of MidiActionInputState and
 * checks both what each call returns and what it leaves in the public tables and counters. The
 * tests feed a fresh heap object with addresses made by cc and note. Calls that hand back an
 * effective ratchet factor go through report, which fills the out parameter with a sentinel first,
 * so that "left alone" can be told from "written". Steps within a test build on each other, so
 * their order matters.
 */
#include "midi/MidiActionInputState.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <ostream>

namespace zavrin
{
namespace
{

// The bool that selects a gate also selects its counter: false goes with holdCount[0], true with
// holdCount[1].
constexpr bool kChordGate = false;
constexpr bool kPhraseGate = true;
// Must differ from every factor the calls can write. 1 would not do, because it is the factor
// reported when no ratchet is engaged.
constexpr int kUntouched = -99;

MidiSourceAddress cc(int channel, int number)
{
    return {MidiSourceKind::cc, channel, number};
}

MidiSourceAddress note(int channel, int number)
{
    return {MidiSourceKind::note, channel, number};
}

// The state is 16 KB; tests keep it off the stack.
std::unique_ptr<MidiActionInputState> freshState()
{
    return std::make_unique<MidiActionInputState>();
}

// One call that reports the effective ratchet factor: whether it changed, and what was written.
struct FactorReport
{
    bool changed;
    int written;

    bool operator==(const FactorReport&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// FactorReport would be printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const FactorReport& r)
{
    return os << "{changed " << r.changed << ", written " << r.written << "}";
}

template <typename Call>
FactorReport report(Call call)
{
    int factor = kUntouched;
    const bool changed = call(factor);
    return {changed, factor};
}

FactorReport ratchet(MidiActionInputState& s, const MidiSourceAddress& source, int factor, bool pressed)
{
    return report([&](int& out) { return s.updateRatchetGate(source, factor, pressed, out); });
}

FactorReport ui(MidiActionInputState& s, int factor)
{
    return report([&](int& out) { return s.setUiRatchetFactor(factor, out); });
}

FactorReport enable(MidiActionInputState& s, bool enabled)
{
    return report([&](int& out) { return s.setRatchetEnabled(enabled, out); });
}

// Expecting this checks two things at once: the call returned false, and it did not write to its
// out parameter.
const FactorReport kNoChange{false, kUntouched};

FactorReport changedTo(int factor)
{
    return {true, factor};
}

TEST(MidiActionInputState, StartsEmptyWithRatchetsEnabled)
{
    const auto s = freshState();
    EXPECT_TRUE(s->ratchetEnabled);
    EXPECT_EQ(s->uiRatchetRequest, 1);
    EXPECT_EQ(s->uiRatchetFactor, 1);
    EXPECT_EQ(s->ratchetFactor, 1);
    EXPECT_EQ(s->holdCount[0] + s->holdCount[1] + s->dupletHolders + s->tripletHolders, 0);
    // Fixed tables inside the object, about 16 KB.
    EXPECT_LE(sizeof(MidiActionInputState), 16u * 1024u + 64u);
}

TEST(MidiActionInputState, IgnoresSourcesNoMessageCanHave)
{
    auto s = freshState();
    // With the chord gate held by a valid source and the phrase gate free, the loop can tell a
    // reported current state (true, then false) from a fixed answer.
    s->updateHoldGate(cc(1, 64), kChordGate, true);
    // Each address breaks one bound: channels run from 1 to 16, numbers from 0 to 127. Unchecked,
    // cc(17, 64) would compute to 16 * 128 + 64 = 2112, which is the slot of note(1, 64), so a bad
    // address could corrupt another source's state.
    for (const MidiSourceAddress& bad : {cc(0, 64), cc(17, 64), note(1, 128), note(-1, 0), cc(1, -1)})
    {
        SCOPED_TRACE(testing::Message() << bad.channel << "/" << bad.number);
        EXPECT_FALSE(s->updatePressed(bad, true));
        // The hold gate still reports its current state.
        EXPECT_TRUE(s->updateHoldGate(bad, kChordGate, false));
        EXPECT_FALSE(s->updateHoldGate(bad, kPhraseGate, true));
        EXPECT_EQ(ratchet(*s, bad, 3, true), kNoChange);
        EXPECT_EQ(s->holdCount[0], 1);
        EXPECT_EQ(s->holdCount[1], 0);
        EXPECT_EQ(s->tripletHolders, 0);
    }
    // Nothing was written anywhere in the tables.
    for (std::size_t slot = 0; slot < kMidiSourceSlotCount; ++slot)
        ASSERT_FALSE(s->pressed[slot]) << slot;
}

TEST(MidiActionInputState, KeepsEachSourceInItsOwnSlot)
{
    struct Case
    {
        const char* name;
        MidiSourceAddress source;
        std::size_t slot;
    };
    const Case cases[] = {
        {"first control change", cc(1, 0), 0u},
        {"last note", note(16, 127), 4095u},
        {"kind 5 is a note", {MidiSourceKind{5}, 16, 127}, 4095u},
        {"first note", note(1, 0), 2048u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two rows share slot 4095, so each case needs its own object. In a common one the second
        // row would find the slot already pressed and updatePressed would return false.
        auto s = freshState();
        EXPECT_TRUE(s->updatePressed(c.source, true));
        s->updateHoldGate(c.source, kPhraseGate, true);
        int out = 0;
        s->updateRatchetGate(c.source, 2, true, out);
        EXPECT_TRUE(s->pressed[c.slot]);
        EXPECT_EQ(s->holdMask[c.slot], MidiActionInputState::kPhraseHoldBit);
        EXPECT_EQ(s->ratchetState[c.slot], 2);
        EXPECT_TRUE(s->ratchetPressed[c.slot]);
    }
}

TEST(MidiActionInputState, ReportsEachPressOnce)
{
    auto s = freshState();
    const MidiSourceAddress pad = note(10, 36);
    // The result is true on the change from released to pressed. Repeats and releases give false,
    // but the release is what lets the next press be reported.
    EXPECT_TRUE(s->updatePressed(pad, true));
    EXPECT_FALSE(s->updatePressed(pad, true));
    EXPECT_FALSE(s->updatePressed(note(10, 37), false));
    EXPECT_FALSE(s->updatePressed(pad, false));
    EXPECT_FALSE(s->updatePressed(pad, false));
    EXPECT_TRUE(s->updatePressed(pad, true));
    // The same number as a control change is another source.
    EXPECT_TRUE(s->updatePressed(cc(10, 36), true));
}

TEST(MidiActionInputState, HoldsAGateWhileAnySourceHoldsIt)
{
    auto s = freshState();
    const MidiSourceAddress pedalA = cc(1, 64);
    const MidiSourceAddress pedalB = cc(2, 64);
    struct Step
    {
        MidiSourceAddress source;
        bool gate;
        bool pressed;
        bool open;
        int chordHolders;
        int phraseHolders;
    };
    // The rows run in order on one state. The chord count goes 1, 1, 2, 1, 1, 1, 0, 0, 0: pedalA's
    // release leaves the gate open because pedalB still holds it, and pedalB's release closes it
    // while pedalA keeps the phrase gate.
    const Step steps[] = {
        {pedalA, kChordGate, true, true, 1, 0},
        {pedalA, kChordGate, true, true, 1, 0}, // a repeated press does not count twice
        {pedalB, kChordGate, true, true, 2, 0},
        {pedalA, kChordGate, false, true, 1, 0},
        {pedalA, kChordGate, false, true, 1, 0}, // nor a repeated release
        {pedalA, kPhraseGate, true, true, 1, 1}, // one source may hold both gates
        {pedalB, kChordGate, false, false, 0, 1},
        {pedalA, kPhraseGate, false, false, 0, 0},
        {pedalB, kPhraseGate, false, false, 0, 0}, // releasing a gate never held
    };
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        EXPECT_EQ(s->updateHoldGate(step.source, step.gate, step.pressed), step.open);
        EXPECT_EQ(s->holdCount[0], step.chordHolders);
        EXPECT_EQ(s->holdCount[1], step.phraseHolders);
    }
}

TEST(MidiActionInputState, LetsTripletsWinOverDuplets)
{
    auto s = freshState();
    const MidiSourceAddress dupletPad = note(1, 40);
    const MidiSourceAddress tripletKnob = cc(1, 20);
    EXPECT_EQ(ratchet(*s, dupletPad, 2, true), changedTo(2));
    // The effective factor is 3 while a triplet source is held, otherwise 2 while a duplet source
    // is held, otherwise 1. Releasing the knob therefore falls back to 2, not to 1.
    EXPECT_EQ(ratchet(*s, tripletKnob, 3, true), changedTo(3));
    EXPECT_EQ(ratchet(*s, dupletPad, 2, true), kNoChange); // held on
    EXPECT_EQ(s->dupletHolders, 1);
    EXPECT_EQ(s->tripletHolders, 1);
    EXPECT_EQ(ratchet(*s, tripletKnob, 3, false), changedTo(2));
    EXPECT_EQ(ratchet(*s, dupletPad, 2, false), changedTo(1));
    EXPECT_EQ(s->dupletHolders + s->tripletHolders, 0);
    // Factors other than 2 and 3 change nothing, not even the source's pressed state.
    for (int factor : {0, 1, 4, -2})
        EXPECT_EQ(ratchet(*s, dupletPad, factor, true), kNoChange);
    EXPECT_FALSE(s->ratchetPressed[*midiSourceSlot(dupletPad)]);
}

TEST(MidiActionInputState, CombinesTheOnScreenRequestWithMidi)
{
    auto s = freshState();
    const MidiSourceAddress knob = cc(3, 21);
    EXPECT_EQ(ratchet(*s, knob, 3, true), changedTo(3));
    EXPECT_EQ(ui(*s, 2), kNoChange); // MIDI triplets still win
    // The request is stored although the effective factor stays 3, which is why releasing the knob
    // next reports 2.
    EXPECT_EQ(s->uiRatchetFactor, 2);
    EXPECT_EQ(ratchet(*s, knob, 3, false), changedTo(2));
    EXPECT_EQ(ui(*s, 5), changedTo(1)); // 5 asks for none
    EXPECT_EQ(s->uiRatchetRequest, 1);
    EXPECT_EQ(ui(*s, 3), changedTo(3));
    EXPECT_EQ(ui(*s, 3), kNoChange);
    EXPECT_EQ(ui(*s, 1), changedTo(1));
}

TEST(MidiActionInputState, DisablingDropsRatchetsUntilPressedAnew)
{
    auto s = freshState();
    const MidiSourceAddress pad = note(1, 40);
    EXPECT_EQ(ratchet(*s, pad, 2, true), changedTo(2));
    EXPECT_EQ(ui(*s, 3), changedTo(3));

    EXPECT_EQ(enable(*s, false), changedTo(1));
    EXPECT_EQ(s->dupletHolders, 0);
    EXPECT_EQ(s->uiRatchetFactor, 1);
    // The request outlives the factor it produced. Keeping 3 here is what lets a later ui(3) be
    // recognised as the same button still held instead of a new press.
    EXPECT_EQ(s->uiRatchetRequest, 3);
    EXPECT_EQ(enable(*s, false), kNoChange);
    EXPECT_EQ(ratchet(*s, pad, 2, true), kNoChange); // disabled
    EXPECT_EQ(ui(*s, 2), kNoChange);                 // disabled; the request is remembered
    // Puts the remembered request back to 3, so that the ui(3) made after enabling repeats it.
    EXPECT_EQ(ui(*s, 3), kNoChange);

    EXPECT_EQ(enable(*s, true), kNoChange);
    EXPECT_EQ(enable(*s, true), kNoChange);
    // Both the pad and the on-screen button are still held from before: they stay off.
    EXPECT_EQ(ratchet(*s, pad, 2, true), kNoChange);
    EXPECT_EQ(ratchet(*s, pad, 2, true), kNoChange);
    EXPECT_EQ(ui(*s, 3), kNoChange);
    // A release and a new press engage them again.
    EXPECT_EQ(ratchet(*s, pad, 2, false), kNoChange);
    EXPECT_EQ(ratchet(*s, pad, 2, true), changedTo(2));
    // Stands for releasing the on-screen button. The pad's 2 is in force before and after, so
    // nothing is reported, yet the next ui(3) now counts as a new request.
    EXPECT_EQ(ui(*s, 1), kNoChange);
    EXPECT_EQ(ui(*s, 3), changedTo(3));
}

TEST(MidiActionInputState, ClearingEverythingKeepsTheOnScreenButton)
{
    auto s = freshState();
    const MidiSourceAddress pedal = cc(1, 64);
    const MidiSourceAddress pad = note(2, 50);
    s->updatePressed(pad, true);
    s->updateHoldGate(pedal, kChordGate, true);
    s->updateHoldGate(pad, kPhraseGate, true);
    EXPECT_EQ(ratchet(*s, pad, 2, true), changedTo(2));
    EXPECT_EQ(ui(*s, 3), changedTo(3));

    // The button's 3 was already hiding the pad's 2, so taking the pad away leaves the factor at 3
    // and reports no change.
    EXPECT_EQ(report([&](int& out) { return s->clearMidiContributions(out); }), kNoChange);
    EXPECT_EQ(s->ratchetFactor, 3);
    EXPECT_EQ(s->holdCount[0] + s->holdCount[1] + s->dupletHolders + s->tripletHolders, 0);
    EXPECT_EQ(s->ratchetState[*midiSourceSlot(pad)], MidiActionInputState::kNoRatchet);
    EXPECT_FALSE(s->updateHoldGate(pedal, kChordGate, false));
    // The clear forgets presses, so a source still held engages at its next report.
    EXPECT_TRUE(s->updatePressed(pad, true));
    // The button has to go first, or its 3 would hide the pad's 2 and the press below would report
    // no change.
    EXPECT_EQ(ui(*s, 1), changedTo(1));
    EXPECT_EQ(ratchet(*s, pad, 2, true), changedTo(2));

    // Without the on-screen button the factor falls to none.
    EXPECT_EQ(report([&](int& out) { return s->clearMidiContributions(out); }), changedTo(1));
}

TEST(MidiActionInputState, ClearingNotesKeepsControlChanges)
{
    auto s = freshState();
    const MidiSourceAddress pedal = cc(1, 64);
    // knob and pad sit on either side of the border between the two halves of the table: cc(16,
    // 127) is slot 2047 and note(1, 0) is slot 2048. A clear that starts one slot too early or too
    // late fails the checks on them.
    const MidiSourceAddress knob = cc(16, 127);
    const MidiSourceAddress pad = note(1, 0);
    const MidiSourceAddress key = note(16, 127);
    s->updateHoldGate(pedal, kPhraseGate, true);
    s->updateHoldGate(pad, kPhraseGate, true);
    s->updateHoldGate(key, kChordGate, true);
    s->updatePressed(key, true);
    s->updatePressed(knob, true);
    EXPECT_EQ(ratchet(*s, knob, 2, true), changedTo(2));
    EXPECT_EQ(ratchet(*s, pad, 3, true), changedTo(3));

    // Both flags start as the opposite of the expected result, so a call that failed to write them
    // would be noticed.
    struct Out
    {
        bool chord = true;
        bool phrase = false;
    } gates;
    EXPECT_EQ(report([&](int& out) { return s->clearMidiNoteContributions(gates.chord, gates.phrase, out); }),
              changedTo(2));
    EXPECT_FALSE(gates.chord);
    EXPECT_TRUE(gates.phrase); // the pedal still holds it
    EXPECT_EQ(s->holdCount[0], 0);
    EXPECT_EQ(s->holdCount[1], 1);
    EXPECT_EQ(s->dupletHolders, 1);
    EXPECT_EQ(s->tripletHolders, 0);
    EXPECT_TRUE(s->pressed[*midiSourceSlot(knob)]);
    EXPECT_FALSE(s->pressed[*midiSourceSlot(key)]);
    EXPECT_TRUE(s->ratchetPressed[*midiSourceSlot(knob)]);
    EXPECT_FALSE(s->ratchetPressed[*midiSourceSlot(pad)]);

    // Nothing left among the notes: a second clear changes nothing and still reports the gates.
    gates = {true, false};
    EXPECT_EQ(report([&](int& out) { return s->clearMidiNoteContributions(gates.chord, gates.phrase, out); }),
              kNoChange);
    EXPECT_FALSE(gates.chord);
    EXPECT_TRUE(gates.phrase);
}

TEST(MidiActionInputState, NeverAllocates)
{
    auto s = freshState();
    int out = 0;
    bool chord = false;
    bool phrase = false;
    // Counting starts after freshState, because its make_unique is itself an allocation.
    const zavrin::test::AllocationScope allocations;
    s->updatePressed(note(1, 1), true);
    s->updateHoldGate(note(1, 1), kChordGate, true);
    s->updateRatchetGate(cc(1, 1), 3, true, out);
    s->setUiRatchetFactor(2, out);
    s->setRatchetEnabled(false, out);
    s->setRatchetEnabled(true, out);
    s->clearMidiNoteContributions(chord, phrase, out);
    s->clearMidiContributions(out);
    EXPECT_EQ(allocations.count(), 0);
}

} // namespace
} // namespace zavrin
