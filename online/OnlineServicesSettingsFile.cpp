#include "online/OnlineServicesSettingsFile.h"

#include "online/AnalyticsIdentity.h"
#include "online/PrivateFiles.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>

namespace zavrin::ui
{
namespace
{

// One for all settings-file operations of all objects in the process. Never destroyed, so a thread
// still running at exit cannot meet a dead mutex; only ever try-locked.
std::mutex& settingsMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Both locks of a settings operation, taken without waiting and released in reverse order.
struct SettingsLocks
{
    explicit SettingsLocks(const juce::File& settingsFile) : process(settingsMutex(), std::try_to_lock)
    {
        if (process.owns_lock())
            file.emplace(settingsFile);
    }

    bool held() const { return file && file->locked; }
    bool busy() const { return !process.owns_lock() || (file && file->busy); }

    std::unique_lock<std::mutex> process;
    std::optional<SettingsLock> file;
};

// The checks a stored file must pass before its fields are read: the file names this product, says
// which schema it is with a whole number, and carries only the keys of that schema.
bool passesPreChecks(const nlohmann::json& j)
{
    if (!j.is_object() || !j.contains("schemaVersion") || !j.at("schemaVersion").is_number_integer())
        return false;
    if (!j.contains("productId") || !j.at("productId").is_string()
        || j.at("productId").get<std::string>() != kOnlineServicesProductId)
        return false;
    const auto& versionValue = j.at("schemaVersion");
    if (versionValue.is_number_unsigned() && versionValue.get<std::uint64_t>() > 4)
        return false;
    const auto version = versionValue.get<std::int64_t>();
    if (version < 1 || version > 4)
        return false;
    if (version == 1 && j.contains("pendingDeletionIds"))
        return false;
    if (version >= 2 && j.contains("pendingDeletionId"))
        return false;
    if (version < 4 && (j.contains("appliedPrivacyIntents") || j.contains("privacyChoiceOrder")))
        return false;
    return true;
}

} // namespace

juce::File OnlineServicesSettingsFile::inFolder(const juce::File& userDataFolder)
{
    return userDataFolder.getChildFile(kFileName);
}

OnlineServicesSettingsFile::OnlineServicesSettingsFile(juce::File settingsFile) : file(std::move(settingsFile)) {}

bool OnlineServicesSettingsFile::tryLoad()
{
    SettingsLocks locks(file);
    if (!locks.held())
        return false;
    loadUnlocked();
    return true;
}

void OnlineServicesSettingsFile::setUnreadable()
{
    doc = OnlineServicesSettingsDoc {};
    doc.analyticsConsentStatus = ConsentStatus::Denied;
    doc.updateCheckConsentStatus = ConsentStatus::Denied;
    state = LoadState::Unreadable;
}

void OnlineServicesSettingsFile::loadUnlocked()
{
    if (file.getFullPathName().isEmpty() || !pathExists(file))
    {
        doc = OnlineServicesSettingsDoc {};
        state = LoadState::Missing;
        return;
    }

    std::string text;
    if (file.isDirectory() || !readPrivate(file, text))
    {
        setUnreadable();
        return;
    }

    OnlineServicesSettingsDoc loaded;
    try
    {
        const auto j = nlohmann::json::parse(text);
        if (!passesPreChecks(j))
        {
            setUnreadable();
            return;
        }
        from_json(j, loaded);
    }
    catch (...)
    {
        setUnreadable();
        return;
    }

    if (!validateAnalyticsDeletionProofs(loaded, AnalyticsIdentity::digestProof))
    {
        setUnreadable();
        return;
    }
    doc = std::move(loaded);
    state = LoadState::Loaded;
}

OnlineServicesSettingsFile::FileOpResult
OnlineServicesSettingsFile::tryMutateDetailed(const std::function<void(OnlineServicesSettingsDoc&)>& change)
{
    SettingsLocks locks(file);
    if (!locks.held())
        return locks.busy() ? FileOpResult::Busy : FileOpResult::Failed;

    loadUnlocked();
    if (state == LoadState::Unreadable)
        return FileOpResult::Failed;

    auto changed = doc;
    change(changed);
    changed.writerVersion = kOnlineServicesWriterVersion;

    std::string text;
    try
    {
        nlohmann::json j;
        to_json(j, changed);
        text = j.dump(2);

        // What is written must be what the next load accepts.
        OnlineServicesSettingsDoc readBack;
        from_json(nlohmann::json::parse(text), readBack);
        if (!validateAnalyticsDeletionProofs(readBack, AnalyticsIdentity::digestProof))
            return FileOpResult::Failed;
    }
    catch (...)
    {
        // Also a string that is not valid UTF-8, which the JSON writer refuses.
        return FileOpResult::Failed;
    }

    if (!writePrivate(file, text))
        return FileOpResult::Failed;

    doc = std::move(changed);
    state = LoadState::Loaded;
    return FileOpResult::Ok;
}

void OnlineServicesSettingsFile::tryWithLockedDoc(const std::function<void(const OnlineServicesSettingsDoc&)>& reader)
{
    SettingsLocks locks(file);
    if (!locks.held())
        return;
    loadUnlocked();
    if (state == LoadState::Loaded)
        reader(doc);
}

} // namespace zavrin::ui
