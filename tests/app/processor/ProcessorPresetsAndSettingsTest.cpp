#include "ProcessorFixture.h"

#include "documents/BlankDocuments.h"
#include "documents/GlobalSettingsDoc.h"
#include "presets/PresetFiles.h"
#include "support/LockHolderProcess.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace
{

using namespace std::chrono_literals;
using zavrin::PresetOwner;

template <typename Doc>
void expectFactoryList(const zavrin::ui::PresetFamily<Doc>& family, std::size_t count)
{
    const auto& docs = family.store.globalDocs;
    EXPECT_EQ(docs.size(), count);
    for (const Doc& doc : docs)
    {
        EXPECT_EQ(doc.owner, PresetOwner::global) << doc.id;
        EXPECT_FALSE(doc.id.empty());
    }
    EXPECT_TRUE(std::is_sorted(docs.begin(), docs.end(),
                               [](const Doc& a, const Doc& b) { return a.updatedAtUnix > b.updatedAtUnix; }));
    EXPECT_TRUE(family.store.globalFolder.empty());
}

TEST_F(ProcessorTest, TheFourFamiliesListTheFactoryDocumentsWithTheirFoldersTypesAndBaselines)
{
    // A user's own bank, there before the instrument starts.
    const juce::File chordFolder = userData().getChildFile("user-chord-banks");
    ASSERT_TRUE(chordFolder.createDirectory());
    zavrin::ChordBankDoc mine = zavrin::blankChordBankDoc();
    mine.id = "mine";
    mine.name = "Mine";
    ASSERT_TRUE(chordFolder.getChildFile("mine.zavrinpreset").replaceWithText(zavrin::toJsonString(mine)));

    const ZavrinAudioProcessor processor;

    expectFactoryList(processor.synthPresets, 16);
    expectFactoryList(processor.chordBanks, 9);
    expectFactoryList(processor.phraseBanks, 10);
    expectFactoryList(processor.performances, 9);

    const auto folderOf = [this](const char* name) {
        return std::filesystem::path(userData().getChildFile(name).getFullPathName().toStdString());
    };
    EXPECT_EQ(processor.synthPresets.store.userFolder, folderOf("user-synth-presets"));
    EXPECT_EQ(processor.chordBanks.store.userFolder, folderOf("user-chord-banks"));
    EXPECT_EQ(processor.phraseBanks.store.userFolder, folderOf("user-phrase-banks"));
    EXPECT_EQ(processor.performances.store.userFolder, folderOf("user-performances"));

    ASSERT_EQ(processor.chordBanks.store.userDocs.size(), 1u);
    EXPECT_EQ(processor.chordBanks.store.userDocs[0].name, "Mine");
    EXPECT_TRUE(processor.synthPresets.store.userDocs.empty());

    EXPECT_EQ(processor.performances.presetType, 0);
    EXPECT_EQ(processor.chordBanks.presetType, 1);
    EXPECT_EQ(processor.phraseBanks.presetType, 2);
    EXPECT_EQ(processor.synthPresets.presetType, 3);

    // The start-up performance (here the one the test's marker names, whose children name no stored
    // document) sets the four baselines last.
    EXPECT_EQ(processor.performances.baseline.id, "engine-defaults");
    EXPECT_EQ(processor.synthPresets.baseline, zavrin::SynthPresetDoc{});
    EXPECT_FALSE(processor.synthPresets.baseline.simplified);
    EXPECT_EQ(processor.chordBanks.baseline, zavrin::ChordBankDoc{});
    EXPECT_TRUE(processor.phraseBanks.baseline.name.empty());
    EXPECT_EQ(processor.phraseBanks.baseline.schemaVersion, 2);
    for (const zavrin::Phrase& phrase : processor.phraseBanks.baseline.phrases)
        EXPECT_EQ(phrase, zavrin::Phrase{});
}

TEST_F(ProcessorTest, AnotherInstanceHoldingAFolderDoesNotKeepTheFactoryListOut)
{
    const juce::File folder = userData().getChildFile("user-performances");
    ASSERT_TRUE(folder.createDirectory());
    const std::filesystem::path folderPath = folder.getFullPathName().toStdString();
    zavrin::test::LockHolderProcess otherInstance(
        (folderPath / ("." + zavrin::ui::presetWriteLockName(folderPath) + ".lock")).string());
    ASSERT_TRUE(otherInstance.holding);

    ZavrinAudioProcessor processor;
    expectFactoryList(processor.performances, 9);
    expectFactoryList(processor.synthPresets, 16);

    // The lock the test holds is the one the family uses: changes are refused while it is held.
    processor.performances.store.lockWait = 0ms;
    {
        const zavrin::ui::PresetStore<zavrin::PerformanceDoc>::WriteGuard guard(processor.performances.store);
        EXPECT_FALSE(guard.obtained);
    }
    otherInstance.end();
    const zavrin::ui::PresetStore<zavrin::PerformanceDoc>::WriteGuard guard(processor.performances.store);
    EXPECT_TRUE(guard.obtained);
}

TEST_F(ProcessorTest, StartUpUpgradesAVersion14SettingsFileOnceAndWritesNothingElse)
{
    const auto settingsText = [](std::int32_t version) {
        zavrin::GlobalSettingsDoc doc = zavrin::blankGlobalSettingsDoc();
        doc.schemaVersion = version;
        doc.hostTransportEnabled = false;
        doc.uiScale = 3;
        return zavrin::toJsonString(doc);
    };
    struct Case
    {
        const char* name;
        const char* content; // null: a folder in the file's place; empty: no file
        bool rewritten;
        std::int32_t loadedVersion;
        bool hostTransport;
    };
    const std::string v14 = settingsText(14);
    const std::string v15 = settingsText(15);
    const Case cases[] = {
        {"version 14", v14.c_str(), true, 19, true},
        {"version 15", v15.c_str(), false, 15, false},
        {"not a settings document", "{\"schemaVersion\": 14", false, 19, true},
        {"missing", "", false, 19, true},
        {"a folder named like the file", nullptr, false, 19, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        waitForOnlineServicesJobs();
        ASSERT_TRUE(userData().deleteRecursively());
        ASSERT_TRUE(userData().createDirectory());
        const juce::File settings = userData().getChildFile("global-settings.json");
        if (c.content == nullptr)
        {
            ASSERT_TRUE(settings.createDirectory());
        }
        else if (c.content[0] != '\0')
        {
            ASSERT_TRUE(settings.replaceWithText(c.content));
        }
        const juce::String before = settings.existsAsFile() ? settings.loadFileAsString() : juce::String();

        const ZavrinAudioProcessor processor;
        const auto& current = processor.globalSettingsFile.current;
        EXPECT_EQ(current.schemaVersion, c.loadedVersion);
        EXPECT_EQ(current.hostTransportEnabled, c.hostTransport);
        EXPECT_EQ(processor.globalSettingsFile.base.schemaVersion, c.loadedVersion);
        if (c.rewritten)
        {
            zavrin::GlobalSettingsDoc onDisk;
            ASSERT_TRUE(zavrin::fromJsonString(settings.loadFileAsString().toStdString(), onDisk));
            EXPECT_EQ(onDisk.schemaVersion, 19);
            EXPECT_TRUE(onDisk.hostTransportEnabled);
            EXPECT_EQ(onDisk.uiScale, 3); // the user's settings survive the upgrade
            EXPECT_EQ(current, onDisk);
        }
        else if (c.content == nullptr)
        {
            EXPECT_TRUE(settings.isDirectory());
        }
        else
        {
            EXPECT_EQ(settings.existsAsFile(), c.content[0] != '\0');
            EXPECT_EQ(settings.existsAsFile() ? settings.loadFileAsString() : juce::String(), before);
        }
        if (c.loadedVersion == 19 && !c.rewritten)
        {
            EXPECT_EQ(current, zavrin::blankGlobalSettingsDoc());
        }
        // Nothing beside the settings file, its lock, the user folders and the start-up performance's
        // marker, and what the online services' settings read leaves whether or not it has run yet:
        // the privacy journal's folder and the lock files of its gate and of the online-services
        // settings (but no online-services settings file before a window opened).
        for (const auto& child : userData().findChildFiles(juce::File::findFilesAndDirectories, false))
        {
            EXPECT_TRUE(child.getFileName() == "global-settings.json" || child.getFileName() == "global-settings.json.lock" ||
                        child.getFileName().startsWith("user-") || child.getFileName() == "last-performance.json" ||
                        child.getFileName() == "online-services-privacy-intents" ||
                        child.getFileName() == "online-services-privacy-gate.lock" ||
                        child.getFileName() == "online-services-settings.json.lock")
                << child.getFileName();
        }
    }
}

} // namespace
