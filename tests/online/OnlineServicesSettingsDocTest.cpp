/*
 * Checks how the settings document is turned into JSON and back, and the digest check on deletion
 * proofs that stands apart from it. Stored text goes through readDoc, which parses it and hands it
 * to from_json, while to_json followed by dump gives the text the other way. The reader judges the
 * form of the data: schema, number types, duplicates and the pairing of identities with proofs.
 * Whether a proof really belongs to its identity is decided later by
 * validateAnalyticsDeletionProofs, which gets the digest function as an argument. Nothing here
 * touches a file.
 */
#include "online/AnalyticsIdentity.h"
#include "online/OnlineServicesSettingsDoc.h"
#include "online/OnlineTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zavrin
{
namespace
{

using onlinetest::kIdentity;
using onlinetest::kProof;
using onlinetest::kZeroIdentity;
using onlinetest::kZeroProof;
using onlinetest::upper;

// Reads into a freshly constructed document, whose analytics status starts as Granted, so an
// Undecided result shows that the reader assigned it. Errors from the parser and from the reader
// both pass through to the caller.
OnlineServicesSettingsDoc readDoc(const std::string& text)
{
    OnlineServicesSettingsDoc doc;
    from_json(nlohmann::json::parse(text), doc);
    return doc;
}

// A valid document used in two ways: as the value that must survive a round trip, and as the
// target that a failed read must not alter. The schema version and product keep their defaults.
OnlineServicesSettingsDoc everyFieldSet()
{
    OnlineServicesSettingsDoc doc;
    doc.writerVersion = "0.8.0";
    doc.analyticsConsentStatus = ConsentStatus::Denied;
    doc.analyticsConsentCopyVersion = 3;
    // The largest unsigned 64-bit value, 2^64 - 1. A detour through a signed integer or a double
    // would change it, so the round trip would fail.
    doc.analyticsConsentGeneration = 18446744073709551615ull;
    doc.privacyChoiceOrder = 42;
    doc.analyticsConsentTimestampUnixSeconds = 1700000000;
    doc.updateCheckConsentStatus = ConsentStatus::Granted;
    doc.updateCheckConsentCopyVersion = 2;
    // A negative time shows that the timestamps are signed and are stored without clamping.
    doc.updateCheckConsentTimestampUnixSeconds = -5;
    doc.installationId = kIdentity;
    doc.installationDeletionProof = kProof;
    doc.lastUpdateCheckUnixSeconds = 1700000100;
    doc.availableUpdateVersion = "0.9.0-\xce\xb2"; // a Greek beta, stored as UTF-8
    // One identity of the older form, which must have no proof, and one with the v2_ prefix, which
    // needs its proof in the map below. Neither may equal the active identity, or the reader would
    // refuse the document.
    doc.pendingDeletionIds = {"legacy-id", kZeroIdentity};
    doc.pendingDeletionProofs = {{kZeroIdentity, kZeroProof}};
    doc.appliedPrivacyIntents = {"a1", "b2"};
    return doc;
}

TEST(OnlineServicesSettingsDoc, NeverStoredSharesUsageDataButStoredWithoutStatusIsUndecided)
{
    // A default document stands for a user with nothing stored yet. It differs on purpose from
    // stored text that lacks the status keys: the first counts as Granted for analytics, the
    // second as Undecided, so the reader may not simply keep the member's default.
    const OnlineServicesSettingsDoc fresh;
    EXPECT_EQ(fresh.analyticsConsentStatus, ConsentStatus::Granted);
    EXPECT_EQ(fresh.updateCheckConsentStatus, ConsentStatus::Undecided);
    EXPECT_EQ(fresh.schemaVersion, 4);
    EXPECT_EQ(fresh.productId, "zavrin");

    const auto stored = readDoc(R"({"schemaVersion": 4, "productId": "zavrin"})");
    EXPECT_EQ(stored.analyticsConsentStatus, ConsentStatus::Undecided);
    EXPECT_EQ(stored.updateCheckConsentStatus, ConsentStatus::Undecided);
}

TEST(OnlineServicesSettingsDoc, RoundTripsEveryFieldInKeyOrderAsPrettyUtf8Text)
{
    const auto doc = everyFieldSet();
    nlohmann::json j;
    to_json(j, doc);
    // An indent of two puts each top-level key on its own line behind two spaces, which the
    // searches below rely on.
    const auto text = j.dump(2);

    EXPECT_EQ(readDoc(text), doc);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\n  \"productId\": \"zavrin\""), std::string::npos);
    EXPECT_NE(text.find("0.9.0-\xce\xb2"), std::string::npos);

    // The JSON library keeps object keys sorted, so this list is alphabetical and does not follow
    // the order of the struct's fields.
    const char* order[] = {"analyticsConsentCopyVersion", "analyticsConsentGeneration", "analyticsConsentStatus",
                           "analyticsConsentTimestampUnixSeconds", "appliedPrivacyIntents",
                           "availableUpdateVersion", "installationDeletionProof", "installationId",
                           "lastUpdateCheckUnixSeconds", "pendingDeletionIds", "pendingDeletionProofs",
                           "privacyChoiceOrder", "productId", "schemaVersion", "updateCheckConsentCopyVersion",
                           "updateCheckConsentStatus", "updateCheckConsentTimestampUnixSeconds", "writerVersion"};
    std::size_t previous = 0;
    for (const char* key : order)
    {
        SCOPED_TRACE(key);
        // The line break and exactly two spaces match top-level keys only; the identity inside
        // pendingDeletionProofs is indented by four.
        const auto at = text.find("\n  \"" + std::string(key) + "\":");
        ASSERT_NE(at, std::string::npos);
        // The first key is found at position 1, right after the opening brace, so starting from 0
        // works for a strict comparison.
        EXPECT_GT(at, previous);
        previous = at;
    }
    // The loop proves that the 18 listed keys are there; the size proves that there are no others.
    EXPECT_EQ(j.size(), 18u);
}

