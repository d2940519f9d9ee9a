// The privacy-intent journal beside the settings file: a folder with one owner-only file per recorded
// privacy choice, a sequence file that hands out increasing order numbers, and the gate that makes
// all journal work serial across threads and instances.

#include "online/AnalyticsIdentity.h"
#include "online/OnlineServicesSettingsFile.h"
#include "online/PrivateFiles.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <mutex>
#include <optional>

namespace zavrin::ui
{
namespace
{

using PrivacyIntent = OnlineServicesSettingsFile::PrivacyIntent;
using FileOpResult = OnlineServicesSettingsFile::FileOpResult;

// The id is also a file name stem, so the longest intent file name is 80 + 5 = 85 characters, and
// a temporary one is 80 + 10 + 6 = 96.
constexpr std::size_t kMaxIntentIdLength = 80;
// ".json" directly followed by ".tmp.": a write that was interrupted before its rename.
constexpr const char* kTemporaryMarker = ".json.tmp.";
// Must equal the character count of kTemporaryMarker, because the suffix is cut out at marker
// position plus this length. In "a.json.tmp.Ab3xY9" the marker is at 1, so the suffix starts at
// 11.
constexpr std::size_t kTemporaryMarkerLength = 10;
constexpr std::size_t kTemporarySuffixLength = 6;

// The gate's process-wide half, separate from the settings mutex; never destroyed, only try-locked.
std::mutex& privacyIntentMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

bool isNameCharacter(char c)
{
    // No dot and no path separator is let through, so an id can neither leave the intents folder
    // nor contain the temporary marker itself.
    return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isIntentId(const std::string& text)
{
    if (text.empty() || text.size() > kMaxIntentIdLength)
        return false;
    for (const char c : text)
        if (!isNameCharacter(c))
            return false;
    return true;
}

bool isTemporarySuffix(const std::string& text)
{
    if (text.size() != kTemporarySuffixLength)
        return false;
    for (const char c : text)
        if (c == '-' || !isNameCharacter(c))
            return false;
    return true;
}

// Case-sensitive. fieldsAreConsistent does not refuse an unknown action that carries no proof, so
// its callers make this check as well.
bool isKnownAction(const std::string& action)
{
    return action == "grant" || action == "stop" || action == "stop_delete" || action == "erase_keep";
}

bool isDeletingAction(const std::string& action)
{
    return action == "stop_delete" || action == "erase_keep";
}

// The rules between an intent's fields: only deleting actions carry a proof, a proof must belong to
// the expected identity, and a deleting action against a current-form identity must carry its proof.
bool fieldsAreConsistent(const PrivacyIntent& intent)
{
    const bool deleting = isDeletingAction(intent.action);
    if (!intent.expectedDeletionProof.empty())
    {
        if (!deleting)
            return false;
        // The digest is empty for a malformed proof; without that test such a proof would match
        // the bare identity "v2_". An older identity can never equal "v2_" plus a digest, so a
        // proof given for one is refused too.
        const auto digest = AnalyticsIdentity::digestProof(intent.expectedDeletionProof);
        if (digest.empty() || intent.expectedInstallationId != "v2_" + digest)
            return false;
    }
    // "stop_delete" for an older identity passes here without a proof; the same action for a "v2_"
    // identity does not.
    return !(deleting && isVersion2Identity(intent.expectedInstallationId) && intent.expectedDeletionProof.empty());
}

// The common tail of every journal file: this product, schema 1, a writer version.
bool hasJournalHeader(const nlohmann::json& j)
{
    // The contains tests come first so that at() is not reached for a missing key. A version
    // written as 1.0 is refused, since it is not a JSON integer.
    return j.contains("schemaVersion") && j.at("schemaVersion").is_number_integer()
           && j.at("schemaVersion").get<std::int64_t>() == 1 && j.contains("productId")
           && j.at("productId").is_string() && j.at("productId").get<std::string>() == kOnlineServicesProductId
           && j.contains("writerVersion") && j.at("writerVersion").is_string();
}

// Fills intent only when everything has passed; on false the caller's object is unchanged. A
// missing key or a wrong type throws inside and becomes false.
bool parsePrivacyIntent(const std::string& text, const std::string& expectedId, PrivacyIntent& intent)
{
    try
    {
        const auto j = nlohmann::json::parse(text);
        PrivacyIntent read;
        read.intentId = j.at("intentId").get<std::string>();
        read.action = j.at("action").get<std::string>();
        read.expectedInstallationId = j.at("expectedInstallationId").get<std::string>();
        const auto generation = nonNegativeJsonInteger(j.at("expectedGeneration"));
        if (!generation)
            return false;
        read.expectedGeneration = *generation;
        // An absent proof stays empty, and fieldsAreConsistent then decides whether the action may
        // do without one.
        if (j.contains("expectedDeletionProof"))
            read.expectedDeletionProof = j.at("expectedDeletionProof").get<std::string>();
        // Unlike the generation, an order of 0 is refused: appendPrivacyIntent hands out lastOrder
        // + 1, so the first recorded intent has 1.
        const auto order = nonNegativeJsonInteger(j.at("savedOrder"));
        if (!order || *order == 0)
            return false;
        read.savedOrder = *order;
        // Comparing the id with the file name's stem means an intent file that was renamed or
        // copied under another name is not accepted.
        if (!fieldsAreConsistent(read) || !hasJournalHeader(j) || read.intentId != expectedId
            || !isKnownAction(read.action))
            return false;
        intent = std::move(read);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

std::string intentText(const PrivacyIntent& intent)
{
    // The JSON object keeps its keys sorted, so equal intents give identical text. The proof key
    // is left out rather than written empty.
    nlohmann::json j = nlohmann::json::object();
    j["action"] = intent.action;
    if (!intent.expectedDeletionProof.empty())
        j["expectedDeletionProof"] = intent.expectedDeletionProof;
    j["expectedGeneration"] = intent.expectedGeneration;
    j["expectedInstallationId"] = intent.expectedInstallationId;
    j["intentId"] = intent.intentId;
    j["productId"] = kOnlineServicesProductId;
    j["savedOrder"] = intent.savedOrder;
    j["schemaVersion"] = 1;
    j["writerVersion"] = kOnlineServicesWriterVersion;
    return j.dump();
}

juce::File intentsFolderOf(const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile(OnlineServicesSettingsFile::kIntentsFolderName);
}

// The id must have passed isIntentId, which keeps the path inside the folder.
juce::File intentFileIn(const juce::File& folder, const std::string& intentId)
{
    return folder.getChildFile(juce::String(intentId) + ".json");
}

// Completes or removes one write that was interrupted before its rename. False when the entry cannot
// be explained as such a leftover, or the clean-up fails.
bool recoverTemporaryIntent(const juce::File& folder, const std::string& name, std::size_t markerAt)
{
    const auto stem = name.substr(0, markerAt);
    if (!isIntentId(stem) || !isTemporarySuffix(name.substr(markerAt + kTemporaryMarkerLength)))
        return false;

    const auto temporary = folder.getChildFile(juce::String(name));
    std::string text;
    if (!readPrivate(temporary, text))
        return false;

    // Three outcomes follow: text that is not complete JSON is deleted, a valid intent is given
    // its final name, and complete JSON that fails the checks stops the recovery.
    PrivacyIntent intent;
    if (!parsePrivacyIntent(text, stem, intent))
    {
        // Complete JSON that is no valid intent is not a torn write; leave it for someone to look at.
        if (nlohmann::json::accept(text))
            return false;
        return removeFile(temporary) && syncDirectory(folder);
    }

    const auto completed = intentFileIn(folder, stem);
    if (entryExists(completed))
    {
        std::string finalText;
        PrivacyIntent finalIntent;
        if (!readPrivate(completed, finalText) || !parsePrivacyIntent(finalText, stem, finalIntent) || finalText != text)
            return false;
        // Both names hold the same text, so the temporary one is surplus. This is also the state
        // left when the sequence below stops between linking and removing.
        return removeFile(temporary) && syncDirectory(folder);
    }

    // Each step runs only if the one before succeeded. The temporary name goes last, so the intent
    // stays reachable under at least one name, and a later run can pick up wherever this one
    // stopped.
    return syncFile(temporary) && linkFile(temporary, completed) && syncDirectory(folder) && removeFile(temporary)
           && syncDirectory(folder);
}

} // namespace

OnlineServicesSettingsFile::FileOpResult OnlineServicesSettingsFile::withPrivacyIntentGate(const juce::File& settingsFile,
                                                                                          const std::function<void()>& fn)
{
    // fn must not enter the gate again: trying a std::mutex that the same thread already holds is
    // undefined. Being declared before the lock file's guard, this lock is released after it.
    std::unique_lock<std::mutex> process(privacyIntentMutex(), std::try_to_lock);
    if (!process.owns_lock())
        return FileOpResult::Busy;

    const SettingsLock gate(settingsFile.getSiblingFile(kGateName));
    if (!gate.locked)
        return gate.busy ? FileOpResult::Busy : FileOpResult::Failed;

    const auto folder = intentsFolderOf(settingsFile);
    const auto made = makePrivateFolder(folder);
    if (made == PrivateFolder::Failed)
        return FileOpResult::Failed;
    if (made == PrivateFolder::Created && !syncDirectory(folder.getParentDirectory()))
        return FileOpResult::Failed;

    // An exception from fn passes to the caller and the destructors release both locks. Ok only
    // says that fn returned; fn has to report its own result, for example through a captured
    // variable.
    fn();
    return FileOpResult::Ok;
}

bool OnlineServicesSettingsFile::readPrivacyChoiceOrder(const juce::File& settingsFile, std::uint64_t& lastOrder)
{
    // Also 0 when the function returns false, so the result must be checked before the number is
    // used.
    lastOrder = 0;
    if (settingsFile.getFullPathName().isEmpty())
        return true;
    const auto sequence = settingsFile.getSiblingFile(kSequenceFileName);
    // Only an absent file counts as 0. An unreadable one must fail, because starting again from 0
    // would hand out numbers already in use.
    if (!pathExists(sequence))
        return true;

    std::string text;
    if (!readPrivate(sequence, text))
        return false;
    try
    {
        const auto j = nlohmann::json::parse(text);
        if (!j.is_object() || !j.contains("lastOrder") || !hasJournalHeader(j))
            return false;
        const auto order = nonNegativeJsonInteger(j.at("lastOrder"));
        if (!order)
            return false;
        lastOrder = *order;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool OnlineServicesSettingsFile::readPrivacyIntents(const juce::File& settingsFile, std::vector<PrivacyIntent>& intents)
{
    intents.clear();
    const auto folder = intentsFolderOf(settingsFile);
    std::vector<std::string> names;
    if (!listFolder(folder, names))
        return false;

    // The first pass settles temporary files and may add or remove entries, which is why the
    // folder is listed again before the second pass reads intents.
    for (const auto& name : names)
    {
        const auto markerAt = name.find(kTemporaryMarker);
        if (name.size() >= kTemporaryMarkerLength && markerAt != std::string::npos
            && !recoverTemporaryIntent(folder, name, markerAt))
            return false;
    }

    std::uint64_t lastOrder = 0;
    if (!listFolder(folder, names) || !readPrivacyChoiceOrder(settingsFile, lastOrder))
        return false;

    for (const auto& name : names)
    {
        // A leftover of an interrupted write that the pass above did not clear is not explained.
        if (name.find(kTemporaryMarker) != std::string::npos)
            return false;
        // Six characters is the shortest possible name, "a.json". The size test comes first so
        // that size() - 5 cannot wrap around for shorter names.
        const bool namedLikeIntent = name.size() >= 6 && name.compare(name.size() - 5, 5, ".json") == 0
                                     && isIntentId(name.substr(0, name.size() - 5));
        // Anything else (notes, a file browser's hidden files) is not the journal's, and is left alone.
        if (!namedLikeIntent)
            continue;

        const auto stem = name.substr(0, name.size() - 5);
        std::string text;
        PrivacyIntent intent;
        // The sequence file is written before the intent, so an interruption can leave a number
        // unused but no intent ahead of the sequence. With lastOrder 7, an intent numbered 8 is
        // therefore refused, and with no sequence file every intent is.
        if (!readPrivate(folder.getChildFile(juce::String(name)), text) || !parsePrivacyIntent(text, stem, intent)
            || intent.savedOrder > lastOrder)
            return false;
        intents.push_back(std::move(intent));
    }
    return true;
}

bool OnlineServicesSettingsFile::appendPrivacyIntent(const juce::File& settingsFile, PrivacyIntent& intent)
{
    if (!isIntentId(intent.intentId) || !isKnownAction(intent.action) || !fieldsAreConsistent(intent))
        return false;

    std::uint64_t lastOrder = 0;
    // At the largest value, lastOrder + 1 would wrap to 0, which is no valid order.
    if (!readPrivacyChoiceOrder(settingsFile, lastOrder) || lastOrder == std::numeric_limits<std::uint64_t>::max())
        return false;

    const nlohmann::json sequence = {{"lastOrder", lastOrder + 1},
                                     {"productId", kOnlineServicesProductId},
                                     {"schemaVersion", 1},
                                     {"writerVersion", kOnlineServicesWriterVersion}};
    // Stored before the intent so that a number cannot be issued twice. If lastOrder was 4 and the
    // intent write then fails, 5 stays used and the next intent gets 6.
    if (!writePrivate(settingsFile.getSiblingFile(kSequenceFileName), sequence.dump()))
        return false;

    const auto target = intentFileIn(intentsFolderOf(settingsFile), intent.intentId);
    // Checked after the number is taken, so a repeated id uses one up as well.
    if (entryExists(target))
        return false;

    // Work on a copy keeps the caller's savedOrder unchanged when the write fails. Whatever
    // savedOrder the caller passed in is ignored.
    auto recorded = intent;
    recorded.savedOrder = lastOrder + 1;
    if (!writePrivate(target, intentText(recorded)))
        return false;
    intent.savedOrder = recorded.savedOrder;
    return true;
}

} // namespace zavrin::ui
