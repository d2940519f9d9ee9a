// The deletion proof is a secret: it may sit in the owner-only settings file and intent files, but
// never in a log line, an error message or any other file.

#include "online/AnalyticsIdentity.h"
#include "online/OnlineServicesSettingsFile.h"
#include "online/OnlineTestSupport.h"
#include "online/PrivateFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zavrin::ui
{
namespace
{

using namespace onlinetest;

// True when the text holds the proof or a telling part of it, in either case.
bool revealsProof(const std::string& text, const std::string& proof)
{
    const auto lowerText = juce::String(text).toLowerCase().toStdString();
    for (std::size_t at = 0; at + 16 <= proof.size(); at += 16)
        if (lowerText.find(proof.substr(at, 16)) != std::string::npos)
            return true;
    return false;
}

TEST(DeletionProofSecrecy, NoLogLineErrorMessageOrOtherFileCarriesTheProof)
{
    CapturingLogger log;
    std::vector<std::string> messages;

    const auto credential = AnalyticsIdentity::generate();
    ASSERT_TRUE(credential.has_value());
    const auto& id = credential->installationId;
    const auto& proof = credential->deletionProof;

    TempFolder temp;
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
    ASSERT_EQ(settings.tryMutateDetailed([&](OnlineServicesSettingsDoc& doc) {
        doc.installationId = id;
        doc.installationDeletionProof = proof;
    }),
              OnlineServicesSettingsFile::FileOpResult::Ok);

    // A replacement whose folder sync fails is logged.
    ASSERT_EQ(writePrivateDetailed(settings.file, readText(settings.file), [](const juce::File&) { return false; }),
              PrivateWrite::WrittenNotSynced);

    // Journal work with the proof.
    OnlineServicesSettingsFile::PrivacyIntent intent;
    intent.intentId = "abc";
    intent.action = "stop_delete";
    intent.expectedInstallationId = id;
    intent.expectedDeletionProof = proof;
    auto refused = intent;
    refused.action = "grant";
    bool recorded = false;
    bool refusedRecorded = true;
    std::vector<OnlineServicesSettingsFile::PrivacyIntent> intents;
    ASSERT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(settings.file,
                                                                [&] {
                                                                    recorded = OnlineServicesSettingsFile::appendPrivacyIntent(
                                                                        settings.file, intent);
                                                                    refusedRecorded = OnlineServicesSettingsFile::appendPrivacyIntent(
                                                                        settings.file, refused);
                                                                    OnlineServicesSettingsFile::readPrivacyIntents(
                                                                        settings.file, intents);
                                                                }),
              OnlineServicesSettingsFile::FileOpResult::Ok);
    EXPECT_TRUE(recorded);
    EXPECT_FALSE(refusedRecorded);
    ASSERT_EQ(intents.size(), 1u);

    // Every reader error of documents that carry the proof.
    const std::string docs[] = {
        R"({"schemaVersion": 4, "installationId": ")" + id + R"(", "installationDeletionProof": ")" + upper(proof)
            + R"("})",
        R"({"schemaVersion": 4, "installationId": "old", "installationDeletionProof": ")" + proof + R"("})",
        R"({"schemaVersion": 4, "pendingDeletionProofs": {")" + id + R"(": ")" + proof + R"("}})",
        R"({"schemaVersion": 4, "installationId": ")" + id + R"(", "installationDeletionProof": ")" + proof
            + R"(", "pendingDeletionIds": [")" + id + R"("], "pendingDeletionProofs": {")" + id + R"(": ")" + proof
            + R"("}})",
        R"({"schemaVersion": 4, "installationDeletionProof": [")" + proof + R"("]})",
        R"({"schemaVersion": ")" + proof + R"("})",
        R"({"schemaVersion": 4, "analyticsConsentStatus": ")" + proof + R"(", "pendingDeletionIds": [")" + proof
            + R"(", ")" + proof + R"("]})",
        R"({"schemaVersion": 4, "appliedPrivacyIntents": [")" + proof + R"(", ")" + proof + R"("]})",
    };
    for (const auto& text : docs)
    {
        OnlineServicesSettingsDoc doc;
        try
        {
            from_json(nlohmann::json::parse(text), doc);
            ADD_FAILURE() << "a document with a broken rule was read";
        }
        catch (const std::exception& e)
        {
            messages.emplace_back(e.what());
        }
    }

    // An unusable file that holds the proof.
    writeText(settings.file, R"({"schemaVersion": 4, "productId": "zavrin", "installationDeletionProof": ")" + proof);
    ASSERT_TRUE(settings.tryLoad());
    EXPECT_EQ(settings.state, OnlineServicesSettingsFile::LoadState::Unreadable);
    EXPECT_EQ(settings.tryMutateDetailed([](OnlineServicesSettingsDoc&) {}),
              OnlineServicesSettingsFile::FileOpResult::Failed);

    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(messages.size(), std::size(docs));
    for (const auto& line : log.lines)
        EXPECT_FALSE(revealsProof(line, proof)) << "log line";
    for (const auto& message : messages)
        EXPECT_FALSE(revealsProof(message, proof)) << "error message";

    // On disk only the settings file and the intent file hold it.
    for (const auto& entry :
         juce::RangedDirectoryIterator(temp.root, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto name = entry.getFile().getFileName().toStdString();
        if (name == "online-services-settings.json" || name == "abc.json")
            continue;
        SCOPED_TRACE(name);
        EXPECT_FALSE(revealsProof(readText(entry.getFile()), proof));
    }
}

} // namespace
} // namespace zavrin::ui
