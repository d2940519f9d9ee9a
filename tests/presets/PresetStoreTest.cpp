/*
 * These tests run a chord bank store against a temporary folder: opening, scanning, finding,
 * deleting, and locking against other threads and processes. Files in the user folder become the
 * user list, and factory texts from a callback become the global list. The lists are snapshots, so
 * a change on disk shows up after the next rescan, not before. The fixture's helpers take a write
 * guard before they call the store's unlocked methods, and release it on return. A small check of
 * the default preset family closes the tests.
 */
#include "presets/PresetFamily.h"
#include "presets/PresetStore.h"

#include "documents/BankDocs.h"
#include "documents/FileTestSupport.h"
#include "support/LockHolderProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zavrin::ChordBankDoc;
using zavrin::PresetOwner;
using zavrin::test::readBytes;
using zavrin::test::TempFolder;
using zavrin::test::writeBytes;
using Store = zavrin::ui::PresetStore<ChordBankDoc>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The id is independent of the file name a test later writes the document to, which lets tests
// make the two disagree.
ChordBankDoc bank(const std::string& id, const std::string& name, std::int64_t updatedAtUnix,
                  PresetOwner owner = PresetOwner::user)
{
    ChordBankDoc doc;
    doc.id = id;
    doc.name = name;
    doc.updatedAtUnix = updatedAtUnix;
    doc.owner = owner;
    return doc;
}

std::string text(const ChordBankDoc& doc)
{
    return zavrin::toJsonString(doc);
}

// Keeps the list's order, so a comparison with ElementsAre checks the sorting as well as the
// contents.
template <typename Doc>
std::vector<std::string> ids(const std::vector<Doc>& docs)
{
    std::vector<std::string> result;
    for (const Doc& doc : docs)
        result.push_back(doc.id);
    return result;
}

// A store over a fresh user folder, with its skipped-file reports collected.
class PresetStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        // The callbacks and the wait are set before opening, because opening already scans the
        // folder and tries the lock.
        store.onSkippedFile = [this](const std::string& line) { reports.push_back(line); };
        store.lockWait = 300ms;
        // The callback reads factoryTexts each time it runs, so a test can assign new texts and
        // see them after the next rescan without reopening the store.
        store.open(folder, {}, [this] { return factoryTexts; });
    }

    void put(const std::string& fileName, const ChordBankDoc& doc) { writeBytes(folder / fileName, text(doc)); }

    void rescan()
    {
        // Drops the lines of earlier scans, so that a test counts the reports of one scan.
        reports.clear();
        const Store::WriteGuard guard(store);
        // A failed assertion here leaves just this helper, not the calling test; the scan is then
        // skipped while the test goes on with the old lists.
        ASSERT_TRUE(guard.obtained);
        store.rescanUnlocked();
    }

    bool remove(PresetOwner owner, const std::string& id)
    {
        const Store::WriteGuard guard(store);
        // An EXPECT, since the fatal form cannot be used in a function that returns a value.
        EXPECT_TRUE(guard.obtained);
        return store.removeUnlocked(owner, id);
    }

    std::string reportsText() const
    {
        std::string all;
        for (const auto& line : reports)
            all += line + "\n";
        return all;
    }

    // The declaration order matters. The folder path is built from temp, so temp comes first; the
    // store comes last, so it is destroyed before the vectors its callbacks refer to.
    TempFolder temp;
    fs::path folder = temp.path / "user-chord-banks";
    std::vector<std::string> factoryTexts;
    std::vector<std::string> reports;
    Store store;
};

TEST_F(PresetStoreTest, OpeningCreatesTheUserFolderAndLocksInsideIt)
{
    // Nothing in the fixture creates this folder, so its presence shows that opening did.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(store.userFolder, folder);
    EXPECT_TRUE(store.globalFolder.empty());
    // The lock file lives in the user's own folder, never in a folder other local users share.
    EXPECT_EQ(store.lockFile().parent_path(), folder);
    // The lock file's name is derived from the write lock's name, which in turn is derived from
    // the folder. Stores on the same folder therefore meet at the same lock file.
    EXPECT_EQ(store.lockFile().filename().string(), "." + store.writeLock() + ".lock");
    EXPECT_EQ(store.writeLock(), zavrin::ui::presetWriteLockName(folder));
}

