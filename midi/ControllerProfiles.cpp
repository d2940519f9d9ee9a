/*
 * Builds the fixed table of controller profiles, one function per device set-up. Such a function
 * fills in the descriptive texts, records where the facts come from, lists the physical controls
 * with their roles, and resolves that list as its last step. Grid devices hand this sequence to
 * the shared grid builder and afterwards replace only texts. The numbers in the control lists have
 * to agree with the set-up text, because the user programs the device by that text. The finished
 * table is built on the first request and shared from then on.
 */
#include "midi/ControllerProfile.h"

#include "midi/ControllerProfileBuilders.h"

#include <span>
#include <utility>

namespace zavrin
{

namespace
{

using namespace controller_profile_builders;

using Surface = ControllerSurfaceKind;
using Controls = std::vector<ControllerPhysicalControl>;
using Roles = std::span<const std::string_view>;

// Where the cited manuals and the product's own mapping plan are kept. Nothing reads these; they
// only say where a profile's facts were taken from.
constexpr std::string_view kMappingPlanPath = "docs/planning/controller-mapping-presets.md";
constexpr std::string_view kKorgManuals = "https://www.korg.com/us/support/";
constexpr std::string_view kNovationManuals = "https://downloads.novationmusic.com/";
constexpr std::string_view kAkaiManuals = "https://www.akaipro.com/";
constexpr std::string_view kArturiaManuals = "https://www.arturia.com/support/downloads-manuals";

// These are views of the shared role arrays and copy nothing. `first(n)` on them needs n to be at
// most 8, since a span does not check it.
const Roles kPerformance(kPerformanceRoles);
const Roles kSound(kSoundRoles);

// Evidence and the expanded bindings are left empty, so the caller still has to add its evidence
// and resolve its controls. The id is already in place for that last step.
ControllerProfile describedProfile(std::string id, std::string displayName, std::string vendor,
                                   std::string model, std::string mode, std::string portLabel,
                                   std::vector<std::string> portPatterns, std::string setupText)
{
    ControllerProfile p;
    p.id = std::move(id);
    p.displayName = std::move(displayName);
    p.vendor = std::move(vendor);
    p.model = std::move(model);
    p.mode = std::move(mode);
    p.portLabel = std::move(portLabel);
    p.portPatterns = std::move(portPatterns);
    p.setupText = std::move(setupText);
    return p;
}

// Unlike the shared vendor evidence helper, this one lets the profile state its own source and
// claim.
void addEvidence(ControllerProfile& profile, ControllerEvidenceKind kind, std::string_view source,
                 std::string citation, std::string claim)
{
    profile.evidence.push_back({kind, std::string(source), std::move(citation), std::move(claim)});
}

// Overwrites both fields: a transform that the control already had falls back to absolute unless
// it is passed again. The control is a copy, so the caller's own object stays as it was.
ControllerPhysicalControl withBehavior(ControllerPhysicalControl c, MidiInputBehavior behavior,
                                       MidiValueTransform transform = MidiValueTransform::absolute)
{
    c.behavior = behavior;
    c.transform = transform;
    return c;
}

// The behavior passed is the default one, but the transform is not, and that is enough to stop the
// target's defaults from replacing either. A profile that uses this should not also give joystick
// Y to a knob, or two controls would compete for the axis.
ControllerPhysicalControl modWheel(std::int32_t index)
{
    return withBehavior(configuredCc(1, Surface::wheel, index, "action:joystick.y"),
                        MidiInputBehavior::absolute, MidiValueTransform::unipolarModWheel);
}

// A gate, where the hold buttons toggle. The explicit behavior also keeps the target's defaults
// from being applied.
ControllerPhysicalControl sustainHold(std::int32_t index)
{
    return withBehavior(configuredCc(64, Surface::pedal, index, "action:hold.chord"),
                        MidiInputBehavior::gate);
}

// Changes how a control is classed and how it behaves, but not its id, channel, number or role. A
// note built as a pad therefore becomes a button and is still called "note-<number>".
ControllerPhysicalControl toggleButton(ControllerPhysicalControl c)
{
    c.surface = Surface::button;
    return withBehavior(std::move(c), MidiInputBehavior::toggle);
}

// Consecutive control changes on channel 1, numbers and indexes advancing with the roles.
void appendCcRun(Controls& controls, std::int32_t firstNumber, Surface surface, std::int32_t firstIndex,
                 Roles roles)
{
    for (std::size_t i = 0; i < roles.size(); ++i)
    {
        // First number 16 and first index 0 with six roles give CC 16 to 21 at indexes 0 to 5. An
        // empty run adds nothing.
        const auto n = static_cast<std::int32_t>(i);
        controls.push_back(configuredCc(firstNumber + n, surface, firstIndex + n, std::string(roles[i])));
    }
}

// Pads count from 0 here. The role text is produced by the target itself, so it has the same form
// as the ids of the grid pads.
std::string padRole(bool chord, std::int32_t pad)
{
    return (chord ? MidiTarget::chordPad(pad) : MidiTarget::phrasePad(pad)).toId();
}

// `count` pad notes on channel 1 driving consecutive chord or phrase pads from `firstPad`.
void appendPadRun(Controls& controls, std::int32_t firstNote, std::int32_t count, std::int32_t firstIndex,
                  std::int32_t group, bool chord, std::int32_t firstPad)
{
    // Note, index and pad advance together. From note 44, index 17 and phrase pad 0, a count of 8
    // ends at note 51, index 24 and phrase pad 7. The group stays the same for the whole run.
    for (std::int32_t i = 0; i < count; ++i)
        controls.push_back(configuredNote(firstNote + i, firstIndex + i, group, padRole(chord, firstPad + i),
                                          MidiBindingDisposition::bind));
}

// The same on channel 10, where the factory pad notes of several keyboards arrive.
void appendChannel10PadRun(Controls& controls, std::int32_t firstNote, std::int32_t count,
                           std::int32_t firstIndex, std::int32_t group, bool chord, std::int32_t firstPad)
{
    // Remembers where the new pads begin, so that the knobs, faders and pedals already in the list
    // stay on channel 1.
    const std::size_t first = controls.size();
    appendPadRun(controls, firstNote, count, firstIndex, group, chord, firstPad);
    for (std::size_t i = first; i < controls.size(); ++i)
    {
        // The id is rewritten along with the channel, so note 36 becomes "note-10-36" and cannot
        // be confused with "note-36", the id of the same note on channel 1.
        controls[i].id = "note-10-" + std::to_string(controls[i].number);
        controls[i].channel = 10;
    }
}

// With no port patterns this profile is never preselected from an input name; the user has to
// choose it.
ControllerProfile genericKeyboard()
{
    ControllerProfile p = describedProfile("generic-keyboard-mod-wheel-sustain", "Generic Keyboard", "Zavrin",
                                           "Generic keyboard convention", "User-configured CC mode",
                                           "Any enabled MIDI input", {},
                                           "Use CC 1 for the mod wheel and CC 64 for sustain. These "
                                           "assignments receive all enabled MIDI inputs.");
    addEvidence(p, ControllerEvidenceKind::ownConvention, kMappingPlanPath, "§11.3 Generic templates",
                "Zavrin defines the CC 1 mod-wheel and CC 64 sustain convention; this is not a claim about "
                "every keyboard's factory layout.");
    // The generic builder makes a knob, so the surface is corrected by hand. The channel 1 wheel
    // helper is not used here because this wheel has to work on any channel.
    ControllerPhysicalControl wheel = genericCc(1, "action:joystick.y");
    wheel.surface = Surface::wheel;
    wheel.transform = MidiValueTransform::unipolarModWheel;
    // Unlike the sustain helper, this pedal sets no behavior, so the defaults of the chord hold
    // target decide how it acts.
    ControllerPhysicalControl pedal = genericCc(64, "action:hold.chord");
    pedal.surface = Surface::pedal;
    resolveProfileControls(p, {wheel, pedal});
    return p;
}

// It listens on all channels and has no port patterns either, so it fits any device whose knobs
// can be set to these numbers, but only by the user's choice.
ControllerProfile genericEightKnobs()
{
    ControllerProfile p = describedProfile(
        "generic-8-knobs", "Generic 8-Knob Controller", "Zavrin", "Generic configurable controller",
        "User-configured absolute CC mode", "Any enabled MIDI input", {},
        "Configure eight knobs to absolute CC 16–23. The last two control joystick X and Y.");
    addEvidence(p, ControllerEvidenceKind::ownConvention, kMappingPlanPath, "§11.3 Generic templates",
                "Zavrin defines CC 16–23 as the configurable eight-knob convention; this is manual setup, "
                "not automatic hardware detection.");
    Controls controls;
    // The shared run helper would fix the channel to 1, so the knobs are built one by one. All
    // eight performance roles are used as they stand: CC 22 is joystick X and CC 23 joystick Y.
    for (std::size_t i = 0; i < kPerformanceRoles.size(); ++i)
        controls.push_back(genericCc(16 + static_cast<std::int32_t>(i), std::string(kPerformanceRoles[i])));
    resolveProfileControls(p, controls);
    return p;
}

ControllerProfile korgNanoKontrol2()
{
    // Names are written both with and without a space between "nano" and "KONTROL2".
    ControllerProfile p =
        describedProfile("korg-nanokontrol2-cc", "Korg nanoKONTROL2", "Korg", "nanoKONTROL2", "CC",
                         "nanoKONTROL2 MIDI input", {"nanokontrol2", "nano kontrol2"},
                         "In KORG KONTROL Editor, choose CC mode, set the global and control-group MIDI "
                         "channels to 1, then assign knobs to CC 16–23, sliders to CC 24–31, and three "
                         "transport buttons to CC 32–34. Set the buttons to momentary mode.");
    addEvidence(p, ControllerEvidenceKind::vendorDocumentation, kKorgManuals, "Parameter Guide E1, pp. 4-8",
                "CC mode exposes eight control groups, configurable CC numbers, per-group/global MIDI "
                "channels, and momentary or toggle button behavior.");
    Controls controls;
    // The eighth knob keeps joystick Y, since the profile has no wheel to drive that axis. This is
    // why the list is not taken from the shared knob and fader bank, which would put master volume
    // there.
    appendCcRun(controls, 16, Surface::knob, 0, kPerformance);
    // Fader indexes start again at 0, beside the knobs with the same indexes. That does no harm,
    // because an index is descriptive and the ids come from the CC numbers.
    appendCcRun(controls, 24, Surface::fader, 0, kSound);
    // The three transport buttons take CC 32 to 34, directly after the last fader on CC 31. Their
    // behavior is left absolute, so each transport action applies its own defaults to the
    // momentary presses that the set-up text asks for.
    controls.push_back(configuredCc(32, Surface::button, 0, "action:transport.play"));
    controls.push_back(configuredCc(33, Surface::button, 1, "action:transport.stop"));
    controls.push_back(configuredCc(34, Surface::button, 2, "action:transport.tap"));
    resolveProfileControls(p, controls);
    return p;
}

// In the tens layout the grid's two lowest rows are notes 11 to 18 and 21 to 28. The hold buttons
// on CC 19 and 29 continue those rows by one column.
ControllerProfile launchpadX()
{
    ControllerProfile p =
        makeGridProfile("novation-launchpad-x-programmer", "Novation Launchpad X", "Novation", "Launchpad X",
                        "LPX MIDI", {"launchpad x", "launchpadx"}, true,
                        "Launchpad X Programmer Mode and default MIDI mappings", launchpadHoldButtons());
    // Replaces the grid builder's general text. The bindings are already resolved at this point
    // and do not depend on it.
    p.setupText = "Hold Session, then press the bottom Scene Launch button to enter Programmer Mode. Zavrin "
                  "uses the lower 4 grid rows for Chord/Phrase pads, plus the right-hand column's CC 19/29 "
                  "for HOLD CHORD/PHRASE.";
    return p;
}

// Has the same grid and hold buttons as the profile before it; only the texts, the port pattern
// and the way into the device's mode differ. A change to the shared hold buttons therefore reaches
// both profiles.
ControllerProfile launchpadMiniMk3()
{
    ControllerProfile p =
        makeGridProfile("novation-launchpad-mini-mk3-programmer", "Novation Launchpad Mini MK3", "Novation",
                        "Launchpad Mini MK3", "Launchpad Mini MK3 MIDI input", {"launchpad mini mk3"}, true,
                        "Launchpad Mini MK3 settings menu and default MIDI mappings", launchpadHoldButtons());
    p.setupText = "Hold Session, then press the orange Scene Launch button to enter Programmer Mode. Zavrin "
                  "uses the lower 4 grid rows for Chord/Phrase pads, plus the right-hand column's CC 19/29 "
                  "for HOLD CHORD/PHRASE.";
    return p;
}

// Uses the tens layout too, but takes its hold buttons from CC 101 and 102, so it passes its own
// pair instead of the shared one. The indexes 64 and 65 are the same as there.
ControllerProfile launchpadProMk3()
{
    ControllerProfile p =
        makeGridProfile("novation-launchpad-pro-mk3-programmer", "Novation Launchpad Pro MK3", "Novation",
                        "Launchpad Pro MK3", "LPProMK3 MIDI In", {"launchpad pro mk3"}, true,
                        "Launchpad Pro MK3 setup and Programmer's Reference Guide",
                        {toggleButton(configuredCc(101, Surface::button, 64, "action:hold.chord")),
                         toggleButton(configuredCc(102, Surface::button, 65, "action:hold.phrase"))});
    p.setupText = "Hold SETUP, then press the bottom (orange) Scene Launch button to enter Programmer Mode; "
                  "release SETUP. Zavrin uses the lower 4 grid rows for Chord/Phrase pads, plus the spare "
                  "bottom row's CC 101/102 for HOLD CHORD/PHRASE.";
    return p;
}

// Binds neither hold action: the model has no pedal input, and the knobs and pads are all taken by
// other roles.
ControllerProfile launchkeyMiniMk3()
{
    ControllerProfile p = describedProfile(
        "novation-launchkey-mini-mk3-custom-cc", "Novation Launchkey Mini MK3", "Novation",
        "Launchkey Mini MK3", "Custom Mode 1", "Launchkey Mini MK3 MIDI In/Out", {"launchkey mini mk3"},
        "Enter Custom Mode 1 (hold Shift, press the top-right Custom pad for knobs and the pad-mode Custom "
        "pad for pads), then set knobs 1-8 to absolute CC 16-23 and the 16 pads to notes 36-51 on channel 1 "
        "via Novation Components. No sustain pedal input exists on this model.");
    addEvidence(p, ControllerEvidenceKind::vendorDocumentation, kNovationManuals,
                "Launchkey Mini MK3 User Guide v1.1, \"Hardware Overview\" (p.8) and \"Custom Modes and "
                "Components\" (p.29)",
                "Establishes that only knobs and pads are Custom-Mode-configurable (knobs to CC, pads to "
                "Note), that pads form an 8x2 grid, and that no sustain-pedal jack exists on this model.");
    Controls controls;
    appendCcRun(controls, 16, Surface::knob, 0, kPerformance.first(6));
    controls.push_back(configuredCc(22, Surface::knob, 6, "action:joystick.x"));
    // Knob 8 drives master volume because the modulation wheel added next already covers joystick
    // Y.
    controls.push_back(configuredCc(23, Surface::knob, 7, "masterVolume"));
    controls.push_back(modWheel(8));
    // The sixteen pads split into notes 36 to 43 for chord pads 0 to 7 and notes 44 to 51 for
    // phrase pads 0 to 7. Both halves are in group 0, because they are visible together and need
    // no bank switch.
    appendPadRun(controls, 36, 8, 9, 0, true, 0);
    appendPadRun(controls, 44, 8, 17, 0, false, 0);
    resolveProfileControls(p, controls);
    return p;
}

// The pad grid is left out of the list altogether, so its notes are neither bound nor consumed by
// this profile.
ControllerProfile apcMiniMk2()
{
    ControllerProfile p = describedProfile(
        "akai-apc-mini-mk2-port0-faders", "Akai Professional APC mini MK2", "Akai Professional",
        "APC mini MK2", "Port 0", "APC mini mk2 Port 0", {"apc mini mk2", "apc mini mkii"},
        "Enable \"APC mini mk2 Port 0\". Faders 1-6 drive the six performance controls, faders 7-8 drive the "
        "joystick, and the master fader drives Master Volume. Track Button 1 is HOLD CHORD, Track Button 2 "
        "is HOLD PHRASE. Pads are not yet mapped on this model.");
    addEvidence(p, ControllerEvidenceKind::vendorDocumentation, kAkaiManuals,
                "APC mini MK2 Communications Protocol v1.0, \"Channel Faders / Master Fader\" and \"UI "
                "Buttons\" tables (pp.15-16)",
                "Establishes CC 0x30-0x38 (48-56) for Faders 1-9 and Note 0x64/0x65 (100/101) for Track "
                "Buttons 1/2, all Port 0 channel 1, independent of the pad grid's mode.");
    Controls controls;
    // The nine faders send CC 48 to 56 without a gap: six performance roles, the two joystick
    // axes, then master volume on the last one. The numbers are the device's own, so they differ
    // from the 16 to 31 used where the user assigns them.
    appendCcRun(controls, 48, Surface::fader, 0, kPerformance.first(6));
    controls.push_back(configuredCc(54, Surface::fader, 6, "action:joystick.x"));
    controls.push_back(configuredCc(55, Surface::fader, 7, "action:joystick.y"));
    controls.push_back(configuredCc(56, Surface::fader, 8, "masterVolume"));
    // The track buttons send notes, not control changes. They are built as pad notes first and
    // then reclassed as buttons, with indexes 9 and 10 following the nine faders.
    controls.push_back(
        toggleButton(configuredNote(100, 9, 0, "action:hold.chord", MidiBindingDisposition::bind)));
    controls.push_back(
        toggleButton(configuredNote(101, 10, 0, "action:hold.phrase", MidiBindingDisposition::bind)));
    resolveProfileControls(p, controls);
    return p;
}

// The device shows one pad bank and one knob bank at a time, but every bank has its own numbers.
// All banks can therefore be bound at once, and switching on the hardware needs no change here.
ControllerProfile mpd218()
{
    ControllerProfile p = describedProfile(
        "akai-mpd218-editor-bank-a-cc", "Akai Professional MPD218", "Akai Professional", "MPD218",
        "MPD218 Editor preset / Control Bank A", "MPD218 MIDI", {"mpd218"},
        "In MPD218 Editor, create a Program with: Knob Bank A CC 16-21 (six performance controls), Knob Bank "
        "B CC 22-23 (joystick, first two knobs); Pad Bank A notes 36-51 (Chord pads), Pad Bank B notes 52-67 "
        "(Phrase pads), Pad Bank C notes 68-83 (pads 1-2 = HOLD, the rest unused) -- all channel 1. Only one "
        "Pad Bank and one Knob Bank are active at a time; press Pad Bank / Ctrl Bank on the hardware to "
        "switch between Chord/Phrase/HOLD or between the performance knobs and the joystick.");
    addEvidence(
        p, ControllerEvidenceKind::vendorDocumentation, kAkaiManuals,
        "MPD218 User Guide v1.0, \"Hardware Overview\" callouts 4 (Control Bank) and 6 (Pad Bank)",
        "Establishes three independent, editor-configurable pad banks (16 pads/bank, 48 total) and three "
        "independent knob banks (6 knobs/bank, 18 total), one of each active at a time via its Bank button.");
    Controls controls;
    appendCcRun(controls, 16, Surface::knob, 0, kPerformance.first(6));
    // These two belong to the second knob bank. They continue the numbers and indexes of the first
    // bank, which ends at CC 21 and index 5.
    controls.push_back(configuredCc(22, Surface::knob, 6, "action:joystick.x"));
    controls.push_back(configuredCc(23, Surface::knob, 7, "action:joystick.y"));
    // Each pad bank covers all sixteen pads of one kind: notes 36 to 51 for the chord pads and 52
    // to 67 for the phrase pads. The group number is the bank, counted from 0.
    appendPadRun(controls, 36, 16, 0, 0, true, 0);
    appendPadRun(controls, 52, 16, 16, 1, false, 0);
    // The first two pads of the third bank act as hold buttons, so they are classed as buttons
    // while the rest of that bank stays pads.
    controls.push_back(
        toggleButton(configuredNote(68, 32, 2, "action:hold.chord", MidiBindingDisposition::bind)));
    controls.push_back(
        toggleButton(configuredNote(69, 33, 2, "action:hold.phrase", MidiBindingDisposition::bind)));
    // The other fourteen pads of the bank are consumed, so they drive nothing. Subtracting 36
    // continues the pad indexes: note 70 is index 34 and note 83 is index 47, the last of the 48
    // pads.
    for (std::int32_t note = 70; note <= 83; ++note)
        controls.push_back(configuredNote(note, note - 36, 2, {}, MidiBindingDisposition::consume));
    resolveProfileControls(p, controls);
    return p;
}

// Here the two pad halves are separate banks, which is why they get groups 0 and 1.
ControllerProfile mpkMiniMk3()
{
    ControllerProfile p = describedProfile(
        "akai-mpk-mini-mk3-editor-program-1-cc", "Akai Professional MPK mini mk3", "Akai Professional",
        "MPK mini mk3", "MPK mini Editor Program 1", "MPK mini 3", {"mpk mini mk3", "mpk mini 3"},
        "In MPK mini Editor, select Program 1 and set the eight knobs to absolute CC 16-23, Pad Bank A to "
        "notes 36-43, and Pad Bank B to notes 44-51, all channel 1. Connect a sustain pedal for HOLD CHORD. "
        "Only one Pad Bank is active at a time; press Bank A/B on the hardware to switch between Chord and "
        "Phrase pads.");
    addEvidence(p, ControllerEvidenceKind::vendorDocumentation, kAkaiManuals,
                "MPK mini mk3 User Guide, \"Features\" callouts 2 (Sustain Pedal Input) and 10 (Bank A/B)",
                "Establishes a real 1/4\" sustain-pedal input and two independent, editor-configurable pad "
                "banks; MPK mini Editor documentation confirms per-pad note/CC assignment.");
    Controls controls;
    // All eight roles are used unchanged, so the last knob, CC 23, drives joystick Y. No wheel is
    // listed that would compete with it.
    appendCcRun(controls, 16, Surface::knob, 0, kPerformance);
    // The pedal takes index 8 after the knobs, and the pads follow with 9 to 16 and 17 to 24.
    // Inserting a control here means moving the later indexes along with it.
    controls.push_back(sustainHold(8));
    appendPadRun(controls, 36, 8, 9, 0, true, 0);
    appendPadRun(controls, 44, 8, 17, 1, false, 0);
    resolveProfileControls(p, controls);
    return p;
}

// This model's own joystick takes over both axes, which frees the last two knobs for other roles.
ControllerProfile mpkMiniPlus()
{
    ControllerProfile p = describedProfile(
        "akai-mpk-mini-plus-editor-program-1-cc", "Akai Professional MPK mini Plus", "Akai Professional",
        "MPK mini Plus", "MPK mini Plus Editor Program 1", "MPK mini Plus", {"mpk mini plus"},
        "In the Program Editor, set the eight knobs to absolute CC 16-23, the X-Y Controller's X and Y axes "
        "to Single CC 24 and 25, Pad Bank A to notes 36-43, and Pad Bank B to notes 44-51, all channel 1. "
        "Connect a sustain pedal for HOLD CHORD. Only one Pad Bank is active at a time.");
    addEvidence(p, ControllerEvidenceKind::vendorDocumentation, kAkaiManuals,
                "MPK mini Plus User Guide v1.2, \"Rear Panel\" callout 2 (Sustain Input) and \"Editing the "
                "X-Y Controller (Joystick)\"",
                "Establishes a real sustain-pedal input and a per-axis \"Single CC\" joystick mode (one CC "
                "message per axis) distinct from Dual CC and Pitchbend; two independent, editor-configurable "
                "pad banks (Bank A/B).");
    Controls controls;
    appendCcRun(controls, 16, Surface::knob, 0, kPerformance.first(6));
    // CC 22 and 23 would be the joystick knobs in the shared order. They drive chord octave and
    // master volume here, so that no axis has two controls.
    controls.push_back(configuredCc(22, Surface::knob, 6, "chordOctave"));
    controls.push_back(configuredCc(23, Surface::knob, 7, "masterVolume"));
    // Each axis needs a control change of its own, as the set-up text asks. The axis surface kind
    // also matters, since role resolution ranks the controls competing for the joystick by it.
    controls.push_back(configuredCc(24, Surface::joystickAxis, 8, "action:joystick.x"));
    controls.push_back(configuredCc(25, Surface::joystickAxis, 9, "action:joystick.y"));
    controls.push_back(sustainHold(10));
    // Indexes go on after the pedal's 10: chord pads take 11 to 18 and phrase pads 19 to 26.
    appendPadRun(controls, 36, 8, 11, 0, true, 0);
    appendPadRun(controls, 44, 8, 19, 1, false, 0);
    resolveProfileControls(p, controls);
    return p;
}

// Uses the consecutive note layout: notes 36 to 67 are the lower four rows and 68 to 99 the
// consumed upper ones. Both port patterns name a particular port, so an input that carries only
// the device name does not select this profile.
ControllerProfile push1()
{
    ControllerProfile p =
        makeGridProfile("ableton-push-1-user-mode-grid", "Ableton Push 1", "Ableton", "Push 1",
                        "Ableton Push (User Port)", {"ableton push (user port)", "ableton push (port 2)"},
                        false, "Ableton Push User Mode guide and Push 1 reference manual", pushHoldButtons());
    // The grid builder sets "Programmer Mode", which is not this device's name for it.
    p.mode = "User Mode";
    p.setupText =
        "Enable User Mode and enable the User Port MIDI input. Zavrin uses the lower 4 grid rows (notes "
        "36-67) for Chord/Phrase pads, plus CC 60/61 (mute/solo buttons) for HOLD CHORD/PHRASE.";
    return p;
}

// Matches the previous profile in layout and hold buttons. The shorter of the two patterns catches
// input names that leave out the vendor; when both match, the longer one counts, and the two
// cannot tie because they belong to one profile.
ControllerProfile push2()
{
    ControllerProfile p =
        makeGridProfile("ableton-push-2-user-mode-grid", "Ableton Push 2", "Ableton", "Push 2",
                        "Ableton Push 2 User Port", {"ableton push 2", "push 2"}, false,
                        "Ableton Push 2 interface manual and User Mode guide", pushHoldButtons());
    p.mode = "User Mode";
    p.setupText =
        "Enable User Mode and enable the Push 2 User Port MIDI input. Zavrin uses the lower 4 grid rows "
        "(notes 36-67) for Chord/Phrase pads, plus CC 60/61 (mute/solo buttons) for HOLD CHORD/PHRASE.";
    return p;
}

// Its port pattern is also the beginning of a pattern of the newer model in this table. An input
// name with the newer model's full pattern contains both, and the longer one, 23 characters
// against 19, decides.
ControllerProfile keyLabEssential49()
{
    ControllerProfile p = describedProfile(
        "arturia-keylab-essential-49-user-cc", "Arturia KeyLab Essential 49", "Arturia",
        "KeyLab Essential 49", "User Map 1", "KeyLab Essential 49 MIDI", {"keylab essential 49"},
        "In User Map 1, set knobs 1-8 to absolute CC 16-23, faders 1-8 to CC 24-31, and the modulation wheel "
        "to CC 1, all channel 1. Set the sustain pedal to Switched Control / Gate / CC 64. The 8 pads have "
        "no banking, so only 4 Chord + 4 Phrase pads are mapped (notes 36-43, channel 10).");
    addEvidence(
        p, ControllerEvidenceKind::vendorDocumentation, kArturiaManuals,
        "KeyLab Essential User Manual v1.0.3, \"2.2 Pitch & modulation wheel\", \"2.5 Pads\", \"2.10 DAW "
        "Command Center\", and \"3.7 Customizing the Sustain Pedal\"",
        "Establishes a real Modulation Wheel (CC1 default), 8 unbanked pads (default notes 36-43, channel "
        "10, reassignable in a User map), a flexible sustain input with a Gate-capable Switched Control CC "
        "mode, and that DAW Command Center buttons are explicitly not configurable.");
    // The bank fills indexes 0 to 15 with eight knobs on CC 16 to 23 and eight faders on CC 24 to
    // 31. Its last knob is master volume, so the wheel added next has joystick Y to itself.
    Controls controls = knobAndFaderBank(kPerformance, kSound);
    controls.push_back(modWheel(16));
    controls.push_back(sustainHold(17));
    // Eight pads without banks have to serve both kinds: notes 36 to 39 are chord pads 0 to 3 and
    // notes 40 to 43 phrase pads 0 to 3. They stay in one group and arrive on channel 10, unlike
    // the other controls.
    appendChannel10PadRun(controls, 36, 4, 18, 0, true, 0);
    appendChannel10PadRun(controls, 40, 4, 22, 0, false, 0);
    resolveProfileControls(p, controls);
    return p;
}

// Eight knobs, sixteen pads and two hold buttons: both BeatSteps set up alike.
Controls beatStepControls()
{
    // The indexes run through the list without a gap: knobs 0 to 7, chord pads 8 to 15, phrase
    // pads 16 to 23, buttons 24 and 25.
    Controls controls;
    appendCcRun(controls, 16, Surface::knob, 0, kPerformance);
    appendPadRun(controls, 36, 8, 8, 0, true, 0);
    appendPadRun(controls, 44, 8, 16, 0, false, 0);
    // CC 30 and 31 are free here because no faders are listed. In the shared knob and fader bank
    // they would be the last two faders, so these buttons cannot simply be added to that bank.
    controls.push_back(toggleButton(configuredCc(30, Surface::button, 24, "action:hold.chord")));
    controls.push_back(toggleButton(configuredCc(31, Surface::button, 25, "action:hold.phrase")));
    return controls;
}

ControllerProfile beatStepPro()
{
    // Longer than the BeatStep's "beatstep", so that the Pro's inputs prefer this profile.
    ControllerProfile p = describedProfile(
        "arturia-beatstep-pro-control-cc", "Arturia BeatStep Pro", "Arturia", "BeatStep Pro", "Control Mode",
        "BeatStep Pro MIDI", {"beatstep pro"},
        "In Control Mode, set knobs 1-8 to absolute CC 16-23, the 16 pads to notes 36-51, and Step buttons "
        "1-2 to CC Toggle 30/31, all on the User MIDI Channel (default 1), using the MIDI Control Center.");
    addEvidence(p, ControllerEvidenceKind::vendorDocumentation, kArturiaManuals,
                "BeatStep Pro User Manual v2.0, \"The Blank Project\" (p.17) and \"10.8 Controller window\" "
                "(pp.110-112)",
                "Establishes that Control Mode pads are MCC-configurable to transmit MIDI notes (chromatic "
                "by blank-project default) and that Step buttons are independently configurable to CC Toggle "
                "mode, sending one of two CC values each press.");
    // A change to the shared list reaches the other profile that uses it as well, and both set-up
    // texts name the same numbers.
    resolveProfileControls(p, beatStepControls());
    return p;
}

// The smallest of the device profiles: a wheel for joystick Y and a pedal for the chord hold. Its
// pattern also occurs in the names of the larger model, where the longer pattern of that profile
// wins.
ControllerProfile keyStep()
{
    ControllerProfile p = describedProfile(
        "arturia-keystep-keyboard-cc", "Arturia KeyStep", "Arturia", "KeyStep",
        "Keyboard / MIDI Controller settings", "KeyStep MIDI", {"keystep"},
        "Enable the KeyStep MIDI input and configure its documented modulation wheel and sustain outputs.");
    // Cites the manual with the general vendor claim, where most profiles here word their own.
    addVendorEvidence(p, "KeyStep User Manual");
    resolveProfileControls(p, {modWheel(0), sustainHold(1)});
    return p;
}

ControllerProfile miniLab3()
{
    ControllerProfile p =
        describedProfile("arturia-minilab-3-user-cc", "Arturia MiniLab 3", "Arturia", "MiniLab 3",
                         "User Program 1", "MiniLab 3 MIDI", {"minilab 3", "minilab3"},
                         "In a User Program, set knobs 1-8 to absolute CC 16-23, faders 1-4 to CC 24-27, and "
                         "the modulation strip to CC 1 (all channel 1). Connect a sustain pedal to the "
                         "Control Pedal input for HOLD CHORD. Pad Bank A/B keep their factory default notes "
                         "36-51 on channel 10; hold Shift and press Pad 2 to switch between them.");
    addEvidence(
        p, ControllerEvidenceKind::vendorDocumentation, kArturiaManuals,
        "MiniLab 3 / 37 User Manual, \"4.4.1 Secondary functions\" pad-bank table and \"4.3 Touch Strips\"",
        "Establishes the factory default pad-bank note numbers for User Modes (Bank A 36-43, Bank B 44-51, "
        "channel 10) and the modulation strip's factory default CC 1.");
    // Only four faders exist, so the sound roles stop after the fourth: filter cutoff, filter
    // resonance, amp attack and amp release on CC 24 to 27. The indexes 12 and 13 that follow are
    // therefore lower than on devices with eight faders.
    Controls controls = knobAndFaderBank(kPerformance, kSound.first(4));
    controls.push_back(modWheel(12));
    controls.push_back(sustainHold(13));
    // Pad indexes start at 0 again instead of following the pedal's 13. The ids still differ,
    // because pads use "note-10-" and the other controls "cc-".
    appendChannel10PadRun(controls, 36, 8, 0, 0, true, 0);
    appendChannel10PadRun(controls, 44, 8, 8, 1, false, 0);
    resolveProfileControls(p, controls);
    return p;
}

ControllerProfile keyStepPro()
{
    ControllerProfile p = describedProfile(
        "arturia-keystep-pro-control-cc", "Arturia KeyStep Pro", "Arturia", "KeyStep Pro", "Control Mode",
        "KeyStep Pro MIDI", {"keystep pro"},
        "In Control Mode, set the five encoders to absolute CC 16-20 and the Mod touch strip to CC 1, both "
        "channel 1, using the MIDI Control Center. Connect a sustain pedal for HOLD CHORD.");
    addEvidence(p, ControllerEvidenceKind::vendorDocumentation, kArturiaManuals,
                "KeyStep Pro User Manual v1.1.0, \"3.1.3 Pitch and Mod Touch Strips\" and \"4.3.6 Sustain "
                "Pedal Input\"",
                "Establishes exactly five main encoders, a real MCC-configurable Mod touch strip distinct "
                "from the Pitchbend and Looper strips, and a real sustain-pedal input.");
    Controls controls;
    // Five encoders take the first five performance roles, CC 16 to 20, so the strum role and
    // joystick X have no control in this profile. Joystick Y comes from the touch strip added
    // next.
    appendCcRun(controls, 16, Surface::knob, 0, kPerformance.first(5));
    controls.push_back(modWheel(5));
    controls.push_back(sustainHold(6));
    resolveProfileControls(p, controls);
    return p;
}

// Stands after the larger model in the table, but that order does not affect preselection: an
// input name containing both patterns goes to the one with 12 characters, not to this one with 8.
ControllerProfile beatStep()
{
    ControllerProfile p =
        describedProfile("arturia-beatstep-control-cc", "Arturia BeatStep", "Arturia", "BeatStep",
                         "Control Mode", "BeatStep MIDI", {"beatstep"},
                         "In Control Mode, use the MIDI Control Center to set knobs 1-8 to absolute CC "
                         "16-23, the 16 pads to notes 36-51, and reassign PLAY/STOP from MIDI Machine "
                         "Control to CC 30/31, all on the User MIDI Channel (default 1).");
    addEvidence(
        p, ControllerEvidenceKind::vendorDocumentation, kArturiaManuals,
        "BeatStep User Manual v1.0.1, \"2.2.4 Transport Controls\" and its Control Mode blank-project pad "
        "description",
        "Establishes that Control Mode pads are MCC-configurable to transmit MIDI notes, and that PLAY/STOP "
        "can be reassigned from MIDI Machine Control to other MIDI messages via the MIDI Control Center.");
    resolveProfileControls(p, beatStepControls());
    return p;
}

ControllerProfile keyLab49Mk3()
{
    ControllerProfile p =
        describedProfile("arturia-keylab-49-mk3-user-cc", "Arturia KeyLab 49 mk3", "Arturia", "KeyLab 49 mk3",
                         "User Program 1", "KeyLab 49 mk3 MIDI", {"keylab 49 mk3", "keylab mk3"},
                         "In User Program 1, set knobs 1-8 to absolute CC 16-23, faders 1-8 to CC 24-31, and "
                         "the modulation wheel to CC 1, all channel 1. Set the sustain pedal to Gate / CC "
                         "64. Program Pad Bank A's first 8 pads to notes 36-43 (Chord) and Pad Bank B's "
                         "first 8 pads to notes 44-51 (Phrase), channel 10; press Bank +/- to switch.");
    addEvidence(p, ControllerEvidenceKind::vendorDocumentation, kArturiaManuals,
                "KeyLab mk3 User Manual v1.0.4, pad-count/hardware-overview text, \"5.4.12.3 Pad Bank A-D\", "
                "and the Modulation Wheel default",
                "Establishes 12 physical pads across 4 independently-configurable banks (A-D) and the "
                "Modulation Wheel's CC1 default.");
    // Same first eighteen controls as on the other models with eight knobs, eight faders, a wheel
    // and a pedal.
    Controls controls = knobAndFaderBank(kPerformance, kSound);
    controls.push_back(modWheel(16));
    controls.push_back(sustainHold(17));
    // Each bank has more pads than are used; the eight mapped ones per bank are notes 36 to 43 for
    // chords and 44 to 51 for phrases. The groups 0 and 1 stand for the two banks, and the indexes
    // run from 18 to 33.
    appendChannel10PadRun(controls, 36, 8, 18, 0, true, 0);
    appendChannel10PadRun(controls, 44, 8, 26, 1, false, 0);
    resolveProfileControls(p, controls);
    return p;
}

// Differs from the older model of the same size in having two pad banks, so eight pads of each
// kind fit instead of four, and in having a button for the phrase hold.
ControllerProfile keyLabEssential49Mk3()
{
    ControllerProfile p = describedProfile(
        "arturia-keylab-essential-49-mk3-user-cc", "Arturia KeyLab Essential 49 mk3", "Arturia",
        "KeyLab Essential 49 mk3", "User Program 1", "KeyLab Essential mk3 MIDI",
        {"keylab essential 49 mk3", "keylab essential mk3"},
        "In User Program 1, set knobs 1-8 to absolute CC 16-23, faders 1-8 to CC 24-31, and the modulation "
        "wheel to CC 1, all channel 1. Set the sustain pedal to Gate / CC 64. Program Pad Bank A to notes "
        "36-43 (Chord) and Bank B to notes 44-51 (Phrase), channel 10; press Bank to switch. Reassign the "
        "DAW Command Center's Loop button to CC 32 for HOLD PHRASE.");
    addEvidence(
        p, ControllerEvidenceKind::vendorDocumentation, kArturiaManuals,
        "KeyLab Essential mk3 User Manual v1.0.0, \"4.5 Pads\", \"4.3 Bank\", and \"DAW Command Center\"",
        "Establishes 2 pad banks (8+8, editable per-pad notes in User Modes) and that DAW Command Center "
        "buttons can be re-configured in the MIDI Control Center on this generation.");
    Controls controls = knobAndFaderBank(kPerformance, kSound);
    controls.push_back(modWheel(16));
    controls.push_back(sustainHold(17));
    // CC 32 is the first number after the faders. The button toggles the phrase hold while the
    // pedal gates the chord hold, so both holds can be reached. It takes index 18, which moves the
    // pads to 19 to 26 and 27 to 34.
    controls.push_back(toggleButton(configuredCc(32, Surface::button, 18, "action:hold.phrase")));
    appendChannel10PadRun(controls, 36, 8, 19, 0, true, 0);
    appendChannel10PadRun(controls, 44, 8, 27, 1, false, 0);
    resolveProfileControls(p, controls);
    return p;
}

std::vector<ControllerProfile> buildControllerProfiles()
{
    // The order of these calls is the table order. Menus keep it for the product's own conventions
    // and for vendor rows with equal names. A new profile needs an id of its own, because the id
    // lookup stops at the first match.
    std::vector<ControllerProfile> profiles;
    // Only saves moving the profiles while the vector grows; a different number would not change
    // the result.
    profiles.reserve(21);
    profiles.push_back(genericKeyboard());
    profiles.push_back(genericEightKnobs());
    profiles.push_back(korgNanoKontrol2());
    profiles.push_back(launchpadX());
    profiles.push_back(launchpadMiniMk3());
    profiles.push_back(launchpadProMk3());
    profiles.push_back(launchkeyMiniMk3());
    profiles.push_back(apcMiniMk2());
    profiles.push_back(mpd218());
    profiles.push_back(mpkMiniMk3());
    profiles.push_back(mpkMiniPlus());
    profiles.push_back(push1());
    profiles.push_back(push2());
    profiles.push_back(keyLabEssential49());
    profiles.push_back(beatStepPro());
    profiles.push_back(keyStep());
    profiles.push_back(miniLab3());
    profiles.push_back(keyStepPro());
    profiles.push_back(beatStep());
    profiles.push_back(keyLab49Mk3());
    profiles.push_back(keyLabEssential49Mk3());
    return profiles;
}

} // namespace

const std::vector<ControllerProfile>& controllerProfiles()
{
    // A local static is initialized once even when several threads arrive together; the others
    // wait until the table is complete. Being const and never rebuilt, it lets callers keep
    // pointers to its rows.
    static const std::vector<ControllerProfile> profiles = buildControllerProfiles();
    return profiles;
}

} // namespace zavrin
