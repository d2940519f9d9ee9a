/*
 * Checks the built-in controller profile table and the builders that assemble its controls. Table
 * tests fetch a profile by its row number, find a binding by the exact triple of source kind,
 * channel and number, and mostly reduce it to a short string, so a pad layout can be written down
 * as plain pairs. Builder tests call the builders directly and look at the raw controls, then at
 * whole grid profiles. Row numbers are positions in the table, so inserting or moving a profile
 * shifts each expectation that names a later row.
 */
#include "midi/ControllerProfile.h"
#include "midi/ControllerProfileBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

namespace builders = controller_profile_builders;
using B = MidiInputBehavior;
using T = MidiValueTransform;
using S = ControllerSurfaceKind;

// Table rows are numbered from 1, as the menus' documentation counts them.
const ControllerProfile& row(int number)
{
    // Row 1 is index 0. Row 0 would give -1, which becomes a huge size_t, so at() throws
    // std::out_of_range instead of reading outside the table.
    return controllerProfiles().at(static_cast<std::size_t>(number - 1));
}

// Scans the bindings for an exact address match and returns a copy of the first. Channel 0 is
// compared like any other value here: row 1 binds its wheel on channel 0, so asking for the same
// CC on channel 1 finds nothing.
std::optional<ControllerBinding> bindingOf(const ControllerProfile& profile, MidiSourceKind kind, int channel,
                                           int number)
{
    for (const ControllerBinding& b : profile.expanded.bindings)
        if (b.source == MidiSourceAddress{kind, channel, number})
            return b;
    // An empty optional means the source is unknown to the profile, which is a different result
    // from a binding that consumes the message.
    return std::nullopt;
}

// Channel 1 is the default because the configured profiles mostly use it. Pads on channel 10 and
// the templates on channel 0 are only found when the channel is passed.
std::optional<ControllerBinding> note(const ControllerProfile& profile, int number, int channel = 1)
{
    return bindingOf(profile, MidiSourceKind::note, channel, number);
}

std::optional<ControllerBinding> cc(const ControllerProfile& profile, int number, int channel = 1)
{
    return bindingOf(profile, MidiSourceKind::cc, channel, number);
}

// Turns a lookup into one comparable string. The two placeholders are in angle brackets so that
// they cannot be mistaken for a target id such as "chordPad:0".
std::string targetOf(const std::optional<ControllerBinding>& b)
{
    if (!b)
        return "<no binding>";
    // Tested before the target is read, because a consumed binding carries a target of type none
    // and has no useful id to show.
    if (b->disposition == MidiBindingDisposition::consume)
        return "<consumed>";
    return b->target.toId();
}

