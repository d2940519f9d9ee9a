/*
 * Checks how a settings object behaves when other instances write to the same file: a merging save
 * keeps what they changed, and old, damaged, locked or unwritable files are reported through a
 * load or save status. Tests work in a temporary folder and compare what lands on disk with the
 * object's two documents, current and base. A typical run loads the file, edits a copy of current
 * and hands that copy to a save. The save treats a setting as changed when the copy differs from
 * base, so base has to hold the right values for the next save to merge correctly.
 */
#include "documents/GlobalSettingsFile.h"

#include "documents/DocumentJson.h"
#include "documents/FileTestSupport.h"
#include "documents/SafeFile.h"
#include "support/LockHolderProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zavrin::ui
{
namespace
{

using namespace std::chrono_literals;
using test::folderNames;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// A settings folder with the file name the program uses.
struct SettingsFolder
{
    // Declared before file, because members are initialised in declaration order and file is built
    // from folder.path.
    TempFolder folder;
    std::filesystem::path file = folder.path / kGlobalSettingsFileName;

    // Parses the file afresh, so a test sees what was written and not what an object remembers. A
    // parse failure is recorded with the raw text, but the test goes on with whatever doc holds by
    // then.
    GlobalSettingsDoc onDisk() const
    {
        GlobalSettingsDoc doc;
        EXPECT_TRUE(fromJsonString(readBytes(file), doc)) << readBytes(file);
        return doc;
    }

    // Collects names that begin with "global-settings.json.bad-". Calling rfind with position 0
    // tests for a prefix, so the settings file itself and its ".lock" neighbour are left out.
    std::vector<std::string> keptAside() const
    {
        std::vector<std::string> names;
        for (const std::string& name : folderNames(folder.path))
            if (name.rfind(std::string(kGlobalSettingsFileName) + ".bad-", 0) == 0)
                names.push_back(name);
        return names;
    }
};

// Two instances started from the same file.
struct TwoInstances
{
    // Has to come before a and b, whose initialisers read settings.file.
    SettingsFolder settings;
    GlobalSettingsFile a{settings.file};
    GlobalSettingsFile b{settings.file};

    // Both instances end up with the same base. The start document needs a schema version that
    // loads without an upgrade, otherwise the loaded expectations fail.
    explicit TwoInstances(const GlobalSettingsDoc& start = blankGlobalSettingsDoc())
    {
        // A third object writes the file first; without it a and b would find no file and report
        // missing.
        GlobalSettingsFile writer(settings.file);
        EXPECT_TRUE(writer.save(start));
        EXPECT_EQ(a.loadAtStart(), GlobalSettingsLoad::loaded);
        EXPECT_EQ(b.loadAtStart(), GlobalSettingsLoad::loaded);
    }
};

// B stores uiScale 3 while A still remembers 0. A's save of an unrelated setting must not put that
// 0 back on disk.
TEST(GlobalSettingsFile, AnotherInstancesSettingIsKept)
{
    TwoInstances run;
    GlobalSettingsDoc b = run.b.current;
    b.uiScale = 3;
    ASSERT_TRUE(run.b.saveCarryingPolyphonyAndOutput(b));

    GlobalSettingsDoc a = run.a.current;
    // A has not reread the file, so its copy is stale. Its 0 equals A's base and therefore does
    // not count as a change.
    ASSERT_EQ(a.uiScale, 0);
    a.chordHoldLatch = true;
    ASSERT_TRUE(run.a.saveCarryingPolyphonyAndOutput(a));

    const GlobalSettingsDoc disk = run.settings.onDisk();
    EXPECT_EQ(disk.uiScale, 3);
    EXPECT_TRUE(disk.chordHoldLatch);
    // After a merging save, current is the merged result including B's 3, while base may differ
    // from it.
    EXPECT_EQ(run.a.current, disk);
    // The base is what A handed in, so B's value is not taken for A's change at the next save.
    EXPECT_EQ(run.a.base.uiScale, 0);
    // The copy still says uiScale 0. Against a base of 0 that is no change and the 3 survives; had
    // base become 3, the 0 would look like A's edit and overwrite it.
    a.phraseHoldLatch = true;
    ASSERT_TRUE(run.a.saveCarryingPolyphonyAndOutput(a));
    EXPECT_EQ(run.settings.onDisk().uiScale, 3);
}

// Both instances change uiScale, to 2 and to 5, and each also changes one setting the other leaves
// alone. The clash goes to the later save, and the two separate changes survive in either order.
TEST(GlobalSettingsFile, TheLastWriterWinsPerSetting)
{
    for (const bool aLast : {false, true})
    {
        SCOPED_TRACE(aLast ? "A saves last" : "B saves last");
        TwoInstances run;
        GlobalSettingsDoc a = run.a.current;
        GlobalSettingsDoc b = run.b.current;
        a.uiScale = 2;
        a.gridLayout = true;
        b.uiScale = 5;
        b.metronomeEnabled = true;
        if (aLast)
        {
            ASSERT_TRUE(run.b.saveCarryingPolyphonyAndOutput(b));
            ASSERT_TRUE(run.a.saveCarryingPolyphonyAndOutput(a));
        }
        else
        {
            ASSERT_TRUE(run.a.saveCarryingPolyphonyAndOutput(a));
            ASSERT_TRUE(run.b.saveCarryingPolyphonyAndOutput(b));
        }
        const GlobalSettingsDoc disk = run.settings.onDisk();
        EXPECT_EQ(disk.uiScale, aLast ? 2 : 5);
        EXPECT_TRUE(disk.gridLayout);
        EXPECT_TRUE(disk.metronomeEnabled);
    }
}

// Polyphony and the master volume do not follow the comparison with base when a file exists. A
// true flag keeps the value on disk, and a false flag writes the caller's value even if it equals
// base.
TEST(GlobalSettingsFile, PolyphonyAndOutputLevelAreCarriedAsTheFlagsSay)
{
    struct Case
    {
        const char* name;
        bool carryPolyphony;
        bool carryOutput;
        int callerPolyphony;
        // No value means that the caller's document has no masterVolume entry at all; fileVolume
        // uses the same convention for the expected file.
        std::optional<float> callerVolume;
        int filePolyphony;
        std::optional<float> fileVolume;
    };
    // The file says 6 and 0.5 (written by B); A's base says 4 and 0.8.
    const Case cases[] = {
        {"every other setting", true, true, 5, 0.3f, 6, 0.5f},
        {"the polyphony selector", false, true, 5, 0.3f, 5, 0.5f},
        {"the polyphony selector, polyphony as in base", false, true, 4, 0.3f, 4, 0.5f},
        {"the master volume control", true, false, 5, 0.3f, 6, 0.3f},
        {"the master volume control, volume as in base", true, false, 5, 0.8f, 6, 0.8f},
        {"the master volume control without an entry", true, false, 5, std::nullopt, 6, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GlobalSettingsDoc start = blankGlobalSettingsDoc();
        start.polyphony = 4;
        TwoInstances run(start);
        GlobalSettingsDoc b = run.b.current;
        b.polyphony = 6;
        b.params["masterVolume"] = 0.5f;
        // With both flags false B's own 6 and 0.5 reach the disk. Carrying them would have kept
        // the starting values and left nothing for A to be tested against.
        ASSERT_TRUE(run.b.saveCarrying(b, false, false));

        GlobalSettingsDoc a = run.a.current;
        a.polyphony = static_cast<PolyphonyCount>(c.callerPolyphony);
        // The copy starts with the volume from the file, so the entry is removed first. The case
        // without a caller volume then really hands in a document lacking it.
        a.params.erase("masterVolume");
        if (c.callerVolume)
            a.params["masterVolume"] = *c.callerVolume;
        ASSERT_TRUE(run.a.saveCarrying(a, c.carryPolyphony, c.carryOutput));

        // In the third case the caller's 4 equals base while the disk says 6. A comparison with
        // base would keep 6, but the false flag makes the result 4.
        const GlobalSettingsDoc disk = run.settings.onDisk();
        EXPECT_EQ(disk.polyphony, c.filePolyphony);
        const auto volume = disk.params.find("masterVolume");
        EXPECT_EQ(volume != disk.params.end(), c.fileVolume.has_value());
        // The second condition keeps the iterator from being read at end() when the entry is
        // missing, which the expectation above has already reported.
        if (c.fileVolume && volume != disk.params.end())
        {
            EXPECT_EQ(volume->second, *c.fileVolume);
        }
        // A carried value counts as the caller's from now on.
        if (c.carryPolyphony)
        {
            // The 6 is B's value taken from the disk, not the 5 that the caller passed in.
            EXPECT_EQ(run.a.base.polyphony, 6);
        }
        EXPECT_EQ(run.a.current, disk);
    }
}

// The binding list is merged as one setting: either the list on disk stays whole or the caller's
// list replaces it. Entries from the two sides are not combined.
TEST(GlobalSettingsFile, AChangedBindingListReplacesTheListOnDisk)
{
    TwoInstances run;
    MidiCcBindingDoc theirs;
    theirs.cc = 1;
    theirs.target = "param:fxReverbMix";
    GlobalSettingsDoc b = run.b.current;
    b.midiCcMap = {theirs};
    ASSERT_TRUE(run.b.saveCarryingPolyphonyAndOutput(b));

    // A changes something else: B's binding stays.
    GlobalSettingsDoc a = run.a.current;
    a.simplifiedSynthMode = true;
    ASSERT_TRUE(run.a.saveCarryingPolyphonyAndOutput(a));
    // A's list is still empty, as in its base, so it counts as unchanged although it differs from
    // the list on disk.
    EXPECT_EQ(run.settings.onDisk().midiCcMap, b.midiCcMap);

    // A changes its list: the whole list on disk is A's.
    MidiCcBindingDoc mine;
    mine.cc = 74;
    mine.target = "param:filterCutoff";
    // Base still holds the empty list A handed in before, so this one counts as a change and B's
    // binding for cc 1 disappears.
    a.midiCcMap = {mine};
    ASSERT_TRUE(run.a.saveCarryingPolyphonyAndOutput(a));
    EXPECT_EQ(run.settings.onDisk().midiCcMap, std::vector<MidiCcBindingDoc>{mine});
}

// Pins the exact text form, so that a change in line ends, indentation, key order or number format
// shows up here.
TEST(GlobalSettingsFile, TheTextOnDiskHasCrLfTheKeyOrderAndNoFinalLineEnd)
{
    SettingsFolder settings;
    GlobalSettingsFile file(settings.file);
    GlobalSettingsDoc doc = blankGlobalSettingsDoc();
    doc.disabledMidiInputs = {"Port \xC3\x9C"};
    ASSERT_TRUE(file.save(doc));

    const std::string text = readBytes(settings.file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(text.rfind("{\r\n  \"chordHoldLatch\": false,\r\n  \"controllerQuestionAnswered\": false,\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("\"Port \xC3\x9C\""), std::string::npos);
    // The float 0.8 is not exact in binary; widened to double it prints as 0.800000011920929.
    EXPECT_NE(text.find("    \"masterVolume\": 0.800000011920929,\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"midiCcMap\": [],\r\n"), std::string::npos);
    std::size_t lineFeeds = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\n')
            continue;
        ++lineFeeds;
        // The test for i > 0 comes first, so text[i - 1] is not evaluated at index 0, where the
        // unsigned subtraction would wrap around.
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare line feed at " << i;
    }
    // Without a lower bound, a file written on a single line would pass the loop above without one
    // check.
    EXPECT_GT(lineFeeds, 30u);

    // Zero works as the start because the first match begins at index 1, right after the opening
    // brace.
    std::size_t previous = 0;
    for (const std::string& key : globalSettingsKeys())
    {
        // The line end plus exactly two spaces restricts the match to top-level keys; keys inside
        // params are indented by four.
        const std::size_t at = text.find("\r\n  \"" + key + "\": ");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, previous) << key;
        previous = at;
    }
    // The lock file stays behind after a save, but no temporary file may.
    EXPECT_EQ(folderNames(settings.folder.path),
              (std::vector<std::string>{"global-settings.json", "global-settings.json.lock"}));
}

TEST(GlobalSettingsFile, StartWithoutAFileWritesNothingAndTheFirstSaveWritesTheCallersDocument)
{
    SettingsFolder settings;
    GlobalSettingsFile file(settings.file);
    EXPECT_EQ(file.loadAtStart(), GlobalSettingsLoad::missing);
    EXPECT_EQ(file.current, blankGlobalSettingsDoc());
    // Loading a missing file leaves the folder empty, without even a lock file.
    EXPECT_TRUE(folderNames(settings.folder.path).empty());

    GlobalSettingsDoc mine = file.current;
    mine.polyphony = 5;
    mine.params["masterVolume"] = 0.25f;
    ASSERT_TRUE(file.saveCarryingPolyphonyAndOutput(mine));
    // There is no value on disk to carry, so the caller's 5 and 0.25 are written although this
    // save carries both settings when it can.
    EXPECT_EQ(settings.onDisk(), mine);
    EXPECT_EQ(file.current, mine);
    EXPECT_EQ(file.base, mine);
}

// Version 14 is still upgraded and rewritten, while 15 loads as it is and keeps its number, so the
// two cases sit on either side of the limit.
TEST(GlobalSettingsFile, OldDocumentsAreUpgradedAtStartAndNewerOnesLeftAlone)
{
    struct Case
    {
        int version;
        GlobalSettingsLoad load;
        bool rewritten;
    };
    for (const Case c : {Case{14, GlobalSettingsLoad::upgraded, true}, Case{3, GlobalSettingsLoad::upgraded, true},
                         Case{15, GlobalSettingsLoad::loaded, false}})
    {
        SCOPED_TRACE(c.version);
        SettingsFolder settings;
        GlobalSettingsDoc old = blankGlobalSettingsDoc();
        old.schemaVersion = c.version;
        // Serves as the marker for an upgrade: upgrading turns it to true, and a plain load leaves
        // it false. That is why the expected value below is simply c.rewritten.
        old.hostTransportEnabled = false;
        old.uiScale = 4;
        const std::string text = toJsonString(old);
        writeBytes(settings.file, text);

        GlobalSettingsFile file(settings.file);
        EXPECT_EQ(file.loadAtStart(), c.load);
        EXPECT_EQ(file.current.uiScale, 4);
        EXPECT_EQ(file.current.hostTransportEnabled, c.rewritten);
        EXPECT_EQ(file.current.schemaVersion, c.rewritten ? 19 : c.version);
        EXPECT_EQ(file.base.schemaVersion, file.current.schemaVersion);
        if (c.rewritten)
        {
            const GlobalSettingsDoc disk = settings.onDisk();
            EXPECT_EQ(disk.schemaVersion, 19);
            EXPECT_TRUE(disk.hostTransportEnabled);
        }
        else
        {
            // Compares bytes and not parsed values, so even a rewrite with equal content would
            // fail.
            EXPECT_EQ(readBytes(settings.file), text);
        }
    }
}

TEST(GlobalSettingsFile, AnUpgradeThatCouldNotBeWrittenIsWrittenByTheNextSave)
{
    SettingsFolder settings;
    GlobalSettingsDoc old = blankGlobalSettingsDoc();
    old.schemaVersion = 14;
    old.hostTransportEnabled = false;
    const std::string text = toJsonString(old);
    writeBytes(settings.file, text);

    // The short lock timeout keeps the blocked load below from holding up the test.
    GlobalSettingsFile file(settings.file, 50ms);
    {
        // Stands in for a second instance by holding the ".lock" file. The inner block releases it
        // before the save further down needs it.
        const FileLock otherInstance(settings.file.string() + ".lock", 0ms);
        ASSERT_TRUE(otherInstance.locked());
        EXPECT_EQ(file.loadAtStart(), GlobalSettingsLoad::upgradeNotWritten);
    }
    EXPECT_EQ(readBytes(settings.file), text);
    EXPECT_TRUE(file.current.hostTransportEnabled);
    EXPECT_EQ(file.current.schemaVersion, 19);
    // Base keeps the old false from the file although current says true. The next save therefore
    // sees the upgraded value as a change and writes it; with true in base, the merge would keep
    // the false on disk.
    EXPECT_FALSE(file.base.hostTransportEnabled);

    GlobalSettingsDoc mine = file.current;
    mine.uiScale = 1;
    ASSERT_TRUE(file.saveCarryingPolyphonyAndOutput(mine));
    const GlobalSettingsDoc disk = settings.onDisk();
    EXPECT_TRUE(disk.hostTransportEnabled);
    EXPECT_EQ(disk.schemaVersion, 19);
}

// Loading a damaged file must leave it in place, and the first save moves its content to a ".bad-"
// name before writing. Both kinds of save have to do so.
TEST(GlobalSettingsFile, AnInvalidFileIsKeptAsideBeforeASaveAndNeverAtStart)
{
    for (const bool merging : {true, false})
    {
        SCOPED_TRACE(merging ? "merging save" : "plain save");
        SettingsFolder settings;
        // The text breaks off after a comma with the outer object still open, so it is not valid
        // JSON, yet it holds a binding worth keeping.
        const std::string damaged = "{\"midiCcMap\": [{\"cc\": 7, \"target\": \"param:fxReverbMix\"}], ";
        writeBytes(settings.file, damaged);

        GlobalSettingsFile file(settings.file);
        EXPECT_EQ(file.loadAtStart(), GlobalSettingsLoad::unreadable);
        EXPECT_EQ(file.current, blankGlobalSettingsDoc());
        EXPECT_EQ(readBytes(settings.file), damaged);
        // The folder still has its single entry: the load made neither a copy nor a lock file.
        EXPECT_EQ(folderNames(settings.folder.path), std::vector<std::string>{"global-settings.json"});

        GlobalSettingsDoc mine = file.current;
        mine.polyphony = 5;
        mine.params["masterVolume"] = 0.25f;
        ASSERT_TRUE(merging ? file.saveCarryingPolyphonyAndOutput(mine) : file.save(mine));

        const auto aside = settings.keptAside();
        // Exactly one copy is expected, and the index in the next check relies on it.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readBytes(settings.folder.path / aside[0]), damaged);
        // The caller's own polyphony and output level are written, whatever the flags say.
        EXPECT_EQ(settings.onDisk(), mine);
    }
}

TEST(GlobalSettingsFile, TopLevelKeysOnlyTheFileHoldsAreKeptThroughAMergingSave)
{
    TwoInstances run;
    // Edits the parsed JSON and not a settings document, so that keys the program does not know
    // can be put into the file.
    Json withLater = Json::parse(readBytes(run.settings.file));
    withLater["laterSetting"] = {{"depth", 2}, {"names", {"a", "b"}}};
    // Added after A loaded, so it is absent from both A's base and A's copy. The merge must not
    // mistake that absence for a deletion by A.
    withLater["params"]["laterParameter"] = 0.5;
    writeBytes(run.settings.file, withLater.dump(2));

    GlobalSettingsDoc a = run.a.current;
    a.uiScale = 6;
    ASSERT_TRUE(run.a.saveCarryingPolyphonyAndOutput(a));
    const Json after = Json::parse(readBytes(run.settings.file));
    EXPECT_EQ(after["laterSetting"], withLater["laterSetting"]);
    EXPECT_EQ(after["params"]["laterParameter"], 0.5);
    EXPECT_EQ(after["uiScale"], 6);
}

TEST(GlobalSettingsFile, AFailedWriteIsReportedAndChangesNothing)
{
    // A folder under the settings file's name cannot be replaced.
    SettingsFolder settings;
    std::filesystem::create_directory(settings.file);
    GlobalSettingsFile file(settings.file);
    EXPECT_EQ(file.loadAtStart(), GlobalSettingsLoad::unreadable);
    GlobalSettingsDoc mine = file.current;
    mine.uiScale = 2;
    // The same document goes through both kinds of save. Neither may take over uiScale 2 into
    // current or base, or a later save could treat the unsaved change as already stored.
    for (const bool merging : {true, false})
    {
        const GlobalSettingsSaveResult result = merging ? file.saveCarryingPolyphonyAndOutput(mine) : file.save(mine);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.status, GlobalSettingsSaveStatus::writeFailed);
        EXPECT_FALSE(result.message().empty());
        EXPECT_EQ(file.current, blankGlobalSettingsDoc());
        EXPECT_EQ(file.base, blankGlobalSettingsDoc());
    }
    EXPECT_TRUE(std::filesystem::is_directory(settings.file));
}

// Root ignores permission bits, so the saves run without root privileges in a folder that cannot
// be written.
TEST(GlobalSettingsFile, AReadOnlyFolderMakesTheSaveReturnFalse)
{
    SettingsFolder settings;
    GlobalSettingsDoc start = blankGlobalSettingsDoc();
    start.uiScale = 1;
    {
        // Written while the folder still allows it; this also creates the lock file that is handed
        // over below.
        GlobalSettingsFile writer(settings.file);
        ASSERT_TRUE(writer.save(start));
    }
    const std::string before = readBytes(settings.file);
    for (const auto& path : {settings.folder.path, settings.file, settings.file.parent_path() / "global-settings.json.lock"})
        test::giveToUnprivilegedUser(path);
    // Read and execute let the owner list the folder and open its files, but creating, renaming or
    // deleting entries needs the missing write permission.
    std::filesystem::permissions(settings.folder.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    // The outcome comes back as a number: 1 for a load that failed, 2 for a save that went through
    // or a merging save with another status, 3 for a changed current or base, and 0 when all held.
    const int failed = test::runWithoutRootPrivileges(
        [&]
        {
            GlobalSettingsFile file(settings.file);
            if (file.loadAtStart() != GlobalSettingsLoad::loaded)
                return 1;
            const GlobalSettingsDoc loaded = file.current;
            GlobalSettingsDoc mine = loaded;
            mine.uiScale = 7;
            const GlobalSettingsSaveResult merging = file.saveCarryingPolyphonyAndOutput(mine);
            const GlobalSettingsSaveResult plain = file.save(mine);
            if (merging || plain || merging.status != GlobalSettingsSaveStatus::writeFailed)
                return 2;
            if (!(file.current == loaded) || !(file.base == loaded))
                return 3;
            return 0;
        });
    // Write permission has to return before the temporary folder can be emptied.
    std::filesystem::permissions(settings.folder.path, std::filesystem::perms::owner_all);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readBytes(settings.file), before);
    EXPECT_EQ(folderNames(settings.folder.path),
              (std::vector<std::string>{"global-settings.json", "global-settings.json.lock"}));
}

// Covers both ends of the wait: a lock held longer than the timeout gives busy and leaves the file
// alone, and a lock released in time lets the save finish.
TEST(GlobalSettingsFile, ASaveWaitsForAnotherProcessHoldingTheLockThenTimesOut)
{
    SettingsFolder settings;
    GlobalSettingsFile file(settings.file, 300ms);
    GlobalSettingsDoc mine = blankGlobalSettingsDoc();
    mine.uiScale = 3;
    ASSERT_TRUE(file.save(mine));
    const std::string before = readBytes(settings.file);

    test::LockHolderProcess holder(settings.file.string() + ".lock");
    // If the other process did not hold the lock, the save would succeed at once and the timing
    // checks would say nothing about waiting.
    ASSERT_TRUE(holder.holding);
    mine.uiScale = 4;
    const auto started = std::chrono::steady_clock::now();
    const GlobalSettingsSaveResult result = file.saveCarryingPolyphonyAndOutput(mine);
    // Just a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.status, GlobalSettingsSaveStatus::busy);
    EXPECT_FALSE(result.message().empty());
    // The 3 comes from the first save; the 4 that could not be written must not show up in
    // current.
    EXPECT_EQ(file.current.uiScale, 3);
    EXPECT_EQ(readBytes(settings.file), before);

    // The holder ends while a patient save waits: the save goes through once the lock is free.
    GlobalSettingsFile patient(settings.file, 20s);
    // The main thread is blocked inside the save, so a second thread has to end the lock holder.
    std::thread ender(
        [&]
        {
            std::this_thread::sleep_for(200ms);
            holder.end();
        });
    const auto waited = std::chrono::steady_clock::now();
    // EXPECT and not ASSERT, because returning here would destroy a thread that is still joinable,
    // which terminates the program.
    EXPECT_TRUE(patient.saveCarryingPolyphonyAndOutput(mine));
    EXPECT_GE(std::chrono::steady_clock::now() - waited, 200ms);
    ender.join();
    EXPECT_EQ(settings.onDisk().uiScale, 4);
}

} // namespace
} // namespace zavrin::ui
