#pragma once

// The single-cycle wavetables, made by additive synthesis from recipes that fit their names.

#include "tools/resgen/Catalogue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin::resgen
{

constexpr int kWavetableLength = 2048;
constexpr int kWavetableSampleRate = 44100;

// One cycle of every catalogue table, as 16-bit samples, levelled so that each table multiplied by
// its gain trim has the same loudness. False with a message for a name without a recipe.
bool makeWavetables(const std::vector<CatalogueWavetable>& tables, std::vector<std::vector<int16_t>>& cycles,
                    std::string& error);

} // namespace zavrin::resgen
