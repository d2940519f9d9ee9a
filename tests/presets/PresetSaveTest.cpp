/*
 * Runs savePresetDocument on a real temporary folder and checks the outcome, the document handed
 * in and the files on disk. The fixture opens a store with one factory preset supplied from
 * memory, so the folder starts without preset files. A save without an identity creates a new
 * document; one with a KeptPresetIdentity replaces the document it names. A successful save
 * updates the caller's document, and later steps take the id from there. Other tests bring in a
 * second store, a lock held elsewhere and a folder without write permission.
 */
#include "presets/PresetSave.h"

#include "documents/FileTestSupport.h"
#include "support/LockHolderProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zavrin::PresetOwner;
using zavrin::SynthPresetDoc;
using zavrin::test::readBytes;
using zavrin::test::TempFolder;
using zavrin::test::writeBytes;
using zavrin::ui::KeptPresetIdentity;
using zavrin::ui::PresetSaveOutcome;
using Store = zavrin::ui::PresetStore<SynthPresetDoc>;

SynthPresetDoc preset(const std::string& name, bool simplified = false)
{
    SynthPresetDoc doc;
    doc.name = name;
    doc.simplified = simplified;
    doc.params = {{"ampEnvSustain", 0.5f}};
    return doc;
}

// Counts by the ending alone, so anything else a save leaves in the folder, such as a lock file,
// does not disturb the expected numbers.
std::vector<std::string> presetFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : zavrin::test::folderNames(folder))
        if (name.ends_with(".zavrinpreset"))
            names.push_back(name);
    return names;
}

class PresetSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // empty path.
        ASSERT_FALSE(temp.path.empty());
        SynthPresetDoc factory = preset("Warm Pad");
        factory.id = "warm-pad";
        factory.updatedAtUnix = 100;
        factoryTexts = {zavrin::toJsonString(factory)};
        // Some tests put unreadable files in the folder; reports about skipped files are dropped
        // here.
        store.onSkippedFile = [](const std::string&) {};
        // Bounds how long the test with a held lock blocks before it gets folderBusy.
        store.lockWait = 300ms;
        store.open(folder, {}, [this] { return factoryTexts; });
    }

    PresetSaveOutcome save(SynthPresetDoc& doc, std::optional<KeptPresetIdentity> kept = std::nullopt)
    {
        return zavrin::ui::savePresetDocument(store, doc, kept);
    }

    // The order of these members matters. folder is initialised from temp.path, so temp must come
    // first; members are destroyed in reverse, so the store goes before the texts its callback
    // reads.
    TempFolder temp;
    fs::path folder = temp.path / "user-synth-presets";
    std::vector<std::string> factoryTexts;
    Store store;
};

TEST_F(PresetSaveTest, ANewDocumentGetsAnIdFromItsTrimmedNameAndIsListedAtOnce)
{
    SynthPresetDoc doc = preset("  Glass Keys!  ");
    // updatedAtUnix counts seconds while the clock gives milliseconds, hence the division here and
    // below.
    const std::int64_t before = zavrin::ui::currentTimeMillis() / 1000;
    ASSERT_EQ(save(doc), PresetSaveOutcome::saved);

    EXPECT_EQ(doc.name, "Glass Keys!");
    EXPECT_TRUE(doc.id.starts_with("glass-keys-")) << doc.id;
    EXPECT_GE(doc.updatedAtUnix, before);
    EXPECT_LE(doc.updatedAtUnix, zavrin::ui::currentTimeMillis() / 1000);
    ASSERT_EQ(store.userDocs.size(), 1u);
    EXPECT_EQ(store.userDocs[0].id, doc.id);
    EXPECT_EQ(store.userDocs[0].name, "Glass Keys!");

    const std::string text = readBytes(folder / (doc.id + ".zavrinpreset"));
    // Holds only if the final id, name and time are set before the text is written: the file must
    // equal the JSON of the returned document, with its line ends converted.
    EXPECT_EQ(text, zavrin::withCrLfLineEnds(zavrin::toJsonString(doc)));
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_EQ(presetFiles(folder).size(), 1u);
}