TEST_F(PresetStoreTest, RescanReadsOnlyRegularPresetFilesOfASaneSizeDirectlyInTheFolder)
{
    put("good.zavrinpreset", bank("good", "Good", 10));
    // A readable document, so its extension alone keeps it out, and it causes no report.
    put("other.json", bank("other-extension", "Other", 10));
    // A directory with the preset extension is reported as not regular, while the plain "sub"
    // below is passed over silently and its nested preset is never reached.
    fs::create_directory(folder / "folder.zavrinpreset");
    fs::create_directory(folder / "sub");
    put("sub/nested.zavrinpreset", bank("nested", "Nested", 10));
    writeBytes(temp.path / "outside.zavrinpreset", text(bank("outside", "Outside", 10)));
    fs::create_symlink(temp.path / "outside.zavrinpreset", folder / "link.zavrinpreset");
    // A link is refused even when its target is a good file in the same folder; otherwise "good"
    // would be listed twice.
    fs::create_symlink(folder / "good.zavrinpreset", folder / "inner-link.zavrinpreset");
    writeBytes(folder / "empty.zavrinpreset", "");
    // A valid document, padded past the size limit: only its size keeps it out.
    writeBytes(folder / "huge.zavrinpreset", text(bank("huge", "Huge", 10)) + std::string(4u * 1024u * 1024u, ' '));
    writeBytes(folder / "broken.zavrinpreset", "{\"id\": ");
    rescan();

    EXPECT_THAT(ids(store.userDocs), ElementsAre("good"));
    const std::string log = reportsText();
    EXPECT_THAT(log, HasSubstr("link.zavrinpreset\": it is a symbolic link"));
    EXPECT_THAT(log, HasSubstr("inner-link.zavrinpreset\": it is a symbolic link"));
    EXPECT_THAT(log, HasSubstr("folder.zavrinpreset\": it is not a regular file"));
    EXPECT_THAT(log, HasSubstr("empty.zavrinpreset\": it is empty"));
    EXPECT_THAT(log, HasSubstr("huge.zavrinpreset\": it is larger than 4 MB"));
    EXPECT_THAT(log, HasSubstr("broken.zavrinpreset\": it is not a readable document"));
    // One line per left-out file; files of other names are not preset files at all.
    EXPECT_EQ(reports.size(), 6u) << log;
    // Reading never changes a file it skipped.
    EXPECT_EQ(readBytes(folder / "broken.zavrinpreset"), "{\"id\": ");
}

TEST_F(PresetStoreTest, RescanSortsNewestFirstAndSetsIdsAndOwners)
{
    put("old.zavrinpreset", bank("old", "Old", 100));
    put("new.zavrinpreset", bank("new", "New", 300));
    // The owner written in a user file is ignored: this one claims to be global and must come out
    // as a user document.
    put("claims-global.zavrinpreset", bank("claims-global", "Claims", 200, PresetOwner::global));
    // An empty id is replaced by the file name without its extension, here "bright-keys".
    put("bright-keys.zavrinpreset", bank("", "Bright Keys", 50));
    // A name that is nothing but the extension counts as a dot file, whose stem is the whole name,
    // so the id becomes ".zavrinpreset" and not an empty string.
    put(".zavrinpreset", bank("", "Dot", 40));
    put("negative.zavrinpreset", bank("negative", "Negative", -5));
    // The stored owners are mixed on purpose, and the unreadable text in the middle must not stop
    // the one after it from being read.
    factoryTexts = {text(bank("factory-old", "F old", 5, PresetOwner::user)), "not json",
                    text(bank("factory-new", "F new", 9, PresetOwner::global))};
    rescan();

    // The order follows the times 300, 200, 100, 50, 40 and -5; a negative time is valid and
    // simply sorts last.
    EXPECT_THAT(ids(store.userDocs),
                ElementsAre("new", "claims-global", "old", "bright-keys", ".zavrinpreset", "negative"));
    for (const ChordBankDoc& doc : store.userDocs)
        EXPECT_EQ(doc.owner, PresetOwner::user) << doc.id;
    // Factory documents are global whatever their text says, and keep the ids they carry.
    EXPECT_THAT(ids(store.globalDocs), ElementsAre("factory-new", "factory-old"));
    for (const ChordBankDoc& doc : store.globalDocs)
        EXPECT_EQ(doc.owner, PresetOwner::global) << doc.id;
    // Factory texts have no file name, so the report gives the index counted from 0: "not json" is
    // the second text and is called document 1.
    EXPECT_THAT(reportsText(), HasSubstr("factory document 1"));
}

