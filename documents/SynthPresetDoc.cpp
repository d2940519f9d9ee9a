#include "documents/SynthPresetDoc.h"

#include "documents/DocumentJson.h"
#include "documents/ElementJson.h"
#include "documents/ParamMapJson.h"
#include "documents/SynthPresetMigrations.h"

#include <cstdint>

namespace zavrin
{

namespace
{

// The stored version as the JSON library converts it (a fraction dropped, true and false as 1 and
// 0), after checking that the number fits: 1e300 must fail rather than convert to anything.
std::int32_t readSchemaVersion(const Json& object)
{
    const Json& value = object.at("schemaVersion");
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return static_cast<std::int32_t>(requiredWholeNumber(object, "schemaVersion", INT32_MIN, INT32_MAX));
}

// An optional key: absent gives `fallback`, present it must be of the expected type.
bool optionalBoolean(const Json& object, const char* key, bool fallback)
{
    const Json* value = findMember(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_boolean())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be a boolean", value);
    return value->get<bool>();
}

std::string optionalString(const Json& object, const char* key)
{
    return findMember(object, key) == nullptr ? std::string() : requiredString(object, key);
}

} // namespace

void fillMissingSynthParams(ParamMap& params)
{
    const ParamSchema* registry = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        if (registry[i].scope == ParamScope::SynthPreset)
            params.try_emplace(registry[i].serializedName, registry[i].defaultValue);
}

bool SynthPresetDoc::operator==(const SynthPresetDoc& other) const noexcept
{
    // Floats compare as floats, so NaN never equals and 0 equals -0.
    return id == other.id && name == other.name && owner == other.owner &&
           updatedAtUnix == other.updatedAtUnix && params == other.params && simplified == other.simplified &&
           modMatrix == other.modMatrix;
}

void to_json(Json& json, const SynthPresetDoc& doc)
{
    json = Json::object();
    writeDocumentIdentity(json, doc, "synthPreset");
    Json cells = Json::array();
    for (const ModMatrixCellDoc& cell : doc.modMatrix)
        cells.push_back(cell);
    json["modMatrix"] = std::move(cells);
    json["params"] = paramMapJson(doc.params);
    json["productId"] = doc.productId;
    json["simplified"] = doc.simplified;
    json["writerVersion"] = doc.writerVersion;
}

void from_json(const Json& json, SynthPresetDoc& doc)
{
    SynthPresetDoc read;
    read.schemaVersion = readSchemaVersion(json);
    read.id = requiredString(json, "id");
    read.name = requiredString(json, "name");
    read.owner = ownerFromToken(requiredString(json, "owner"));
    read.updatedAtUnix = requiredWholeNumber(json, "updatedAtUnix", INT64_MIN, INT64_MAX);
    read.params = requiredParamMap(json, "params", /*booleansAsNumbers*/ true);
    read.simplified = optionalBoolean(json, "simplified", false);
    read.productId = optionalString(json, "productId");
    read.writerVersion = optionalString(json, "writerVersion");
    if (const Json* cells = findMember(json, "modMatrix"); cells != nullptr && cells->is_array())
        for (const Json& cell : *cells)
            read.modMatrix.push_back(cell.get<ModMatrixCellDoc>());

    // A newer version runs no step and keeps the names it does not know, so saving it loses nothing.
    migrateSynthPresetParams(read.schemaVersion, read.params, read.modMatrix);
    fillMissingSynthParams(read.params);
    read.schemaVersion = kSynthPresetDocSchemaVersion;
    doc = std::move(read);
}

std::string toJsonString(const SynthPresetDoc& doc, int /*indent*/)
{
    return writeDocumentText(Json(doc));
}

bool fromJsonString(std::string_view text, SynthPresetDoc& doc) noexcept
{
    return readDocumentText(text, doc);
}

} // namespace zavrin
