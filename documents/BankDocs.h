#pragma once

// The chord bank and phrase bank documents: the sixteen chords of the chord pads or the sixteen
// phrases of the phrase pads, with the identity and modification time every document carries. Each is
// a preset file of its own, a factory document and a child of a performance.

#include "documents/PresetOwner.h"
#include "engine/chords/Chord.h"
#include "engine/phrases/Phrase.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavrin
{

inline constexpr int kChordBankDocSchemaVersion = 2;
inline constexpr int kPhraseBankDocSchemaVersion = 2;

struct ChordBankDoc
{
    std::int32_t schemaVersion = kChordBankDocSchemaVersion;
    std::string id;   // unique within the owner's list; also the stem of the preset file's name
    std::string name; // display name
    PresetOwner owner = PresetOwner::user;
    std::int64_t updatedAtUnix = 0; // last save, whole seconds since 1970-01-01 UTC
    std::array<Chord, 16> chords{}; // pads 1 to 16

    // Identity, time and the chords; the schema version never counts, so a bank read from an older
    // file equals the same bank once saved again.
    bool operator==(const ChordBankDoc& other) const noexcept;
};

struct PhraseBankDoc
{
    std::int32_t schemaVersion = kPhraseBankDocSchemaVersion;
    std::string id;
    std::string name;
    PresetOwner owner = PresetOwner::user;
    std::int64_t updatedAtUnix = 0;
    std::array<Phrase, kPhraseBankSize> phrases{}; // pads 1 to 16
};

// The JSON objects. `from_json` is strict about the document's own keys (each required, with its
// type) and throws the JSON library's error when one is missing or wrong; the chords and phrases
// inside are read leniently.
void to_json(nlohmann::json& json, const ChordBankDoc& doc);
void from_json(const nlohmann::json& json, ChordBankDoc& doc);
void to_json(nlohmann::json& json, const PhraseBankDoc& doc);
void from_json(const nlohmann::json& json, PhraseBankDoc& doc);

// The text form: sorted keys, indent 2, LF line ends, no final line end. The indent argument is
// accepted for the callers' sake and ignored; documents are always indented by 2.
std::string toJsonString(const ChordBankDoc& doc, int indent = 2);
std::string toJsonString(const PhraseBankDoc& doc, int indent = 2);

// Parses and converts `text`; on success replaces `doc` and returns true, on any failure returns
// false and leaves `doc` exactly as it was.
bool fromJsonString(std::string_view text, ChordBankDoc& doc) noexcept;
bool fromJsonString(std::string_view text, PhraseBankDoc& doc) noexcept;

} // namespace zavrin