TEST(OnlineServicesSettingsDoc, WritesOnlyTheAlwaysPresentKeysForAnEmptyDocument)
{
    OnlineServicesSettingsDoc doc;
    nlohmann::json j;
    to_json(j, doc);
    std::vector<std::string> keys;
    for (const auto& item : j.items())
        keys.push_back(item.key());
    // Eight of the 18 keys are left out of a fresh document: the three timestamps, the proof, the
    // available version, both pending collections and the receipts. The identity key is written
    // all the same.
    const std::vector<std::string> expected = {"analyticsConsentCopyVersion", "analyticsConsentGeneration",
                                               "analyticsConsentStatus", "installationId", "privacyChoiceOrder",
                                               "productId", "schemaVersion", "updateCheckConsentCopyVersion",
                                               "updateCheckConsentStatus", "writerVersion"};
    EXPECT_EQ(keys, expected);
    // The default must be written out. If the key were dropped, reading the text back would give
    // Undecided and the round trip below would fail.
    EXPECT_EQ(j.at("analyticsConsentStatus"), "granted");
    EXPECT_EQ(j.at("updateCheckConsentStatus"), "undecided");
    EXPECT_EQ(readDoc(j.dump(2)), doc);

    // A value outside the named statuses is written as an empty token, which reads back as
    // Undecided and so cannot turn into a consent.
    doc.analyticsConsentStatus = static_cast<ConsentStatus>(7);
    to_json(j, doc);
    EXPECT_EQ(j.at("analyticsConsentStatus"), "");
    EXPECT_EQ(readDoc(j.dump()).analyticsConsentStatus, ConsentStatus::Undecided);
}

