#pragma once

// The performance document: everything set up for one piece. A synth preset, a chord bank and a
// phrase bank, each as a complete copy with the id of the document it came from, plus the values of
// the performance parameters.

#include "documents/BankDocs.h"
#include "documents/ParamMap.h"
#include "documents/PresetOwner.h"
#include "documents/SynthPresetDoc.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zavrin
{

inline constexpr int kPerformanceDocSchemaVersion = 2;

// Bank equality by content and identity (the schema version never counts).
bool samePhraseBank(const PhraseBankDoc& a, const PhraseBankDoc& b) noexcept;

// One child of a performance: its content and where it came from.
template <typename Doc>
struct LoadedChild
{
    std::optional<std::string> sourceId; // the stored document it was loaded from or saved as
    bool dirty = false;                  // differed from that document when the performance was built
    Doc data{};

    // The source id (absent differs from empty) and the content; `dirty` never counts.
    bool operator==(const LoadedChild& other) const noexcept
    {
        if (sourceId != other.sourceId)
            return false;
        if constexpr (std::is_same_v<Doc, PhraseBankDoc>)
            return samePhraseBank(data, other.data);
        else
            return data == other.data;
    }
};

struct PerformanceDoc
{
    std::int32_t schemaVersion = kPerformanceDocSchemaVersion;
    std::string id;
    std::string name;
    PresetOwner owner = PresetOwner::user;
    std::int64_t updatedAtUnix = 0;
    LoadedChild<SynthPresetDoc> synthPreset;
    LoadedChild<ChordBankDoc> chordBank;
    LoadedChild<PhraseBankDoc> phraseBank;
    ParamMap params; // performance parameter values by serialized name; not checked against the registry

    // Identity, the three children and the values; schema versions and dirty flags never count, so
    // only a change of content makes a performance differ from the one last loaded or saved.
    bool operator==(const PerformanceDoc& other) const noexcept;
};

void to_json(nlohmann::json& json, const PerformanceDoc& doc);
// Throws the JSON library's error on a missing or mistyped key or a child its own reader refuses.
void from_json(const nlohmann::json& json, PerformanceDoc& doc);

// The text form: sorted keys, indent 2, LF line ends, no final line end; the indent is ignored.
std::string toJsonString(const PerformanceDoc& doc, int indent = 2);

// Parses and converts `text`; on success replaces `doc` and returns true, on any failure returns
// false and leaves `doc` exactly as it was.
bool fromJsonString(std::string_view text, PerformanceDoc& doc) noexcept;

} // namespace zavrin
