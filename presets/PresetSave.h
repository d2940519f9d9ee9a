#pragma once

// Writing one document into its store's user folder, under the store's write guard: the name checks,
// the choice of a new id, the collision test, the file written whole and the lists read again. The
// caller builds the document from the live state beforehand and makes it the family's baseline after
// a successful save.

#include "documents/DocumentJson.h"
#include "documents/PresetOwner.h"
#include "documents/SafeFile.h"
#include "presets/PresetFiles.h"
#include "presets/PresetNames.h"
#include "presets/PresetStore.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace zavrin
{

// What a save does with the family's current document.
enum class PresetSaveMode : std::int32_t
{
    saveAsNew = 0,      // a new document under a new id (as does any value but 1)
    replaceCurrent = 1, // the current document under its id
};

} // namespace zavrin

namespace zavrin::ui
{

// The document a save replaces (the family's current one), when it replaces one.
struct KeptPresetIdentity
{
    PresetOwner owner = PresetOwner::user;
    std::string id;
};

enum class PresetSaveOutcome
{
    saved,
    folderBusy,      // another instance held the folder for the whole wait
    folderNotWritable, // the user folder (or its lock file) cannot be written
    sharedRefused,   // documents for every user are never written
    badName,         // empty once trimmed, or ending in the modified mark "*"
    nameTaken,       // another document of the same group carries the name
    noTarget,        // no usable path, a folder in the way, or another document's file there
    factoryInPlace,  // a factory document cannot be replaced
    writeFailed,
    oldNotRemoved,   // the replaced document's file could not be removed; the new file was taken back
};

// The group names are compared within: the synth mode for synth presets and performances, none for banks.
inline int presetNameGroup(const SynthPresetDoc& doc) { return doc.simplified ? 1 : 0; }
inline int presetNameGroup(const PerformanceDoc& doc) { return doc.synthPreset.data.simplified ? 1 : 0; }
inline int presetNameGroup(const ChordBankDoc&) { return 0; }
inline int presetNameGroup(const PhraseBankDoc&) { return 0; }

// Every name of the store, the user's first, then the factory ones, each in list order.
template <typename T>
std::vector<PresetNameRef> presetNameList(const PresetStore<T>& store)
{
    std::vector<PresetNameRef> names;
    names.reserve(store.userDocs.size() + store.globalDocs.size());
    for (const T& doc : store.userDocs)
        names.push_back({PresetOwner::user, doc.id, doc.name, presetNameGroup(doc)});
    for (const T& doc : store.globalDocs)
        names.push_back({PresetOwner::global, doc.id, doc.name, presetNameGroup(doc)});
    return names;
}

// Saves `doc` (owner, name and, when replacing, id already set) into the store at `nowMillis` (the
// new id's time and the document's). On success `doc` holds what was written and the store lists it. On failure nothing of the folder changed
// (apart from a created folder) and `doc` may hold a chosen id; the caller's baseline is untouched.
template <typename T>
PresetSaveOutcome savePresetDocument(PresetStore<T>& store, T& doc, const std::optional<KeptPresetIdentity>& kept,
                                     std::int64_t nowMillis = currentTimeMillis())
{
    namespace fs = std::filesystem;
    const typename PresetStore<T>::WriteGuard guard(store);
    if (!guard.obtained)
        return guard.busy ? PresetSaveOutcome::folderBusy : PresetSaveOutcome::folderNotWritable;
    if (doc.owner == PresetOwner::global)
        return PresetSaveOutcome::sharedRefused;

    doc.name = trimmedPresetName(doc.name);
    if (doc.name.empty() || doc.name.back() == '*')
        return PresetSaveOutcome::badName;

    // Decided on the folder as it is now: other instances may have written it since the last look.
    store.rescanUnlocked();
    const PresetOwner checkOwner = kept ? kept->owner : doc.owner;
    const std::string checkId = kept ? kept->id : doc.id;
    if (presetNameIsTaken(presetNameList(store), doc.name, checkOwner, checkId, presetNameGroup(doc)))
        return PresetSaveOutcome::nameTaken;

    const auto occupied = [](const fs::path& path) {
        std::error_code error;
        return !path.empty() && fs::exists(fs::symlink_status(path, error));
    };

    if (doc.id.empty())
    {
        // Each candidate suffixes the base, never an earlier candidate: base, base-2, base-3...
        const std::string base = makePresetId(doc.name, nowMillis);
        doc.id = base;
        for (int n = 2; occupied(store.fileFor(doc)); ++n)
            doc.id = base + "-" + std::to_string(n);
    }

    const bool replacesItself = kept && kept->owner == doc.owner && kept->id == doc.id;
    // A factory document can never be removed, so a copy of it under its id would be taken back at
    // once; refused before anything is written.
    if (kept && !replacesItself && kept->owner == PresetOwner::global)
        return PresetSaveOutcome::factoryInPlace;

    const fs::path target = store.fileFor(doc);
    if (target.empty())
        return PresetSaveOutcome::noTarget;
    {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(target, error);
        if (fs::is_directory(status))
            return PresetSaveOutcome::noTarget;
        // Replacing its own file is the one case a file may be there; a link is never written through.
        if (fs::exists(status) && (!replacesItself || !fs::is_regular_file(status)))
            return PresetSaveOutcome::noTarget;
    }

    {
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
    }
    doc.updatedAtUnix = nowMillis / 1000;
    if (!replaceFileAtomically(target, withCrLfLineEnds(toJsonString(doc))).written)
        return ::access(target.parent_path().c_str(), W_OK) != 0 && errno == EACCES
                   ? PresetSaveOutcome::folderNotWritable
                   : PresetSaveOutcome::writeFailed;

    if (kept && !replacesItself && !store.removeUnlocked(kept->owner, kept->id))
    {
        std::error_code ignored;
        fs::remove(target, ignored);
        store.rescanUnlocked();
        return PresetSaveOutcome::oldNotRemoved;
    }
    store.rescanUnlocked();
    return PresetSaveOutcome::saved;
}

} // namespace zavrin::ui
