#pragma once

#include "presets/PresetNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin::ui
{

// Whether a save dialog accepts a name: not empty once trimmed, not ending in "*" (the mark of a
// changed document), and not taken by another of `names` (the names the window listed, all of the
// document's group). In overwrite mode the document being replaced does not count against it.
bool presetNameAcceptable(const juce::String& name, const std::vector<PresetNameRef>& names, std::uint32_t owner,
                          const std::string& currentPresetId, bool overwrite);

// The mode choice of the save dialogs.
inline constexpr int kCreateNewPresetId = 1;
inline constexpr int kOverwriteExistingPresetId = 2;

// Fills a mode choice: "Overwrite Existing Preset" enabled and selected only when allowed, else
// "Create New Preset".
void setUpSaveModeChoice(juce::ComboBox& choice, bool overwriteAllowed);

// A failed save, as a save dialog shows it.
inline constexpr const char* kSaveFailedText = "Save failed. Please try again.";

} // namespace zavrin::ui
