#pragma once

// Shared by the tests of the standalone application: a fresh home and configuration folder per test,
// so the application's settings file and the processor's user folders land in a temporary place.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

class StandaloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.createDirectory());
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", home.getChildFile("config").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { home.deleteRecursively(); }

    // Where the application keeps its settings: beside the user's presets.
    juce::File expectedSettingsFile() const
    {
        return home.getChildFile("config/Harrowmede/Zavrin/Zavrin.settings");
    }

    const juce::File home =
        juce::File::createTempFile("zavrin-home").withFileExtension("").getNonexistentSibling();
};
