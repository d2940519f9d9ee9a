/*
 * Makes a random secret as hexadecimal text and derives the public identity from it. generate
 * passes its own text through digestProof, so a new pair and a later check share the same decoding
 * and hashing.
 */
#include "online/AnalyticsIdentity.h"

#include "online/PrivateFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <cstdint>

namespace zavrin::ui
{
namespace
{

constexpr std::size_t kSecretBytes = 32;

std::string lowerHex(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}

// Uppercase digits give -1 too, so a proof has only one accepted spelling. For 'b' the result is
// 98 - 97 + 10 = 11.
int nibbleOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<AnalyticsIdentity::Credential> AnalyticsIdentity::generate()
{
    std::array<std::uint8_t, kSecretBytes> secret {};
    if (!secureRandomBytes(secret.data(), secret.size()))
        return std::nullopt;

    Credential credential;
    credential.deletionProof = lowerHex(secret.data(), secret.size());
    credential.installationId = "v2_" + digestProof(credential.deletionProof);
    // Only the raw bytes are cleared here; their text form stays in the credential for the caller.
    secret.fill(0);
    return credential;
}

std::string AnalyticsIdentity::digestProof(const std::string& proof)
{
    if (proof.size() != kSecretBytes * 2)
        return {};

    std::array<std::uint8_t, kSecretBytes> secret {};
    for (std::size_t i = 0; i < kSecretBytes; ++i)
    {
        const int high = nibbleOf(proof[2 * i]);
        const int low = nibbleOf(proof[2 * i + 1]);
        if (high < 0 || low < 0)
            return {};
        // The pair "a7" gives high 10 and low 7, so the byte is 10 * 16 + 7 = 167.
        secret[i] = static_cast<std::uint8_t>((high << 4) | low);
    }

    // The digest is taken over the bytes, not over their text.
    const auto digest = juce::SHA256(secret.data(), secret.size()).getRawData();
    secret.fill(0);
    return lowerHex(static_cast<const std::uint8_t*>(digest.getData()), digest.getSize());
}

} // namespace zavrin::ui
