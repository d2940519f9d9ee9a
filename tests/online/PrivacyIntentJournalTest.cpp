/*
 * Exercises the journal of privacy intents: a gate lock, a sequence file with the last number
 * given out, and a folder with one JSON file per intent. Reading and recording run inside
 * withPrivacyIntentGate, which creates the folder and keeps other threads and processes out.
 * Recording checks the intent, takes the next number from the sequence and then writes a file
 * named after the intent's id. Reading first settles what interrupted writes left behind and then
 * checks the intent files against the sequence. One bad file or a bad sequence makes the whole
 * read fail, so a partial list is not taken for a complete one.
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
using FileOpResult = OnlineServicesSettingsFile::FileOpResult;
using PrivacyIntent = OnlineServicesSettingsFile::PrivacyIntent;

// A journal in a folder of its own. The settings member is just the path of the settings file; the
// gate, the sequence and the intents folder lie beside it.
struct Journal
{
    Journal() : settings(OnlineServicesSettingsFile::inFolder(temp.root)) {}

    juce::File intents() const { return temp.root.getChildFile("online-services-privacy-intents"); }
    juce::File sequence() const { return temp.root.getChildFile("online-services-privacy-sequence.json"); }

    // Runs fn under the gate and says whether the gate let it run.
    bool gated(const std::function<void()>& fn) const
    {
        // Busy and Failed both become false here, so tests that need to tell them apart call the
        // gate directly.
        return OnlineServicesSettingsFile::withPrivacyIntentGate(settings, fn) == FileOpResult::Ok;
    }

    // The gate's outcome is expected separately from the read's, so a false result without a
    // recorded failure means that the read itself refused.
    bool read(std::vector<PrivacyIntent>& out) const
    {
        bool ok = false;
        EXPECT_TRUE(gated([&] { ok = OnlineServicesSettingsFile::readPrivacyIntents(settings, out); }));
        return ok;
    }

    // The intent is passed by reference because a successful append fills in its savedOrder.
    bool append(PrivacyIntent& intent) const
    {
        bool ok = false;
        EXPECT_TRUE(gated([&] { ok = OnlineServicesSettingsFile::appendPrivacyIntent(settings, intent); }));
        return ok;
    }

    // Puts the sequence at a chosen number without recording anything, so that a test can place
    // intent files by hand with orders up to that number.
    void writeSequence(std::uint64_t lastOrder) const
    {
        writeText(sequence(), R"({"lastOrder":)" + std::to_string(lastOrder)
                                  + R"(,"productId":"zavrin","schemaVersion":1,"writerVersion":"0.8.0"})");
    }

    // Has to be declared before settings: members are initialised in the order of declaration, and
    // the path of settings is taken from this folder.
    TempFolder temp;
    juce::File settings;
};

// A valid intent that the failing cases spoil in one place. Its identity and proof match, and its
// savedOrder is left for append to set.
PrivacyIntent stopDelete(const std::string& id)
{
    PrivacyIntent intent;
    intent.intentId = id;
    intent.action = "stop_delete";
    intent.expectedGeneration = 7;
    intent.expectedInstallationId = kIdentity;
    intent.expectedDeletionProof = kProof;
    return intent;
}

// The stored text of a valid "stop_delete" intent with the given id and order.
std::string intentText(const std::string& id, std::uint64_t order)
{
    // The keys are sorted and there is no white space, so the text can be compared byte for byte
    // with what append writes.
    return R"({"action":"stop_delete","expectedDeletionProof":")" + kProof
           + R"(","expectedGeneration":7,"expectedInstallationId":")" + kIdentity + R"(","intentId":")" + id
           + R"(","productId":"zavrin","savedOrder":)" + std::to_string(order)
           + R"(,"schemaVersion":1,"writerVersion":"0.8.0"})";
}

TEST(PrivacyIntentJournal, TheGateMakesTheOwnerOnlyFolderThatAnEmptyJournalReadsFrom)
{
    Journal journal;
    std::vector<PrivacyIntent> intents;
    // Called outside the gate on purpose: the intents folder does not exist yet, and reading does
    // not create it.
    EXPECT_FALSE(OnlineServicesSettingsFile::readPrivacyIntents(journal.settings, intents));

    // Clears the mask so that the modes below are those the code asks for.
    const auto oldMask = ::umask(0);
    EXPECT_TRUE(journal.read(intents));
    ::umask(oldMask);
    EXPECT_TRUE(intents.empty());
    EXPECT_EQ(modeOf(journal.intents()), 0700);
    EXPECT_EQ(modeOf(journal.temp.root.getChildFile("online-services-privacy-gate.lock")), 0600);
    EXPECT_FALSE(journal.temp.root.getChildFile("online-services-privacy-gate").exists());

    // A folder opened up by someone is made owner-only again.
    ASSERT_EQ(::chmod(pathOf(journal.intents()).c_str(), 0755), 0);
    EXPECT_TRUE(journal.read(intents));
    EXPECT_EQ(modeOf(journal.intents()), 0700);
}

TEST(PrivacyIntentJournal, RecordsIntentsWithIncreasingOrderAndReadsThemBack)
{
    Journal journal;
    // A value that the call must overwrite: a missing sequence is no error and counts as 0.
    std::uint64_t lastOrder = 99;
    EXPECT_TRUE(OnlineServicesSettingsFile::readPrivacyChoiceOrder(journal.settings, lastOrder));
    EXPECT_EQ(lastOrder, 0u);

    auto first = stopDelete("abc");
    ASSERT_TRUE(journal.append(first));
    // The first number is 1, which leaves 0 free to mean that no number was given.
    EXPECT_EQ(first.savedOrder, 1u);
    EXPECT_EQ(readText(journal.sequence()),
              R"({"lastOrder":1,"productId":"zavrin","schemaVersion":1,"writerVersion":"0.8.0"})");
    const auto file = journal.intents().getChildFile("abc.json");
    // The file holds the number that was just taken, so the sequence has to be advanced before the
    // intent can be written.
    EXPECT_EQ(readText(file), intentText("abc", 1));
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(journal.sequence()), 0600);

    PrivacyIntent grant;
    grant.intentId = "0123456789abcdef0123456789abcdef";
    // The expected identity and proof stay at their defaults, since a grant may not carry a proof.
    // The proof key is then left out of the file altogether, as checked below.
    grant.action = "grant";
    ASSERT_TRUE(journal.append(grant));
    // All actions share one sequence, which is what allows a grant and a deletion to be put in
    // order.
    EXPECT_EQ(grant.savedOrder, 2u);
    EXPECT_EQ(readText(journal.intents().getChildFile(grant.intentId + ".json")).find("expectedDeletionProof"),
              std::string::npos);

    std::vector<PrivacyIntent> intents;
    ASSERT_TRUE(journal.read(intents));
    // The list may come back in any order, as folder entries do, so a caller that depends on the
    // order has to sort by savedOrder.
    std::sort(intents.begin(), intents.end(),
              [](const PrivacyIntent& a, const PrivacyIntent& b) { return a.savedOrder < b.savedOrder; });
    ASSERT_EQ(intents.size(), 2u);
    EXPECT_EQ(intents[0], first);
    EXPECT_EQ(intents[1], grant);
}

TEST(PrivacyIntentJournal, AnIntentBreakingTheRulesIsNotRecordedAndTakesNoNumber)
{
    Journal journal;
    struct Case
    {
        const char* name;
        std::function<void(PrivacyIntent&)> spoil;
    };
    // Each change breaks one rule of a valid stop_delete. The first one alters the action only and
    // so leaves a proof on a grant. The id becomes a file name, which is why a dot or too great a
    // length matters.
    const Case cases[] = {
        {"grant with a proof", [](PrivacyIntent& i) { i.action = "grant"; }},
        {"current identity without its proof", [](PrivacyIntent& i) { i.expectedDeletionProof.clear(); }},
        {"proof of another identity", [](PrivacyIntent& i) { i.expectedDeletionProof = kZeroProof; }},
        {"unknown action", [](PrivacyIntent& i) { i.action = "erase"; }},
        {"id with a dot", [](PrivacyIntent& i) { i.intentId = "a.b"; }},
        {"id too long", [](PrivacyIntent& i) { i.intentId = std::string(81, 'a'); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto intent = stopDelete("abc");
        c.spoil(intent);
        EXPECT_FALSE(journal.append(intent));
    }
    // The rules are checked before a number is taken: not even the sequence file has been created.
    EXPECT_FALSE(journal.sequence().exists());
    EXPECT_TRUE(namesIn(journal.intents()).empty());

    // An older identity has no proof to carry.
    auto legacy = stopDelete("legacy");
    // Without the v2_ prefix the identity contains no digest that a proof could match, so the
    // proof has to be empty.
    legacy.expectedInstallationId = "old-identity";
    legacy.expectedDeletionProof.clear();
    EXPECT_TRUE(journal.append(legacy));
}

TEST(PrivacyIntentJournal, AnIntentWhoseFileExistsIsNotRecordedButItsNumberIsUsed)
{
    Journal journal;
    auto intent = stopDelete("abc");
    ASSERT_TRUE(journal.append(intent));
    auto again = stopDelete("abc");
    // The second append takes number 2, then finds abc.json in place and fails without replacing
    // it.
    EXPECT_FALSE(journal.append(again));
    // The caller's intent gets its number only on success, although the sequence has moved on.
    EXPECT_EQ(again.savedOrder, 0u);
    std::uint64_t lastOrder = 0;
    EXPECT_TRUE(OnlineServicesSettingsFile::readPrivacyChoiceOrder(journal.settings, lastOrder));
    // Orders therefore increase but may have gaps. A reader may not expect them to be consecutive.
    EXPECT_EQ(lastOrder, 2u);
    EXPECT_EQ(readText(journal.intents().getChildFile("abc.json")), intentText("abc", 1));
}

TEST(PrivacyIntentJournal, AnUnreadableSequenceBlocksReadingAndRecording)
{
    // In turn: cut-off JSON, a negative number, a foreign product, another schema, no writer
    // version and no last order. A missing field is an error here, whereas a missing file counts
    // as 0.
    const char* cases[] = {
        "{\"lastOrder\":",
        R"({"lastOrder":-1,"productId":"zavrin","schemaVersion":1,"writerVersion":"0.8.0"})",
        R"({"lastOrder":1,"productId":"other","schemaVersion":1,"writerVersion":"0.8.0"})",
        R"({"lastOrder":1,"productId":"zavrin","schemaVersion":2,"writerVersion":"0.8.0"})",
        R"({"lastOrder":1,"productId":"zavrin","schemaVersion":1})",
        R"({"productId":"zavrin","schemaVersion":1,"writerVersion":"0.8.0"})",
    };
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        Journal journal;
        writeText(journal.sequence(), text);
        std::uint64_t lastOrder = 5;
        EXPECT_FALSE(OnlineServicesSettingsFile::readPrivacyChoiceOrder(journal.settings, lastOrder));
        std::vector<PrivacyIntent> intents;
        // The folder is empty, yet the read fails: without the sequence there is no upper limit to
        // check orders against.
        EXPECT_FALSE(journal.read(intents));
        auto intent = stopDelete("abc");
        EXPECT_FALSE(journal.append(intent));
        // The broken file is kept as it is. Starting again from 0 would give out numbers that
        // earlier intents may already have.
        EXPECT_EQ(readText(journal.sequence()), text);
    }

    Journal full;
    // The last number that fits into 64 bits. Adding one would wrap to 0, which is not a valid
    // order, so the append must fail.
    full.writeSequence(18446744073709551615ull);
    auto intent = stopDelete("abc");
    EXPECT_FALSE(full.append(intent));
}

TEST(PrivacyIntentJournal, EveryIntentFileMustBeAValidConsistentIntent)
{
    const std::string id = kIdentity;
    const std::string proof = kProof;
    // The common end of the hand-written intents, including the closing brace. It puts the keys in
    // another order than append does, which a reader of JSON does not mind.
    const std::string tail = R"(,"productId":"zavrin","schemaVersion":1,"writerVersion":"0.8.0"})";
    struct Case
    {
        const char* name;
        const char* fileName;
        std::string text;
        bool valid;
    };
    // The sequence stands at 5, so orders 1 to 5 are possible: 5 and 1 are accepted, 0 and 6 are
    // not. An order of 1.0 is refused for its floating-point type, though its value would fit. The
    // writer version may be any text, while product and schema must match. A visible name ending
    // in .json is enough for a file to be treated as an intent, as notes.json shows.
    const Case cases[] = {
        {"complete", "abc.json", intentText("abc", 5), true},
        {"last order", "abc.json", intentText("abc", 1), true},
        {"savedOrder 0", "abc.json", intentText("abc", 0), false},
        {"savedOrder above the sequence", "abc.json", intentText("abc", 6), false},
        {"id other than the file name", "abc.json", intentText("abd", 1), false},
        {"grant with a proof", "abc.json",
         R"({"action":"grant","expectedDeletionProof":")" + proof
             + R"(","expectedGeneration":0,"expectedInstallationId":")" + id
             + R"(","intentId":"abc","savedOrder":1)" + tail,
         false},
        {"stop_delete of a current identity without proof", "abc.json",
         R"({"action":"stop_delete","expectedGeneration":0,"expectedInstallationId":")" + id
             + R"(","intentId":"abc","savedOrder":1)" + tail,
         false},
        {"stop_delete of an older identity without proof", "abc.json",
         R"({"action":"stop_delete","expectedGeneration":0,"expectedInstallationId":"old","intentId":"abc","savedOrder":1)"
             + tail,
         true},
        {"unknown action", "abc.json",
         R"({"action":"pause","expectedGeneration":0,"expectedInstallationId":"","intentId":"abc","savedOrder":1)"
             + tail,
         false},
        {"negative generation", "abc.json",
         R"({"action":"stop","expectedGeneration":-1,"expectedInstallationId":"","intentId":"abc","savedOrder":1)"
             + tail,
         false},
        {"fractional order", "abc.json",
         R"({"action":"stop","expectedGeneration":0,"expectedInstallationId":"","intentId":"abc","savedOrder":1.0)"
             + tail,
         false},
        {"other schema", "abc.json",
         R"({"action":"stop","expectedGeneration":0,"expectedInstallationId":"","intentId":"abc","savedOrder":1,"productId":"zavrin","schemaVersion":2,"writerVersion":"0.8.0"})",
         false},
        {"any writer version", "abc.json",
         R"({"action":"stop","expectedGeneration":0,"expectedInstallationId":"","intentId":"abc","savedOrder":1,"productId":"zavrin","schemaVersion":1,"writerVersion":"9"})",
         true},
        {"looks like an intent but is not JSON", "notes.json", "remember to call", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal journal;
        journal.writeSequence(5);
        // Writing the file also creates the intents folder, so the gate has to accept one that is
        // already there.
        writeText(journal.intents().getChildFile(c.fileName), c.text);
        std::vector<PrivacyIntent> intents;
        // A single invalid file fails the read of the whole journal.
        EXPECT_EQ(journal.read(intents), c.valid);
        if (c.valid)
        {
            EXPECT_EQ(intents.size(), 1u);
        }
        // Invalid files are reported by the failed read but are neither deleted nor rewritten.
        EXPECT_EQ(readText(journal.intents().getChildFile(c.fileName)), c.text);
    }
}

TEST(PrivacyIntentJournal, StrayEntriesAreSkippedAndLeftAlone)
{
    Journal journal;
    auto intent = stopDelete("abc");
    ASSERT_TRUE(journal.append(intent));
    const auto notes = journal.intents().getChildFile("notes.txt");
    writeText(notes, "mine");
    const auto hidden = journal.intents().getChildFile(".hidden");
    writeText(hidden, "a file browser's");
    // Being hidden outweighs the .json ending: the same "{}" under a visible name would fail the
    // read.
    const auto hiddenJson = journal.intents().getChildFile(".cache.json");
    writeText(hiddenJson, "{}");
    ASSERT_TRUE(journal.intents().getChildFile("sub").createDirectory());

    std::vector<PrivacyIntent> intents;
    ASSERT_TRUE(journal.read(intents));
    ASSERT_EQ(intents.size(), 1u);
    EXPECT_EQ(intents[0], intent);
    EXPECT_EQ(readText(notes), "mine");
    EXPECT_EQ(readText(hidden), "a file browser's");
    EXPECT_EQ(readText(hiddenJson), "{}");

    auto next = stopDelete("next");
    // Stray entries must not block recording either.
    EXPECT_TRUE(journal.append(next));
}

TEST(PrivacyIntentJournal, InterruptedWritesAreCompletedOrRemoved)
{
    struct Case
    {
        const char* name;
        // An unfinished write is named after its final file, followed by .tmp. and a suffix of six
        // characters.
        std::string temporaryName;
        std::string temporaryText;
        std::optional<std::string> finalText;
        bool readOk;
        // True where the read must not remove the temporary file because it cannot tell what to do
        // with it.
        bool temporaryLeft;
        std::optional<std::string> finalAfter;
    };
    const auto complete = intentText("abc", 1);
    // The first 40 characters are not valid JSON, so that file counts as torn and is removed. A
    // complete intent is moved to its final name, or dropped if the same text is already there. If
    // the final file differs, or the content or name does not fit an intent, nothing is settled:
    // the read fails and both files stay for someone to look at. "{}" parses, so it is not taken
    // for a torn write.
    const Case cases[] = {
        {"torn write", "abc.json.tmp.Q1w2E3", complete.substr(0, 40), std::nullopt, true, false, std::nullopt},
        {"complete write", "abc.json.tmp.Q1w2E3", complete, std::nullopt, true, false, complete},
        {"already renamed", "abc.json.tmp.Q1w2E3", complete, complete, true, false, complete},
        {"differs from the final file", "abc.json.tmp.Q1w2E3", complete, intentText("abc", 2), false, true,
         intentText("abc", 2)},
        {"valid JSON but no intent", "abc.json.tmp.Q1w2E3", "{}", std::nullopt, false, true, std::nullopt},
        {"suffix of five characters", "abc.json.tmp.Q1w2E", complete, std::nullopt, false, true, std::nullopt},
        {"stem that is no intent id", "a_c.json.tmp.Q1w2E3", complete, std::nullopt, false, true, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal journal;
        // The number 2 covers the case whose final file has that order; with 1, that file would
        // already be invalid by itself.
        journal.writeSequence(2);
        const auto temporary = journal.intents().getChildFile(c.temporaryName);
        const auto finalFile = journal.intents().getChildFile("abc.json");
        writeText(temporary, c.temporaryText);
        if (c.finalText)
            writeText(finalFile, *c.finalText);

        std::vector<PrivacyIntent> intents;
        EXPECT_EQ(journal.read(intents), c.readOk);
        EXPECT_EQ(temporary.exists(), c.temporaryLeft);
        EXPECT_EQ(finalFile.exists(), c.finalAfter.has_value());
        if (c.finalAfter)
        {
            EXPECT_EQ(readText(finalFile), *c.finalAfter);
        }
        if (c.readOk)
        {
            // A torn write leaves no intent behind, and the read still succeeds with an empty
            // list.
            EXPECT_EQ(intents.size(), c.finalAfter ? 1u : 0u);
        }
    }
}

TEST(PrivacyIntentJournal, TheGateAnswersBusyToAnotherThreadAndAnotherProcess)
{
    Journal journal;
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::thread holder([&] {
        journal.gated([&] {
            entered.set_value();
            releaseFuture.wait();
        });
    });
    // The gate is certain to be held only once the thread has reported from inside it.
    entered.get_future().wait();
    bool ran = false;
    // Answers at once and does not wait: the holder is released further down by this same thread,
    // so waiting here would never end.
    EXPECT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(journal.settings, [&] { ran = true; }),
              FileOpResult::Busy);
    // The settings file has its own locks, free while only the gate is held.
    OnlineServicesSettingsFile settings(journal.settings);
    // Loading must work while an intent is being handled, since code inside the gate could
    // otherwise not reach the settings.
    EXPECT_TRUE(settings.tryLoad());
    release.set_value();
    holder.join();
    EXPECT_FALSE(ran);

    // Locks the gate's file from a separate process, where nothing held in this process's memory
    // can play a part.
    LockHolderProcess other(journal.temp.root.getChildFile("online-services-privacy-gate.lock"));
    ASSERT_TRUE(other.holding);
    EXPECT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(journal.settings, [&] { ran = true; }),
              FileOpResult::Busy);
    EXPECT_FALSE(ran);
    other.end();
    // The same function now runs, which shows that Busy came from the lock and not from some
    // lasting state.
    EXPECT_TRUE(journal.gated([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(PrivacyIntentJournal, TheGateIsReleasedWhenItsFunctionThrows)
{
    Journal journal;
    EXPECT_THROW(OnlineServicesSettingsFile::withPrivacyIntentGate(journal.settings,
                                                                  [] { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    // A gate left locked by the exception would answer Busy here.
    EXPECT_TRUE(journal.gated([] {}));
}

TEST(PrivacyIntentJournal, AnIntentsFolderThatIsALinkOrAnotherUsersFailsTheGate)
{
    Journal journal;
    const auto elsewhere = journal.temp.root.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    // The link is in place before the gate is first used, so the gate meets it where it would
    // otherwise create the folder. Its target is a proper folder of the same user, which leaves
    // the link as the only reason to refuse.
    ASSERT_EQ(::symlink(pathOf(elsewhere).c_str(), pathOf(journal.intents()).c_str()), 0);
    bool ran = false;
    EXPECT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(journal.settings, [&] { ran = true; }),
              FileOpResult::Failed);
    // The folder is checked before the function is called, so nothing inside the gate ever works
    // on a refused folder.
    EXPECT_FALSE(ran);

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    // A second journal, because the intents path of the first is taken by the link.
    Journal foreign;
    ASSERT_TRUE(foreign.intents().createDirectory());
    ASSERT_EQ(::chown(pathOf(foreign.intents()).c_str(), 4242, 4242), 0);
    EXPECT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(foreign.settings, [&] { ran = true; }),
              FileOpResult::Failed);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace zavrin::ui
