/*
 * Checks how controller profiles are found: by id, in menu order, and by matching the names of
 * MIDI inputs. The lookups run against the built-in table, and the ordering and matching rules
 * also run against small lists made here, apart from the table's contents. Lookup by id and the
 * menu list hand back pointers into the profile list, which the tests compare by address, while
 * preselection takes input names and a list and gives a profile id. Expectations for the built-in
 * table depend on its row order and patterns, so they change along with it.
 */
#include "midi/ControllerProfileLookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// Sets the fields that the ordering and matching cases work with; cases about order leave the
// patterns out.
ControllerProfile profile(std::string id, std::string displayName, std::string vendor,
                          std::vector<std::string> patterns = {})
{
    ControllerProfile p;
    p.id = std::move(id);
    p.displayName = std::move(displayName);
    p.vendor = std::move(vendor);
    p.portPatterns = std::move(patterns);
    return p;
}

// Turns the pointers into ids, so a failed comparison prints a readable order.
std::vector<std::string> idsOf(const ControllerProfileSelectorList& list)
{
    std::vector<std::string> ids;
    for (const ControllerProfile* p : list.profiles)
        ids.push_back(p->id);
    return ids;
}

TEST(ControllerProfileLookup, ByIdIsExact)
{
    const std::vector<ControllerProfile>& table = controllerProfiles();
    // Comparing addresses also proves the ids unique: with a duplicate, the lookup could return
    // only one of the two rows and the other would fail.
    for (const ControllerProfile& p : table)
        EXPECT_EQ(controllerProfileById(p.id), &p) << p.id;
    EXPECT_EQ(controllerProfileById("arturia-keystep-keyboard-cc"), &table[15]);
    // Apart from the empty id, each of these is one step away from the real one: other case, a
    // space after or before it, or just its leading part. Trimming, case folding or prefix
    // matching in the lookup would make one of them succeed.
    for (const char* missing : {"ARTURIA-KEYSTEP-KEYBOARD-CC", "arturia-keystep-keyboard-cc ", "",
                                "arturia-keystep", " arturia-keystep-keyboard-cc"})
        EXPECT_EQ(controllerProfileById(missing), nullptr) << '"' << missing << '"';
}

TEST(ControllerProfileLookup, MenuOrderOfTheBuiltInTable)
{
    const std::vector<ControllerProfile>& table = controllerProfiles();
    const ControllerProfileSelectorList list = controllerProfilesForSelector(table);
    // Table rows counted from 1, hence the subtraction in the loop; row 16 is the entry at
    // table[15]. Inserting a profile into the table shifts the numbers after it, and a new one
    // needs its own place here.
    const int expectedRows[] = {1, 2, 12, 13, 8, 9, 10, 11, 19, 15, 20, 14, 21, 16, 18, 17, 3, 7, 5, 6, 4};
    // Has to stop the test on a mismatch, because the loop uses the list's length to index
    // expectedRows.
    ASSERT_EQ(list.profiles.size(), std::size(expectedRows));
    // Rows 1 and 2 form the leading group, which keeps table order and is not sorted by name.
    EXPECT_EQ(list.genericCount, 2u);
    for (std::size_t i = 0; i < list.profiles.size(); ++i)
        EXPECT_EQ(list.profiles[i], &table[static_cast<std::size_t>(expectedRows[i] - 1)])
            << "position " << i << ": " << list.profiles[i]->displayName;
}

