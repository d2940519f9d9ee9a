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
        // The processors' settings reads and pipeline retirements end before their folder goes.
        for (auto* jobs : {&zavrin::ui::analyticsReadJobs(), &zavrin::ui::analyticsBackgroundJobs(),
                           &zavrin::ui::analyticsRetirementJobs()})
        {
            std::promise<void> drained;
            jobs->post([&drained] { drained.set_value(); });
            drained.get_future().wait_for(std::chrono::seconds(20));
        }
        configHome.deleteRecursively();
    }

    juce::File userData() const { return configHome.getChildFile("Harrowmede").getChildFile("Zavrin"); }

    const juce::File configHome =
        juce::File::createTempFile("zavrin-config").withFileExtension("").getNonexistentSibling();
};
