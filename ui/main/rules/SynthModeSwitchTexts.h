#pragma once

// The question the window asks before switching the synth mode, which converts the live sound.

#include <string>
#include <string_view>

namespace zavrin::ui
{

struct SynthModeSwitchTexts
{
    std::string message;
    std::string confirmLabel;
};

// Towards the simplified synth the settings go back to defaults; towards the advanced synth the
// loaded performance and synth preset (their names in typographic quotes) are converted.
SynthModeSwitchTexts synthModeSwitchTexts(bool toSimplified, std::string_view performanceName,
                                          std::string_view synthPresetName);

} // namespace zavrin::ui
