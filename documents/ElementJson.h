#pragma once

// The one JSON form of a chord, a phrase and a modulation cell, shared by the bank, performance and
// synth-preset documents and by the plug-in state. The readers are lenient: they never fail, and a
// missing, mistyped or out-of-range value takes its default or is clamped, so every read ends with a
// valid record. Whether a document as a whole is acceptable is decided by the document's reader.
//
// These follow the JSON library's conversion hooks, so arrays and vectors of the records convert
// element by element.

#include "documents/BindingDocs.h"
#include "engine/chords/Chord.h"
#include "engine/phrases/Phrase.h"

#include <nlohmann/json_fwd.hpp>

namespace zavrin
{

void to_json(nlohmann::json& json, const Chord& chord);
void from_json(const nlohmann::json& json, Chord& chord);

void to_json(nlohmann::json& json, const PhraseCell& cell);
void to_json(nlohmann::json& json, const Phrase& phrase);
void from_json(const nlohmann::json& json, Phrase& phrase);

void to_json(nlohmann::json& json, const ModMatrixCellDoc& cell);
void from_json(const nlohmann::json& json, ModMatrixCellDoc& cell);

} // namespace zavrin