TEST_F(PresetStoreTest, WithoutAUserFolderTheFactoryListIsStillBuilt)
{
    Store bare;
    bare.onSkippedFile = [](const std::string&) {};
    // The result tells whether the lock was obtained, not whether the lists were built. With no
    // user folder there is nothing to lock, yet the factory text is read.
    const bool obtained = bare.open({}, {}, [] { return std::vector<std::string>{text(bank("f", "F", 1))}; });
    EXPECT_FALSE(obtained);
    EXPECT_TRUE(bare.lockFile().empty());
    EXPECT_TRUE(bare.userDocs.empty());
    EXPECT_THAT(ids(bare.globalDocs), ElementsAre("f"));

    // A user folder that cannot be made (a file stands in the way) gives an empty user list too.
    writeBytes(temp.path / "blocker", "x");
    Store blocked;
    // No wait is wanted, as the lock cannot be obtained in this case however long the store tries.
    blocked.lockWait = 0ms;
    blocked.onSkippedFile = [](const std::string&) {};
    // The path runs through a regular file, so the directory below it cannot be created.
    EXPECT_FALSE(blocked.open(temp.path / "blocker" / "user-chord-banks", {},
                              [] { return std::vector<std::string>{text(bank("f", "F", 1))}; }));
    EXPECT_TRUE(blocked.userDocs.empty());
    EXPECT_THAT(ids(blocked.globalDocs), ElementsAre("f"));
}

TEST_F(PresetStoreTest, FindGivesACopyOfTheNewestDocumentWithExactlyThatId)
{
    put("a.zavrinpreset", bank("same", "Older", 1));
    put("b.zavrinpreset", bank("same", "Newer", 2));
    factoryTexts = {text(bank("same", "Factory", 0))};
    rescan();
    // Both files are listed.
    EXPECT_THAT(ids(store.userDocs), ElementsAre("same", "same"));

    // The list is sorted newest first, so of two documents with the same id the one with time 2 is
    // found, whichever file name it has.
    const auto found = store.find(PresetOwner::user, "same");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "Newer");
    // The owner chooses the list, so the same id in both lists causes no mix-up.
    EXPECT_EQ(store.find(PresetOwner::global, "same")->name, "Factory");
    // Ids are compared whole: neither a shortened id nor one with a trailing space matches.
    EXPECT_FALSE(store.find(PresetOwner::user, "sam").has_value());
    EXPECT_FALSE(store.find(PresetOwner::user, "same ").has_value());
    EXPECT_FALSE(store.find(PresetOwner::global, "nothing").has_value());

    // The copy outlives the lists it came from.
    fs::remove(folder / "a.zavrinpreset");
    fs::remove(folder / "b.zavrinpreset");
    rescan();
    EXPECT_TRUE(store.userDocs.empty());
    EXPECT_EQ(found->name, "Newer");
}