TEST_F(PresetSaveTest, RefusesBadNamesTakenNamesAndSharedDocumentsWithoutWriting)
{
    SynthPresetDoc existing = preset("Night Bass");
    ASSERT_EQ(save(existing), PresetSaveOutcome::saved);

    struct Case
    {
        const char* name;
        SynthPresetDoc doc;
        PresetSaveOutcome expected;
    };
    SynthPresetDoc shared = preset("Anything");
    shared.owner = PresetOwner::global;
    // Names are trimmed before the mark is looked for: "Lead * " becomes "Lead *" and is refused.
    // "Anything" is a free name, so the last row is refused for its owner alone.
    const Case cases[] = {
        {"empty", preset(""), PresetSaveOutcome::badName},
        {"only spaces", preset("   "), PresetSaveOutcome::badName},
        {"the modified mark", preset("Night Bass 2*"), PresetSaveOutcome::badName},
        {"the modified mark before spaces", preset("Lead * "), PresetSaveOutcome::badName},
        {"a user name in other case", preset(" night BASS "), PresetSaveOutcome::nameTaken},
        {"a factory name", preset("warm pad"), PresetSaveOutcome::nameTaken},
        {"shared with all users", shared, PresetSaveOutcome::sharedRefused},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // save takes a non-const reference and may change the document, so each row is copied
        // first.
        SynthPresetDoc doc = c.doc;
        EXPECT_EQ(save(doc), c.expected);
        EXPECT_EQ(presetFiles(folder).size(), 1u);
    }

    // Names are compared within a synth mode only.
    SynthPresetDoc otherMode = preset("Warm Pad", true);
    EXPECT_EQ(save(otherMode), PresetSaveOutcome::saved);
}

TEST_F(PresetSaveTest, NewIdsAlwaysSuffixTheBaseAndSkipFilesTheStoreCouldNotList)
{
    // Names that differ only in what the id drops, saved within the same millisecond.
    constexpr std::int64_t now = 1765000000123;
    SynthPresetDoc first = preset("Echo.");
    // Passing the time fixes both results: it ends the id in full, and divided by 1000 it gives
    // the 1765000000 expected in updatedAtUnix.
    ASSERT_EQ(zavrin::ui::savePresetDocument(store, first, std::nullopt, now), PresetSaveOutcome::saved);
    const std::string base = "echo-1765000000123";
    EXPECT_EQ(first.id, base);
    EXPECT_EQ(first.updatedAtUnix, 1765000000);
    SynthPresetDoc second = preset("Echo!");
    ASSERT_EQ(zavrin::ui::savePresetDocument(store, second, std::nullopt, now), PresetSaveOutcome::saved);
    EXPECT_EQ(second.id, base + "-2");

    // A file the store cannot read still holds its name: the next candidate is base-4, never base-2-2.
    writeBytes(folder / (base + "-3.zavrinpreset"), "not a document");
    SynthPresetDoc third = preset("Echo?");
    // The base and -2 belong to saved documents and -3 is held by the unreadable file, so the
    // search has to look at the disk, not just at the store's list, to arrive at -4.
    ASSERT_EQ(zavrin::ui::savePresetDocument(store, third, std::nullopt, now), PresetSaveOutcome::saved);
    EXPECT_EQ(third.id, base + "-4");
    EXPECT_EQ(readBytes(folder / (base + "-3.zavrinpreset")), "not a document");
}

