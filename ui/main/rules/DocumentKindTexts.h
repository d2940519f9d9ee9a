#pragma once

// The texts the main window shows about each of the four document kinds, by the window's dialog
// target (0 synth preset, 1 chord bank, 2 phrase bank, 3 performance).

#include <string_view>

namespace zavrin::ui
{

struct DocumentKindTexts
{
    std::string_view kindLabel;      // "Chord Bank": the unsaved-changes and delete dialogs' kind
    std::string_view saveAsTitle;    // "Save Chord Bank"
    std::string_view saveFailureNotice;
};

// False for a target outside 0..3, leaving `texts` as it was.
bool documentKindTexts(int target, DocumentKindTexts& texts) noexcept;

} // namespace zavrin::ui
