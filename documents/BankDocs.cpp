/*
 * Converts chord banks and phrase banks to JSON and back through two shared templates, so the
 * public overloads differ just in the kind token, the array key and the element type. The text
 * writers build a Json from the document, which calls the matching to_json here, and pass it to
 * the shared text writer. The text readers hand the document to the shared reader.
 */
#include "documents/BankDocs.h"

#include "documents/DocumentJson.h"
#include "documents/ElementJson.h"

namespace zavrin
{

namespace
{

// A bank is the document identity plus its sixteen pads under one key.
template <typename Doc, typename Element, std::size_t N>
void writeBank(Json& json, const Doc& doc, std::string_view kind, const char* key,
               const std::array<Element, N>& elements)
{
    // Starting from a fresh object drops whatever the caller's value held before.
    json = Json::object();
    writeDocumentIdentity(json, doc, kind);
    Json array = Json::array();
    for (const Element& element : elements)
        array.push_back(element);
    json[key] = std::move(array);
}

// All sixteen pads are required; elements after the sixteenth are ignored.
template <typename Doc, typename Element, std::size_t N>
void readBank(const Json& json, Doc& doc, const char* key, std::array<Element, N>& elements)
{
    readDocumentIdentity(json, doc);
    // Throws when the key is missing, is not an array or holds fewer than N elements, so the
    // unchecked indexing below stays in bounds: 15 entries throw, 17 pass and the last is left
    // unread.
    const Json& array = requiredArray(json, key, N);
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
    writeBank(json, doc, "chordBank", "chords", doc.chords);
}

void from_json(const Json& json, ChordBankDoc& doc)
{
    readBank(json, doc, "chords", doc.chords);
}

void to_json(Json& json, const PhraseBankDoc& doc)
{
    writeBank(json, doc, "phraseBank", "phrases", doc.phrases);
}

void from_json(const Json& json, PhraseBankDoc& doc)
{
    readBank(json, doc, "phrases", doc.phrases);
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
