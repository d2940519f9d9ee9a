/*
 * Replays journalled privacy intents against the settings document inside one settings mutation.
 * The journal is read and sorted, applyIntents works out the outcome on a copy, and each intent id
 * is stored in appliedPrivacyIntents as a receipt. Deletion workers start once the document is
 * saved; after that each journal file is removed and synced before its receipt is erased. With
 * that order an interrupted run can be repeated, because an applied intent still in the journal is
 * recognised by its receipt.
 */
#include "online/PrivacyIntentReplay.h"

#include "online/AnalyticsIdentity.h"
#include "online/PrivateFiles.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace zavrin
{

void queueAnalyticsDeletion(OnlineServicesSettingsDoc& doc, const std::string& installationId)
{
    auto& pending = doc.pendingDeletionIds;
    if (!installationId.empty() && std::find(pending.begin(), pending.end(), installationId) == pending.end())
        pending.push_back(installationId);
    // The proof is copied now because applyIntents may clear both installation fields afterwards,
    // and the document keeps no other copy of it.
    if (installationId == doc.installationId && !doc.installationDeletionProof.empty())
        doc.pendingDeletionProofs[installationId] = doc.installationDeletionProof;
}

} // namespace zavrin

namespace zavrin::ui
{
namespace
{

using FileOpResult = OnlineServicesSettingsFile::FileOpResult;
using PrivacyIntent = OnlineServicesSettingsFile::PrivacyIntent;

bool isIntentId(const std::string& id)
{
    // The id becomes a file name in the intents folder, so separators and dots are refused: "a-1"
    // passes, "../x" does not.
    if (id.empty() || id.size() > 80)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Applies the intents to a copy of the document; false (document untouched) on a failure.
bool applyIntents(OnlineServicesSettingsDoc& doc, const std::vector<PrivacyIntent>& intents, std::uint64_t lastOrder,
                  const std::optional<AnalyticsIdentity::Credential>& fresh, const juce::File& queueFolder)
{
    OnlineServicesSettingsDoc w = doc;
    // A document that has applied a higher order than the stored last order, say 7 against 5,
    // contradicts it, so nothing is applied.
    if (w.privacyChoiceOrder > lastOrder)
        return false;
    ConsentStatus status = w.analyticsConsentStatus;
    bool applied = false;
    bool nonGrant = false;
    for (const auto& intent : intents)
    {
        // A receipt means an earlier run applied this intent but its journal file is still there.
        // Applying it again could begin another consent period.
        if (contains(w.appliedPrivacyIntents, intent.intentId))
            continue;
        applied = true;
        nonGrant = nonGrant || intent.action != "grant";
        const bool deleting = intent.action == "stop_delete" || intent.action == "erase_keep";
        // Deletion is queued whatever the intent's order: a request to erase an identity still
        // counts when a later choice has decided the consent.
        if (deleting && !intent.expectedInstallationId.empty())
        {
            queueAnalyticsDeletion(w, intent.expectedInstallationId);
            if (!intent.expectedDeletionProof.empty())
                w.pendingDeletionProofs[intent.expectedInstallationId] = intent.expectedDeletionProof;
            if (intent.savedOrder > w.privacyChoiceOrder && w.installationId != intent.expectedInstallationId)
                queueAnalyticsDeletion(w, w.installationId);
        }
        // Only a higher order changes the status. With the document at 4, a grant saved as 3 just
        // gets its receipt, while a stop saved as 5 sets Denied and moves the order to 5.
        if (intent.savedOrder > w.privacyChoiceOrder)
        {
            const bool grants = intent.action == "grant" || intent.action == "erase_keep";
            status = grants ? ConsentStatus::Granted : ConsentStatus::Denied;
            if (grants)
                w.analyticsConsentCopyVersion = 1;
            w.privacyChoiceOrder = intent.savedOrder;
        }
        w.appliedPrivacyIntents.push_back(intent.intentId);
    }
    if (!applied)
        return true;
    // Grants that leave the status as it was, with no identity missing, start no new period:
    // receipts and order are stored, while generation, queue and timestamp stay as they are.
    if (!nonGrant && status == w.analyticsConsentStatus
        && !(w.analyticsConsentStatus == ConsentStatus::Granted && w.installationId.empty()))
    {
        doc = w;
        return true;
    }
    // A new consent period begins.
    if (w.analyticsConsentGeneration == std::numeric_limits<std::uint64_t>::max())
        return false;
    // An identity queued for deletion must not be used again. Clearing it makes a Granted status
    // take the fresh credential below.
    if (contains(w.pendingDeletionIds, w.installationId))
    {
        w.installationId.clear();
        w.installationDeletionProof.clear();
    }
    if (status == ConsentStatus::Granted && w.installationId.empty())
    {
        if (!fresh)
            return false;
        w.installationId = fresh->installationId;
        w.installationDeletionProof = fresh->deletionProof;
    }
    // Every batch of the old period is invalid from now on.
    if (queueFolder.getFullPathName().isNotEmpty() && queueFolder.exists() && !queueFolder.deleteRecursively())
        return false;
    ++w.analyticsConsentGeneration;
    w.analyticsConsentStatus = status;
    w.analyticsConsentTimestampUnixSeconds = juce::Time::currentTimeMillis() / 1000;
    doc = w;
    return true;
}

} // namespace

FileOpResult replayPrivacyIntentsUnderGate(const juce::File& settingsFile, const juce::File& queueFolder,
                                           AnalyticsDeletionService::Sender sender, std::int32_t retryMs,
                                           std::function<void()> completion, AnalyticsDeletionService& service)
{
    std::vector<PrivacyIntent> intents;
    std::uint64_t lastOrder = 0;
    if (!OnlineServicesSettingsFile::readPrivacyIntents(settingsFile, intents)
        || !OnlineServicesSettingsFile::readPrivacyChoiceOrder(settingsFile, lastOrder))
        return FileOpResult::Failed;

    OnlineServicesSettingsFile settings(settingsFile);
    if (intents.empty())
    {
        if (settings.tryLoad() && settings.state == OnlineServicesSettingsFile::LoadState::Loaded)
        {
            if (lastOrder < settings.doc.privacyChoiceOrder)
                return FileOpResult::Failed;
            // With an empty journal the receipts have nothing left to guard, so leftovers of
            // interrupted runs are dropped here.
            if (!settings.doc.appliedPrivacyIntents.empty())
                settings.tryMutateDetailed([](OnlineServicesSettingsDoc& d) { d.appliedPrivacyIntents.clear(); });
        }
        return FileOpResult::Ok;
    }

    std::stable_sort(intents.begin(), intents.end(),
                     [](const PrivacyIntent& a, const PrivacyIntent& b) { return a.savedOrder < b.savedOrder; });
    // Two intents with the same order have no defined winner, so the replay fails before changing
    // anything. After the sort, equal orders are neighbours.
    for (std::size_t i = 1; i < intents.size(); ++i)
        if (intents[i].savedOrder == intents[i - 1].savedOrder)
            return FileOpResult::Failed;

    const auto fresh = AnalyticsIdentity::generate();
    // The mutation callback returns nothing, so this flag carries the verdict of applyIntents out
    // of it.
    bool changeFailed = false;
    const FileOpResult result = settings.tryMutateDetailed([&](OnlineServicesSettingsDoc& doc) {
        changeFailed = !applyIntents(doc, intents, lastOrder, fresh, queueFolder);
    });
    if (result == FileOpResult::Busy)
        return FileOpResult::Busy;
    if (result != FileOpResult::Ok || changeFailed)
        return FileOpResult::Failed;

    for (const auto& id : settings.doc.pendingDeletionIds)
    {
        const auto proof = settings.doc.pendingDeletionProofs.find(id);
        service.ensure(settingsFile, queueFolder, id, sender, retryMs, completion,
                       proof != settings.doc.pendingDeletionProofs.end() ? proof->second : std::string());
    }

    const juce::File intentsFolder = settingsFile.getSiblingFile(OnlineServicesSettingsFile::kIntentsFolderName);
    for (const auto& intent : intents)
    {
        if (!isIntentId(intent.intentId))
            return FileOpResult::Failed;
        const juce::File file = intentsFolder.getChildFile(juce::String(intent.intentId) + ".json");
        // An absent file is fine, but a removal must reach the disk before the receipt goes.
        // Otherwise a crash could bring the file back without its receipt, and the intent would be
        // applied twice.
        if ((entryExists(file) && !removeFile(file)) || !syncDirectory(intentsFolder))
            return FileOpResult::Failed;
        OnlineServicesSettingsFile receipts(settingsFile);
        // The result is not checked: a receipt left behind is cleared by a later run that finds
        // the journal empty.
        receipts.tryMutateDetailed([&intent](OnlineServicesSettingsDoc& d) {
            auto& applied = d.appliedPrivacyIntents;
            applied.erase(std::remove(applied.begin(), applied.end(), intent.intentId), applied.end());
        });
    }
    return FileOpResult::Ok;
}

} // namespace zavrin::ui