TEST_F(PresetStoreTest, RemoveDeletesOnlyTheListedFileOfAUserDocument)
{
    struct Case
    {
        const char* name;
        PresetOwner owner;
        const char* id;
        bool removed;
        // Preset files alone; the lock file is added in the count below.
        std::vector<std::string> filesLeft;
    };
    const Case cases[] = {
        {"a user document", PresetOwner::user, "keep-2", true, {"other.zavrinpreset", "x.zavrinpreset", "y.zavrinpreset"}},
        {"global owner, factory id", PresetOwner::global, "factory", false, {"keep-2.zavrinpreset", "other.zavrinpreset", "x.zavrinpreset", "y.zavrinpreset"}},
        {"global owner, user id", PresetOwner::global, "keep-2", false, {"keep-2.zavrinpreset", "other.zavrinpreset", "x.zavrinpreset", "y.zavrinpreset"}},
        {"unknown id", PresetOwner::user, "missing", false, {"keep-2.zavrinpreset", "other.zavrinpreset", "x.zavrinpreset", "y.zavrinpreset"}},
        // Read from "x.zavrinpreset" but carrying the id "y": x goes, the file named y stays.
        {"id differs from the file name", PresetOwner::user, "y", true, {"keep-2.zavrinpreset", "other.zavrinpreset", "y.zavrinpreset"}},
    };
    factoryTexts = {text(bank("factory", "Factory", 1))};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from a new folder, since a removal in one case would change the next.
        // The lock file goes too and is made again when a guard is taken.
        fs::remove_all(folder);
        fs::create_directory(folder);
        put("keep-2.zavrinpreset", bank("keep-2", "Keep", 3));
        // The names cross on purpose: the file x carries the id "y", and the file y carries
        // "other-id". Deleting by a path built from the id would hit the wrong file.
        put("x.zavrinpreset", bank("y", "Read from x", 2));
        put("y.zavrinpreset", bank("other-id", "Named y", 1));
        put("other.zavrinpreset", bank("other", "Other", 0));
        rescan();
        // Taken after the rescan, so it holds four ids; a successful removal leaves three, and a
        // refused one leaves the same four in the same order.
        const auto before = ids(store.userDocs);

        EXPECT_EQ(remove(c.owner, c.id), c.removed);
        EXPECT_EQ(zavrin::test::folderNames(folder).size(), c.filesLeft.size() + 1); // and the lock file
        for (const auto& name : c.filesLeft)
            EXPECT_TRUE(fs::exists(folder / name)) << name;
        if (c.removed)
            EXPECT_EQ(store.userDocs.size(), before.size() - 1); // rescanned
        else
            EXPECT_EQ(ids(store.userDocs), before);
        // The factory document has no file to delete, so it survives each case, including the one
        // that names its id.
        EXPECT_EQ(store.globalDocs.size(), 1u);
    }
}

TEST_F(PresetStoreTest, RemoveLeavesSomethingElseThatTookTheListedFilesName)
{
    put("a.zavrinpreset", bank("a", "A", 1));
    rescan();
    // The swap happens without a rescan, so the store still lists "a" while its path now leads to
    // a directory. This stands for a change made by another program between scan and delete.
    fs::remove(folder / "a.zavrinpreset");
    fs::create_directory(folder / "a.zavrinpreset");
    EXPECT_FALSE(remove(PresetOwner::user, "a"));
    EXPECT_TRUE(fs::is_directory(folder / "a.zavrinpreset"));
    // A refused removal leaves the list as it was, stale entry included.
    EXPECT_THAT(ids(store.userDocs), ElementsAre("a"));
}

