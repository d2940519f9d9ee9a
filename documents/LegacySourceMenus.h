#pragma once

// Stored menu indices of the sound sources, translated from the menus of earlier versions into
// later ones. A stored index is turned into the token of the sound it named under its own menu and
// then into that token's index in the next menu. Each function name ends with the plug-in state
// version whose menu it produces; the synth preset reader runs them at its own versions too. The
// maps and cells are changed in place; indices outside a menu, and values that are not finite,
// name no sound and select the menu's first entry.

#include "documents/BindingDocs.h"
#include "documents/ParamMap.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

// The percussion menus of earlier versions, index 0 first.
extern const std::array<std::string_view, 15> kLegacyPercussionTokens;
extern const std::array<std::string_view, 14> kPercussionTokensV23;
extern const std::array<std::string_view, 17> kPercussionTokensV28;
// The sounds of the old simplified percussion macro at its steps 1 to 5 (entry 0 is never read).
extern const std::array<std::string_view, 6> kSimplifiedPercussionTokensV28;

// A voice 1 wavetable that was retired, and the table that now stands in for it.
struct TokenReplacement
{
    std::string_view retired;
    std::string_view replacement;
};

extern const std::array<TokenReplacement, 74> kVoice1TrimReplacements;

// The oldest voice 2 menu: the four oscillators and 96 wavetables; a new list on each call.
std::vector<std::string> legacyVoice2Tokens();

// The voice 1 menu of plug-in state version 28: the same 100 tokens as the oldest voice 2 menu.
// Built once, safely from any thread, and kept until exit.
const std::vector<std::string>& voice1TokensV28();

// The stored value of a parameter (its registry default when absent) as a menu index, rounded
// with halves away from zero; -1 for a value that is not finite.
int storedIndex(const ParamMap& params, ParamID id);

// The oldest menus, where voice 1 was the sampled voice and voice 2 the wavetable voice: swaps the
// two voices (with their settings and the cells aimed at their volumes) when their sounds now
// belong to the other voice, and brings voice 1 to the version 28 order, voice 2 to the current
// library and the percussion to the version 23 order.
void migrateLegacySourceMenus(ParamMap& params, std::vector<ModMatrixCellDoc>& cells);

// Percussion from the version 23 order to the version 28 order.
void migratePercussionMenuV24(ParamMap& params);

// Voice 1 from the version 28 order to the current library, retired wavetables replaced.
void migrateVoice1MenuV29(ParamMap& params);

// Percussion and the simplified percussion macro from the version 28 order to the current library.
void migratePercussionMenuV30(ParamMap& params);

} // namespace zavrin
