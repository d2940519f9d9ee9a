#pragma once

#include <array>
#include <string_view>

// Names of the small integer values that some controls report with their gestures, shared by the
// control registry and the widgets that show the same choices.

namespace zavrin
{

// The rate buttons of both LFOs, by rate index.
inline constexpr std::array<std::string_view, 11> kLfoRateLabels = {
    "1/32", "1/16", "1/12", "1/8", "1/6", "1/4", "1/2", "1 bar", "2 bar", "3 bar", "4 bar"};

// The five effect slots of the synth page, by slot.
inline constexpr std::array<std::string_view, 5> kEffectSlotNames = {"COMPRESSION", "SATURATION",
                                                                     "BITCRUSHER", "DELAY", "REVERB"};

// Which side the chord and phrase grids stand on, by the global setting's value.
inline constexpr std::array<std::string_view, 2> kGridLayoutLabels = {"Chord L / Phrase R",
                                                                      "Phrase L / Chord R"};

// The window scale choices, by the settings dialog's index.
inline constexpr std::array<std::string_view, 8> kUiScaleLabels = {"Auto", "100%", "90%",  "80%",
                                                                   "70%",  "110%", "120%", "130%"};

// The four kinds of preset document, by the index a "preset.created" gesture carries.
inline constexpr std::array<std::string_view, 4> kPresetTypeLabels = {"performance", "chord_bank",
                                                                      "phrase_bank", "synth_preset"};

// The chord sizes, by polyphony index.
inline constexpr std::array<std::string_view, 3> kPolyphonyLabels = {"4-note", "5-note", "6-note"};

} // namespace zavrin