TEST_F(PresetSaveTest, ReplacingKeepsTheIdAndRewritesTheListedFileInPlace)
{
    SynthPresetDoc doc = preset("Soft Lead");
    ASSERT_EQ(save(doc), PresetSaveOutcome::saved);
    // The file's name is not the id: replacing acts on the file the store listed.
    const fs::path listed = folder / "renamed-by-hand.zavrinpreset";
    fs::rename(folder / (doc.id + ".zavrinpreset"), listed);
    {
        // rescanUnlocked runs while this guard holds the folder's lock. The block ends the guard
        // before the next save, which has to take that lock itself.
        const Store::WriteGuard guard(store);
        store.rescanUnlocked();
    }

    SynthPresetDoc changed = preset("Soft Lead");
    changed.id = doc.id;
    changed.params = {{"ampEnvSustain", 0.25f}};
    ASSERT_EQ(save(changed, KeptPresetIdentity{PresetOwner::user, doc.id}), PresetSaveOutcome::saved);
    EXPECT_EQ(changed.id, doc.id);
    // A single name here shows that no second file named after the id was written beside the
    // renamed one.
    EXPECT_EQ(presetFiles(folder), std::vector<std::string>{"renamed-by-hand.zavrinpreset"});
    SynthPresetDoc read;
    ASSERT_TRUE(zavrin::fromJsonString(readBytes(listed), read));
    // 0.25 has an exact binary form, so it can be compared with == after the trip through text.
    EXPECT_EQ(read.params.at("ampEnvSustain"), 0.25f);

    // Replacing may keep its own name; it still may not take another document's.
    SynthPresetDoc other = preset("Other");
    ASSERT_EQ(save(other), PresetSaveOutcome::saved);
    SynthPresetDoc renamed = preset("other");
    renamed.id = doc.id;
    EXPECT_EQ(save(renamed, KeptPresetIdentity{PresetOwner::user, doc.id}), PresetSaveOutcome::nameTaken);
}

TEST_F(PresetSaveTest, AFactoryDocumentIsNeverReplacedAndLeavesNoFileBehind)
{
    SynthPresetDoc doc = preset("Warm Pad");
    doc.id = "warm-pad";
    EXPECT_EQ(save(doc, KeptPresetIdentity{PresetOwner::global, "warm-pad"}), PresetSaveOutcome::factoryInPlace);
    EXPECT_TRUE(presetFiles(folder).empty());

    // The same kept identity now gives a different refusal, so the check of the document's own
    // owner comes before the check for a factory target.
    SynthPresetDoc shared = doc;
    shared.owner = PresetOwner::global;
    EXPECT_EQ(save(shared, KeptPresetIdentity{PresetOwner::global, "warm-pad"}), PresetSaveOutcome::sharedRefused);
    EXPECT_TRUE(presetFiles(folder).empty());
}

TEST_F(PresetSaveTest, AFolderOrAnotherFileAtTheTargetRefusesTheSave)
{
    SynthPresetDoc doc = preset("Blocked");
    doc.id = "blocked";
    // create_directory makes no missing parents, so this line relies on the store having created
    // the preset folder when it was opened.
    fs::create_directory(folder / "blocked.zavrinpreset");
    EXPECT_EQ(save(doc, KeptPresetIdentity{PresetOwner::user, "blocked"}), PresetSaveOutcome::noTarget);
    EXPECT_TRUE(fs::is_directory(folder / "blocked.zavrinpreset"));

    // A file the store could not list sits where a replaced document would go: not ours to overwrite.
    writeBytes(folder / "stray.zavrinpreset", "not a document");
    SynthPresetDoc stray = preset("Stray");
    stray.id = "stray";
    EXPECT_EQ(save(stray, KeptPresetIdentity{PresetOwner::user, "other-id"}), PresetSaveOutcome::noTarget);
    EXPECT_EQ(readBytes(folder / "stray.zavrinpreset"), "not a document");

    // An id that is not a plain file name never becomes a path.
    SynthPresetDoc escaping = preset("Escaping");
    escaping.id = "../escaping";
    // Joined to the folder, "../escaping" would land one level up in temp.path, which is where the
    // next line looks.
    EXPECT_EQ(save(escaping, KeptPresetIdentity{PresetOwner::user, "../escaping"}), PresetSaveOutcome::noTarget);
    EXPECT_FALSE(fs::exists(temp.path / "escaping.zavrinpreset"));
}

TEST_F(PresetSaveTest, AnInPlaceSaveNeverReplacesALinkSwappedInForItsFile)
{
    SynthPresetDoc doc = preset("Linked");
    ASSERT_EQ(save(doc), PresetSaveOutcome::saved);
    const fs::path file = folder / (doc.id + ".zavrinpreset");
    writeBytes(temp.path / "elsewhere", "theirs");
    // The swap comes after the store listed the file and without a rescan by the test, so the save
    // itself must notice that the target is now a link.
    fs::remove(file);
    fs::create_symlink(temp.path / "elsewhere", file);

    SynthPresetDoc changed = doc;
    changed.params = {{"ampEnvSustain", 0.1f}};
    EXPECT_EQ(save(changed, KeptPresetIdentity{PresetOwner::user, doc.id}), PresetSaveOutcome::noTarget);
    // Both checks are needed: renaming a new file over the link would leave its target untouched,
    // and writing through the link would leave the link in place.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readBytes(temp.path / "elsewhere"), "theirs");
}

