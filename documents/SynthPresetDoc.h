#pragma once

// The synth preset document: the sound's parameter values, its modulation cells, the synth mode it
// was made in and its identity. It is a preset file, a factory document and the synth child of a
// performance. Its reader accepts every older schema version and upgrades it on the way in.

#include "documents/BindingDocs.h"
#include "documents/ParamMap.h"
#include "documents/PresetOwner.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

inline constexpr int kSynthPresetDocSchemaVersion = 25;

struct SynthPresetDoc
{
    std::int32_t schemaVersion = kSynthPresetDocSchemaVersion;
    std::string id;
    std::string name;
    PresetOwner owner = PresetOwner::user;
    std::int64_t updatedAtUnix = 0;
    ParamMap params;                        // by serialized name; unknown names are kept
    bool simplified = false;                // made in the simplified (macro) synth mode
    std::vector<ModMatrixCellDoc> modMatrix; // in stored order
    std::string productId;
    std::string writerVersion;

    // The sound and the identity; the schema version and the product and writer tokens never
    // count, so a preset read from an older file equals the same preset once saved again.
    bool operator==(const SynthPresetDoc& other) const noexcept;
};

// Adds every synth preset parameter the map lacks at its registry default, walking the registry in
// order; names already present keep their values.
void fillMissingSynthParams(ParamMap& params);

// The JSON object. `from_json` throws the JSON library's error on a missing or mistyped key; after a
// successful read the document is at the current version and holds every synth preset parameter.
void to_json(nlohmann::json& json, const SynthPresetDoc& doc);
void from_json(const nlohmann::json& json, SynthPresetDoc& doc);

// The text form: sorted keys, indent 2, LF line ends, no final line end.
std::string toJsonString(const SynthPresetDoc& doc, int indent = 2);

// Parses, converts and upgrades `text`; on success replaces `doc` and returns true, on any failure
// returns false and leaves `doc` exactly as it was.
bool fromJsonString(std::string_view text, SynthPresetDoc& doc) noexcept;

} // namespace zavrin