TEST_F(PresetStoreTest, HostileIdsNeverActOutsideTheFolder)
{
    // Files that another document could be tricked into replacing or deleting.
    writeBytes(temp.path / "x.zavrinpreset", "victim");
    // The ids cover a climb to the parent, an absolute path, a backslash, a bare extension, a path
    // that leaves the folder and comes back, and no id at all.
    const char* hostile[] = {"../x", "/abs", "a\\b", ".zavrinpreset", "../user-chord-banks/../x", ""};
    // The files get harmless names, h0 to h5, so the danger lies in the ids inside them. The times
    // fall from 10 to 5, which puts h5 last in the list.
    for (int n = 0; n < static_cast<int>(std::size(hostile)); ++n)
        put("h" + std::to_string(n) + ".zavrinpreset", bank(hostile[n], "Hostile", 10 - n));
    rescan();
    // A strange id does not keep a document out of the list; it only limits where the document may
    // be written.
    ASSERT_EQ(store.userDocs.size(), std::size(hostile));

    for (const ChordBankDoc& doc : store.userDocs)
    {
        SCOPED_TRACE(doc.id);
        // A listed document is written back to the file it came from.
        const fs::path file = store.fileFor(doc);
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_EQ(file, store.listedFile(doc.id));

        // The same id on a document that is not listed has no location at all.
        ChordBankDoc stranger = doc;
        // The suffix turns the id into one that is not listed, for example "../x/../../x", so no
        // recorded file can be used and the id itself is judged.
        stranger.id = std::string(doc.id) + "/../../x";
        EXPECT_TRUE(store.fileFor(stranger).empty());
    }
    for (const char* id : {"../x", "/abs", "a\\b", ".zavrinpreset"})
    {
        ChordBankDoc unlisted = bank(id, "Unlisted", 1);
        // A shorter change than the one above: "../x-new" is unlisted but still not plain, and so
        // is ".zavrinpreset-new", which has no separator but starts with a dot. An empty path
        // means there is nowhere to save.
        unlisted.id = std::string(id) + "-new";
        EXPECT_TRUE(store.fileFor(unlisted).empty()) << id;
    }

    // Deleting each acts on its own listed file.
    for (const char* id : {"../x", "/abs", "a\\b", ".zavrinpreset", "../user-chord-banks/../x"})
        EXPECT_TRUE(remove(PresetOwner::user, id)) << id;
    // From the user folder, "../x" plus the extension leads exactly to this file, so its unchanged
    // contents show that no id was followed as a path.
    EXPECT_EQ(readBytes(temp.path / "x.zavrinpreset"), "victim");
    // The one left is the file whose empty id became its file name.
    EXPECT_THAT(ids(store.userDocs), ElementsAre("h5"));
}

TEST_F(PresetStoreTest, FileForNamesPlainIdsInTheOwnersFolder)
{
    // An id from makeId is plain enough to serve as a file name as it stands, which a new document
    // relies on for its first save.
    const ChordBankDoc fresh = bank(Store::makeId("New Bank"), "New Bank", 1);
    EXPECT_EQ(store.fileFor(fresh), folder / (fresh.id + ".zavrinpreset"));
    // The product has no shared folder, so a global document has nowhere to go.
    EXPECT_TRUE(store.fileFor(bank("factory", "F", 1, PresetOwner::global)).empty());

    Store shared;
    shared.onSkippedFile = [](const std::string&) {};
    // The second argument is the folder for global documents. No factory callback is given, so the
    // test concerns file locations alone.
    shared.open(folder, temp.path / "chord-banks", {});
    EXPECT_EQ(shared.fileFor(bank("factory", "F", 1, PresetOwner::global)), temp.path / "chord-banks" / "factory.zavrinpreset");
    // Having a shared folder does not relax the rule for ids: one that climbs out gets no location
    // there either.
    EXPECT_TRUE(shared.fileFor(bank("../factory", "F", 1, PresetOwner::global)).empty());
    // The shared folder is only a place to write to: opening neither creates nor reads it.
    EXPECT_FALSE(fs::exists(temp.path / "chord-banks"));
}

