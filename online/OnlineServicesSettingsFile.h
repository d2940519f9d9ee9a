#pragma once

// The online-services settings file, "online-services-settings.json" in the user data folder, shared
// by every thread and every running instance, and the privacy-intent journal beside it.
//
// Every operation re-reads the file under two try-locks, a process-wide mutex and an exclusive lock
// on a lock file; nothing ever waits for a lock, a held one answers Busy at once and the caller
// decides when to try again. A change is made on a copy, read back and checked, and written
// atomically to an owner-only file. A file that cannot be used is never overwritten.
//
// The object itself is not thread-safe: every thread uses its own object on the same path.

#include "online/OnlineServicesSettingsDoc.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zavrin::ui
{

class OnlineServicesSettingsFile
{
public:
    enum class LoadState : std::int32_t
    {
        NotLoaded = 0,
        // No file: doc holds the defaults (analytics consent Granted).
        Missing = 1,
        // Read and validated, or just written.
        Loaded = 2,
        // A file exists but cannot be used: doc holds the defaults with both consents Denied.
        Unreadable = 3,
    };

    enum class FileOpResult : std::int32_t
    {
        Ok = 0,
        Busy = 1,
        Failed = 2,
    };

    // One journalled privacy choice.
    struct PrivacyIntent
    {
        // 1 to 80 of "-", digits and letters; also the name of its file.
        std::string intentId;
        // "grant", "stop", "stop_delete" or "erase_keep"; the last two delete data on the service.
        std::string action;
        std::uint64_t expectedGeneration = 0;
        std::string expectedInstallationId;
        // Secret: the proof of expectedInstallationId, carried only by deleting actions.
        std::string expectedDeletionProof;
        // From the sequence file, at least 1.
        std::uint64_t savedOrder = 0;

        bool operator==(const PrivacyIntent&) const = default;
    };

    static constexpr const char* kFileName = "online-services-settings.json";
    static constexpr const char* kIntentsFolderName = "online-services-privacy-intents";
    static constexpr const char* kSequenceFileName = "online-services-privacy-sequence.json";
    static constexpr const char* kGateName = "online-services-privacy-gate";

    // The settings file inside a user data folder.
    static juce::File inFolder(const juce::File& userDataFolder);

    explicit OnlineServicesSettingsFile(juce::File settingsFile);

    // False when a lock is busy or cannot be taken (doc and state unchanged); true when the file was
    // loaded, state then telling the outcome.
    bool tryLoad();

    // Reads the file into doc and sets state; the caller holds both locks.
    void loadUnlocked();

    // doc becomes the defaults with both consents Denied, state Unreadable.
    void setUnreadable();

    // Loads, applies change to a copy, checks and writes it. On Ok, file and doc hold the changed
    // document (writerVersion "0.8.0"). An exception from change passes to the caller, locks released.
    FileOpResult tryMutateDetailed(const std::function<void(OnlineServicesSettingsDoc&)>& change);

    // Calls reader with the freshly loaded document, under both locks, only when it is Loaded.
    void tryWithLockedDoc(const std::function<void(const OnlineServicesSettingsDoc&)>& reader);

    // The privacy-intent gate: runs fn while holding the journal's process mutex and lock file, after
    // making sure the owner-only intents folder exists. Busy when another thread or instance holds it,
    // Failed when the gate or the folder cannot be made ready. Never waits.
    static FileOpResult withPrivacyIntentGate(const juce::File& settingsFile, const std::function<void()>& fn);

    // Every journalled intent, in the folder's listing order, after completing or removing what an
    // interrupted write left behind. False (the list then unusable) for any intent file that is not a
    // valid, consistent intent. Entries that are not named like intent files are left alone. Callers
    // hold the gate.
    static bool readPrivacyIntents(const juce::File& settingsFile, std::vector<PrivacyIntent>& intents);

    // The last order number handed out: 0 without a sequence file; false when it cannot be read or
    // checked. Callers hold the gate.
    static bool readPrivacyChoiceOrder(const juce::File& settingsFile, std::uint64_t& lastOrder);

    // Records an intent: checks it, takes the next order number from the sequence file (a number is
    // never given back, even when the intent then cannot be written) and writes its file. True exactly
    // when the intent file was written; intent.savedOrder then holds its number. An intent whose file
    // already exists is not recorded. Callers hold the gate.
    static bool appendPrivacyIntent(const juce::File& settingsFile, PrivacyIntent& intent);

    juce::File file;
    OnlineServicesSettingsDoc doc;
    LoadState state = LoadState::NotLoaded;
};

} // namespace zavrin::ui
