#pragma once

#include "midi/ControllerPhysicalControl.h"
#include "midi/ControllerProfile.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The pieces the built-in profiles are assembled from. Only the table and its tests use them.
namespace zavrin::controller_profile_builders
{

inline constexpr std::string_view kVendorEvidenceClaim =
    "The cited vendor configuration establishes the required MIDI mode, port, and source messages; "
    "Zavrin supplies the role assignment.";

// A knob on any channel: id "cc-<number>", index = the number.
ControllerPhysicalControl genericCc(std::int32_t number, std::string role);
// A control change on channel 1.
ControllerPhysicalControl configuredCc(std::int32_t number, ControllerSurfaceKind surface, std::int32_t index,
                                       std::string role);
// A pad note on channel 1: id "note-<number>".
ControllerPhysicalControl configuredNote(std::int32_t number, std::int32_t index, std::int32_t group,
                                         std::string role, MidiBindingDisposition disposition);

void addVendorEvidence(ControllerProfile& profile, std::string citation);

// Resolves the controls at revision 1 and stores the expanded profile, whether or not it resolved.
void resolveProfileControls(ControllerProfile& profile,
                            const std::vector<ControllerPhysicalControl>& controls);

// The 64 notes of an 8 by 8 pad grid, bottom row first: notes 11 + 10 x row + column
// (`tensRowLayout`) or 36 + 8 x row + column. The lower four rows mirror the on-screen pads (chord
// pads left, phrase pads right, pad 1 top left); the upper four are consumed.
std::vector<ControllerPhysicalControl> gridControls(bool tensRowLayout);

// A complete grid-controller profile: the grid, then `extraControls`, resolved.
ControllerProfile makeGridProfile(std::string id, std::string displayName, std::string vendor,
                                  std::string model, std::string portLabel,
                                  std::vector<std::string> portPatterns, bool tensRowLayout,
                                  std::string citation, std::vector<ControllerPhysicalControl> extraControls);

// Hold buttons toggled by CC 19/29 (Launchpads) or CC 60/61 (Push).
std::vector<ControllerPhysicalControl> launchpadHoldButtons();
std::vector<ControllerPhysicalControl> pushHoldButtons();

// Knobs on CC 16 up with the performance roles (the eighth drives master volume instead), then
// faders on CC 24 up with the sound roles, indexed after the knobs.
std::vector<ControllerPhysicalControl> knobAndFaderBank(std::span<const std::string_view> performanceRoles,
                                                        std::span<const std::string_view> soundRoles);

} // namespace zavrin::controller_profile_builders
