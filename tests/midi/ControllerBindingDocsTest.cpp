/*
 * Checks how stored MIDI binding records become live bindings and go back, and how learning a
 * control edits a mapping. Small builders make records with usable defaults, and each test changes
 * the fields it is about before passing them to the conversion, acceptance or learn functions.
 * Records pass through acceptedBindings, which drops or repairs what cannot be used, while
 * learnControllerBinding changes a ControllerMappingState directly and counts its successful
 * edits. rebuildLearnMaps then derives the two lookup maps from that state, so it has to run again
 * after the state or the synth mode changes.
 */
#include "midi/ControllerBindingDocs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// Channel 0 is what a record without a channel converts to, so cc(0, 20) is the source of a plain
// ccDoc(20, ...).
MidiSourceAddress cc(int channel, int number)
{
    return {MidiSourceKind::cc, channel, number};
}

MidiSourceAddress note(int channel, int number)
{
    return {MidiSourceKind::note, channel, number};
}

// The routing class is set to the word that is not the default, so a conversion that loses it
// shows up in the tests below.
MidiCcBindingDoc ccDoc(int number, const char* target, const char* behavior = "absolute")
{
    MidiCcBindingDoc doc;
    doc.cc = number;
    doc.target = target;
    doc.behavior = behavior;
    doc.routingClass = "surfaceControl";
    return doc;
}

// The routing class is left unset here, which the conversion test relies on when it expects
// "legacyKeyboard" to be written.
MidiNoteBindingDoc noteDoc(int number, const char* target, const char* behavior = "pad")
{
    MidiNoteBindingDoc doc;
    doc.note = number;
    doc.target = target;
    doc.behavior = behavior;
    return doc;
}

TEST(ControllerBindingDocs, BehaviourWordsReadExactly)
{
    struct Case
    {
        const char* word;
        bool note;
        MidiInputBehavior expected;
    };
    // The note flag matters for "pad" alone: it reads as a trigger for a note and as absolute for
    // a control change. "Gate" shows that case counts, and the empty word falls back to absolute.
    const Case cases[] = {
        {"trigger", false, MidiInputBehavior::trigger}, {"toggle", false, MidiInputBehavior::toggle},
        {"gate", true, MidiInputBehavior::gate},        {"pad", true, MidiInputBehavior::trigger},
        {"pad", false, MidiInputBehavior::absolute},    {"Gate", false, MidiInputBehavior::absolute},
        {"", true, MidiInputBehavior::absolute},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.word) + (c.note ? " note" : " cc"));
        EXPECT_EQ(behaviorFromName(c.word, c.note), c.expected);
    }
}

TEST(ControllerBindingDocs, DefaultLearnBehaviourLatchesHoldsOffTheSustainPedal)
{
    // The same hold action gives different behaviours below because the source decides: control
    // change 64 sends its own release and can gate, while other sources latch with a toggle.
    const MidiTarget hold = MidiTarget::action("hold.chord");
    EXPECT_EQ(defaultLearnBehavior(cc(1, 64), hold), MidiInputBehavior::gate);
    EXPECT_EQ(defaultLearnBehavior(cc(0, 64), MidiTarget::action("hold.phrase")), MidiInputBehavior::gate);
    EXPECT_EQ(defaultLearnBehavior(cc(1, 65), hold), MidiInputBehavior::toggle);
    // Number 64 as a note is not the pedal, so the source kind must be compared as well as the
    // number.
    EXPECT_EQ(defaultLearnBehavior(note(1, 64), hold), MidiInputBehavior::toggle);
    // Latching is for hold actions only; a ratchet stays a gate on an ordinary controller.
    EXPECT_EQ(defaultLearnBehavior(cc(1, 20), MidiTarget::action("ratchet.duplet")), MidiInputBehavior::gate);
    EXPECT_EQ(defaultLearnBehavior(cc(1, 20), MidiTarget::parameter("filterCutoff")), MidiInputBehavior::absolute);
    EXPECT_EQ(defaultLearnBehavior(note(1, 20), MidiTarget::chordPad(2)), MidiInputBehavior::trigger);
}

