/*
 * Converts the settings document to and from JSON and refuses documents whose identities and
 * proofs do not fit together. from_json fills a fresh document from schema 1 to 4,
 * readPendingIdentities brings older forms up to date, checkIdentities examines the result, and
 * only then is the caller's document assigned, so a throw leaves it unchanged. These checks
 * concern form alone; validateAnalyticsDeletionProofs recomputes the digests with a function the
 * caller supplies, which keeps hashing out of this code.
 */
#include "online/OnlineServicesSettingsDoc.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace zavrin
{
namespace
{

constexpr std::size_t kHexDigits = 64;
constexpr const char* kIdentityPrefix = "v2_";

// from must not lie beyond the end of the text. An empty remainder counts as hexadecimal, so
// callers check the length themselves.
bool isLowerHex(const std::string& text, std::size_t from)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A JSON number as an integer type. Floating-point values are truncated and held inside the type's
// range (a plain cast of an out-of-range double is undefined); other JSON types raise the library's
// type error.
template <typename Int>
Int integerFrom(const nlohmann::json& value)
{
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        // NaN would fail both range tests below and reach the cast, so it becomes 0 here, as do
        // the infinities.
        if (!std::isfinite(d))
            return 0;
        const double lo = static_cast<double>(std::numeric_limits<Int>::min());
        // The largest 64-bit integer has no exact double and rounds up to 2^63, so the test below
        // needs >=; with > that value would reach the cast. For a 32-bit type, 2.9 gives 2 and 3e9
        // gives 2147483647.
        const double hi = static_cast<double>(std::numeric_limits<Int>::max());
        if (d <= lo)
            return std::numeric_limits<Int>::min();
        if (d >= hi)
            return std::numeric_limits<Int>::max();
        return static_cast<Int>(d);
    }
    return value.get<Int>();
}

// Counts are not bent into range as integerFrom does: -1, 3.0 and "3" all throw, so a damaged
// count is not mistaken for a real one.
std::uint64_t nonNegativeCount(const nlohmann::json& value, const char* failure)
{
    if (const auto count = nonNegativeJsonInteger(value))
        return *count;
    throw std::invalid_argument(failure);
}

// A missing key or an unknown token gives Undecided, so neither can be read as consent. A value
// that is not a string raises the library's type error.
ConsentStatus consentFrom(const nlohmann::json& j, const char* key)
{
    if (!j.contains(key))
        return ConsentStatus::Undecided;
    const auto token = j.at(key).get<std::string>();
    if (token == "granted")
        return ConsentStatus::Granted;
    if (token == "denied")
        return ConsentStatus::Denied;
    return ConsentStatus::Undecided;
}

// These tokens must stay the ones consentFrom knows; any other text would be read back as
// undecided.
const char* consentToken(ConsentStatus status)
{
    switch (status)
    {
        case ConsentStatus::Undecided: return "undecided";
        case ConsentStatus::Granted: return "granted";
        case ConsentStatus::Denied: return "denied";
    }
    return "";
}

// Keeps "no time recorded" apart from the time 0. A key holding null is not treated as missing: it
// throws, as null is not a number.
std::optional<std::int64_t> optionalSeconds(const nlohmann::json& j, const char* key)
{
    if (!j.contains(key))
        return std::nullopt;
    const auto& value = j.at(key);
    // The library would turn true into 1; a time must be a number.
    if (!value.is_number())
        throw nlohmann::json::type_error::create(
            302, std::string("type must be number, but is ") + value.type_name(), &value);
    return integerFrom<std::int64_t>(value);
}

std::string stringOr(const nlohmann::json& j, const char* key, const char* absent)
{
    return j.contains(key) ? j.at(key).get<std::string>() : std::string(absent);
}

// Must run after installationId and installationDeletionProof have been read, as it compares with
// both. Schema 1 has a single identity under its own key; later schemas have a list.
void readPendingIdentities(const nlohmann::json& j, int version, OnlineServicesSettingsDoc& doc)
{
    if (version == 1)
    {
        if (!j.contains("pendingDeletionId"))
            return;
        const auto id = j.at("pendingDeletionId").get<std::string>();
        if (id.empty())
            return;
        doc.pendingDeletionIds.push_back(id);
        // An identity waiting for deletion cannot also be the active one, so the pending entry
        // wins.
        if (id == doc.installationId)
            doc.installationId.clear();
        return;
    }

    if (j.contains("pendingDeletionIds"))
    {
        std::set<std::string> seen;
        for (const auto& entry : j.at("pendingDeletionIds").get<std::vector<std::string>>())
        {
            // Here an empty entry is an error, while in schema 1 an empty string just means that
            // nothing is pending.
            if (entry.empty())
                throw std::invalid_argument("empty pending deletion identity");
            if (!seen.insert(entry).second)
                throw std::invalid_argument("duplicate pending deletion identity");
            doc.pendingDeletionIds.push_back(entry);
        }
    }
    // An empty installationId finds no match, since empty entries were refused above.
    const bool activeIsPending = std::find(doc.pendingDeletionIds.begin(), doc.pendingDeletionIds.end(),
                                           doc.installationId)
                                 != doc.pendingDeletionIds.end();
    if (!activeIsPending)
        return;
    // From schema 3 on, an active identity that has its own proof and is also pending contradicts
    // itself and is refused. Without a proof the pending list wins and the active identity is
    // cleared.
    if (version >= 3 && !doc.installationDeletionProof.empty())
        throw std::invalid_argument("active identity pending deletion");
    doc.installationId.clear();
}

void checkIdentities(const OnlineServicesSettingsDoc& doc)
{
    // Together the two tests tie proof and identity to each other: a proof needs a well-formed
    // "v2_" identity, and a "v2_" identity needs a proof. An identity without that prefix passes
    // only with no proof.
    if (!doc.installationDeletionProof.empty()
        && !isWellFormedIdentity(doc.installationId, doc.installationDeletionProof))
        throw std::invalid_argument("invalid installation deletion proof");
    if (isVersion2Identity(doc.installationId)
        && !isWellFormedIdentity(doc.installationId, doc.installationDeletionProof))
        throw std::invalid_argument("missing installation deletion proof");

    // The same rule in both directions for pending identities: each proof must belong to a listed
    // identity, and the loop after this one demands a proof for each listed "v2_" identity.
    for (const auto& [id, proof] : doc.pendingDeletionProofs)
    {
        const bool listed = std::find(doc.pendingDeletionIds.begin(), doc.pendingDeletionIds.end(), id)
                            != doc.pendingDeletionIds.end();
        if (!listed || !isWellFormedIdentity(id, proof))
            throw std::invalid_argument("invalid pending deletion proof");
    }
    for (const auto& id : doc.pendingDeletionIds)
        if (isVersion2Identity(id) && doc.pendingDeletionProofs.count(id) == 0)
            throw std::invalid_argument("missing pending deletion proof");
}

} // namespace

