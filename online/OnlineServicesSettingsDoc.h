#pragma once

// The per-user state of the online services that every running instance shares: consent to share
// usage data and to check for updates, the installation identity with its deletion proof, the
// identities still to be deleted on the service, the receipts of applied privacy choices and the
// state of the update check. A plain value; the settings file keeps it on disk.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zavrin
{

// Stored as a signed 32-bit integer; other values can come from outside and are written as "".
enum class ConsentStatus : std::int32_t
{
    Undecided = 0,
    Granted = 1,
    Denied = 2,
};

// Written into every file and journal entry this version produces.
inline constexpr const char* kOnlineServicesWriterVersion = "0.8.0";
inline constexpr const char* kOnlineServicesProductId = "zavrin";

struct OnlineServicesSettingsDoc
{
    std::int32_t schemaVersion = 4;
    std::string productId = kOnlineServicesProductId;
    std::string writerVersion;
    // A document that was never stored shares usage data until the user stops it.
    ConsentStatus analyticsConsentStatus = ConsentStatus::Granted;
    std::int32_t analyticsConsentCopyVersion = 0;
    std::uint64_t analyticsConsentGeneration = 0;
    std::uint64_t privacyChoiceOrder = 0;
    std::optional<std::int64_t> analyticsConsentTimestampUnixSeconds;
    ConsentStatus updateCheckConsentStatus = ConsentStatus::Undecided;
    std::int32_t updateCheckConsentCopyVersion = 0;
    std::optional<std::int64_t> updateCheckConsentTimestampUnixSeconds;
    std::string installationId;
    // Secret: kept only in owner-only files and sent only with the deletion request of its identity.
    std::string installationDeletionProof;
    std::optional<std::int64_t> lastUpdateCheckUnixSeconds;
    std::string availableUpdateVersion;
    std::vector<std::string> pendingDeletionIds;
    std::map<std::string, std::string> pendingDeletionProofs;
    std::vector<std::string> appliedPrivacyIntents;

    bool operator==(const OnlineServicesSettingsDoc&) const = default;
};

// From a proof to the 64 hexadecimal digits of its digest, or "" for a malformed proof.
using ProofDigestFunction = std::function<std::string(const std::string&)>;

// True when the identity has the current form's prefix "v2_".
bool isVersion2Identity(const std::string& id);

// "v2_" plus 64 lowercase hexadecimal digits, with a proof of 64 lowercase hexadecimal digits.
bool isWellFormedIdentity(const std::string& id, const std::string& proof);

// An identity of an older form has no proof; a "v2_" identity is "v2_" plus the digest of its proof.
// A proof whose digest is empty belongs to no identity.
bool proofMatchesIdentity(const std::string& id, const std::string& proof, const ProofDigestFunction& digest);

// An unsigned JSON integer, or a signed one of at least 0; nothing for any other value (a negative or
// floating-point number included). Counters of the online files are read this way.
std::optional<std::uint64_t> nonNegativeJsonInteger(const nlohmann::json& value);

// Reads a stored document (schemas 1 to 4) into doc, replacing every field. Throws
// std::invalid_argument with a fixed message, or the JSON library's type errors; the messages never
// carry a stored value.
void from_json(const nlohmann::json& j, OnlineServicesSettingsDoc& doc);

// The stored form (schema 4), keys in byte order of their names.
void to_json(nlohmann::json& j, const OnlineServicesSettingsDoc& doc);

// Checks every identity of the document against its proof's digest: the active one, then each pending
// one in list order.
bool validateAnalyticsDeletionProofs(const OnlineServicesSettingsDoc& doc, const ProofDigestFunction& digest);

} // namespace zavrin