// The reader has to finish its checks before it assigns anything to the target, otherwise a
// failure halfway would leave a mix of old and new values.
TEST(OnlineServicesSettingsDoc, EachReaderErrorHasItsMessageAndLeavesTheTargetAlone)
{
    const std::string id = kIdentity;
    const std::string proof = kProof;
    struct Case
    {
        const char* message;
        std::string text;
    };
    // Each text is meant to reach one particular check. For the active identity that is also
    // pending, both proofs are present: without the active proof the reader would clear the
    // identity and succeed. The order 1.0 fails because it is a floating-point number, although
    // its value is whole, and the upper-case proof fails because only lower-case hex is accepted.
    const Case cases[] = {
        {"unsupported online services schema", R"({"schemaVersion": 5})"},
        {"invalid consent generation", R"({"schemaVersion": 4, "analyticsConsentGeneration": -1})"},
        {"invalid privacy choice order", R"({"schemaVersion": 4, "privacyChoiceOrder": 1.0})"},
        {"empty pending deletion identity", R"({"schemaVersion": 2, "pendingDeletionIds": ["a", ""]})"},
        {"duplicate pending deletion identity", R"({"schemaVersion": 4, "pendingDeletionIds": ["a", "b", "a"]})"},
        {"active identity pending deletion",
         R"({"schemaVersion": 3, "installationId": ")" + id + R"(", "installationDeletionProof": ")" + proof
             + R"(", "pendingDeletionIds": [")" + id + R"("], "pendingDeletionProofs": {")" + id + R"(": ")"
             + proof + R"("}})"},
        {"privacy receipts require schema 4", R"({"schemaVersion": 3, "appliedPrivacyIntents": []})"},
        {"invalid privacy intent receipt", R"({"schemaVersion": 4, "appliedPrivacyIntents": ["x", "x"]})"},
        {"invalid installation deletion proof",
         R"({"schemaVersion": 4, "installationId": ")" + id + R"(", "installationDeletionProof": ")" + upper(proof)
             + R"("})"},
        {"missing installation deletion proof", R"({"schemaVersion": 4, "installationId": ")" + id + R"("})"},
        {"invalid pending deletion proof",
         R"({"schemaVersion": 4, "pendingDeletionProofs": {")" + id + R"(": ")" + proof + R"("}})"},
        {"missing pending deletion proof", R"({"schemaVersion": 4, "pendingDeletionIds": [")" + id + R"("]})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Built anew for each text, so that a field altered by one failed read cannot hide behind
        // another.
        auto target = everyFieldSet();
        try
        {
            from_json(nlohmann::json::parse(c.text), target);
            ADD_FAILURE() << "read succeeded";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(target, everyFieldSet());
    }
}

TEST(OnlineServicesSettingsDoc, WrongJsonTypesFailWithTheLibrarysTypeError)
{
    // These break the JSON type of a field and not a rule of the document. The library's
    // type_error does not derive from std::invalid_argument, so code that handles only the latter
    // misses these failures. An empty array in place of the proofs object counts as a wrong type
    // too.
    const char* cases[] = {
        R"([1, 2])",
        R"({"schemaVersion": 4, "analyticsConsentStatus": 1})",
        R"({"schemaVersion": 4, "installationDeletionProof": 5})",
        R"({"schemaVersion": 4, "lastUpdateCheckUnixSeconds": "soon"})",
        R"({"schemaVersion": 4, "analyticsConsentTimestampUnixSeconds": true})",
        R"({"schemaVersion": 4, "pendingDeletionProofs": []})",
        R"({"schemaVersion": 4, "pendingDeletionIds": "a"})",
        R"({"schemaVersion": 4, "appliedPrivacyIntents": [1]})",
    };
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        EXPECT_THROW(readDoc(text), nlohmann::json::type_error);
    }
}

