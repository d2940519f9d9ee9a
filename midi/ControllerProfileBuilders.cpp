/*
 * Assembles built-in controller profiles from small parts: functions that make one control,
 * functions that make whole groups of them, and a last step that turns a finished list into
 * resolved bindings. Each control starts as a channel 1 control change or note, and the callers
 * then adjust the fields that differ. The grid builder runs the whole path, from descriptive texts
 * through the 64 pads and any extra controls to the resolution. Nothing here keeps state, so the
 * results depend on the arguments alone.
 */
#include "midi/ControllerProfileBuilders.h"

#include "midi/ControllerRoleResolution.h"

#include <utility>

namespace zavrin::controller_profile_builders
{

namespace
{

constexpr std::string_view kMasterVolumeRole = "masterVolume";

// Toggle is set explicitly, and one setting that is not absolute is enough for the control to keep
// its own behavior and transform instead of the target's defaults.
ControllerPhysicalControl holdButton(std::int32_t number, std::int32_t index, std::string_view role)
{
    ControllerPhysicalControl c =
        configuredCc(number, ControllerSurfaceKind::button, index, std::string(role));
    c.behavior = MidiInputBehavior::toggle;
    return c;
}

} // namespace

ControllerPhysicalControl genericCc(std::int32_t number, std::string role)
{
    // A configured knob that listens on every channel.
    ControllerPhysicalControl c = configuredCc(number, ControllerSurfaceKind::knob, number, std::move(role));
    // Channel 0 matches any channel. The id stays "cc-<number>", as for a channel 1 control.
    c.channel = 0;
    return c;
}

ControllerPhysicalControl configuredCc(std::int32_t number, ControllerSurfaceKind surface, std::int32_t index,
                                       std::string role)
{
    ControllerPhysicalControl c;
    // The id holds only the number, so two control changes with the same number in one list would
    // share an id.
    c.id = "cc-" + std::to_string(number);
    c.kind = MidiSourceKind::cc;
    c.channel = 1;
    c.number = number;
    c.surface = surface;
    c.index = index;
    c.group = 0;
    c.role = std::move(role);
    return c;
}

ControllerPhysicalControl configuredNote(std::int32_t number, std::int32_t index, std::int32_t group,
                                         std::string role, MidiBindingDisposition disposition)
{
    // Behavior and transform stay absolute, so a bound pad follows its target's defaults. A
    // consumed pad can be given an empty role, because its role is not read.
    ControllerPhysicalControl c;
    c.id = "note-" + std::to_string(number);
    c.kind = MidiSourceKind::note;
    c.channel = 1;
    c.number = number;
    c.surface = ControllerSurfaceKind::pad;
    c.index = index;
    c.group = group;
    c.role = std::move(role);
    c.disposition = disposition;
    return c;
}

void addVendorEvidence(ControllerProfile& profile, std::string citation)
{
    profile.evidence.push_back({ControllerEvidenceKind::vendorDocumentation, "vendor documentation",
                                std::move(citation), std::string(kVendorEvidenceClaim)});
}

// The profile's id must be set before this call, because it is handed to the resolution. Controls
// added to the list afterwards have no effect on the profile.
void resolveProfileControls(ControllerProfile& profile,
                            const std::vector<ControllerPhysicalControl>& controls)
{
    // A profile that does not resolve still enters the table, with the empty expansion it got.
    profile.expanded = resolveControllerRoles(profile.id, 1, controls).expanded;
}

std::vector<ControllerPhysicalControl> gridControls(bool tensRowLayout)
{
    std::vector<ControllerPhysicalControl> controls;
    controls.reserve(64);
    for (std::int32_t row = 0; row < 8; ++row)
    {
        for (std::int32_t column = 0; column < 8; ++column)
        {
            // Row 2, column 3 is note 34 in the tens layout (11 + 20 + 3) and note 55 in the other
            // (36 + 16 + 3).
            const std::int32_t note = tensRowLayout ? 11 + 10 * row + column : 36 + 8 * row + column;
            if (row >= 4)
            {
                // Rows 4 to 7 are listed as consumed rather than left out: notes 51 to 88 in steps
                // of ten per row, or 68 to 99 without gaps.
                controls.push_back(configuredNote(note, column, row, {}, MidiBindingDisposition::consume));
                continue;
            }
            // Rows count from the bottom but pads from the top, so the row is subtracted. Row 3
            // starts at pad 0 and row 0 at pad 12; column 5 of row 2 gives 12 - 8 + 1, phrase pad
            // 5.
            const std::int32_t pad = 12 - 4 * row + column % 4;
            const MidiTarget target = column < 4 ? MidiTarget::chordPad(pad) : MidiTarget::phrasePad(pad);
            controls.push_back(
                configuredNote(note, column, row, target.toId(), MidiBindingDisposition::bind));
        }
    }
    return controls;
}

ControllerProfile makeGridProfile(std::string id, std::string displayName, std::string vendor,
                                  std::string model, std::string portLabel,
                                  std::vector<std::string> portPatterns, bool tensRowLayout,
                                  std::string citation, std::vector<ControllerPhysicalControl> extraControls)
{
    ControllerProfile profile;
    profile.id = std::move(id);
    profile.displayName = std::move(displayName);
    profile.vendor = std::move(vendor);
    profile.model = std::move(model);
    // Mode and setup text are defaults that a caller may replace on the returned profile, since
    // the resolution takes only the id and the controls.
    profile.mode = "Programmer Mode";
    profile.portLabel = std::move(portLabel);
    profile.portPatterns = std::move(portPatterns);
    profile.setupText =
        "Select the documented Programmer/User Mode and MIDI input. Zavrin uses the lower four "
        "grid rows and consumes the remaining documented grid notes.";
    addVendorEvidence(profile, std::move(citation));

    std::vector<ControllerPhysicalControl> controls = gridControls(tensRowLayout);
    for (ControllerPhysicalControl& extra : extraControls)
        controls.push_back(std::move(extra));
    resolveProfileControls(profile, controls);
    return profile;
}

std::vector<ControllerPhysicalControl> launchpadHoldButtons()
{
    // Indexes 64 and 65 count on from the 64 pads, although a pad's own index is just its column.
    return {holdButton(19, 64, "action:hold.chord"), holdButton(29, 65, "action:hold.phrase")};
}

std::vector<ControllerPhysicalControl> pushHoldButtons()
{
    return {holdButton(60, 64, "action:hold.chord"), holdButton(61, 65, "action:hold.phrase")};
}

std::vector<ControllerPhysicalControl> knobAndFaderBank(std::span<const std::string_view> performanceRoles,
                                                        std::span<const std::string_view> soundRoles)
{
    std::vector<ControllerPhysicalControl> controls;
    controls.reserve(performanceRoles.size() + soundRoles.size());
    for (std::size_t i = 0; i < performanceRoles.size(); ++i)
    {
        // Only the eighth knob is changed, and a shorter run has no master volume knob. With the
        // shared performance roles this replaces joystick Y, which leaves that axis to another
        // control such as a modulation wheel.
        const std::string_view role = i == 7 ? kMasterVolumeRole : performanceRoles[i];
        const auto n = static_cast<std::int32_t>(i);
        controls.push_back(configuredCc(16 + n, ControllerSurfaceKind::knob, n, std::string(role)));
    }
    for (std::size_t i = 0; i < soundRoles.size(); ++i)
    {
        const auto n = static_cast<std::int32_t>(i);
        // Fader numbers and indexes start at 24 and 8 however many knobs there are, so a short
        // knob run leaves a gap instead of shifting the faders.
        controls.push_back(
            configuredCc(24 + n, ControllerSurfaceKind::fader, 8 + n, std::string(soundRoles[i])));
    }
    return controls;
}

} // namespace zavrin::controller_profile_builders
