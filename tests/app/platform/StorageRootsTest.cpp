/*
 * Checks where user data is kept under a changing XDG_CONFIG_HOME, and that the registered
 * standalone host can be set and cleared. Both the environment variable and the host pointer
 * belong to the whole process, so the first test unsets the one and the second clears the other
 * before it ends.
 */
#include "app/platform/StandaloneAudioHost.h"
#include "app/platform/StorageRoots.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zavrin::ui
{
namespace
{

TEST(StorageRoots, UserDataFollowsTheConfigHomeAndThereIsNoSharedRoot)
{
    const juce::TemporaryFile home;
    ASSERT_TRUE(home.getFile().createDirectory());
    ::setenv("XDG_CONFIG_HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    // Taken once and used across the later setenv calls: userDataDir() has to work out its path on
    // each call, not keep the first answer.
    const StorageRoots& roots = storageRoots();
    EXPECT_EQ(roots.userDataDir(), home.getFile().getChildFile("Harrowmede").getChildFile("Zavrin"));
    // Asking does not create the folder; whoever writes there does.
    EXPECT_FALSE(roots.userDataDir().exists());
    EXPECT_EQ(roots.globalPresetsRoot(), juce::File{});
    EXPECT_EQ(&roots, &storageRoots());
    home.getFile().deleteRecursively();

    // A relative or empty value is no folder: the framework's own folder is used.
    for (const char* value : {"", "relative/config"})
    {
        SCOPED_TRACE(value);
        ::setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(roots.userDataDir(), juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                           .getChildFile("Harrowmede")
                                           .getChildFile("Zavrin"));
    }
    ::unsetenv("XDG_CONFIG_HOME");
}

struct FakeHost final : StandaloneAudioHost
{
    juce::AudioDeviceManager& deviceManager() override { return manager; }
    int maxOutputChannels() const override { return 2; }
    void saveDeviceState() override {}
    juce::Array<juce::MidiDeviceInfo> availableMidiInputs() const override { return {}; }
    juce::AudioDeviceManager manager;
};

TEST(StandaloneAudioHost, IsNullUntilAWindowRegistersAndAgainAfterItLeaves)
{
    EXPECT_EQ(standaloneAudioHost(), nullptr);
    {
        // Declared before the host, so it is destroyed after it and JUCE outlives the device
        // manager.
        const juce::ScopedJuceInitialiser_GUI gui;
        FakeHost host;
        setStandaloneAudioHost(&host);
        EXPECT_EQ(standaloneAudioHost(), &host);
        // Cleared while the host still exists, so the registered pointer never dangles.
        setStandaloneAudioHost(nullptr);
    }
    EXPECT_EQ(standaloneAudioHost(), nullptr);
}

} // namespace
} // namespace zavrin::ui