// Pins down the order of the table as well as its contents, since row() and the other tests
// address profiles by position.
TEST(ControllerProfiles, TableHoldsTheTwentyOneProfilesFullyResolved)
{
    struct Row
    {
        const char* id;
        std::size_t controls;
    };
    // The counts include consumed controls. A grid profile has 66: 64 pads, half of them consumed,
    // plus two hold buttons.
    const Row rows[] = {
        {"generic-keyboard-mod-wheel-sustain", 2},
        {"generic-8-knobs", 8},
        {"korg-nanokontrol2-cc", 19},
        {"novation-launchpad-x-programmer", 66},
        {"novation-launchpad-mini-mk3-programmer", 66},
        {"novation-launchpad-pro-mk3-programmer", 66},
        {"novation-launchkey-mini-mk3-custom-cc", 25},
        {"akai-apc-mini-mk2-port0-faders", 11},
        {"akai-mpd218-editor-bank-a-cc", 56},
        {"akai-mpk-mini-mk3-editor-program-1-cc", 25},
        {"akai-mpk-mini-plus-editor-program-1-cc", 27},
        {"ableton-push-1-user-mode-grid", 66},
        {"ableton-push-2-user-mode-grid", 66},
        {"arturia-keylab-essential-49-user-cc", 26},
        {"arturia-beatstep-pro-control-cc", 26},
        {"arturia-keystep-keyboard-cc", 2},
        {"arturia-minilab-3-user-cc", 30},
        {"arturia-keystep-pro-control-cc", 7},
        {"arturia-beatstep-control-cc", 26},
        {"arturia-keylab-49-mk3-user-cc", 34},
        {"arturia-keylab-essential-49-mk3-user-cc", 35},
    };
    const std::vector<ControllerProfile>& table = controllerProfiles();
    // Must be an ASSERT: the loop runs to the size of the table and indexes rows with it, so a
    // longer table would read past the array.
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const ControllerProfile& p = table[i];
        SCOPED_TRACE(p.id);
        EXPECT_EQ(p.id, rows[i].id);
        // Every control resolves to its own binding: a fault would leave none, a shared target fewer.
        EXPECT_EQ(p.expanded.bindings.size(), rows[i].controls);
        // The id is stored twice, in the profile and in its expanded bindings, and both must
        // agree.
        EXPECT_EQ(p.expanded.profileId, p.id);
        EXPECT_EQ(p.expanded.revision, 1);
        EXPECT_TRUE(p.expanded.sourceDomains.empty());
        EXPECT_EQ(p.evidence.size(), 1u);
        // all_of is also true for an empty list, so it is the count above that catches a profile
        // whose bindings are missing.
        EXPECT_TRUE(std::all_of(p.expanded.bindings.begin(), p.expanded.bindings.end(),
                                isControllerBindingCompatible));
        EXPECT_FALSE(p.displayName.empty());
        EXPECT_FALSE(p.setupText.empty());
        for (const std::string& pattern : p.portPatterns)
        {
            EXPECT_FALSE(pattern.empty());
            // Patterns are kept in lower case. Only the ASCII letters A to Z are looked for, so an
            // accented capital would pass.
            EXPECT_FALSE(
                std::any_of(pattern.begin(), pattern.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                << pattern;
        }
        // Claims written over two lines lose their closing line break.
        for (const ControllerEvidence& e : p.evidence)
            for (const std::string* text : {&e.source, &e.citation, &e.claim})
                EXPECT_EQ(text->find('\n'), std::string::npos) << *text;
    }
    // Compares addresses, not contents. The references handed out by row() stay usable across
    // calls only because each call returns the same table.
    EXPECT_EQ(&controllerProfiles(), &table) << "built once";
}

// Samples the texts that no binding test would notice. Reading evidence[0] relies on each profile
// having one evidence entry, which the table test checks.
TEST(ControllerProfiles, DescriptiveFieldsAndEvidence)
{
    const ControllerProfile& keyboard = row(1);
    EXPECT_EQ(keyboard.displayName, "Generic Keyboard");
    EXPECT_EQ(keyboard.vendor, "Zavrin");
    EXPECT_TRUE(keyboard.portPatterns.empty());
    EXPECT_EQ(keyboard.evidence[0].kind, ControllerEvidenceKind::ownConvention);
    EXPECT_EQ(keyboard.evidence[0].citation, "§11.3 Generic templates");
    // CC 16 to 23 are eight knobs, so the last two are 22 and 23. The binding cases further down
    // expect CC 22 of this row on joystick X, in line with this text.
    EXPECT_EQ(row(2).setupText,
              "Configure eight knobs to absolute CC 16–23. The last two control joystick X and Y.");

    // The five grid profiles and row 16 share one claim. It is compared with the builders'
    // constant, so rewording the claim needs no change here.
    for (int vendorEvidence : {4, 5, 6, 12, 13, 16})
    {
        SCOPED_TRACE(vendorEvidence);
        const ControllerEvidence& e = row(vendorEvidence).evidence[0];
        EXPECT_EQ(e.kind, ControllerEvidenceKind::vendorDocumentation);
        EXPECT_EQ(e.source, "vendor documentation");
        EXPECT_EQ(e.claim, builders::kVendorEvidenceClaim);
    }
    EXPECT_EQ(row(5).evidence[0].citation, "Launchpad Mini MK3 settings menu and default MIDI mappings");

    // Grid profiles replace the builder's mode and setup text where the device needs it.
    EXPECT_EQ(row(4).mode, "Programmer Mode");
    // The grid builder sets "Programmer Mode" by default, so rows 12 and 13 show "User Mode" only
    // if their own value is applied after the builder has run.
    EXPECT_EQ(row(12).mode, "User Mode");
    EXPECT_EQ(row(13).mode, "User Mode");
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this sentence. What follows it is left open.
    EXPECT_EQ(row(12).setupText.rfind("Enable User Mode and enable the User Port MIDI input.", 0), 0u);
    EXPECT_EQ(row(12).portPatterns,
              (std::vector<std::string>{"ableton push (user port)", "ableton push (port 2)"}));

    // Adjacent literals are joined into one string, so the breaks in this listing are not part of
    // the expected claim.
    EXPECT_EQ(row(14).evidence[0].claim,
              "Establishes a real Modulation Wheel (CC1 default), 8 unbanked pads (default notes 36-43, "
              "channel 10, "
              "reassignable in a User map), a flexible sustain input with a Gate-capable Switched Control CC "
              "mode, and that DAW Command Center buttons are explicitly not configurable.");
    EXPECT_EQ(row(11).evidence[0].citation,
              "MPK mini Plus User Guide v1.2, \"Rear Panel\" callout 2 (Sustain "
              "Input) and \"Editing the X-Y Controller (Joystick)\"");
    // The first 32 characters reach two letters into the second sentence, which covers the quoted
    // port name and the space after the full stop.
    EXPECT_EQ(row(8).setupText.substr(0, 32), "Enable \"APC mini mk2 Port 0\". Fa");

    // The two patterns chosen here: the nanoKONTROL2 written without a space, and a BeatStep Pro
    // pattern longer than the BeatStep's.
    EXPECT_EQ(row(3).portPatterns, (std::vector<std::string>{"nanokontrol2", "nano kontrol2"}));
    // Stops the test before portPatterns[0] is read from an empty list.
    ASSERT_EQ(row(15).portPatterns.size(), 1u);
    EXPECT_GT(row(15).portPatterns[0].size(), row(19).portPatterns[0].size());
    EXPECT_NE(row(15).portPatterns[0].find("beatstep"), std::string::npos);
}

TEST(ControllerProfiles, ChannelsOfTheFirstEleven)
{
    // Rows 1 and 2 use channel 0, the default of a physical control, and rows 3 to 11 use channel
    // 1 for notes and CCs alike. The loop cannot simply be run over the whole table: row 14 has
    // its pads on channel 10 and its knobs on channel 1.
    for (int r = 1; r <= 11; ++r)
    {
        SCOPED_TRACE(row(r).id);
        for (const ControllerBinding& b : row(r).expanded.bindings)
            EXPECT_EQ(b.source.channel, r <= 2 ? 0 : 1);
    }
}

// With r the row counted from the bottom and c the column, both from 0, a pad number is 12 - 4 * r
// + c % 4. Columns 0 to 3 are chord pads and 4 to 7 phrase pads. Launchpad note 38 is r = 2 and c
// = 7, so it gives 12 - 8 + 3 = 7, "phrasePad:7".
TEST(ControllerProfiles, GridNotesMapToPads)
{
    struct Case
    {
        int note;
        const char* target;
    };
    // Launchpads: rows of ten, bottom row 11..18.
    const Case tens[] = {
        {11, "chordPad:12"},  {14, "chordPad:15"},  {15, "phrasePad:12"}, {18, "phrasePad:15"},
        {41, "chordPad:0"},   {44, "chordPad:3"},   {45, "phrasePad:0"},  {48, "phrasePad:3"},
        {21, "chordPad:8"},   {38, "phrasePad:7"},  {51, "<consumed>"},   {88, "<consumed>"},
        {10, "<no binding>"}, {19, "<no binding>"}, {49, "<no binding>"}, {90, "<no binding>"},
    };
    // Numbering by tens leaves gaps between rows: 18 ends the bottom row and 21 starts the next.
    // Notes 19 and 49 therefore lie between the grid's ends and still must have no binding.
    for (int r : {4, 5, 6})
        for (const Case& c : tens)
        {
            SCOPED_TRACE(row(r).id + " note " + std::to_string(c.note));
            EXPECT_EQ(targetOf(note(row(r), c.note)), c.target);
        }
    // Push: rows of eight from note 36.
    const Case eights[] = {
        {36, "chordPad:12"},  {39, "chordPad:15"},   {40, "phrasePad:12"}, {43, "phrasePad:15"},
        {60, "chordPad:0"},   {63, "chordPad:3"},    {64, "phrasePad:0"},  {67, "phrasePad:3"},
        {44, "chordPad:8"},   {59, "phrasePad:7"},   {68, "<consumed>"},   {99, "<consumed>"},
        {35, "<no binding>"}, {100, "<no binding>"},
    };
    // Numbering by eights has no gaps, so 36 to 99 are all grid notes and only 35 and 100 lie
    // outside. Note 59 is 23 steps above 36, hence r = 2 and c = 7, again "phrasePad:7".
    for (int r : {12, 13})
        for (const Case& c : eights)
        {
            SCOPED_TRACE(row(r).id + " note " + std::to_string(c.note));
            EXPECT_EQ(targetOf(note(row(r), c.note)), c.target);
        }

    // Every grid note above the fourth row is consumed: 32 per grid.
    for (int r : {4, 5, 6, 12, 13})
    {
        const auto& bs = row(r).expanded.bindings;
        // Four rows of eight make 32. The count runs over CC bindings too, so a hold button that
        // was consumed by mistake would also break it.
        EXPECT_EQ(std::count_if(bs.begin(), bs.end(),
                                [](const ControllerBinding& b)
                                { return b.disposition == MidiBindingDisposition::consume; }),
                  32);
    }
}

// Spot checks of target, behaviour and transform across the table. In these cases CC 64 holds as a
// gate, while other hold controls toggle. Joystick Y takes the unipolar wheel transform on CC 1
// and the centred one on other numbers.
TEST(ControllerProfiles, HoldButtonsPedalsAndWheels)
{
    struct Case
    {
        // This member hides the function row() only inside the struct, so the loop below can still
        // call row(c.row).
        int row;
        MidiSourceKind kind;
        int channel;
        int number;
        const char* target;
        B behavior;
        T transform;
    };
    const auto K = MidiSourceKind::cc;
    const auto N = MidiSourceKind::note;
    const Case cases[] = {
        {1, K, 0, 1, "action:joystick.y", B::absolute, T::unipolarModWheel},
        {1, K, 0, 64, "action:hold.chord", B::gate, T::absolute},
        {2, K, 0, 22, "action:joystick.x", B::absolute, T::centered},
        {3, K, 1, 32, "action:transport.play", B::trigger, T::absolute},
        {3, K, 1, 34, "action:transport.tap", B::trigger, T::absolute},
        {3, K, 1, 31, "percVolume", B::absolute, T::absolute},
        {4, K, 1, 19, "action:hold.chord", B::toggle, T::absolute},
        {5, K, 1, 29, "action:hold.phrase", B::toggle, T::absolute},
        {6, K, 1, 101, "action:hold.chord", B::toggle, T::absolute},
        {6, K, 1, 102, "action:hold.phrase", B::toggle, T::absolute},
        {7, K, 1, 1, "action:joystick.y", B::absolute, T::unipolarModWheel},
        {7, K, 1, 23, "masterVolume", B::absolute, T::absolute},
        {8, K, 1, 55, "action:joystick.y", B::absolute, T::centered},
        {8, K, 1, 56, "masterVolume", B::absolute, T::absolute},
        {8, N, 1, 100, "action:hold.chord", B::toggle, T::absolute},
        {8, N, 1, 101, "action:hold.phrase", B::toggle, T::absolute},
        {9, N, 1, 68, "action:hold.chord", B::toggle, T::absolute},
        {9, N, 1, 69, "action:hold.phrase", B::toggle, T::absolute},
        {9, N, 1, 67, "phrasePad:15", B::trigger, T::absolute},
        {10, K, 1, 64, "action:hold.chord", B::gate, T::absolute},
        {10, K, 1, 23, "action:joystick.y", B::absolute, T::centered},
        {11, K, 1, 64, "action:hold.chord", B::gate, T::absolute},
        {11, K, 1, 22, "chordOctave", B::absolute, T::absolute},
        {11, K, 1, 25, "action:joystick.y", B::absolute, T::centered},
        {12, K, 1, 60, "action:hold.chord", B::toggle, T::absolute},
        {13, K, 1, 61, "action:hold.phrase", B::toggle, T::absolute},
        {14, N, 10, 39, "chordPad:3", B::trigger, T::absolute},
        {14, N, 10, 40, "phrasePad:0", B::trigger, T::absolute},
        {15, K, 1, 23, "action:joystick.y", B::absolute, T::centered},
        {15, K, 1, 30, "action:hold.chord", B::toggle, T::absolute},
        {15, N, 1, 36, "chordPad:0", B::trigger, T::absolute},
        {16, K, 1, 1, "action:joystick.y", B::absolute, T::unipolarModWheel},
        {16, K, 1, 64, "action:hold.chord", B::gate, T::absolute},
        {17, K, 1, 27, "ampEnvRelease", B::absolute, T::absolute},
        {17, N, 10, 51, "phrasePad:7", B::trigger, T::absolute},
        {18, K, 1, 20, "phraseGate", B::absolute, T::absolute},
        {19, K, 1, 31, "action:hold.phrase", B::toggle, T::absolute},
        {19, N, 1, 51, "phrasePad:7", B::trigger, T::absolute},
        {21, K, 1, 32, "action:hold.phrase", B::toggle, T::absolute},
        {21, K, 1, 31, "percVolume", B::absolute, T::absolute},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(row(c.row).id + " number " + std::to_string(c.number));
        // Calls bindingOf directly because the cases mix notes and CCs on channels 0, 1 and 10.
        const std::optional<ControllerBinding> b = bindingOf(row(c.row), c.kind, c.channel, c.number);
        // The lines below dereference the optional, so a missing binding has to end the test here.
        // The cases after it are then not run.
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->target.toId(), c.target);
        EXPECT_EQ(b->behavior, c.behavior);
        EXPECT_EQ(b->transform, c.transform);
    }

    // Keyboards with a wheel put master volume on the eighth knob and the joystick Y on the wheel.
    for (int r : {14, 17, 20, 21})
    {
        SCOPED_TRACE(row(r).id);
        EXPECT_EQ(targetOf(cc(row(r), 23)), "masterVolume");
        EXPECT_EQ(cc(row(r), 1)->transform, T::unipolarModWheel);
        EXPECT_EQ(targetOf(cc(row(r), 1)), "action:joystick.y");
        // Leaves the channel at its default of 1, where the next pad lookup passes 10. The same
        // note must be found on one and not on the other.
        EXPECT_EQ(targetOf(note(row(r), 36)), "<no binding>") << "pads listen on channel 10 only";
        EXPECT_EQ(targetOf(note(row(r), 36, 10)), "chordPad:0");
        EXPECT_EQ(cc(row(r), 64)->behavior, B::gate);
    }
    // Row 14 has notes 36 to 39 for chord pads and 40 to 43 for phrase pads, so 44 is the first
    // note past them.
    EXPECT_EQ(targetOf(note(row(14), 44, 10)), "<no binding>") << "only four pads of each kind";
    // Here the phrase pads start eight notes after the first chord pad on 36, where row 14 starts
    // them after four.
    EXPECT_EQ(targetOf(note(row(20), 44, 10)), "phrasePad:0");
    // Sound parameters carry their macro counterpart for the simplified synth.
    EXPECT_EQ(cc(row(20), 24)->simplifiedTarget.toId(), "macroFilter");
    // The simplified target need not be a macro: for CC 16 it is phraseSwing.
    EXPECT_EQ(cc(row(20), 16)->simplifiedTarget.toId(), "phraseSwing");
}

