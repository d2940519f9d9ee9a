/*
 * Holds the shared helpers for turning document text into JSON and reading typed values out of it.
 * Parsing first checks size and nesting on the raw text, then runs the JSON parser and reports
 * failure as false. The readers come in two styles: the lenient ones take a pointer, as findMember
 * returns it, and answer null or nullopt for a missing or mistyped value, while the required ones
 * throw the JSON library's errors.
 */
#include "documents/DocumentJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zavrin
{

// Scans once, counting open brackets outside strings. It doesn't check that bracket kinds match;
// that is left to the parser.
bool jsonNestingWithin(std::string_view text, int limit) noexcept
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote doesn't end the
            // string and brackets after it still count as text.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            // Counts before comparing, so a limit of 2 accepts [[]] and rejects [[[]]].
            if (++depth > limit)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // Reached just when depth is above zero, so stray closers can't push the count
            // negative and hide later nesting.
            --depth;
        }
    }
    return true;
}

bool parseDocumentText(std::string_view text, Json& value) noexcept
{
    // Both caps are checked on the raw text, before the parser builds anything: a 100,000-deep array
    // must not reach the value tree (or its destruction).
    if (text.size() > kMaxDocumentTextBytes || !jsonNestingWithin(text, kMaxDocumentNesting))
        return false;
    try
    {
        // The assignment happens after a complete parse, so a syntax error leaves value as it was.
        value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions*/ true,
                            /*ignore_comments*/ false);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::string writeDocumentText(const Json& value)
{
    // Invalid UTF-8 is written as the replacement character; the library's default handler would
    // throw instead.
    return value.dump(2, ' ', /*ensure_ascii*/ false, Json::error_handler_t::replace);
}

std::string withCrLfLineEnds(std::string_view text)
{
    std::string stored;
    stored.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        // Expects LF-only text, as writeDocumentText produces; an existing CR LF would become CR
        // CR LF.
        if (c == '\n')
            stored += '\r';
        stored += c;
    }
    return stored;
}

const Json* findMember(const Json& object, const char* key) noexcept
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> clampedInteger(const Json* value, std::int64_t lo, std::int64_t hi) noexcept
{
    if (value == nullptr)
        return std::nullopt;
    // Unsigned must be tested first, because is_number_integer is also true for unsigned values
    // and reading a huge one as signed would turn it negative.
    if (value->is_number_unsigned())
    {
        const auto raw = value->get<std::uint64_t>();
        // A negative hi is below any unsigned value, and casting it would make a huge bound. With
        // 0 to 127, 300 gives 127.
        if (hi < 0 || raw > static_cast<std::uint64_t>(hi))
            return hi;
        return std::max(lo, static_cast<std::int64_t>(raw));
    }
    if (value->is_number_integer())
        return std::clamp(value->get<std::int64_t>(), lo, hi);
    return std::nullopt;
}

// Wraps instead of clamping: 300 gives 44 and -1 gives 255. Floats give nullopt.
std::optional<std::uint8_t> integerLowByte(const Json* value) noexcept
{
    if (value == nullptr)
        return std::nullopt;
    if (value->is_number_unsigned())
        return static_cast<std::uint8_t>(value->get<std::uint64_t>() & 0xFFu);
    if (value->is_number_integer())
        return static_cast<std::uint8_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()) & 0xFFu);
    return std::nullopt;
}

std::optional<std::string_view> stringText(const Json* value) noexcept
{
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    // The view points into the JSON value's own string, so it is valid only while that value lives
    // unchanged.
    return std::string_view(value->get_ref<const std::string&>());
}

std::optional<bool> booleanValue(const Json* value) noexcept
{
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::int64_t requiredWholeNumber(const Json& object, const char* key, std::int64_t lo, std::int64_t hi)
{
    // Throws when the key is missing or object is not a JSON object.
    const Json& value = object.at(key);
    std::int64_t whole = 0;
    bool inRange = false;
    if (value.is_number_unsigned())
    {
        const auto raw = value.get<std::uint64_t>();
        inRange = raw <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        whole = inRange ? static_cast<std::int64_t>(raw) : 0;
    }
    else if (value.is_number_integer())
    {
        whole = value.get<std::int64_t>();
        inRange = true;
    }
    else if (value.is_number_float())
    {
        // Converting a double outside the integer's range is undefined; check before converting.
        const double truncated = std::trunc(value.get<double>());
        // The upper bound is exclusive because 2^63 is exactly representable as a double but is
        // one more than the largest int64.
        inRange = std::isfinite(truncated) && truncated >= -9223372036854775808.0 &&
                  truncated < 9223372036854775808.0;
        // Fractions drop toward zero before the range check, so 3.9 reads as 3, and -0.5 reads as
        // 0 and passes a lo of 0.
        whole = inRange ? static_cast<std::int64_t>(truncated) : 0;
    }
    else
    {
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be a number", &value);
    }
    // Out-of-range numbers are refused here, not clamped as in clampedInteger.
    if (!inRange || whole < lo || whole > hi)
        throw Json::out_of_range::create(406, std::string("\"") + key + "\" is out of range", &value);
    return whole;
}

std::string requiredString(const Json& object, const char* key)
{
    const Json& value = object.at(key);
    if (!value.is_string())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be a string", &value);
    return value.get<std::string>();
}

const Json& requiredArray(const Json& object, const char* key, std::size_t minimumSize)
{
    const Json& value = object.at(key);
    if (!value.is_array())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be an array", &value);
    if (value.size() < minimumSize)
        throw Json::out_of_range::create(401, std::string("\"") + key + "\" is too short", &value);
    // Refers into object, so it must not outlive it.
    return value;
}

std::string_view ownerToken(PresetOwner owner) noexcept
{
    return owner == PresetOwner::global ? "global" : "user";
}

PresetOwner ownerFromToken(std::string_view token) noexcept
{
    // Any other token, including an empty or differently cased one, reads as user.
    return token == "global" ? PresetOwner::global : PresetOwner::user;
}

} // namespace zavrin