TEST(ControllerBindingDocs, RecordsConvertBothWays)
{
    // The record is filled with distinctive values so that the whole-record comparison further
    // down catches a field lost in either direction.
    MidiCcBindingDoc doc = ccDoc(20, "filterCutoff");
    doc.channel = 3;
    doc.simplifiedTarget = "macroFilter";
    doc.disposition = "consume";
    doc.learned = false;
    doc.profileId = "pads";
    doc.profileRevision = 4;
    doc.transform = "centered";
    const ControllerBinding binding = controllerBindingFromDoc(doc);
    EXPECT_EQ(binding.source, cc(3, 20));
    EXPECT_EQ(binding.target, MidiTarget::parameter("filterCutoff"));
    EXPECT_EQ(binding.simplifiedTarget, MidiTarget::parameter("macroFilter"));
    // The flag is stored the other way round: learned = false in the record becomes fromProfile =
    // 1 in the binding.
    EXPECT_EQ(binding.fromProfile, 1);
    EXPECT_EQ(binding.disposition, MidiBindingDisposition::consume);
    EXPECT_EQ(binding.transform, MidiValueTransform::centered);
    EXPECT_EQ(binding.routingClass, MidiRoutingClass::surfaceControl);
    EXPECT_EQ(ccBindingDoc(binding), doc);

    // An unusable simplified target stands for the advanced one; "pad" comes back as "trigger".
    MidiNoteBindingDoc padDoc = noteDoc(60, "chordPad:2");
    padDoc.simplifiedTarget = "action:no.such";
    const ControllerBinding pad = controllerBindingFromDoc(padDoc);
    EXPECT_EQ(pad.simplifiedTarget, MidiTarget::chordPad(2));
    EXPECT_EQ(pad.behavior, MidiInputBehavior::trigger);
    EXPECT_EQ(noteBindingDoc(pad).behavior, "trigger");
    EXPECT_EQ(noteBindingDoc(pad).routingClass, "legacyKeyboard");
}

TEST(ControllerBindingDocs, ATogglingParameterComesBackAbsoluteFromCcAndIsDroppedFromNotes)
{
    // Both records ask a parameter to toggle, which is not a valid pairing. The control change can
    // be repaired by falling back to absolute, but a parameter cannot be driven by a note at all,
    // so that record is dropped and one binding is left.
    const std::vector<ControllerBinding> accepted =
        acceptedBindings({ccDoc(20, "filterCutoff", "toggle")}, {noteDoc(61, "filterCutoff", "toggle")});
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].source, cc(0, 20));
    EXPECT_EQ(accepted[0].behavior, MidiInputBehavior::absolute);
    EXPECT_EQ(ccBindingDoc(accepted[0]).behavior, "absolute");
}

TEST(ControllerBindingDocs, StoredChannelsAndNumbersOutOfRangeAreNeverInstalled)
{
    MidiCcBindingDoc wideChannel = ccDoc(20, "filterCutoff");
    wideChannel.channel = 17;
    MidiCcBindingDoc negativeChannel = ccDoc(21, "filterCutoff");
    negativeChannel.channel = -1;
    // Each record has a single value out of range and is otherwise usable, so none can be refused
    // for another reason. The valid ranges are 0 to 16 for channels and 0 to 127 for numbers.
    const std::vector<ControllerBinding> accepted =
        acceptedBindings({wideChannel, negativeChannel, ccDoc(128, "voice1Volume"), ccDoc(-5, "voice1Volume")},
                         {noteDoc(200, "chordPad:1")});
    EXPECT_TRUE(accepted.empty());

    ControllerMappingState mapping;
    EXPECT_FALSE(learnControllerBinding(mapping, cc(17, 20), MidiTarget::parameter("filterCutoff")));
    EXPECT_FALSE(learnControllerBinding(mapping, cc(-1, 20), MidiTarget::parameter("filterCutoff")));
    EXPECT_FALSE(learnControllerBinding(mapping, cc(1, 128), MidiTarget::parameter("filterCutoff")));
    // Here the source is in range and the empty target alone causes the refusal.
    EXPECT_FALSE(learnControllerBinding(mapping, cc(1, 20), MidiTarget{}));
    EXPECT_TRUE(mapping.bindings.empty());
    // The counter moves only when a learn succeeds, so the four refusals leave it at 0.
    EXPECT_EQ(mapping.changeCounter, 0u);
}

TEST(ControllerBindingDocs, LearnMapsFollowTheSynthModeAndSkipConsumeBindings)
{
    ControllerMappingState mapping;
    // The control changes come first and the notes after them, in the given order; the indexes
    // below depend on that.
    mapping.bindings = acceptedBindings({ccDoc(20, "filterCutoff"), ccDoc(21, "voice1Volume")},
                                        {noteDoc(60, "chordPad:0")});
    // The binding keeps its voice1Volume target, so the empty entry expected for 21 proves that
    // the disposition alone keeps it out of the map.
    mapping.bindings[1].disposition = MidiBindingDisposition::consume;
    mapping.bindings[0].simplifiedTarget = MidiTarget::parameter("macroFilter");

    MidiCcMap ccMap;
    MidiCcMap noteMap;
    ccMap.bind(5, MidiTarget::parameter("percVolume")); // a stale entry goes
    // The flag picks the simplified targets when true and the advanced ones when false. The maps
    // are cleared as part of the rebuild, which is why entry 5 disappears.
    rebuildLearnMaps(mapping, true, ccMap, noteMap);
    EXPECT_EQ(ccMap.target(20), MidiTarget::parameter("macroFilter"));
    EXPECT_EQ(ccMap.target(21), MidiTarget{});
    EXPECT_EQ(ccMap.target(5), MidiTarget{});
    EXPECT_EQ(noteMap.target(60), MidiTarget::chordPad(0));

    // The same maps are reused, so the macro entry for 20 has to be replaced and not kept from the
    // first rebuild.
    rebuildLearnMaps(mapping, false, ccMap, noteMap);
    EXPECT_EQ(ccMap.target(20), MidiTarget::parameter("filterCutoff"));
}