TEST(ControllerProfiles, ProfilesWithoutPadsOrWithConsumedNotes)
{
    // Counts by source kind alone, so consumed notes are included as well as bound ones.
    const auto notes = [](const ControllerProfile& p)
    {
        return std::count_if(p.expanded.bindings.begin(), p.expanded.bindings.end(),
                             [](const ControllerBinding& b)
                             { return b.source.kind == MidiSourceKind::note; });
    };
    // The profile has eleven bindings in all, which leaves nine that are CCs.
    EXPECT_EQ(notes(row(8)), 2) << "only the two track buttons";
    EXPECT_EQ(notes(row(16)), 0);
    EXPECT_EQ(notes(row(18)), 0);
    // These fourteen notes follow the two hold pads on 68 and 69. They have bindings that swallow
    // the note, whereas 84 has no binding at all.
    for (int n = 70; n <= 83; ++n)
        EXPECT_EQ(targetOf(note(row(9), n)), "<consumed>") << n;
    EXPECT_EQ(targetOf(note(row(9), 84)), "<no binding>");
}

// Uses different numbers for each argument, so two swapped parameters would show up as a wrong
// field.
TEST(ControllerProfileBuilders, SingleControls)
{
    // The generic form takes only a number and a role. Channel, surface and behaviour are filled
    // in by the builder.
    const ControllerPhysicalControl g = builders::genericCc(1, "action:joystick.y");
    EXPECT_EQ(g.id, "cc-1");
    EXPECT_EQ(g.kind, MidiSourceKind::cc);
    EXPECT_EQ(g.channel, 0);
    EXPECT_EQ(g.number, 1);
    EXPECT_EQ(g.surface, S::knob);
    // Equal to the CC number here, where a default control has index 0.
    EXPECT_EQ(g.index, 1);
    EXPECT_EQ(g.role, "action:joystick.y");
    EXPECT_EQ(g.behavior, B::absolute);
    EXPECT_EQ(g.routingClass, MidiRoutingClass::surfaceControl);

    const ControllerPhysicalControl c = builders::configuredCc(101, S::fader, 9, "phraseGate");
    EXPECT_EQ(c.id, "cc-101");
    EXPECT_EQ(c.channel, 1);
    EXPECT_EQ(c.surface, S::fader);
    EXPECT_EQ(c.index, 9);

    // The empty role is allowed because the control is consumed. On a bound control the resolver
    // would refuse it as unresolved.
    const ControllerPhysicalControl n =
        builders::configuredNote(36, 4, 2, "", MidiBindingDisposition::consume);
    EXPECT_EQ(n.id, "note-36");
    EXPECT_EQ(n.kind, MidiSourceKind::note);
    EXPECT_EQ(n.channel, 1);
    EXPECT_EQ(n.surface, S::pad);
    EXPECT_EQ(n.index, 4);
    EXPECT_EQ(n.group, 2);
    EXPECT_EQ(n.disposition, MidiBindingDisposition::consume);
}

