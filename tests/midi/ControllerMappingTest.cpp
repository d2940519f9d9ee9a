/*
 * Checks, through tables of cases, how a mapping state of controller bindings is edited, searched
 * and combined with a profile. Small builders make learned and profile bindings from a source
 * address and a target; the tests list them in a state, call the operation and compare the result
 * with expected ids, positions or counts. Removal edits the state it is given, so its test works
 * on copies. Lookup returns a pointer into the state, and applying a profile returns a new state
 * and leaves the input alone. List position matters, because it settles which of two equally good
 * matches wins and where a profile's bindings land.
 */
#include "midi/ControllerMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// A consume binding keeps this default target, because consumed() never sets one. Lookups that
// find nothing report it as well.
const MidiTarget kNone{};

// Channel 0 in a binding stands for every channel, while a message carries 1 to 16; the helper
// serves both uses. It checks nothing, which lets the tests build channel 17 or number -1 on
// purpose.
MidiSourceAddress cc(int channel, int number)
{
    return {MidiSourceKind::cc, channel, number};
}

MidiSourceAddress note(int channel, int number)
{
    return {MidiSourceKind::note, channel, number};
}

// A binding with the target's own alternatives and defaults, as MIDI learn or a profile makes it.
ControllerBinding binding(MidiSourceAddress source, const MidiTarget& target, int fromProfile = 0)
{
    ControllerBinding b;
    b.source = source;
    // One target yields the targets of both modes: filterCutoff and macroFilter each resolve to
    // the pair (filterCutoff, macroFilter), while phraseSwing stands for itself in both. A test
    // that passes macroFilter therefore gets a binding whose advanced target reads filterCutoff.
    const auto [advanced, simplified] = controllerTargetAlternatives(target);
    b.target = advanced;
    b.simplifiedTarget = simplified;
    // Both defaults follow the advanced target, so a pad comes out as a trigger and
    // action:joystick.x as a centered absolute value.
    b.behavior = defaultMidiInputBehavior(advanced);
    b.transform = defaultMidiValueTransform(advanced);
    // 0 marks a learned binding and 1 a binding that a profile placed; removal and apply treat the
    // two differently.
    b.fromProfile = fromProfile;
    return b;
}

ControllerBinding binding(MidiSourceAddress source, const char* targetId, int fromProfile = 0)
{
    return binding(source, MidiTarget::fromId(targetId), fromProfile);
}

ControllerBinding consumed(MidiSourceAddress source, int fromProfile = 0)
{
    ControllerBinding b;
    b.source = source;
    // The source is matched as for other bindings, but the lookup then reports consume and no
    // target.
    b.disposition = MidiBindingDisposition::consume;
    b.fromProfile = fromProfile;
    return b;
}

// Takes the binding by value and hands that copy to the callable, so a variant can be made inside
// an initializer and still end up in a const.
template <typename Change>
ControllerBinding changed(ControllerBinding b, Change change)
{
    change(b);
    return b;
}

// The default id and revision are valid ones, since apply needs a non-empty id and a revision of
// at least 1. Tests of a refusal pass values outside that.
ExpandedControllerProfile profile(std::vector<ControllerBinding> bindings, const char* id = "test-profile",
                                  int revision = 1)
{
    ExpandedControllerProfile p;
    p.profileId = id;
    p.revision = revision;
    p.bindings = std::move(bindings);
    return p;
}

// Reads the advanced target only, one entry per binding in list order. A consume binding adds an
// entry too, so comparing the lists covers count and order as well as targets.
std::vector<std::string> targetIds(const ControllerMappingState& state)
{
    std::vector<std::string> ids;
    for (const ControllerBinding& b : state.bindings)
        ids.push_back(b.target.toId());
    return ids;
}

