#include "online/updates/ReleaseManifest.h"

#include "documents/DocumentJson.h"

#include <limits>

namespace zavrin
{
namespace
{

// The longest run of digits at `at`; nothing for an empty run or a value beyond a signed 32-bit one.
std::optional<std::int32_t> parseComponent(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    std::int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
    {
        value = value * 10 + (text[at] - '0');
        // Checked at every digit, so a long run of digits never overflows the accumulator.
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        ++at;
    }
    if (at == start)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::optional<SemVer> parseSemVer(std::string_view text)
{
    SemVer version{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < version.size(); ++part)
    {
        if (part > 0)
        {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        const auto component = parseComponent(text, at);
        if (!component)
            return std::nullopt;
        version[part] = *component;
    }
    if (at != text.size())
        return std::nullopt;
    return version;
}

bool isNewerVersion(std::string_view candidate, std::string_view reference)
{
    const auto a = parseSemVer(candidate);
    const auto b = parseSemVer(reference);
    return a && b && *a > *b;
}

bool isUpdateCheckDue(std::int64_t now, std::optional<std::int64_t> lastCheck) noexcept
{
    if (!lastCheck)
        return true;
    // Differences of stored stamps can be anything; computed wide so that none overflows.
    const auto d = static_cast<long double>(now) - static_cast<long double>(*lastCheck);
    return !(d >= -kUpdateCheckIntervalSeconds && d < kUpdateCheckIntervalSeconds);
}

bool readReleaseManifest(std::string_view text, ReleaseManifestDoc& target) noexcept
{
    Json value;
    if (!parseDocumentText(text, value) || !value.is_object())
        return false;
    try
    {
        ReleaseManifestDoc fresh;
        if (const Json* v = findMember(value, "schemaVersion"))
        {
            // Any number that fits; the value itself is not used.
            if (!v->is_number())
                return false;
            const double n = v->get<double>();
            if (!(n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()))
                return false;
            fresh.schemaVersion = static_cast<std::int32_t>(n);
        }
        for (const auto& [key, field] : {std::pair{"productId", &fresh.productId},
                                         std::pair{"writerVersion", &fresh.writerVersion},
                                         std::pair{"latestVersion", &fresh.latestVersion}})
        {
            if (const Json* v = findMember(value, key))
            {
                if (!v->is_string())
                    return false;
                *field = v->get<std::string>();
            }
        }
        target = std::move(fresh);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace zavrin
