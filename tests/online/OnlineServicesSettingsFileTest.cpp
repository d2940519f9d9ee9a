/*
 * Exercises the settings file on disk: loading it, changing it and reading it under locks, with
 * separate instances on one path playing the part of independent users. An operation takes the
 * locks, reads the file again and records in state what it found, with the content in doc. A
 * change is then applied, checked and written as a whole, or it fails and leaves the file as it
 * was. Busy means that the locks are held elsewhere, and neither state nor doc moves. A missing
 * file gives the defaults, whereas a file that cannot be used gives denied consents and is not
 * written again.
 */
#include "online/OnlineServicesSettingsFile.h"
#include "online/OnlineTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <thread>

namespace zavrin::ui
{
namespace
{

using namespace onlinetest;
using LoadState = OnlineServicesSettingsFile::LoadState;
using FileOpResult = OnlineServicesSettingsFile::FileOpResult;

// Sets both halves of a matching pair. With just one of them the document would be invalid and the
// change would be refused.
void storeIdentity(OnlineServicesSettingsDoc& doc)
{
    doc.installationId = kIdentity;
    doc.installationDeletionProof = kProof;
}

// The extra text goes in before the closing brace, so it must begin with a comma or be empty.
// Empty gives a small document that loads.
std::string storedText(const std::string& extra)
{
    return R"({"schemaVersion": 4, "productId": "zavrin")" + extra + "}";
}

TEST(OnlineServicesSettingsFile, NoFileLoadsDefaultsAndTheFirstChangeCreatesOwnerOnlyFiles)
{
    TempFolder temp;
    // Neither of the two folder levels exists yet, so the first change has to create both.
    const auto folder = temp.root.getChildFile("data/Zavrin");
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(folder));
    EXPECT_EQ(settings.state, LoadState::NotLoaded);

    ASSERT_TRUE(settings.tryLoad());
    // A missing file is a successful load with its own state; the caller has to look at state to
    // tell it from a stored document.
    EXPECT_EQ(settings.state, LoadState::Missing);
    EXPECT_EQ(settings.doc.analyticsConsentStatus, ConsentStatus::Granted);

    // With a mask of 0 the modes checked below come from the code itself and not from the user's
    // mask. The old mask is put back before the first ASSERT, which could leave the test early.
    const auto oldMask = ::umask(0);
    const auto result = settings.tryMutateDetailed(storeIdentity);
    ::umask(oldMask);
    ASSERT_EQ(result, FileOpResult::Ok);
    EXPECT_EQ(settings.state, LoadState::Loaded);
    EXPECT_EQ(settings.doc.writerVersion, "0.8.0");
    EXPECT_EQ(settings.doc.installationId, kIdentity);

    const auto text = readText(settings.file);
    OnlineServicesSettingsDoc onDisk;
    from_json(nlohmann::json::parse(text), onDisk);
    EXPECT_EQ(onDisk, settings.doc);
    // The default Granted has to reach the disk explicitly, because a stored document without the
    // key would load as Undecided.
    EXPECT_EQ(onDisk.analyticsConsentStatus, ConsentStatus::Granted);
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
    EXPECT_NE(text.back(), '\n');

    EXPECT_EQ(modeOf(settings.file), 0600);
    EXPECT_EQ(modeOf(folder.getChildFile("online-services-settings.json.lock")), 0600);
    // The lock file stays after the operation, and no temporary file is left beside it.
    const std::vector<std::string> expected = {"online-services-settings.json", "online-services-settings.json.lock"};
    auto names = namesIn(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);

