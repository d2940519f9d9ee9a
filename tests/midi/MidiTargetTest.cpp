/*
 * Checks the text form of MidiTarget in both directions: toId writes an id according to the
 * target's type, and fromId reads one back, accepting some loosely written pad numbers and turning
 * unusable pad or action ids into the empty target. Equality over all fields is what the other
 * comparisons rest on, so it has its own test, as has the list of known actions.
 */
#include "midi/MidiTarget.h"

#include <gtest/gtest.h>

#include <string>

namespace zavrin
{
namespace
{

TEST(MidiTarget, DefaultsToNoneWithNeutralFields)
{
    const MidiTarget t;
    EXPECT_EQ(t.type, MidiTargetType::none);
    EXPECT_EQ(t.paramId, "");
    // Pad 0 is a real pad, so -1 stands for none.
    EXPECT_EQ(t.pad, -1);
    EXPECT_EQ(t.actionId, "");
    EXPECT_EQ(t.toId(), "");
}

TEST(MidiTarget, WritesIdsByType)
{
    struct Case
    {
        const char* name;
        MidiTarget target;
        const char* id;
    };
    MidiTarget outOfRange;
    // A type outside the tested kinds, with paramId filled in: if toId treated it as a parameter,
    // "filterCutoff" would come out instead of the empty string.
    outOfRange.type = static_cast<MidiTargetType>(7);
    outOfRange.paramId = "filterCutoff";
    const Case cases[] = {
        {"none", MidiTarget{}, ""},
        {"parameter", MidiTarget::parameter("filterCutoff"), "filterCutoff"},
        {"first chord pad", MidiTarget::chordPad(0), "chordPad:0"},
        {"last phrase pad", MidiTarget::phrasePad(15), "phrasePad:15"},
        {"negative pad", MidiTarget::chordPad(-1), "chordPad:-1"},
        {"action", MidiTarget::action("transport.playPause"), "action:transport.playPause"},
        {"unknown type", outOfRange, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.target.toId(), c.id);
    }
}

TEST(MidiTarget, ReadsIdsLeniently)
{
    struct Case
    {
        std::string text;
        MidiTarget expected;
    };
    // After a pad prefix, white space, a plus sign and leading zeros are accepted, and reading
    // stops at the first character that is not a digit, so "3x" gives 3. No digits, a value below
    // 0 or one above 2147483647 gives the empty target. Prefixes must match exactly, including
    // case; text without one is taken as a parameter id. An action must be a known id, character
    // for character.
    const Case cases[] = {
        {"", MidiTarget{}},
        {"chordPad:0", MidiTarget::chordPad(0)},
        {"phrasePad:15", MidiTarget::phrasePad(15)},
        {"chordPad:03", MidiTarget::chordPad(3)},
        {"chordPad: 3", MidiTarget::chordPad(3)},
        {"chordPad:\t+3", MidiTarget::chordPad(3)},
        {"chordPad:3x", MidiTarget::chordPad(3)},
        {"chordPad:-0", MidiTarget::chordPad(0)},
        {"chordPad:40", MidiTarget::chordPad(40)}, // not bounded here; the processor ignores it
        {"chordPad:2147483647", MidiTarget::chordPad(2147483647)},
        {"chordPad:", MidiTarget{}},
        {"chordPad:x", MidiTarget{}},
        {"chordPad:+", MidiTarget{}},
        {"chordPad:-1", MidiTarget{}},
        {"chordPad:2147483648", MidiTarget{}},
        {"chordPad:99999999999", MidiTarget{}},
        {"phrasePad:-5", MidiTarget{}},
        {"ChordPad:1", MidiTarget::parameter("ChordPad:1")},
        {"param:filterCutoff", MidiTarget::parameter("param:filterCutoff")},
        {" chordPad:1", MidiTarget::parameter(" chordPad:1")},
        {"action:hold.chord", MidiTarget::action("hold.chord")},
        {"action:Hold.Chord", MidiTarget{}},
        {"action:", MidiTarget{}},
        {"action:hold", MidiTarget{}},
        {"action:hold.chord ", MidiTarget{}},
        {"filterCutoff", MidiTarget::parameter("filterCutoff")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MidiTarget::fromId(c.text), c.expected);
    }
}

TEST(MidiTarget, ReadsBackEveryIdItWrites)
{
    // Negative pads are left out because they do not survive the trip: chordPad(-1) writes
    // "chordPad:-1", which reads back as the empty target.
    std::vector<MidiTarget> targets = {MidiTarget{}, MidiTarget::parameter("macroFilter"),
                                       MidiTarget::chordPad(0), MidiTarget::phrasePad(15),
                                       MidiTarget::chordPad(123456)};
    for (std::string_view action : kMidiActionIds)
        targets.push_back(MidiTarget::action(std::string(action)));
    for (const MidiTarget& t : targets)
    {
        SCOPED_TRACE(t.toId());
        EXPECT_EQ(MidiTarget::fromId(t.toId()), t);
    }
    // A normalised pad number comes back in its plain form.
    EXPECT_EQ(MidiTarget::fromId("chordPad:+03x").toId(), "chordPad:3");
}

TEST(MidiTarget, ComparesEveryField)
{
    const MidiTarget base = MidiTarget::parameter("filterCutoff");
    MidiTarget other = base;
    EXPECT_EQ(base, other);
    // A parameter target has no use for pad, yet a difference there makes the targets unequal, so
    // unused fields must keep their neutral values for a match.
    other.pad = 2;
    EXPECT_NE(base, other);
    other = base;
    other.actionId = "hold.chord";
    EXPECT_NE(base, other);
    EXPECT_NE(MidiTarget::chordPad(3), MidiTarget::phrasePad(3));
}

TEST(MidiActionIds, KnowsExactlyTheFourteenActions)
{
    EXPECT_EQ(kMidiActionIds.size(), 14u);
    for (std::string_view id : kMidiActionIds)
        EXPECT_TRUE(isKnownMidiActionId(std::string(id))) << id;
    // The last entry is refused because "action:" belongs to the target id; the action id is what
    // follows it.
    for (const char* id :
         {"", "hold", "Hold.Chord", "hold.chord ", "transport.playpause", "action:hold.chord"})
        EXPECT_FALSE(isKnownMidiActionId(id)) << id;
}

} // namespace
} // namespace zavrin
