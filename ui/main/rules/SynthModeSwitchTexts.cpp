/*
 * Builds the confirmation message and button label for a synth mode switch, one fixed pair for
 * each direction. Only the switch to Advanced Mode works the two names into its message.
 */
#include "ui/main/rules/SynthModeSwitchTexts.h"

namespace zavrin::ui
{

namespace
{

// U+201C and U+201D in UTF-8.
constexpr std::string_view kOpenQuote = "\xE2\x80\x9C";
constexpr std::string_view kCloseQuote = "\xE2\x80\x9D";

std::string quoted(std::string_view name)
{
    std::string text;
    // Sizes are in bytes, and each quote mark takes three: a four-letter ASCII name needs 10.
    text.reserve(name.size() + kOpenQuote.size() + kCloseQuote.size());
    text.append(kOpenQuote).append(name).append(kCloseQuote);
    return text;
}

} // namespace

SynthModeSwitchTexts synthModeSwitchTexts(bool toSimplified, std::string_view performanceName,
                                          std::string_view synthPresetName)
{
    // Both names are ignored in this direction, so they may be empty.
    if (toSimplified)
        return {"Switching to Simplified Synth Mode will reset your synth settings to defaults. To preserve your "
                "exact Advanced Mode synthesizer settings, be sure to save any unsaved changes before switching.",
                "Switch to Simplified Synth Mode"};
    return {"Switching to Advanced Mode will convert the loaded Performance " + quoted(performanceName)
                + " and Synth Preset " + quoted(synthPresetName)
                + ", approximating their current settings, and discarding modulation mappings. To preserve your "
                  "exact Simplified Synth Mode presets, be sure to save any unsaved changes before switching.",
            "Switch to Advanced Mode"};
}

} // namespace zavrin::ui