    OnlineServicesSettingsFile other(settings.file);
    ASSERT_TRUE(other.tryLoad());
    EXPECT_EQ(other.state, LoadState::Loaded);
    EXPECT_EQ(other.doc, settings.doc);
}

TEST(OnlineServicesSettingsFile, UnusableFilesLoadAsDeniedAndAreNeverOverwritten)
{
    // Both values are well formed, but the proof belongs to the other identity. The reader accepts
    // such text, so it takes the digest check to refuse it.
    const std::string mismatched = storedText(R"(, "installationId": ")" + kIdentity
                                              + R"(", "installationDeletionProof": ")" + kZeroProof + R"(")");
    struct Case
    {
        const char* name;
        std::string text;
    };
    // The file is held to stricter rules than from_json alone, which takes a document without a
    // version as the first schema and ignores a pending key that belongs to another schema. Here
    // both make the file unreadable, as does a missing product. The last text is a valid document
    // apart from its length of more than 1,100,000 bytes.
    const Case cases[] = {
        {"unparsable", "{\"schemaVersion\": 4,"},
        {"not an object", "[4]"},
        {"foreign product", R"({"schemaVersion": 4, "productId": "other"})"},
        {"no product", R"({"schemaVersion": 4})"},
        {"floating-point version", R"({"schemaVersion": 4.0, "productId": "zavrin"})"},
        {"no version", R"({"productId": "zavrin"})"},
        {"version 5", R"({"schemaVersion": 5, "productId": "zavrin"})"},
        {"list key in version 1", R"({"schemaVersion": 1, "productId": "zavrin", "pendingDeletionIds": []})"},
        {"single key in version 2", R"({"schemaVersion": 2, "productId": "zavrin", "pendingDeletionId": ""})"},
        {"reader error", storedText(R"(, "analyticsConsentGeneration": -1)")},
        {"proof of another identity", mismatched},
        {"above the size limit", storedText(", \"availableUpdateVersion\": \"" + std::string(1100000, '9') + "\"")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
        writeText(settings.file, c.text);

        // The load itself succeeds even for a file that cannot be used; state carries the bad
        // news. False is kept for cases such as a held lock or a refused folder.
        ASSERT_TRUE(settings.tryLoad());
        EXPECT_EQ(settings.state, LoadState::Unreadable);
        // The doc falls back to Denied for both consents, unlike a missing file, where analytics
        // is Granted: a stored refusal may be in the text that could not be read.
        EXPECT_EQ(settings.doc.analyticsConsentStatus, ConsentStatus::Denied);
        EXPECT_EQ(settings.doc.updateCheckConsentStatus, ConsentStatus::Denied);

        bool called = false;
        EXPECT_EQ(settings.tryMutateDetailed([](OnlineServicesSettingsDoc& doc) { doc.installationId = "x"; }),
                  FileOpResult::Failed);
        settings.tryWithLockedDoc([&](const OnlineServicesSettingsDoc&) { called = true; });
        EXPECT_FALSE(called);
        // Compared as raw text, since a repair or a rewrite with the same meaning would also count
        // as touching the file.
        EXPECT_EQ(readText(settings.file), c.text);
        EXPECT_EQ(settings.state, LoadState::Unreadable);
    }
}

TEST(OnlineServicesSettingsFile, LinksAndFoldersAtThePathAreUnreadableAndLeftAlone)
{
    TempFolder temp;
    const auto target = temp.root.getChildFile("real.json");
    const std::string targetText = storedText("");
    writeText(target, targetText);
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
    // The target is a valid settings file, so the link alone is the reason for the refusal.
    ASSERT_EQ(::symlink(pathOf(target).c_str(), pathOf(settings.file).c_str()), 0);

    ASSERT_TRUE(settings.tryLoad());
    EXPECT_EQ(settings.state, LoadState::Unreadable);
    EXPECT_EQ(settings.tryMutateDetailed([](OnlineServicesSettingsDoc&) {}), FileOpResult::Failed);
    // Replacing the link with a regular file would leave the target intact as well, so the link is
    // checked on its own.
    EXPECT_TRUE(isSymlink(settings.file));
    EXPECT_EQ(readText(target), targetText);

    TempFolder other;
    OnlineServicesSettingsFile folderAtPath(OnlineServicesSettingsFile::inFolder(other.root));
    ASSERT_TRUE(folderAtPath.file.createDirectory());
    ASSERT_TRUE(folderAtPath.tryLoad());
    EXPECT_EQ(folderAtPath.state, LoadState::Unreadable);
    EXPECT_EQ(folderAtPath.tryMutateDetailed([](OnlineServicesSettingsDoc&) {}), FileOpResult::Failed);
    EXPECT_TRUE(folderAtPath.file.isDirectory());
}

TEST(OnlineServicesSettingsFile, ADanglingLinkIsNoFileAndIsReplacedByTheFirstChange)
{
    TempFolder temp;
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
    const auto nowhere = temp.root.getChildFile("nowhere.json");
    ASSERT_EQ(::symlink(pathOf(nowhere).c_str(), pathOf(settings.file).c_str()), 0);

    ASSERT_TRUE(settings.tryLoad());
    // A link whose target does not exist counts as no file, while the same link with a target is
    // unreadable.
    EXPECT_EQ(settings.state, LoadState::Missing);
    // A change that does nothing still writes the file.
    ASSERT_EQ(settings.tryMutateDetailed([](OnlineServicesSettingsDoc&) {}), FileOpResult::Ok);
    EXPECT_FALSE(isSymlink(settings.file));
    // Writing through the link would have created this target. The new file has taken the place of
    // the link instead.
    EXPECT_FALSE(nowhere.exists());
    EXPECT_EQ(modeOf(settings.file), 0600);
}

TEST(OnlineServicesSettingsFile, ReadingAnOpenFileLeavesItOwnerOnly)
{
    TempFolder temp;
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
    writeText(settings.file, storedText(R"(, "analyticsConsentStatus": "denied")"));
    // The mode is set after writing, because the mode of a new file depends on the user's mask.
    ASSERT_EQ(::chmod(pathOf(settings.file).c_str(), 0644), 0);

    ASSERT_TRUE(settings.tryLoad());
    EXPECT_EQ(settings.state, LoadState::Loaded);
    EXPECT_EQ(settings.doc.analyticsConsentStatus, ConsentStatus::Denied);
    // Loading alone narrows the mode; no change was made.
    EXPECT_EQ(modeOf(settings.file), 0600);
}

TEST(OnlineServicesSettingsFile, ChangesThatMakeAnInvalidDocumentFailAndKeepTheFile)
{
    TempFolder temp;
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
    ASSERT_EQ(settings.tryMutateDetailed(storeIdentity), FileOpResult::Ok);
    const auto before = readText(settings.file);

    struct Case
    {
        const char* name;
        std::function<void(OnlineServicesSettingsDoc&)> change;
    };
    // The first three break rules of the document. The last one fails in the JSON library, which
    // throws when it has to dump text that is not UTF-8. That error must come out as Failed,
    // unlike an exception thrown by the change function, which passes through to the caller.
    const Case cases[] = {
        {"proof emptied", [](OnlineServicesSettingsDoc& doc) { doc.installationDeletionProof.clear(); }},
        {"proof of another identity", [](OnlineServicesSettingsDoc& doc) { doc.installationDeletionProof = kZeroProof; }},
        {"duplicate pending identity", [](OnlineServicesSettingsDoc& doc) { doc.pendingDeletionIds = {"a", "a"}; }},
        {"text that is not UTF-8", [](OnlineServicesSettingsDoc& doc) { doc.availableUpdateVersion = "\xff\xfe"; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings.tryMutateDetailed(c.change), FileOpResult::Failed);
        EXPECT_EQ(readText(settings.file), before);
        // The instance's own doc must not keep the rejected change either.
        EXPECT_EQ(settings.doc.installationDeletionProof, kProof);
    }
    EXPECT_EQ(namesIn(temp.root).size(), 2u); // the file and its lock, no temporary file
}

TEST(OnlineServicesSettingsFile, ReaderRunsOnlyOnALoadedDocument)
{
    TempFolder temp;
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
    int calls = 0;
    // The function is skipped for a missing file, yet the attempt still updates state.
    settings.tryWithLockedDoc([&](const OnlineServicesSettingsDoc&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(settings.state, LoadState::Missing);

    OnlineServicesSettingsFile writer(settings.file);
    ASSERT_EQ(writer.tryMutateDetailed(storeIdentity), FileOpResult::Ok);
    std::string seen;
    // The file is read again on this call, so the identity stored by the other instance is seen
    // although this one last found no file.
    settings.tryWithLockedDoc([&](const OnlineServicesSettingsDoc& doc) {
        ++calls;
        seen = doc.installationId;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, kIdentity);
}

TEST(OnlineServicesSettingsFile, AnotherProcessHoldingTheLockMakesEveryOperationBusy)
{
    TempFolder temp;
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
    ASSERT_EQ(settings.tryMutateDetailed(storeIdentity), FileOpResult::Ok);
    const auto before = settings.doc;

    LockHolderProcess holder(temp.root.getChildFile("online-services-settings.json.lock"));
    // Without a lock that is really held, the Busy answers below would prove nothing.
    ASSERT_TRUE(holder.holding);

    OnlineServicesSettingsFile other(settings.file);
    // A mark set directly in memory: any load, even one that fell back to defaults, would wipe it
    // out.
    other.doc.availableUpdateVersion = "kept";
    EXPECT_FALSE(other.tryLoad());
    EXPECT_EQ(other.state, LoadState::NotLoaded);
    EXPECT_EQ(other.doc.availableUpdateVersion, "kept");
    EXPECT_EQ(settings.tryMutateDetailed([](OnlineServicesSettingsDoc& doc) { doc.installationId.clear(); }),
              FileOpResult::Busy);
    EXPECT_EQ(settings.doc, before);
    bool called = false;
    settings.tryWithLockedDoc([&](const OnlineServicesSettingsDoc&) { called = true; });
    EXPECT_FALSE(called);

    holder.end();
    EXPECT_TRUE(other.tryLoad());
    EXPECT_EQ(other.state, LoadState::Loaded);
}

TEST(OnlineServicesSettingsFile, AnotherThreadInsideAnOperationMakesTheOthersBusyAtOnce)
{
    TempFolder temp;
    const auto path = OnlineServicesSettingsFile::inFolder(temp.root);
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();

    std::thread inside([&] {
        // The thread has an instance of its own, so the Busy answers must come from something
        // shared by path or process and not from a member of one object.
        OnlineServicesSettingsFile mine(path);
        mine.tryMutateDetailed([&](OnlineServicesSettingsDoc&) {
            entered.set_value();
            releaseFuture.wait();
        });
    });
    // Waiting here makes sure that the thread is inside its change, and so holds the locks, before
    // the other operations are tried. From here to the join the checks are EXPECT: an ASSERT that
    // returned early would destroy a joinable thread, which ends the program.
    entered.get_future().wait();

    OnlineServicesSettingsFile settings(path);
    EXPECT_FALSE(settings.tryLoad());
    EXPECT_EQ(settings.tryMutateDetailed([](OnlineServicesSettingsDoc&) {}), FileOpResult::Busy);
    bool called = false;
    settings.tryWithLockedDoc([&](const OnlineServicesSettingsDoc&) { called = true; });
    EXPECT_FALSE(called);

    // Must come before the join, or both threads would wait for each other.
    release.set_value();
    inside.join();
    EXPECT_TRUE(settings.tryLoad());
    // The thread's empty change created the file, hence Loaded and not Missing.
    EXPECT_EQ(settings.state, LoadState::Loaded);
}

TEST(OnlineServicesSettingsFile, AChangeThatThrowsPassesTheErrorOnAndReleasesTheLocks)
{
    TempFolder temp;
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(temp.root));
    EXPECT_THROW(settings.tryMutateDetailed([](OnlineServicesSettingsDoc&) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    // The exception left the change function before anything was written, so the first file never
    // appeared.
    EXPECT_FALSE(settings.file.exists());
    // Locks left behind by the exception would make this Busy.
    EXPECT_EQ(settings.tryMutateDetailed([](OnlineServicesSettingsDoc&) {}), FileOpResult::Ok);
}

TEST(OnlineServicesSettingsFile, AUserDataFolderThatIsALinkOrAnotherUsersIsRefused)
{
    TempFolder temp;
    const auto real = temp.root.getChildFile("real");
    ASSERT_TRUE(real.createDirectory());
    const auto linked = temp.root.getChildFile("linked");
    ASSERT_EQ(::symlink(pathOf(real).c_str(), pathOf(linked).c_str()), 0);

    OnlineServicesSettingsFile throughLink(OnlineServicesSettingsFile::inFolder(linked));
    // A refused folder makes the load return false, unlike an unusable file in a proper folder.
    EXPECT_FALSE(throughLink.tryLoad());
    EXPECT_EQ(throughLink.tryMutateDetailed([](OnlineServicesSettingsDoc&) {}), FileOpResult::Failed);
    EXPECT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(throughLink.file, [] {}), FileOpResult::Failed);
    // Not even a lock file may be created through the link.
    EXPECT_TRUE(namesIn(real).empty());

    // Only root can give a folder away. Root could also write into it regardless of its mode, so
    // the refusals below must come from comparing the owner.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_EQ(::chown(pathOf(real).c_str(), 4242, 4242), 0);
    OnlineServicesSettingsFile foreign(OnlineServicesSettingsFile::inFolder(real));
    EXPECT_FALSE(foreign.tryLoad());
    EXPECT_EQ(foreign.tryMutateDetailed([](OnlineServicesSettingsDoc&) {}), FileOpResult::Failed);
    EXPECT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(foreign.file, [] {}), FileOpResult::Failed);
    EXPECT_TRUE(namesIn(real).empty());
}

} // namespace
} // namespace zavrin::ui