TEST(OnlineServicesSettingsDoc, ReadsOlderSchemasAndEdgeValues)
{
    // A status token in another case is no choice.
    EXPECT_EQ(readDoc(R"({"schemaVersion": 4, "analyticsConsentStatus": "Granted"})").analyticsConsentStatus,
              ConsentStatus::Undecided);
    // Without a version the document is of the first schema.
    EXPECT_EQ(readDoc(R"({"pendingDeletionId": "old"})").pendingDeletionIds, std::vector<std::string> {"old"});

    EXPECT_EQ(readDoc(R"({"schemaVersion": 4, "analyticsConsentGeneration": 18446744073709551615})")
                  .analyticsConsentGeneration,
              18446744073709551615ull);
    // The parser stores 1.5e9 as a floating-point number, and timestamps accept that, unlike the
    // privacy choice order, where 1.0 is refused.
    EXPECT_EQ(*readDoc(R"({"schemaVersion": 4, "lastUpdateCheckUnixSeconds": 1.5e9})").lastUpdateCheckUnixSeconds,
              1500000000);
    // A number in place of the version text gives an empty string and no type error, unlike a
    // number in place of the proof.
    EXPECT_EQ(readDoc(R"({"schemaVersion": 4, "availableUpdateVersion": 2})").availableUpdateVersion, "");
    EXPECT_TRUE(readDoc(R"({"schemaVersion": 4, "appliedPrivacyIntents": []})").appliedPrivacyIntents.empty());

    // Version 1: the single pending identity, which clears an equal active one; the list key is not
    // of that schema and is ignored.
    const auto v1 = readDoc(R"({"schemaVersion": 1, "installationId": "old", "pendingDeletionId": "old",
                             "pendingDeletionIds": ["x"]})");
    EXPECT_EQ(v1.installationId, "");
    EXPECT_EQ(v1.pendingDeletionIds, std::vector<std::string> {"old"});
    // The version in memory is the current one whatever was read, so a document written afterwards
    // is of schema 4.
    EXPECT_EQ(v1.schemaVersion, 4);

    // An active identity stored without proof that is also pending is cleared in every schema.
    for (int version : {2, 3, 4})
    {
        SCOPED_TRACE(version);
        // From version 2 on the list key counts and the single key is ignored: "y" does not appear
        // among the pending identities.
        const auto doc = readDoc(R"({"schemaVersion": )" + std::to_string(version)
                              + R"(, "installationId": "old", "pendingDeletionIds": ["old"], "pendingDeletionId": "y"})");
        EXPECT_EQ(doc.installationId, "");
        EXPECT_EQ(doc.pendingDeletionIds, std::vector<std::string> {"old"});
    }

    // Version 2 with a proof clears the identity first, leaving a proof without its identity.
    try
    {
        // The same content under version 3 fails with "active identity pending deletion" instead,
        // because there the identity is not cleared while it has a proof.
        readDoc(R"({"schemaVersion": 2, "installationId": ")" + kIdentity + R"(", "installationDeletionProof": ")"
             + kProof + R"(", "pendingDeletionIds": [")" + kIdentity + R"("], "pendingDeletionProofs": {")"
             + kIdentity + R"(": ")" + kProof + R"("}})");
        ADD_FAILURE() << "read succeeded";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "invalid installation deletion proof");
    }

    // An identity of the older form needs no proof, and may not have one.
    EXPECT_NO_THROW(readDoc(R"({"schemaVersion": 4, "pendingDeletionIds": ["legacy"]})"));
    EXPECT_THROW(readDoc(R"({"schemaVersion": 4, "pendingDeletionIds": ["legacy"],
                          "pendingDeletionProofs": {"legacy": ")"
                      + kProof + R"("}})"),
                 std::invalid_argument);
}

TEST(OnlineServicesSettingsDoc, ProofCheckComparesTheDigestThatTheReaderDoesNotCompute)
{
    const auto digest = ui::AnalyticsIdentity::digestProof;
    // The zero proof has the right form, 64 lower-case hex digits, so the reader accepts it beside
    // an identity it does not belong to. Only the digest comparison finds the mismatch.
    auto doc = readDoc(R"({"schemaVersion": 4, "installationId": ")" + kIdentity + R"(", "installationDeletionProof": ")"
                    + kZeroProof + R"("})");
    EXPECT_FALSE(validateAnalyticsDeletionProofs(doc, digest));
    doc.installationDeletionProof = kProof;
    EXPECT_TRUE(validateAnalyticsDeletionProofs(doc, digest));

    // The older identity has no entry in the proofs, and the check passes over it: the result
    // depends on the proof of the v2_ identity alone.
    doc.pendingDeletionIds = {"legacy", kZeroIdentity};
    doc.pendingDeletionProofs = {{kZeroIdentity, kProof}};
    EXPECT_FALSE(validateAnalyticsDeletionProofs(doc, digest));
    doc.pendingDeletionProofs = {{kZeroIdentity, kZeroProof}};
    EXPECT_TRUE(validateAnalyticsDeletionProofs(doc, digest));

    // An empty digest belongs to no identity, not even the bare prefix.
    EXPECT_FALSE(proofMatchesIdentity("v2_", "zz", digest));
    // No identity with no proof counts as a match, so a document without an installation passes.
    // An older identity matches no proof, however well formed.
    EXPECT_TRUE(proofMatchesIdentity("", "", digest));
    EXPECT_FALSE(proofMatchesIdentity("legacy", kProof, digest));
}

} // namespace
} // namespace zavrin