TEST(ControllerBindingDocs, LearningReaimsASourceAndMovesATarget)
{
    ControllerMappingState mapping;
    const MidiTarget shape = MidiTarget::parameter("voice1Shape");
    ASSERT_TRUE(learnControllerBinding(mapping, cc(1, 21), shape));
    // A profile binding aimed at the same target stays when the target is learned elsewhere.
    ControllerBinding profile = controllerBindingFromDoc(ccDoc(30, "voice1Shape"));
    profile.fromProfile = 1;
    profile.profileId = "keys";
    profile.profileRevision = 2;
    // Pushing straight into the list bypasses the counter, so it still stands at 1 from the first
    // learn.
    mapping.bindings.push_back(profile);

    // Moving the target removes the learned binding on 21 and appends the new one. The list goes
    // from {21, profile 30} to {profile 30, 20}, which gives the indexes checked next.
    ASSERT_TRUE(learnControllerBinding(mapping, cc(1, 20), shape));
    ASSERT_EQ(mapping.bindings.size(), 2u);
    EXPECT_EQ(mapping.bindings[0].source, cc(0, 30));
    EXPECT_EQ(mapping.bindings[1].source, cc(1, 20));
    EXPECT_EQ(mapping.changeCounter, 2u);

    // Learning CC 30 re-aims the profile binding in place; it becomes a learned one and keeps its profile.
    ASSERT_TRUE(learnControllerBinding(mapping, cc(0, 30), MidiTarget::parameter("filterCutoff")));
    ASSERT_EQ(mapping.bindings.size(), 2u);
    const ControllerBinding& reaimed = mapping.bindings[0];
    EXPECT_EQ(reaimed.target, MidiTarget::parameter("filterCutoff"));
    // Learning fills in the simplified target from the parameter's macro counterpart, although
    // only filterCutoff was passed.
    EXPECT_EQ(reaimed.simplifiedTarget, MidiTarget::parameter("macroFilter"));
    EXPECT_EQ(reaimed.fromProfile, 0);
    EXPECT_EQ(reaimed.profileId, "keys");
    EXPECT_EQ(reaimed.profileRevision, 2);
    EXPECT_EQ(reaimed.routingClass, MidiRoutingClass::surfaceControl);
    EXPECT_EQ(mapping.changeCounter, 3u);
}

TEST(ControllerBindingDocs, LearnedJoystickAndHoldBindingsGetTheirBehaviourAndTransform)
{
    struct Case
    {
        const char* name;
        MidiSourceAddress source;
        const char* action;
        MidiInputBehavior behavior;
        MidiValueTransform transform;
    };
    // The transform depends on the source for joystick.y only: a control change rests at one end
    // like a mod wheel, while a note gets the centred form. The hold rows repeat the pedal rule
    // through the full learn path.
    const Case cases[] = {
        {"y on a CC", cc(1, 1), "joystick.y", MidiInputBehavior::absolute, MidiValueTransform::unipolarModWheel},
        {"y on a note", note(1, 1), "joystick.y", MidiInputBehavior::absolute, MidiValueTransform::centered},
        {"x on a CC", cc(1, 2), "joystick.x", MidiInputBehavior::absolute, MidiValueTransform::centered},
        {"hold on the pedal", cc(1, 64), "hold.chord", MidiInputBehavior::gate, MidiValueTransform::absolute},
        {"hold on CC 65", cc(1, 65), "hold.chord", MidiInputBehavior::toggle, MidiValueTransform::absolute},
        {"hold on a note", note(1, 64), "hold.chord", MidiInputBehavior::toggle, MidiValueTransform::absolute},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh mapping for each case keeps the repeated hold.chord target from moving an
        // earlier binding, so index 0 is the one just learned.
        ControllerMappingState mapping;
        ASSERT_TRUE(learnControllerBinding(mapping, c.source, MidiTarget::action(c.action)));
        ASSERT_EQ(mapping.bindings.size(), 1u);
        EXPECT_EQ(mapping.bindings[0].behavior, c.behavior);
        EXPECT_EQ(mapping.bindings[0].transform, c.transform);
        // Whatever learning produces must also pass the validity rule, or the mapping would hold a
        // binding that it refuses elsewhere.
        EXPECT_TRUE(isControllerBindingCompatible(mapping.bindings[0]));
    }
}

} // namespace
} // namespace zavrin
