#pragma once

// The installation identity and its deletion proof, made on this machine as a pair: the proof is a
// fresh random secret, and the identity is derived from it by SHA-256, so the service can check a
// proof against an identity it knows without having seen the proof before.

#include <optional>
#include <string>

namespace zavrin::ui
{

struct AnalyticsIdentity
{
    struct Credential
    {
        // "v2_" followed by the 64 lowercase hexadecimal digits of the digest of the proof's bytes.
        std::string installationId;
        // Secret: 64 lowercase hexadecimal digits of 32 random bytes. Never logged or shown.
        std::string deletionProof;
    };

    // A new pair, or nothing when the kernel's secure random source fails.
    static std::optional<Credential> generate();

    // The 64 lowercase hexadecimal digits of SHA-256 over the 32 bytes the proof encodes, or "" when
    // the proof is not exactly 64 lowercase hexadecimal digits.
    static std::string digestProof(const std::string& proof);
};

} // namespace zavrin::ui
