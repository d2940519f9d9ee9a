#include "documents/BankDocs.h"

#include "documents/DocumentJson.h"
#include "documents/ElementJson.h"

namespace zavrin
{

namespace
{

template <typename Element, std::size_t N>
Json elementArray(const std::array<Element, N>& elements)
{
    Json array = Json::array();
    for (const Element& element : elements)
        array.push_back(element);
    return array;
}

// A bank needs all sixteen pads; elements after the sixteenth are ignored.
template <typename Element, std::size_t N>
void readElements(const Json& object, const char* key, std::array<Element, N>& elements)
{
    const Json& array = requiredArray(object, key, N);
    for (std::size_t i = 0; i < N; ++i)
        from_json(array[i], elements[i]);
}

} // namespace

bool ChordBankDoc::operator==(const ChordBankDoc& other) const noexcept
{
    return id == other.id && name == other.name && owner == other.owner &&
           updatedAtUnix == other.updatedAtUnix && chords == other.chords;
}

void to_json(Json& json, const ChordBankDoc& doc)
{
    json = Json::object();
    writeDocumentIdentity(json, doc, "chordBank");
    json["chords"] = elementArray(doc.chords);
}

void from_json(const Json& json, ChordBankDoc& doc)
{
    readDocumentIdentity(json, doc);
    readElements(json, "chords", doc.chords);
}

void to_json(Json& json, const PhraseBankDoc& doc)
{
    json = Json::object();
    writeDocumentIdentity(json, doc, "phraseBank");
    json["phrases"] = elementArray(doc.phrases);
}

void from_json(const Json& json, PhraseBankDoc& doc)
{
    readDocumentIdentity(json, doc);
    readElements(json, "phrases", doc.phrases);
}

std::string toJsonString(const ChordBankDoc& doc, int /*indent*/)
{
    return writeDocumentText(Json(doc));
}

std::string toJsonString(const PhraseBankDoc& doc, int /*indent*/)
{
    return writeDocumentText(Json(doc));
}

bool fromJsonString(std::string_view text, ChordBankDoc& doc) noexcept
{
    return readDocumentText(text, doc);
}

bool fromJsonString(std::string_view text, PhraseBankDoc& doc) noexcept
{
    return readDocumentText(text, doc);
}

} // namespace zavrin
