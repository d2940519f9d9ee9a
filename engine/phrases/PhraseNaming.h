#pragma once

#include "engine/phrases/Phrase.h"
#include "engine/phrases/PhraseProfile.h"

#include <array>

namespace zavrin
{

// A short name for a generated phrase, at most a qualifier and a role word ("Offbeat Dyads",
// "Stabs"), as a NUL-terminated 32-byte field.
std::array<char, 32> generatePhraseName(const PhraseFunction& function,
                                        const PhraseProfile& profile) noexcept;

// `name`, or when another pad than `excludedPad` already carries it (ignoring case) the first free
// "name N" for N = 2, 3, ... A name too long to take its number keeps as much of itself as leaves room
// for it, so the result never clashes.
std::array<char, 32> makeUniquePhraseName(const std::array<Phrase, kPhraseBankSize>& bank,
                                          const std::array<char, 32>& name, int excludedPad) noexcept;

} // namespace zavrin
