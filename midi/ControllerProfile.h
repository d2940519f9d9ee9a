#pragma once

#include "midi/ControllerMapping.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

enum class ControllerEvidenceKind : std::int32_t
{
    vendorDocumentation = 0,
    ownConvention = 3, // the product's own convention, not a device's
};

// Where a profile's facts come from. Carried with the table; nothing reads it.
struct ControllerEvidence
{
    ControllerEvidenceKind kind = ControllerEvidenceKind::vendorDocumentation;
    std::string source;   // a manual's address, "vendor documentation", or the planning document's path
    std::string citation; // section, pages or table within the source
    std::string claim;    // what the source establishes for the profile

    bool operator==(const ControllerEvidence& other) const = default;
};

// One built-in controller profile: how a device, set up in one mode, drives the instrument.
struct ControllerProfile
{
    std::string id; // unique, lower case with hyphens
    std::string displayName;
    std::string vendor; // "Zavrin" for the product's own conventions
    std::string model;
    std::string mode;                      // the device mode, program or port set-up assumed
    std::string portLabel;                 // the MIDI input the user should pick
    std::vector<std::string> portPatterns; // lower-case fragments of the device's input names
    std::string setupText;
    std::vector<ControllerEvidence> evidence;
    ExpandedControllerProfile expanded; // the resolved bindings that applying uses

    bool operator==(const ControllerProfile& other) const = default;
};

// The vendor text that marks the product's own conventions.
inline constexpr std::string_view kOwnControllerVendor = "Zavrin";

// Roles of the knob and fader runs that several profiles share.
inline constexpr std::array<std::string_view, 8> kPerformanceRoles = {
    "phraseSwing", "phraseDynamics", "phraseImprov",      "phraseGlide",
    "phraseGate",  "phraseStrum",    "action:joystick.x", "action:joystick.y",
};
inline constexpr std::array<std::string_view, 8> kSoundRoles = {
    "filterCutoff", "filterResonance", "ampEnvAttack", "ampEnvRelease",
    "fxSatMix",     "fxCrushMix",      "fxReverbMix",  "percVolume",
};

// The 21 built-in profiles in table order, built and resolved (at revision 1) once, on the first
// call of this or of controllerProfileById; read-only afterwards, from any thread. References into
// it stay valid until the program ends.
const std::vector<ControllerProfile>& controllerProfiles();

} // namespace zavrin