TEST_F(PresetStoreTest, AnotherProcessHoldingTheFolderMakesChangesWaitAndFailWhileTheListsAreBuilt)
{
    put("mine.zavrinpreset", bank("mine", "Mine", 1));
    factoryTexts = {text(bank("factory", "Factory", 1))};
    // A separate process is needed because a holder inside this one would be stopped by the
    // section that guards share within a process, not by the lock file.
    zavrin::test::LockHolderProcess holder(store.lockFile().string());
    ASSERT_TRUE(holder.holding);

    Store other;
    other.lockWait = 300ms;
    other.onSkippedFile = [](const std::string&) {};
    const auto started = std::chrono::steady_clock::now();
    // Opening reports failure after waiting out lockWait, yet it still builds both lists. A caller
    // must read false as "no lock", not as "no presets".
    EXPECT_FALSE(other.open(folder, {}, [this] { return factoryTexts; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    // The factory list never depends on the lock; the user files are whole files and are read too.
    EXPECT_THAT(ids(other.globalDocs), ElementsAre("factory"));
    EXPECT_THAT(ids(other.userDocs), ElementsAre("mine"));

    {
        const auto waited = std::chrono::steady_clock::now();
        const Store::WriteGuard guard(other);
        // Each guard waits anew for the full time; the earlier timeout is not remembered.
        EXPECT_GE(std::chrono::steady_clock::now() - waited, 300ms);
        EXPECT_FALSE(guard.obtained);
    }
    holder.end();
    const Store::WriteGuard guard(other);
    // The same store obtains the lock once the other process is gone, so a timeout does no lasting
    // harm.
    EXPECT_TRUE(guard.obtained);
}

TEST_F(PresetStoreTest, GuardsOnOneFolderExcludeEachOtherWithinTheProcess)
{
    // Written by the second thread while this one reads them, hence atomic.
    std::atomic<bool> secondReached{false};
    std::atomic<bool> secondObtained{false};
    // Declared outside the block so that it can be joined after the first guard is released.
    // Joining inside would hang, as the thread waits for that guard.
    std::thread second;
    {
        const Store::WriteGuard first(store);
        // Checked before the thread starts; leaving the test with a running, unjoined thread would
        // end the whole program.
        ASSERT_TRUE(first.obtained);
        second = std::thread([this, &secondReached, &secondObtained] {
            // A second store of the same folder shares the lock name, and so the section. It does not
            // wait for the lock file: only the section can hold it back.
            Store same;
            // The folder is set without calling open, since opening would try the lock itself and
            // blur what the guard below is tested for.
            same.userFolder = folder;
            same.lockWait = 0ms;
            const Store::WriteGuard guard(same);
            secondObtained = guard.obtained;
            secondReached = true;
        });
        // Gives the thread time to reach its guard. With a lock wait of 0 it would finish almost
        // at once if the section did not hold it.
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(secondReached.load());
    }
    second.join();
    EXPECT_TRUE(secondReached.load());
    // Once released, the second guard gets the section and the lock file too, so it was delayed
    // and not refused.
    EXPECT_TRUE(secondObtained.load());
    // One name always gives the same section, and another name gives a different one, so stores on
    // separate folders need not wait for each other.
    EXPECT_EQ(Store::WriteGuard::localWriteSection(store.writeLock()),
              Store::WriteGuard::localWriteSection(store.writeLock()));
    EXPECT_NE(Store::WriteGuard::localWriteSection(store.writeLock()),
              Store::WriteGuard::localWriteSection(store.writeLock() + "x"));
}

TEST(PresetFamily, HoldsItsStoreBaselineAndPresetType)
{
    zavrin::ui::PresetFamily<ChordBankDoc> family;
    // The default 0 is also the value for performances, so the type does not follow from the
    // document type: a chord bank family has to be given its 1 explicitly.
    EXPECT_EQ(family.presetType, 0);
    EXPECT_TRUE(family.store.userDocs.empty());
    EXPECT_EQ(family.baseline, ChordBankDoc{});
    EXPECT_EQ(zavrin::ui::kPresetTypeSynthPreset, 3);
    EXPECT_EQ(zavrin::ui::kPresetTypeChordBank, 1);
    EXPECT_EQ(zavrin::ui::kPresetTypePhraseBank, 2);
    EXPECT_EQ(zavrin::ui::kPresetTypePerformance, 0);
}

} // namespace
