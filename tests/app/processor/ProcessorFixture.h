#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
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
