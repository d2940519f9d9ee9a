#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "documents/BlankDocuments.h"
#include "engine/chords/DefaultChordBank.h"
#include "engine/phrases/PhraseGenerator.h"
#include "online/AnalyticsBackgroundJobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

// Headless processor tests: the test thread owns the JUCE message manager, no audio device is
// opened, and the user data folder lives in a fresh temporary folder for every test.
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        ASSERT_TRUE(configHome.createDirectory());
        ::setenv("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
        startFromEngineDefaults();
    }

    // A processor starts with the last performance used. Unless a test says otherwise, that is a user
    // performance holding what the engine holds before any performance is loaded (every parameter at
    // its default, the default chords and phrases, no modulation), so tests start from known content.
    void startFromEngineDefaults() const
    {
        zavrin::PerformanceDoc doc = zavrin::blankPerformanceDoc();
        doc.id = "engine-defaults";
        doc.name = "Engine Defaults";
        doc.chordBank.data.chords = zavrin::defaultChordBank();
        doc.phraseBank.data.phrases = zavrin::defaultPhraseBank();
        const juce::File folder = userData().getChildFile("user-performances");
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(folder.getChildFile("engine-defaults.zavrinpreset").replaceWithText(zavrin::toJsonString(doc)));
        ASSERT_TRUE(userData().getChildFile("last-performance.json")
                        .replaceWithText(R"({"id": "engine-defaults", "owner": "user"})"));
    }

    // Start-up as it is for a new user: no marker and no performance of their own.
    void startWithoutMarker() const
    {
        userData().getChildFile("last-performance.json").deleteFile();
        userData().getChildFile("user-performances").getChildFile("engine-defaults.zavrinpreset").deleteFile();
    }

    void TearDown() override
    {
        waitForOnlineServicesJobs();
        configHome.deleteRecursively();
    }

    // The settings reads and pipeline retirements of processors already destroyed still run on the
    // job threads for a moment; a test that removes the user data folder waits for them first.
    static void waitForOnlineServicesJobs()
    {
        for (auto* jobs : {&zavrin::ui::analyticsReadJobs(), &zavrin::ui::analyticsBackgroundJobs(),
                           &zavrin::ui::analyticsRetirementJobs()})
        {
            std::promise<void> drained;
            jobs->post([&drained] { drained.set_value(); });
            drained.get_future().wait_for(std::chrono::seconds(20));
        }
    }

    juce::File userData() const { return configHome.getChildFile("Harrowmede").getChildFile("Zavrin"); }

    const juce::File configHome =
        juce::File::createTempFile("zavrin-config").withFileExtension("").getNonexistentSibling();
};
