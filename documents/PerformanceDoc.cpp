#include "documents/PerformanceDoc.h"

#include "documents/DocumentJson.h"
#include "documents/ParamMapJson.h"

namespace zavrin
{

namespace
{

template <typename Doc>
Json childJson(const LoadedChild<Doc>& child)
{
    Json object = Json::object();
    object["data"] = Json(child.data);
    object["dirty"] = child.dirty;
    object["sourceId"] = child.sourceId ? Json(*child.sourceId) : Json(nullptr);
    return object;
}

// The key is required, but a value that is not an object is the default child. Inside, only the
// data can fail the read: it goes through the strict reader of its kind (the synth preset's one
// upgrading it on the way).
template <typename Doc>
LoadedChild<Doc> readChild(const Json& object, const char* key)
{
    const Json& value = object.at(key);
    LoadedChild<Doc> child;
    const Json* data = findMember(value, "data");
    if (const auto sourceId = stringText(findMember(value, "sourceId")))
        child.sourceId = std::string(*sourceId);
    child.dirty = booleanValue(findMember(value, "dirty")).value_or(false);
    if (data != nullptr)
        from_json(*data, child.data);
    else if constexpr (std::is_same_v<Doc, SynthPresetDoc>)
        // A synth child without data holds what its written form reads back as: every parameter at
        // its default. Left empty, saving and reopening the performance would change it.
        fillMissingSynthParams(child.data.params);
    return child;
}

} // namespace

bool samePhraseBank(const PhraseBankDoc& a, const PhraseBankDoc& b) noexcept
{
    return a.id == b.id && a.name == b.name && a.owner == b.owner && a.updatedAtUnix == b.updatedAtUnix &&
           a.phrases == b.phrases;
}

bool PerformanceDoc::operator==(const PerformanceDoc& other) const noexcept
{
    return id == other.id && name == other.name && owner == other.owner &&
           updatedAtUnix == other.updatedAtUnix && synthPreset == other.synthPreset &&
           chordBank == other.chordBank && phraseBank == other.phraseBank && params == other.params;
}

void to_json(Json& json, const PerformanceDoc& doc)
{
    json = Json::object();
    writeDocumentIdentity(json, doc, "performance");
    json["synthPreset"] = childJson(doc.synthPreset);
    json["chordBank"] = childJson(doc.chordBank);
    json["phraseBank"] = childJson(doc.phraseBank);
    json["params"] = paramMapJson(doc.params);
}

void from_json(const Json& json, PerformanceDoc& doc)
{
    PerformanceDoc read;
    readDocumentIdentity(json, read);
    read.synthPreset = readChild<SynthPresetDoc>(json, "synthPreset");
    read.chordBank = readChild<ChordBankDoc>(json, "chordBank");
    read.phraseBank = readChild<PhraseBankDoc>(json, "phraseBank");
    read.params = requiredParamMap(json, "params", /*booleansAsNumbers*/ false);
    doc = std::move(read);
}

std::string toJsonString(const PerformanceDoc& doc, int /*indent*/)
{
    return writeDocumentText(Json(doc));
}

bool fromJsonString(std::string_view text, PerformanceDoc& doc) noexcept
{
    return readDocumentText(text, doc);
}

} // namespace zavrin