// Checks the 64 raw grid controls for both numbering schemes, then profiles built from such grids
// with and without hold buttons.
TEST(ControllerProfileBuilders, GridControlsAndGridProfiles)
{
    for (bool tens : {true, false})
    {
        SCOPED_TRACE(tens);
        const std::vector<ControllerPhysicalControl> grid = builders::gridControls(tens);
        ASSERT_EQ(grid.size(), 64u);
        for (std::size_t i = 0; i < grid.size(); ++i)
        {
            // The builder lists the grid row by row from the bottom, so the position splits into
            // row and column. Position 10 is row 1, column 2.
            const int r = static_cast<int>(i / 8);
            const int column = static_cast<int>(i % 8);
            const ControllerPhysicalControl& c = grid[i];
            // Position 10 gives 11 + 10 + 2 = 23 when counting by tens and 36 + 8 + 2 = 46 when
            // counting by eights.
            EXPECT_EQ(c.number, tens ? 11 + 10 * r + column : 36 + 8 * r + column);
            EXPECT_EQ(c.id, "note-" + std::to_string(c.number));
            EXPECT_EQ(c.group, r);
            EXPECT_EQ(c.index, column);
            EXPECT_EQ(c.surface, S::pad);
            // The upper four rows have no role and must be marked as consumed, since a bound
            // control without a role makes role resolution fail.
            if (r >= 4)
            {
                EXPECT_TRUE(c.role.empty());
                EXPECT_EQ(c.disposition, MidiBindingDisposition::consume);
            }
            else
            {
                const std::string kind = column < 4 ? "chordPad:" : "phrasePad:";
                // Pad numbers fall from row to row, so that pad 0 sits at the left of the fourth
                // row and 12 at the left of the bottom one. Row 1, column 6 gives 12 - 4 + 2 = 10,
                // "phrasePad:10".
                EXPECT_EQ(c.role, kind + std::to_string(12 - 4 * r + column % 4));
                EXPECT_EQ(c.disposition, MidiBindingDisposition::bind);
            }
        }
    }

    // An empty list of hold buttons is valid and leaves just the grid, with its 32 consumed pads
    // counted among the 64 bindings.
    const ControllerProfile bare =
        builders::makeGridProfile("grid", "Grid", "Maker", "Model", "Port", {"grid"}, false, "Manual", {});
    EXPECT_EQ(bare.expanded.bindings.size(), 64u);
    EXPECT_EQ(bare.mode, "Programmer Mode");
    // The builder's default text, which a device profile may replace afterwards.
    EXPECT_EQ(bare.setupText,
              "Select the documented Programmer/User Mode and MIDI input. Zavrin uses the lower four "
              "grid rows and consumes the remaining documented grid notes.");
    ASSERT_EQ(bare.evidence.size(), 1u);
    EXPECT_EQ(bare.evidence[0].citation, "Manual");
    EXPECT_EQ(bare.expanded.profileId, "grid");
    EXPECT_EQ(bare.expanded.revision, 1);

    const ControllerProfile withHolds = builders::makeGridProfile(
        "grid", "Grid", "Maker", "Model", "Port", {}, true, "Manual", builders::launchpadHoldButtons());
    // 64 grid bindings plus two. A hold button that shared a target with another control would
    // lower the sum.
    EXPECT_EQ(withHolds.expanded.bindings.size(), 66u);

    const auto holds = builders::pushHoldButtons();
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds[0].id, "cc-60");
    // Well outside the column indexes 0 to 7 that the grid pads use.
    EXPECT_EQ(holds[0].index, 64);
    EXPECT_EQ(holds[0].role, "action:hold.chord");
    EXPECT_EQ(holds[1].id, "cc-61");
    EXPECT_EQ(holds[1].role, "action:hold.phrase");
    EXPECT_EQ(holds[1].behavior, B::toggle);
    EXPECT_EQ(holds[1].surface, S::button);
}

// The bank puts eight knobs on CC 16 to 23 and eight faders on CC 24 to 31, with one running index
// for both.
TEST(ControllerProfileBuilders, KnobAndFaderBank)
{
    const std::vector<ControllerPhysicalControl> bank =
        builders::knobAndFaderBank(kPerformanceRoles, kSoundRoles);
    ASSERT_EQ(bank.size(), 16u);
    for (std::size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE(i);
        const ControllerPhysicalControl& c = bank[i];
        EXPECT_EQ(c.number, 16 + static_cast<int>(i));
        EXPECT_EQ(c.index, static_cast<int>(i));
        EXPECT_EQ(c.channel, 1);
        EXPECT_EQ(c.surface, i < 8 ? S::knob : S::fader);
        // The eighth knob is fixed to master volume, so only the first seven performance roles are
        // used. The faders start again at sound role 0: position 8, CC 24, takes kSoundRoles[0].
        const std::string_view expected =
            i < 7 ? kPerformanceRoles[i] : (i == 7 ? std::string_view("masterVolume") : kSoundRoles[i - 8]);
        EXPECT_EQ(c.role, expected);
    }
}

} // namespace
} // namespace zavrin