// The library's parser stores 5 as unsigned, but a value set from a signed int is stored as
// signed, hence the second test. Unsigned comes first because numbers above 2^63 - 1 do not fit
// the signed type.
std::optional<std::uint64_t> nonNegativeJsonInteger(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// Looks at the prefix alone, so a malformed "v2_x" still counts and is then refused for its form
// instead of passing as an identity that needs no proof.
bool isVersion2Identity(const std::string& id)
{
    return id.size() >= 3 && id.compare(0, 3, kIdentityPrefix) == 0;
}

// The length must be 3 + 64 = 67; testing it first also ensures that offset 3 lies within the
// text.
bool isWellFormedIdentity(const std::string& id, const std::string& proof)
{
    return id.size() == 3 + kHexDigits && isVersion2Identity(id) && isLowerHex(id, 3) && proof.size() == kHexDigits
           && isLowerHex(proof, 0);
}

// An identity without the prefix, the empty one included, matches only an empty proof, and digest
// is not called for it.
bool proofMatchesIdentity(const std::string& id, const std::string& proof, const ProofDigestFunction& digest)
{
    if (!isVersion2Identity(id))
        return proof.empty();
    if (proof.empty())
        return false;
    const auto digestText = digest(proof);
    // An empty digest stands for a refused proof. Without this test an identity of just "v2_"
    // would equal the prefix plus nothing and match.
    return !digestText.empty() && id == kIdentityPrefix + digestText;
}

void from_json(const nlohmann::json& j, OnlineServicesSettingsDoc& doc)
{
    // contains is false for every key of an array or a string, so without this test such a value
    // would be read as a document full of defaults.
    if (!j.is_object())
        throw nlohmann::json::type_error::create(
            302, std::string("type must be object, but is ") + j.type_name(), &j);

    const int version = j.contains("schemaVersion") ? integerFrom<int>(j.at("schemaVersion")) : 1;
    if (version < 1 || version > 4)
        throw std::invalid_argument("unsupported online services schema");

    OnlineServicesSettingsDoc read;
    // The document in memory takes the schema 4 form whatever was read; version keeps the number
    // found, which the rules for older forms below still need.
    read.schemaVersion = 4;
    read.productId = stringOr(j, "productId", kOnlineServicesProductId);
    read.writerVersion = stringOr(j, "writerVersion", "");
    read.analyticsConsentStatus = consentFrom(j, "analyticsConsentStatus");
    read.analyticsConsentCopyVersion =
        j.contains("analyticsConsentCopyVersion") ? integerFrom<std::int32_t>(j.at("analyticsConsentCopyVersion")) : 0;
    read.analyticsConsentGeneration =
        j.contains("analyticsConsentGeneration")
            ? nonNegativeCount(j.at("analyticsConsentGeneration"), "invalid consent generation")
            : 0;
    read.privacyChoiceOrder = j.contains("privacyChoiceOrder")
                                  ? nonNegativeCount(j.at("privacyChoiceOrder"), "invalid privacy choice order")
                                  : 0;
    read.updateCheckConsentStatus = consentFrom(j, "updateCheckConsentStatus");
    read.updateCheckConsentCopyVersion = j.contains("updateCheckConsentCopyVersion")
                                             ? integerFrom<std::int32_t>(j.at("updateCheckConsentCopyVersion"))
                                             : 0;
    read.installationId = stringOr(j, "installationId", "");
    read.installationDeletionProof = stringOr(j, "installationDeletionProof", "");
    read.analyticsConsentTimestampUnixSeconds = optionalSeconds(j, "analyticsConsentTimestampUnixSeconds");
    read.updateCheckConsentTimestampUnixSeconds = optionalSeconds(j, "updateCheckConsentTimestampUnixSeconds");
    read.lastUpdateCheckUnixSeconds = optionalSeconds(j, "lastUpdateCheckUnixSeconds");
    // A value of another type is ignored here, while for the other strings it raises a type error.
    if (j.contains("availableUpdateVersion") && j.at("availableUpdateVersion").is_string())
        read.availableUpdateVersion = j.at("availableUpdateVersion").get<std::string>();

    readPendingIdentities(j, version, read);
    if (j.contains("pendingDeletionProofs"))
        read.pendingDeletionProofs = j.at("pendingDeletionProofs").get<std::map<std::string, std::string>>();

    // The presence of the key is enough to refuse an older document, even if its value is 0 or an
    // empty list.
    if (version < 4 && (j.contains("appliedPrivacyIntents") || j.contains("privacyChoiceOrder")))
        throw std::invalid_argument("privacy receipts require schema 4");
    if (j.contains("appliedPrivacyIntents"))
    {
        std::set<std::string> seen;
        for (const auto& receipt : j.at("appliedPrivacyIntents").get<std::vector<std::string>>())
        {
            if (receipt.empty() || !seen.insert(receipt).second)
                throw std::invalid_argument("invalid privacy intent receipt");
            read.appliedPrivacyIntents.push_back(receipt);
        }
    }

    checkIdentities(read);
    // Replaces the whole document, so a key missing from the JSON ends at its default and not at
    // the value doc held before.
    doc = std::move(read);
}

void to_json(nlohmann::json& j, const OnlineServicesSettingsDoc& doc)
{
    // nlohmann::json keeps object keys in a std::map, so they come out in byte order of their names.
    j = nlohmann::json::object();
    // privacyChoiceOrder is written below even when 0, and from_json refuses that key under schema
    // 4, so schemaVersion must be 4 for the text to be readable again.
    j["schemaVersion"] = doc.schemaVersion;
    j["productId"] = doc.productId;
    j["writerVersion"] = doc.writerVersion;
    j["analyticsConsentStatus"] = consentToken(doc.analyticsConsentStatus);
    j["analyticsConsentCopyVersion"] = doc.analyticsConsentCopyVersion;
    j["analyticsConsentGeneration"] = doc.analyticsConsentGeneration;
    j["privacyChoiceOrder"] = doc.privacyChoiceOrder;
    j["updateCheckConsentStatus"] = consentToken(doc.updateCheckConsentStatus);
    j["updateCheckConsentCopyVersion"] = doc.updateCheckConsentCopyVersion;
    j["installationId"] = doc.installationId;

    // A time that is not set is left out rather than written as null, which optionalSeconds would
    // refuse.
    if (doc.analyticsConsentTimestampUnixSeconds)
        j["analyticsConsentTimestampUnixSeconds"] = *doc.analyticsConsentTimestampUnixSeconds;
    if (doc.updateCheckConsentTimestampUnixSeconds)
        j["updateCheckConsentTimestampUnixSeconds"] = *doc.updateCheckConsentTimestampUnixSeconds;
    if (doc.lastUpdateCheckUnixSeconds)
        j["lastUpdateCheckUnixSeconds"] = *doc.lastUpdateCheckUnixSeconds;

    // Empty values are left out from here on; from_json gives the same empty value for a missing
    // key, so nothing is lost.
    if (!doc.availableUpdateVersion.empty())
        j["availableUpdateVersion"] = doc.availableUpdateVersion;
    if (!doc.installationDeletionProof.empty())
        j["installationDeletionProof"] = doc.installationDeletionProof;
    if (!doc.pendingDeletionIds.empty())
        j["pendingDeletionIds"] = doc.pendingDeletionIds;
    if (!doc.pendingDeletionProofs.empty())
        j["pendingDeletionProofs"] = doc.pendingDeletionProofs;
    if (!doc.appliedPrivacyIntents.empty())
        j["appliedPrivacyIntents"] = doc.appliedPrivacyIntents;
}

bool validateAnalyticsDeletionProofs(const OnlineServicesSettingsDoc& doc, const ProofDigestFunction& digest)
{
    if (!proofMatchesIdentity(doc.installationId, doc.installationDeletionProof, digest))
        return false;
    for (const auto& id : doc.pendingDeletionIds)
    {
        const auto found = doc.pendingDeletionProofs.find(id);
        // A missing proof becomes "", which is right for an identity without the "v2_" prefix and
        // fails for one with it. Proofs of identities not in the list are not looked at here;
        // checkIdentities refuses those on reading.
        const std::string proof = found != doc.pendingDeletionProofs.end() ? found->second : std::string();
        if (!proofMatchesIdentity(id, proof, digest))
            return false;
    }
    return true;
}

} // namespace zavrin
