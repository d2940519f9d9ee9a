#pragma once

#include "presets/PresetNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace zavrin::ui
{

// The mode selector of the save dialogs.
inline constexpr int kCreateNewPresetId = 1;
inline constexpr int kOverwriteExistingPresetId = 2;

// A failed save, as a save dialog shows it.
inline constexpr const char* kSaveFailedText = "Save failed. Please try again.";
inline constexpr const char* kNameEndsInStarText = "Names cannot end in *.";
inline constexpr const char* kNameTakenText = "This name is already in use by another preset.";

// What a save dialog shows for the name as typed.
struct PresetNameVerdict
{
    bool invalid = false;        // ends in "*" or taken: the field's border turns red
    bool saveEnabled = false;    // valid and not empty once trimmed
    bool messageVisible = false; // invalid, or the last save failed
    juce::String message;        // the failure first, then the star, then the taken name
};

// Judges `text` the way the library compares names: trimmed as it trims, then not ending in "*" (the
// mark of a changed document) and not taken by another of `names`. With the overwrite item selected
// (`modeItem` 2) the document `owner`/`currentId` being replaced does not count against it; an empty
// id excludes nothing. The text is never parsed: quotes and stars inside are plain characters.
PresetNameVerdict presetNameAcceptable(const juce::String& text, int modeItem, PresetOwner owner,
                                       const std::string& currentId, const std::vector<PresetNameRef>& names,
                                       bool saveFailed = false);

} // namespace zavrin::ui
