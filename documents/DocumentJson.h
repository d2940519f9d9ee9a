#pragma once

// The JSON vocabulary every document reader and writer shares: the guarded edge where outside text
// becomes a JSON value, the one text form documents are written in, the lenient number readers of the
// records inside a document and the strict ones of the document itself.

#include "documents/PresetOwner.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zavrin
{

using Json = nlohmann::json;

// Outside text larger than this is refused before it is parsed; documents are a few hundred kB.
inline constexpr std::size_t kMaxDocumentTextBytes = 16u * 1024u * 1024u;
// Deeper nesting of arrays and objects is refused before the value is built; documents need about 8.
inline constexpr int kMaxDocumentNesting = 64;

// True when no array or object in `text` is nested deeper than `limit` (strings are skipped, so
// brackets inside them do not count). Malformed text may be over-counted, never under-counted.
bool jsonNestingWithin(std::string_view text, int limit) noexcept;

// Parses one whole document text into `value`: size and nesting capped, a leading UTF-8 byte order
// mark skipped, no comments, strings of well-formed UTF-8 only, nothing but white space after the
// value. False on any failure; never throws.
bool parseDocumentText(std::string_view text, Json& value) noexcept;

// The text form of every document: keys sorted, indent 2, non-ASCII written as UTF-8, LF line ends
// and no final line end. Bytes that are not UTF-8 are written as U+FFFD rather than failing.
std::string writeDocumentText(const Json& value);

// The text as a preset or settings file stores it: every LF turned into CR LF.
std::string withCrLfLineEnds(std::string_view text);

// Parses `text` and converts it with the document's strict `from_json` into a fresh document, and
// only when both succeed replaces `target`. Every parse or conversion error leaves `target` exactly
// as it was and gives false.
template <typename Doc>
bool readDocumentText(std::string_view text, Doc& target) noexcept
{
    Json value;
    if (!parseDocumentText(text, value))
        return false;
    try
    {
        Doc fresh{};
        from_json(value, fresh);
        target = std::move(fresh);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Lenient readers of the records inside documents: absent, mistyped or out-of-range values never
// fail; they give nothing (the caller keeps its default) or are clamped.

// The member `key` of an object, or null when the value is not an object or has no such member.
const Json* findMember(const Json& object, const char* key) noexcept;

// A JSON integer (a number written without fraction or exponent) clamped to lo..hi, or nothing for
// any other value. The full 64-bit value is clamped, so a huge integer lands on a bound.
std::optional<std::int64_t> clampedInteger(const Json* value, std::int64_t lo, std::int64_t hi) noexcept;

// The low eight bits of a JSON integer (two's complement), or nothing for any other value.
std::optional<std::uint8_t> integerLowByte(const Json* value) noexcept;

// The text of a JSON string, or nothing for any other value.
std::optional<std::string_view> stringText(const Json* value) noexcept;

// A JSON boolean, or nothing for any other value (0 and 1 are integers, not booleans).
std::optional<bool> booleanValue(const Json* value) noexcept;

// Strict readers of a document's own keys: a missing key or a wrong type throws the JSON library's
// error, which the reader's edge turns into a failed read.

// A required number with any fraction dropped, which must then lie in lo..hi (1e300 or a value
// beyond the field's type fails the read instead of being converted).
std::int64_t requiredWholeNumber(const Json& object, const char* key, std::int64_t lo, std::int64_t hi);

// A required string.
std::string requiredString(const Json& object, const char* key);

// A required array of at least `minimumSize` elements.
const Json& requiredArray(const Json& object, const char* key, std::size_t minimumSize);

// "owner" as stored: exactly "global" is the shared list, anything else the user's.
std::string_view ownerToken(PresetOwner owner) noexcept;
PresetOwner ownerFromToken(std::string_view token) noexcept;

// The identity every document carries: schema version, id, name, owner and modification time, and
// the "kind" key that is written but never read.
template <typename Doc>
void writeDocumentIdentity(Json& object, const Doc& doc, std::string_view kind)
{
    object["schemaVersion"] = doc.schemaVersion;
    object["id"] = doc.id;
    object["kind"] = kind;
    object["name"] = doc.name;
    object["owner"] = ownerToken(doc.owner);
    object["updatedAtUnix"] = doc.updatedAtUnix;
}

template <typename Doc>
void readDocumentIdentity(const Json& object, Doc& doc)
{
    doc.schemaVersion = static_cast<std::int32_t>(requiredWholeNumber(object, "schemaVersion", INT32_MIN, INT32_MAX));
    doc.id = requiredString(object, "id");
    doc.name = requiredString(object, "name");
    doc.owner = ownerFromToken(requiredString(object, "owner"));
    doc.updatedAtUnix = requiredWholeNumber(object, "updatedAtUnix", INT64_MIN, INT64_MAX);
}

} // namespace zavrin
