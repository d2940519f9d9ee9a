#pragma once

// The short notices the main window shows after events of the settings dialog.

#include <string_view>

namespace zavrin::ui
{

inline constexpr std::string_view kMidiMappingsClearedNotice = "MIDI mappings cleared";

// The notice after a privacy choice was applied, by how it ended (0 sharing switched on, 1 stopped
// with the data deleted, 2 kept with the earlier data deleted, 3 on without deletion, 4 stopped with
// the data kept). Empty: nothing to say (3, and any value the dialog does not report).
std::string_view consentOutcomeNotice(int outcome) noexcept;

// The notice after a privacy choice could not be applied, by whether usage is shared now.
std::string_view consentFailureNotice(bool sharingOn) noexcept;

} // namespace zavrin::ui
