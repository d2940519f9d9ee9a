#pragma once

// The file-backed list of one document kind: the preset files of the user's folder plus the factory
// documents embedded in the program. Several running instances share the user's folders, so every
// change to a folder happens under a write guard that excludes the other users of the folder, inside
// this process and in others.
//
// A document's id comes from the file's content, which is outside text, so an id never becomes a path
// by itself: the store remembers the file each user document was listed from, and replacing or
// deleting a listed document acts on that file. Ids of new documents come only from `makeId`.

#include "documents/BankDocs.h"
#include "documents/PerformanceDoc.h"
#include "documents/PresetOwner.h"
#include "documents/SafeFile.h"
#include "documents/SynthPresetDoc.h"
#include "presets/PresetFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace zavrin::ui
{

// Reads one document of the store's kind from its text; false leaves the document unchanged.
// Each document kind offers its `zavrin::fromJsonString` overload.
template <typename T>
bool readPresetDocument(std::string_view text, T& doc) noexcept
{
    return fromJsonString(text, doc);
}

template <typename T>
class PresetStore
{
public:
    // ---- Members --------------------------------------------------------------------------------
    // The folder of the user's documents of this kind; its full path also names the write lock.
    std::filesystem::path userFolder;
    // Where documents shared by all users would be written; empty when there is none. Never read.
    std::filesystem::path globalFolder;
    // The texts of the factory documents of this kind; may hold no function.
    std::function<std::vector<std::string>()> embeddedTexts;
    // Newest first, each with owner user, read from `userFolder`.
    std::vector<T> userDocs;
    // Newest first, each with owner global, parsed from `embeddedTexts`.
    std::vector<T> globalDocs;

    // How long a change waits for another instance holding the folder.
    std::chrono::milliseconds lockWait = kPresetWriteLockWait;
    // Where a rescan reports a file it leaves out; empty: the standard error stream.
    PresetSkipReporter onSkippedFile;

    // ---- Exclusive access to the user folder ------------------------------------------------------
    // First the process-local section of the lock name (waited on without a limit), then the
    // inter-process lock, a lock file inside the user folder itself (so it lives in the user's own
    // folder, never in a folder that other local users share), waited on for up to `lockWait`.
    // Without a user folder there is no lock to take, and `obtained` is false.
    class WriteGuard
    {
    public:
        explicit WriteGuard(const PresetStore& store)
            : WriteGuard(store.writeLock(), store.lockFile(), store.lockWait)
        {
        }

        WriteGuard(const std::string& lockName, const std::filesystem::path& lockFile, std::chrono::milliseconds wait)
            : section(localWriteSection(lockName)), sectionLock(*section)
        {
            if (!lockFile.empty())
                lock.emplace(lockFile, wait);
            obtained = lock.has_value() && lock->locked();
            busy = lock.has_value() && lock->timedOut();
        }

        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;

        // The process-local section of a lock name: made on first use and kept until the program
        // exits. Each document kind has its own registry.
        static std::shared_ptr<std::recursive_mutex> localWriteSection(const std::string& lockName)
        {
            static std::mutex registryLock;
            static std::map<std::string, std::shared_ptr<std::recursive_mutex>> sections;
            const std::lock_guard<std::mutex> registered(registryLock);
            auto& section = sections[lockName];
            if (section == nullptr)
                section = std::make_shared<std::recursive_mutex>();
            return section;
        }

        // Members in order; destroyed in reverse, so the inter-process lock goes before the section.
        std::shared_ptr<std::recursive_mutex> section;
        std::unique_lock<std::recursive_mutex> sectionLock;
        std::optional<FileLock> lock;
        bool obtained = false;
        // Not obtained because another instance held the lock for the whole wait, as opposed to a
        // lock file that could not be made (a folder that cannot be written).
        bool busy = false;
    };

    // ---- Operations -------------------------------------------------------------------------------

    // The inter-process lock name of the store.
    std::string writeLock() const { return presetWriteLockName(userFolder); }

    // The lock file of the user folder; empty without one.
    std::filesystem::path lockFile() const
    {
        return userFolder.empty() ? std::filesystem::path{} : userFolder / ("." + writeLock() + ".lock");
    }

    // Start-up: takes the factory texts and the folders, creates the user folder (a failure is
    // ignored) and reads both lists under the write guard. The factory list is built also when
    // another instance holds the folder: it needs no lock, and the instrument never starts without
    // its factory content. The user list is read too, since every writer replaces files whole; only
    // changes need the lock. Returns whether the lock was obtained.
    bool open(std::filesystem::path user, std::filesystem::path global,
              std::function<std::vector<std::string>()> factoryTexts)
    {
        embeddedTexts = std::move(factoryTexts);
        userFolder = std::move(user);
        globalFolder = std::move(global);
        if (!userFolder.empty())
        {
            std::error_code ignored;
            std::filesystem::create_directories(userFolder, ignored);
        }
        const WriteGuard guard(*this);
        rescanUnlocked();
        return guard.obtained;
    }

    // Rebuilds both lists from the user folder and the factory texts. Every file is read again and
    // every text parsed again; nothing is kept from before. Changes call it under a WriteGuard.
    void rescanUnlocked()
    {
        userDocs.clear();
        userDocFiles.clear();
        globalDocs.clear();
        const PresetSkipReporter& report = reporter();

        std::vector<std::pair<T, std::filesystem::path>> listed;
        for (PresetFileText& file : readPresetFolder(userFolder, report))
        {
            T doc{};
            if (!readPresetDocument(file.text, doc))
            {
                report("Skipped preset file \"" + file.file.string() + "\": it is not a readable document of its kind");
                continue;
            }
            if (doc.id.empty())
                doc.id = presetIdFromFileName(file.file.filename().string());
            doc.owner = PresetOwner::user;
            listed.emplace_back(std::move(doc), std::move(file.file));
        }
        // Newest first; files of equal time stay in name order.
        std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
            return a.first.updatedAtUnix > b.first.updatedAtUnix;
        });
        for (auto& [doc, file] : listed)
        {
            userDocs.push_back(std::move(doc));
            userDocFiles.push_back(std::move(file));
        }

        if (embeddedTexts)
        {
            const std::vector<std::string> texts = embeddedTexts();
            for (std::size_t i = 0; i < texts.size(); ++i)
            {
                T doc{};
                if (!readPresetDocument(texts[i], doc))
                {
                    report("Skipped factory document " + std::to_string(i) + ": it is not a readable document of its kind");
                    continue;
                }
                doc.owner = PresetOwner::global;
                globalDocs.push_back(std::move(doc));
            }
            std::stable_sort(globalDocs.begin(), globalDocs.end(),
                             [](const T& a, const T& b) { return a.updatedAtUnix > b.updatedAtUnix; });
        }
    }

    // Reads the folder again before a document is taken from it, so that a document another instance
    // removed or replaced since a menu was built is not loaded from the old list. Writers replace
    // files whole, so reading needs only this process's section of the lock, never a wait for another
    // instance.
    void reread()
    {
        const WriteGuard guard(writeLock(), {}, std::chrono::milliseconds{0});
        rescanUnlocked();
    }

    // A copy of the first document of the owner's list (global, else the user's) with exactly that
    // id: the newest of several. A copy, so that it stays valid across the next rescan.
    std::optional<T> find(PresetOwner owner, const std::string& id) const
    {
        const auto index = indexOf(owner, id);
        if (!index)
            return std::nullopt;
        return (owner == PresetOwner::global ? globalDocs : userDocs)[*index];
    }

    // A new id for a document name (see makePresetId), with the current time.
    static std::string makeId(const std::string& name) { return makePresetId(name, currentTimeMillis()); }

    // The file the first user document with this id was listed from, or an empty path when no user
    // document carries it. Replacing and deleting act on this file, whatever the id says.
    std::filesystem::path listedFile(const std::string& id) const
    {
        const auto index = indexOf(PresetOwner::user, id);
        return index ? userDocFiles[*index] : std::filesystem::path{};
    }

    // The file a document is written to: for a listed user document the file it was read from; for
    // any other document "<id>.zavrinpreset" in the owner's folder, but only when the id is a plain
    // file name. An empty path means there is no usable location: a global document without a
    // global folder, or an id that would leave the folder.
    std::filesystem::path fileFor(const T& doc) const
    {
        if (doc.owner == PresetOwner::global)
            return globalFolder.empty() || !isPlainPresetId(doc.id) ? std::filesystem::path{}
                                                                   : globalFolder / (doc.id + std::string(kPresetFileExtension));
        if (auto listed = listedFile(doc.id); !listed.empty())
            return listed;
        return userFolder.empty() || !isPlainPresetId(doc.id) ? std::filesystem::path{}
                                                             : userFolder / (doc.id + std::string(kPresetFileExtension));
    }

    // Deletes the file of a listed user document and rescans; the caller holds a WriteGuard that
    // obtained its lock. Factory and shared documents are never deleted. False, with the lists as
    // they were, when nothing was deleted.
    bool removeUnlocked(PresetOwner owner, const std::string& id)
    {
        if (owner == PresetOwner::global)
            return false;
        const std::filesystem::path file = listedFile(id);
        if (file.empty())
            return false;
        std::error_code error;
        // The listed file was a regular file; if something else took its name since, leave it.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)) || error)
            return false;
        if (!std::filesystem::remove(file, error) || error)
            return false;
        rescanUnlocked();
        return true;
    }

private:
    std::optional<std::size_t> indexOf(PresetOwner owner, const std::string& id) const
    {
        const std::vector<T>& list = owner == PresetOwner::global ? globalDocs : userDocs;
        const auto it = std::find_if(list.begin(), list.end(), [&id](const T& doc) { return doc.id == id; });
        if (it == list.end())
            return std::nullopt;
        return static_cast<std::size_t>(it - list.begin());
    }

    const PresetSkipReporter& reporter() const
    {
        static const PresetSkipReporter standardError = reportSkippedPresetToStandardError;
        return onSkippedFile ? onSkippedFile : standardError;
    }

    // The file each element of `userDocs` was read from, in the same order.
    std::vector<std::filesystem::path> userDocFiles;
};

} // namespace zavrin::ui