TEST_F(PresetSaveTest, TwoStoresOnOneFolderNeverSaveOneNameTwice)
{
    // Another instance's store, listed before this one saves.
    Store other;
    other.onSkippedFile = [](const std::string&) {};
    other.lockWait = 300ms;
    // Opened while the folder has no presets, so this store's first list lacks the name saved
    // next. The nameTaken below therefore requires the save to read the folder again before it
    // compares names.
    other.open(folder, {}, [this] { return factoryTexts; });

    SynthPresetDoc mine = preset("Shared Name");
    ASSERT_EQ(save(mine), PresetSaveOutcome::saved);
    SynthPresetDoc theirs = preset("shared name");
    EXPECT_EQ(zavrin::ui::savePresetDocument(other, theirs, std::nullopt), PresetSaveOutcome::nameTaken);
    EXPECT_EQ(presetFiles(folder).size(), 1u);
}

TEST_F(PresetSaveTest, AnotherInstanceHoldingTheFolderMakesTheSaveWaitAndFail)
{
    zavrin::test::LockHolderProcess holder(store.lockFile().string());
    // Without a held lock the save below would simply succeed and show nothing about waiting.
    ASSERT_TRUE(holder.holding);
    SynthPresetDoc doc = preset("Later");
    EXPECT_EQ(save(doc), PresetSaveOutcome::folderBusy);
    EXPECT_TRUE(presetFiles(folder).empty());
}

TEST_F(PresetSaveTest, AReadOnlyFolderIsReportedAsNotWritableAndKeepsTheOldFile)
{
    // Read-only from the start: not even the lock file can be made, which is no busy folder.
    for (const fs::path& path : {temp.path, folder})
        zavrin::test::giveToUnprivilegedUser(path);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Root ignores permission bits, so the save has to run without those privileges to be refused
    // at all. The lambda reports through its return code, where 0 means the expected outcome.
    const int refused = zavrin::test::runWithoutRootPrivileges([&] {
        SynthPresetDoc first = preset("First");
        return save(first) == PresetSaveOutcome::folderNotWritable ? 0 : 1;
    });
    fs::permissions(folder, fs::perms::owner_all);
    // Ownership goes back to the current user, so the next part starts with an ordinary save that
    // also leaves a lock file behind.
    for (const fs::path& path : {temp.path, folder})
        ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
    EXPECT_EQ(refused, 0);

    SynthPresetDoc doc = preset("Kept");
    ASSERT_EQ(save(doc), PresetSaveOutcome::saved);
    const fs::path file = folder / (doc.id + ".zavrinpreset");
    const std::string before = readBytes(file);
    // The preset and the lock file change owner too, so what stands in the way of the next saves
    // is the folder's missing write permission and not a file owned by someone else.
    for (const fs::path& path : {temp.path, folder, file, store.lockFile()})
        zavrin::test::giveToUnprivilegedUser(path);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    // Made read-only after the lock file: the lock is taken, the write is refused.
    const int failed = zavrin::test::runWithoutRootPrivileges([&] {
        // Both kinds of save are tried, and the code tells which one went wrong: 1 for replacing
        // the existing preset, 2 for creating a new one.
        SynthPresetDoc changed = doc;
        changed.params = {{"ampEnvSustain", 0.1f}};
        if (save(changed, KeptPresetIdentity{PresetOwner::user, doc.id}) != PresetSaveOutcome::folderNotWritable)
            return 1;
        SynthPresetDoc fresh = preset("Fresh");
        if (save(fresh) != PresetSaveOutcome::folderNotWritable)
            return 2;
        return 0;
    });
    // Deleting entries needs write permission on their folder, so the mode is put back before the
    // test ends.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(failed, 0);
    // Comparing whole contents shows that the refused replacement neither truncated nor partly
    // rewrote the old file.
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(presetFiles(folder).size(), 1u);
}

} // namespace