// Profiles whose vendor is exactly Zavrin come first in list order, and genericCount says how many
// there are. The rest follow by display name with case ignored, and equal names keep their list
// order.
TEST(ControllerProfileLookup, MenuOrderRules)
{
    struct Case
    {
        const char* name;
        std::vector<ControllerProfile> profiles;
        std::vector<std::string> order;
        std::size_t genericCount;
    };
    // In the second case Zulu stays ahead of Alpha because the leading group is not sorted, and
    // the lower-case vendor lands among the rest. In the case with bytes above ASCII, 0xC3 must
    // compare as 195 and so follow z; compared as a signed char it would be negative and sort
    // first.
    const Case cases[] = {
        {"no own profile: no generic group",
         {profile("b", "Beta", "X"), profile("a", "alpha", "Y")},
         {"a", "b"},
         0},
        {"own profiles lead in list order, vendor is case-sensitive",
         {profile("v", "Aaa", "zavrin"), profile("g2", "Zulu", "Zavrin"), profile("w", "Abc", "X"),
          profile("g1", "Alpha", "Zavrin")},
         {"g2", "g1", "v", "w"},
         2},
        {"names equal but for case keep list order",
         {profile("second", "KeyLab", "X"), profile("first", "keylab", "Y"), profile("third", "KEYLAB", "Z")},
         {"second", "first", "third"},
         0},
        {"a prefix sorts first, digits before letters",
         {profile("pro", "BeatStep Pro", "X"), profile("e", "KeyLab Essential", "X"),
          profile("bs", "beatstep", "X"), profile("49", "KeyLab 49", "X")},
         {"bs", "pro", "49", "e"},
         0},
        {"bytes above ASCII sort after letters",
         {profile("u", "\xC3\x84ra", "X"), profile("z", "Zeta", "X")},
         {"z", "u"},
         0},
        {"empty list", {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The list points into c.profiles, so the profiles have to outlive it; a temporary vector
        // would leave the pointers dangling.
        const ControllerProfileSelectorList list = controllerProfilesForSelector(c.profiles);
        EXPECT_EQ(idsOf(list), c.order);
        EXPECT_EQ(list.genericCount, c.genericCount);
        // Catches a list that points to copies: each address must lie inside the vector's storage.
        // For the empty case the loop does not run.
        for (const ControllerProfile* p : list.profiles)
            EXPECT_TRUE(p >= c.profiles.data() && p < c.profiles.data() + c.profiles.size())
                << "points into the list";
    }
}

// Input names are tried in order. For each, the longest pattern contained in the name decides; if
// different profiles tie at that length, the name decides nothing and the next one is tried. The
// first name that decides ends the search, so KeyStep listed ahead of KeyStep Pro wins although
// the later match is longer.
TEST(ControllerProfileLookup, PreselectionWithTheBuiltInTable)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> inputs;
        const char* expected;
    };
    const Case cases[] = {
        {"no inputs", {}, ""},
        {"nothing matches", {"Midi Through Port-0", "USB Keyboard"}, ""},
        {"empty name", {""}, ""},
        {"longer pattern beats a shorter one of another profile",
         {"Arturia KeyStep Pro"},
         "arturia-keystep-pro-control-cc"},
        {"shorter pattern alone", {"Arturia KeyStep 32"}, "arturia-keystep-keyboard-cc"},
        {"longest of three KeyLab patterns",
         {"KeyLab Essential 49 mk3 MIDI"},
         "arturia-keylab-essential-49-mk3-user-cc"},
        {"equal length across profiles is ambiguous", {"BeatStep MiniLab3"}, ""},
        {"a later unique name decides",
         {"BeatStep MiniLab3", "Arturia KeyStep"},
         "arturia-keystep-keyboard-cc"},
        {"two patterns of the same profile", {"Ableton Push 2 Live Port"}, "ableton-push-2-user-mode-grid"},
        {"case ignored", {"LAUNCHPAD X"}, "novation-launchpad-x-programmer"},
        {"plain substring inside a word", {"xxmpd218xx"}, "akai-mpd218-editor-bank-a-cc"},
        {"first deciding name wins over a longer later match",
         {"Arturia KeyStep", "Arturia KeyStep Pro"},
         "arturia-keystep-keyboard-cc"},
        {"Push 1 user port as other systems name it",
         {"Ableton Push (User Port)"},
         "ableton-push-1-user-mode-grid"},
        {"BeatStep Pro prefers its own profile", {"Arturia BeatStep Pro"}, "arturia-beatstep-pro-control-cc"},
        {"nanoKONTROL2 without a space", {"nanoKONTROL2 CTRL"}, "korg-nanokontrol2-cc"},
        {"nanoKONTROL2 with a space", {"Nano Kontrol2"}, "korg-nanokontrol2-cc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preselectedProfileId(c.inputs, controllerProfiles()), c.expected);
    }
}

// Linux reports an ALSA input by its sequencer port name, typically "<device> MIDI <n>" or the
// device name followed by the port's own name.
TEST(ControllerProfileLookup, PreselectionWithAlsaPortNames)
{
    struct Case
    {
        std::vector<std::string> inputs;
        const char* expected;
    };
    // Patterns are searched for anywhere in the name, so a trailing MIDI 1 or a repeated device
    // name does not disturb the match. The first case also shows that a system port ahead of the
    // device is passed over.
    const Case cases[] = {
        {{"Midi Through Port-0", "Launchpad X MIDI 1"}, "novation-launchpad-x-programmer"},
        {{"Launchpad X MIDI 2"}, "novation-launchpad-x-programmer"},
        {{"Launchpad Mini MK3 MIDI 1"}, "novation-launchpad-mini-mk3-programmer"},
        {{"Launchpad Pro MK3 LPProMK3 MIDI"}, "novation-launchpad-pro-mk3-programmer"},
        {{"Launchkey Mini MK3 MIDI 1"}, "novation-launchkey-mini-mk3-custom-cc"},
        {{"nanoKONTROL2 MIDI 1"}, "korg-nanokontrol2-cc"},
        {{"nanoKONTROL2 nanoKONTROL2 _ CTRL"}, "korg-nanokontrol2-cc"},
        {{"APC mini mk2 MIDI 1"}, "akai-apc-mini-mk2-port0-faders"},
        {{"MPD218 MIDI 1"}, "akai-mpd218-editor-bank-a-cc"},
        {{"MPK mini 3 MIDI 1"}, "akai-mpk-mini-mk3-editor-program-1-cc"},
        {{"MPK mini Plus MIDI 1"}, "akai-mpk-mini-plus-editor-program-1-cc"},
        {{"Ableton Push 2 MIDI 1"}, "ableton-push-2-user-mode-grid"},
        {{"Ableton Push MIDI 1"}, ""}, // Push 1's patterns name the ports of other systems
        {{"Ableton Push MIDI 2"}, ""},
        {{"Arturia BeatStep MIDI 1"}, "arturia-beatstep-control-cc"},
        {{"Arturia BeatStep Pro MIDI 1"}, "arturia-beatstep-pro-control-cc"},
        {{"Arturia KeyStep 32 MIDI 1"}, "arturia-keystep-keyboard-cc"},
        {{"KeyStep Pro MIDI 1"}, "arturia-keystep-pro-control-cc"},
        {{"Minilab3 MIDI 1"}, "arturia-minilab-3-user-cc"},
        {{"KeyLab Essential 49 MIDI 1"}, "arturia-keylab-essential-49-user-cc"},
        {{"KeyLab mk3 MIDI 1"}, "arturia-keylab-49-mk3-user-cc"},
    };
    for (const Case& c : cases)
    {
        // Labels the case with its last input name, so each case here needs at least one input;
        // back() on an empty vector is undefined.
        SCOPED_TRACE(c.inputs.back());
        EXPECT_EQ(preselectedProfileId(c.inputs, controllerProfiles()), c.expected);
    }
}

TEST(ControllerProfileLookup, PreselectionRulesOnAGivenList)
{
    // Built so that matches collide: ab and cd are equally long but belong to different profiles,
    // xy and yz are equally long within one profile, and abcd is longer than either pair.
    const std::vector<ControllerProfile> profiles = {
        profile("empty", "Empty", "X", {""}),       profile("upper", "Upper", "X", {"UPPER"}),
        profile("ab", "Ab", "X", {"ab"}),           profile("cd", "Cd", "X", {"cd", "abcd"}),
        profile("same", "Same", "X", {"xy", "yz"}),
    };
    struct Case
    {
        const char* name;
        std::vector<std::string> inputs;
        const char* expected;
    };
    // In "ab cd abcd" the two-letter patterns tie between profiles, then abcd with four letters
    // settles it for cd; without it, "ab cd" stays undecided. In "xyz" both xy and yz match, but
    // they lead to the same profile, so there is nothing to decide between. An empty pattern needs
    // its own rule, since a plain substring search finds it in every name.
    const Case cases[] = {
        {"an empty pattern matches nothing", {"anything"}, ""},
        {"stored patterns are lower-cased too", {"my upper port"}, "upper"},
        {"a profile's longer pattern clears an earlier tie", {"ab cd abcd"}, "cd"},
        {"tie between profiles", {"ab cd"}, ""},
        {"a pattern longer than the name", {"abc"}, "ab"},
        {"equal matches within one profile are no tie", {"xyz"}, "same"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preselectedProfileId(c.inputs, profiles), c.expected);
    }
}

} // namespace
} // namespace zavrin