TEST(RemoveLearnedControllerTarget, RemovesLearnedBindingsOfEitherModeAndKeepsTheRest)
{
    struct Case
    {
        const char* name;
        MidiTarget target;
        std::vector<std::string> left;
    };
    ControllerMappingState state;
    state.bindings = {
        binding(cc(1, 1), "phraseSwing"),
        binding(cc(1, 2), "filterCutoff"), // learned, pair (filterCutoff, macroFilter)
        binding(cc(1, 3), "phraseGate"),
        binding(cc(0, 4), "filterCutoff", 1), // a profile binding of the same target
        binding(cc(1, 5), "action:hold.chord"),
        consumed(cc(1, 6)),
        binding(note(1, 60), "chordPad:3"),
        binding(cc(2, 7), "macroFilter"), // learned, the same pair
    };
    // A learned binding whose simplified target alone matches goes too.
    state.bindings[2].simplifiedTarget = MidiTarget::parameter("macroFilter");

    // For filterCutoff, positions 1, 2 and 7 go: the first by its advanced target, the second by
    // its altered simplified target, the last because macroFilter resolved to the same pair.
    // Position 3 has the same target but came from a profile, so five of eight remain. Asking for
    // macroFilter removes the same three through their simplified targets.
    const Case cases[] = {
        {"the advanced parameter",
         MidiTarget::parameter("filterCutoff"),
         {"phraseSwing", "filterCutoff", "action:hold.chord", "", "chordPad:3"}},
        {"its macro",
         MidiTarget::parameter("macroFilter"),
         {"phraseSwing", "filterCutoff", "action:hold.chord", "", "chordPad:3"}},
        {"a pad",
         MidiTarget::chordPad(3),
         {"phraseSwing", "filterCutoff", "phraseGate", "filterCutoff", "action:hold.chord", "",
          "filterCutoff"}},
        {"a different pad",
         MidiTarget::phrasePad(3),
         {"phraseSwing", "filterCutoff", "phraseGate", "filterCutoff", "action:hold.chord", "", "chordPad:3",
          "filterCutoff"}},
        {"none never matches a consume binding",
         kNone,
         {"phraseSwing", "filterCutoff", "phraseGate", "filterCutoff", "action:hold.chord", "", "chordPad:3",
          "filterCutoff"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removal works in place, so each case starts from a fresh copy of all eight bindings.
        ControllerMappingState s = state;
        removeLearnedControllerTarget(s, c.target);
        EXPECT_EQ(targetIds(s), c.left);
        // The ids cannot tell a learned filterCutoff from the profile's, so this walks the
        // untouched original and looks for the profile's binding itself.
        for (const ControllerBinding& b : state.bindings)
        {
            if (b.fromProfile == 1)
            {
                EXPECT_NE(std::find(s.bindings.begin(), s.bindings.end(), b), s.bindings.end());
            }
        }
    }
}

// An exact channel wins over channel 0 wherever the two stand in the list; between bindings of
// equal rank the earlier one wins. Controller 10 on channel 5 finds position 1, not the
// any-channel binding at 0 nor the duplicate at 2, and on channel 6 it falls back to 0 rather than
// 3.
TEST(LookupControllerMapping, PrefersTheExactChannelOverAnyChannel)
{
    ControllerMappingState state;
    state.bindings = {
        binding(cc(0, 10), "phraseSwing"),  // A, any channel
        binding(cc(5, 10), "filterCutoff"), // B, channel 5, after A in the list
        binding(cc(5, 10), "phraseGate"),   // shadowed by B
        binding(cc(0, 10), "phraseStrum"),  // shadowed by A
        binding(note(0, 10), "chordPad:2"), // same number, other kind
        consumed(note(3, 61)),
        binding(cc(0, 11), "action:joystick.x"),
    };
    // Set to something other than what a failed lookup reports, so the joystick check at the end
    // can show that the class is copied from the binding.
    state.bindings.back().routingClass = MidiRoutingClass::surfaceControl;

    struct Case
    {
        const char* name;
        MidiSourceAddress source;
        bool simplified;
        // A position in state.bindings above, so inserting or reordering bindings there shifts
        // these numbers.
        int index; // -1: nothing found
        MidiTarget target;
        bool consume;
    };
    // A message needs a channel from 1 to 16 and a number no higher than 127 to match. That is why
    // cc(0, 10) finds nothing although the binding at 0 has exactly that address, and why channels
    // 17 and -1 do not fall back to it.
    const Case cases[] = {
        {"exact channel", cc(5, 10), false, 1, MidiTarget::parameter("filterCutoff"), false},
        {"exact channel, simplified", cc(5, 10), true, 1, MidiTarget::parameter("macroFilter"), false},
        {"any channel", cc(6, 10), false, 0, MidiTarget::parameter("phraseSwing"), false},
        {"any channel, simplified", cc(16, 10), true, 0, MidiTarget::parameter("phraseSwing"), false},
        {"note of the same number", note(1, 10), false, 4, MidiTarget::chordPad(2), false},
        {"consumed note", note(3, 61), false, 5, kNone, true},
        {"consumed note on another channel", note(4, 61), false, -1, kNone, false},
        {"unbound number", cc(5, 12), false, -1, kNone, false},
        {"channel 0 is no message", cc(0, 10), false, -1, kNone, false},
        {"channel 17", cc(17, 10), false, -1, kNone, false},
        {"negative channel", cc(-1, 10), false, -1, kNone, false},
        {"number 128", cc(5, 128), false, -1, kNone, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ControllerMappingLookup found = lookupControllerMapping(state, c.source, c.simplified);
        // Compares addresses, not contents, so the test knows which binding was chosen. The
        // pointer leads into the state's own vector and holds only while that vector is left
        // unchanged.
        if (c.index < 0)
            EXPECT_EQ(found.binding, nullptr);
        else
            EXPECT_EQ(found.binding, &state.bindings[static_cast<std::size_t>(c.index)]);
        EXPECT_EQ(found.target, c.target);
        EXPECT_EQ(found.consume, c.consume);
    }

    // What the binding says about its values is copied; nothing found reads as a keyboard level.
    const ControllerMappingLookup joystick = lookupControllerMapping(state, cc(2, 11), false);
    EXPECT_EQ(joystick.behavior, MidiInputBehavior::absolute);
    EXPECT_EQ(joystick.transform, MidiValueTransform::centered);
    EXPECT_EQ(joystick.routingClass, MidiRoutingClass::surfaceControl);
    const ControllerMappingLookup pad = lookupControllerMapping(state, note(1, 10), false);
    EXPECT_EQ(pad.behavior, MidiInputBehavior::trigger);
    const ControllerMappingLookup nothing = lookupControllerMapping(state, cc(2, 99), false);
    EXPECT_EQ(nothing.behavior, MidiInputBehavior::absolute);
    EXPECT_EQ(nothing.transform, MidiValueTransform::absolute);
    EXPECT_EQ(nothing.routingClass, MidiRoutingClass::legacyKeyboard);
}

// A learned binding gives way when its source overlaps one of the profile's, or when it shares an
// advanced or simplified target with one. Channel 0 on either side overlaps a given channel of the
// same kind and number: cc(3, 1) gives way to cc(0, 1), while cc(2, 74) stays beside cc(1, 74).
TEST(CalculateControllerMappingApply, CountsWhatItChanges)
{
    const ControllerBinding learnedCc1Ch3 = binding(cc(3, 1), "phraseSwing");
    // Another source and advanced target, but the simplified target of the profile's cutoff.
    const ControllerBinding learnedMacroFilter =
        changed(binding(cc(2, 50), "phraseSwing"),
                [](ControllerBinding& b) { b.simplifiedTarget = MidiTarget::parameter("macroFilter"); });
    // Shares neither source nor target with the profile bindings below, so it survives in each
    // case that has it and makes up the fourth count there.
    const ControllerBinding learnedOther = binding(cc(2, 51), "phraseGlide");
    const ControllerBinding profileCc1Any = binding(cc(0, 1), "action:joystick.y");
    const ControllerBinding profileCutoff = binding(cc(1, 74), "filterCutoff");
    const ControllerBinding profileConsume = consumed(note(1, 90));

    struct Case
    {
        const char* name;
        std::vector<ControllerBinding> state;
        int channel;
        std::vector<ControllerBinding> profile;
        // In order: mapped bindings the profile brings, learned bindings it replaces, mapped
        // bindings of the previous profile that go, learned bindings kept, consume bindings the
        // profile brings, and whether a channel limit was lifted.
        ControllerMappingDiff diff;
        std::vector<std::string> targets;
    };
    // The third count leaves out consume bindings: when the previous profile goes, its mapped and
    // its consume binding both disappear, yet the count is 1. The second count does include them,
    // so a learned consume on an overlapping source counts as one replaced.
    const Case cases[] = {
        {"empty state",
         {},
         0,
         {profileCc1Any, profileCutoff, profileConsume},
         {2, 0, 0, 0, 1, false},
         {"action:joystick.y", "filterCutoff", ""}},
        {"any channel replaces a learned channel",
         {learnedCc1Ch3, learnedOther},
         0,
         {profileCc1Any},
         {1, 1, 0, 1, 0, false},
         {"phraseGlide", "action:joystick.y"}},
        {"an exact channel replaces a learned any channel",
         {binding(cc(0, 74), "phraseSwing"), binding(cc(2, 74), "phraseGate")},
         0,
         {profileCutoff},
         {1, 1, 0, 1, 0, false},
         {"phraseGate", "filterCutoff"}},
        {"the same simplified target replaces",
         {learnedMacroFilter, learnedOther},
         0,
         {profileCutoff},
         {1, 1, 0, 1, 0, false},
         {"phraseGlide", "filterCutoff"}},
        {"the same advanced target replaces",
         {changed(binding(cc(4, 20), "filterCutoff"),
                  [](ControllerBinding& b) { b.simplifiedTarget = MidiTarget::parameter("phraseGate"); })},
         0,
         {profileCutoff},
         {1, 1, 0, 0, 0, false},
         {"filterCutoff"}},
        {"a note of the same number does not clash",
         {binding(note(1, 1), "chordPad:0")},
         0,
         {profileCc1Any},
         {1, 0, 0, 1, 0, false},
         {"chordPad:0", "action:joystick.y"}},
        {"a learned consume on the same source is replaced",
         {consumed(cc(5, 1))},
         0,
         {profileCc1Any},
         {1, 1, 0, 0, 0, false},
         {"action:joystick.y"}},
        {"the previous profile goes",
         {binding(cc(1, 7), "phraseSwing", 1), consumed(note(1, 99), 1), learnedOther},
         0,
         {profileCutoff},
         {1, 0, 1, 1, 0, false},
         {"phraseGlide", "filterCutoff"}},
        {"a channel limit is lifted",
         {learnedOther},
         7,
         {profileConsume},
         {0, 0, 0, 1, 1, true},
         {"phraseGlide", ""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControllerMappingState state;
        state.bindings = c.state;
        state.midiInputChannel = c.channel;
        // Two default domains and a counter of 41 serve as markers that must come through the
        // calculation unchanged.
        state.sourceDomains.resize(2);
        state.changeCounter = 41;
        const ControllerMappingState before = state;

        const ControllerMappingApply apply =
            calculateControllerMappingApply(state, profile(c.profile, "pads", 3));
        // A failed assertion leaves the whole test function, so later cases do not run. It comes
        // first because the position worked out below relies on the profile's bindings being in
        // the result.
        ASSERT_TRUE(apply.ok);
        EXPECT_EQ(apply.error, "");
        EXPECT_EQ(state, before);
        EXPECT_EQ(apply.diff, c.diff);
        EXPECT_EQ(targetIds(apply.next), c.targets);
        // The result carries the counter of the state it was worked out from, both as the base and
        // inside next; calculating does not count as a change.
        EXPECT_EQ(apply.baseChangeCounter, 41u);
        EXPECT_EQ(apply.next.changeCounter, 41u);
        // Ends at 0 in each case, but the diff reports a lifted limit only for the case that began
        // at channel 7.
        EXPECT_EQ(apply.next.midiInputChannel, 0);
        EXPECT_EQ(apply.next.profileId, "pads");
        EXPECT_EQ(apply.next.profileRevision, 3);
        EXPECT_EQ(apply.next.sourceDomains.size(), 2u);

        // The profile's bindings come last, in its order, marked as the profile's.
        const std::size_t first = apply.next.bindings.size() - c.profile.size();
        for (std::size_t i = 0; i < c.profile.size(); ++i)
        {
            const ControllerBinding& placed = apply.next.bindings[first + i];
            EXPECT_EQ(placed.source, c.profile[i].source);
            EXPECT_EQ(placed.disposition, c.profile[i].disposition);
            // The profile's fixtures were built with fromProfile 0, so this mark, like the id and
            // revision below, comes from the calculation.
            EXPECT_EQ(placed.fromProfile, 1);
            EXPECT_EQ(placed.profileId, "pads");
            EXPECT_EQ(placed.profileRevision, 3);
        }
    }
}

TEST(CalculateControllerMappingApply, ReplacesTheSameProfileOnASecondApply)
{
    const ExpandedControllerProfile p = profile(
        {binding(cc(0, 1), "action:joystick.y"), binding(note(1, 36), "chordPad:12"), consumed(note(1, 90))});
    ControllerMappingState state;
    state.bindings = {binding(cc(2, 30), "phraseSwing")};
    const ControllerMappingApply first = calculateControllerMappingApply(state, p);
    ASSERT_TRUE(first.ok);
    const ControllerMappingApply second = calculateControllerMappingApply(first.next, p);
    ASSERT_TRUE(second.ok);
    // The first result holds one learned binding and three from the profile. Applying again gives
    // 2 mapped in, 2 mapped out, 1 learned kept and 1 consume brought in; the old consume binding
    // goes without being counted.
    EXPECT_EQ(second.diff, (ControllerMappingDiff{2, 0, 2, 1, 1, false}));
    // Had the old profile bindings stayed, the list would have grown from four to seven.
    EXPECT_EQ(second.next.bindings, first.next.bindings);
}

TEST(CalculateControllerMappingApply, RefusesABrokenProfileAndLeavesTheStateAsItWas)
{
    ControllerMappingState state;
    // One learned and one profile binding, with distinctive values in the other fields, so that a
    // half-done apply would show when next is compared with the state.
    state.bindings = {binding(cc(2, 30), "phraseSwing"), binding(cc(0, 5), "phraseGate", 1)};
    state.midiInputChannel = 9;
    state.profileId = "before";
    state.profileRevision = 2;
    state.changeCounter = 7;

    const ControllerBinding good = binding(cc(1, 74), "filterCutoff");
    ControllerBinding noteOnParameter = good;
    // Only the kind changes, so the refusal has to come from pairing a note with a parameter
    // target, not from the channel or number.
    noteOnParameter.source.kind = MidiSourceKind::note;
    // Consuming does not excuse a bad source: the number is checked even though no target is
    // driven.
    ControllerBinding consumeNegative = consumed(cc(1, -1));

    struct Case
    {
        const char* name;
        ExpandedControllerProfile profile;
        const char* error;
    };
    // Id and revision are checked before the bindings, so a profile wrong in both ways reports the
    // first message. One bad binding refuses the whole profile, including the good one ahead of
    // it.
    const Case cases[] = {
        {"no id", profile({good}, ""), "Controller profile id and revision are required"},
        {"revision 0", profile({good}, "p", 0), "Controller profile id and revision are required"},
        {"negative revision", profile({good}, "p", -3), "Controller profile id and revision are required"},
        {"a note on a parameter", profile({good, noteOnParameter}),
         "Controller profile has an invalid binding"},
        {"a consumed number -1", profile({consumeNegative}), "Controller profile has an invalid binding"},
        {"no id beats a bad binding", profile({noteOnParameter}, ""),
         "Controller profile id and revision are required"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ControllerMappingApply apply = calculateControllerMappingApply(state, c.profile);
        EXPECT_FALSE(apply.ok);
        EXPECT_EQ(apply.error, c.error);
        // On refusal next equals the input, old profile binding and channel limit included, so
        // taking next without looking at ok changes nothing.
        EXPECT_EQ(apply.next, state);
        EXPECT_EQ(apply.diff, ControllerMappingDiff{});
        EXPECT_EQ(apply.baseChangeCounter, 7u);
    }
}

} // namespace
} // namespace zavrin
