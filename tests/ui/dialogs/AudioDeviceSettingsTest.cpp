// The standalone application's audio-device panel on a real device manager whose only device types
// are stand-ins: what its three lists show, what a pick applies, and where its parts go.

#include "support/FakeMidiHost.h"
#include "support/MessageLoop.h"

#include "ui/dialogs/AudioDeviceSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zavrin::ui;

namespace
{

// What the stand-in devices offer and what happened to them.
struct DeviceWorld
{
    // The fake types and devices share this by reference, so a test can change it while a device
    // is open and the next query sees the new values. No message goes out for such a change.
    juce::Array<double> rates{44100.0, 48000.0, 96000.0};
    juce::Array<int> sizes{128, 256, 512};
    // When set, what an open device reports as its rate instead of the one it was opened at.
    std::optional<double> reportedRate;
    // Counts open() calls over all devices of the rig, reopenings included.
    int opens = 0;
};

// An output-only device without an audio thread. It remembers the settings it was opened with and
// tells its callback about starting and stopping, but never asks it for samples.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice(const juce::String& name, const juce::String& type, DeviceWorld& w) : juce::AudioIODevice(name, type), world(w) {}
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return world.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return world.sizes; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double sampleRate, int bufferSize) override
    {
        rate = sampleRate;
        size = bufferSize;
        active = outputs;
        opened = true;
        // Counted here because the manager applies new settings by opening a device. The empty
        // string returned below is JUCE's sign of success.
        ++world.opens;
        return {};
    }
    void close() override
    {
        // Stopping comes first, so that the callback hears of the end while the device still
        // counts as open.
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* cb) override
    {
        // The callback doubles as the playing flag: starting with null leaves isPlaying() false
        // and notifies nobody.
        callback = cb;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart(this);
    }
    void stop() override
    {
        if (callback != nullptr)
            callback->audioDeviceStopped();
        // Cleared after the notice, so a second stop(), such as the one from close() in the
        // destructor, does not tell the callback again.
        callback = nullptr;
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    // The override wins over the rate given to open(), which lets a test present a rate that no
    // list contains.
    double getCurrentSampleRate() override { return world.reportedRate.value_or(rate); }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    DeviceWorld& world;
    double rate = 0.0;
    int size = 0;
    juce::BigInteger active;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A device type whose names come straight from a public list. Scanning does nothing, so a change
// to that list is visible at once.
class FakeType : public juce::AudioIODeviceType
{
public:
    FakeType(const juce::String& name, juce::StringArray outputs, DeviceWorld& w)
        : juce::AudioIODeviceType(name), names(std::move(outputs)), world(w)
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : names; }
    // The first name is the default, so choosing "Alpha" without naming a device opens "Speakers".
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        // Inputs and a missing device give -1. The name comparison is case-sensitive.
        return device == nullptr || asInput ? -1 : names.indexOf(device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String&) override
    {
        // The caller takes ownership of the new device. A name outside the list gives null instead
        // of a device.
        return names.contains(output) ? new FakeDevice(output, getTypeName(), world) : nullptr;
    }

    // Open to the tests, which replace the names while a device is open. That device keeps the
    // name it was created with.
    juce::StringArray names;
    DeviceWorld& world;
};

// The shared world, a MIDI host with its device manager, and the two fake types registered with
// that manager.
struct Rig
{
    // Two device types; the manager has no current type until `choose` opens one.
    Rig()
    {
        auto first = std::make_unique<FakeType>("Alpha", juce::StringArray{"Speakers", "Headphones"}, world);
        auto second = std::make_unique<FakeType>("Beta", juce::StringArray{"Interface"}, world);
        // Taken before the move, which empties the unique_ptr. The manager owns the types from
        // then on, so these pointers are good for as long as the host lives.
        alpha = first.get();
        beta = second.get();
        host.manager.addAudioDeviceType(std::move(first));
        host.manager.addAudioDeviceType(std::move(second));
    }
    // Closes the device while the world it refers to and the types that made it still exist.
    ~Rig() { host.manager.closeAudioDevice(); }

    void choose(const char* type, double rate = 44100.0, int size = 512)
    {
        // The type goes first, because the setup read next has to be the one belonging to it. Only
        // rate and buffer size are then replaced, so the output device stays the one the manager
        // settled on.
        host.manager.setCurrentAudioDeviceType(type, true);
        auto setup = host.manager.getAudioDeviceSetup();
        setup.sampleRate = rate;
        setup.bufferSize = size;
        host.manager.setAudioDeviceSetup(setup, true);
    }

    // Joins each entry's id and text, as in "2 48000 Hz", so that one comparison covers order,
    // numbering and wording.
    static std::vector<std::string> items(Selector& selector)
    {
        std::vector<std::string> out;
        for (int i = 0; i < selector.combo.getNumItems(); ++i)
            out.push_back(std::to_string(selector.combo.getItemId(i)) + " " + selector.combo.getItemText(i).toStdString());
        return out;
    }

    // Declared before the host, so it is destroyed after the manager and the devices that hold
    // references to it.
    DeviceWorld world;
    zavrin::test::FakeMidiHost host;
    FakeType* alpha = nullptr;
    FakeType* beta = nullptr;
};

TEST(AudioDeviceSettings, ListsTheDevicesRatesAndSizesOfTheCurrentDevice)
{
    Rig rig;
    rig.choose("Alpha", 48000.0, 512);
    AudioDeviceSettings panel(rig.host);
    EXPECT_EQ(Rig::items(panel.outputDeviceSelector), (std::vector<std::string>{"1 Speakers", "2 Headphones"}));
    // Ids count from 1 in list order. JUCE's combo boxes use 0 for no selection.
    EXPECT_EQ(panel.outputDeviceSelector.combo.getSelectedId(), 1);
    EXPECT_EQ(Rig::items(panel.sampleRateSelector), (std::vector<std::string>{"1 44100 Hz", "2 48000 Hz", "3 96000 Hz"}));
    EXPECT_EQ(panel.sampleRateSelector.combo.getSelectedId(), 2);
    // The time is the size divided by the current rate: 128 / 48000 s is 2.67 ms, shown as 2.7,
    // and 512 gives 10.67, shown as 10.7.
    EXPECT_EQ(Rig::items(panel.bufferSizeSelector),
              (std::vector<std::string>{"1 128 (2.7 ms)", "2 256 (5.3 ms)", "3 512 (10.7 ms)"}));
    EXPECT_EQ(panel.bufferSizeSelector.combo.getSelectedId(), 3);
    EXPECT_EQ(panel.outputDeviceLabel.getText(), "Output Device");
    EXPECT_EQ(panel.sampleRateLabel.getText(), "Sample Rate");
    EXPECT_EQ(panel.bufferSizeLabel.getText(), "Buffer Size");
}

TEST(AudioDeviceSettings, RatesAreWholeHertzAndTheNearestOneIsSelected)
{
    struct Case
    {
        const char* name;
        juce::Array<double> rates;
        double reported;
        std::vector<std::string> items;
        int selected;
        const char* size512;
    };
    // The labels are rounded, but the selection goes by distance: 44099.7 is 0.3 from 44100 and
    // selects it, 44099.4 is 0.6 away and selects nothing. The milliseconds follow the reported
    // rate even when no entry is selected. At rate 0 there is nothing to divide by, so the size
    // stands alone.
    const Case cases[] = {
        {"0.3 Hz below a listed rate", {44100.0, 48000.0}, 44099.7, {"1 44100 Hz", "2 48000 Hz"}, 1, "512 (11.6 ms)"},
        {"a half rounds up", {22050.5, 48000.0}, 48000.0, {"1 22051 Hz", "2 48000 Hz"}, 2, "512 (10.7 ms)"},
        {"no rate close enough", {44100.0, 48000.0}, 44099.4, {"1 44100 Hz", "2 48000 Hz"}, 0, "512 (11.6 ms)"},
        {"a device that reports rate 0", {44100.0}, 0.0, {"1 44100 Hz"}, 0, "512"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.world.rates = c.rates;
        rig.world.sizes = {512};
        rig.choose("Alpha", c.rates.getFirst(), 512);
        // Set only after the device was opened at a listed rate and before the panel is built, so
        // opening goes normally and the panel's first reading already meets the odd rate.
        rig.world.reportedRate = c.reported;
        AudioDeviceSettings panel(rig.host);
        EXPECT_EQ(Rig::items(panel.sampleRateSelector), c.items);
        EXPECT_EQ(panel.sampleRateSelector.combo.getSelectedId(), c.selected);
        EXPECT_EQ(Rig::items(panel.bufferSizeSelector), std::vector<std::string>{std::string("1 ") + c.size512});
    }
}

TEST(AudioDeviceSettings, TheDeviceListFollowsTheCurrentTypeAndMatchesNamesExactly)
{
    Rig rig;
    {
        // No device open and no current type: the first type's devices, nothing else.
        AudioDeviceSettings panel(rig.host);
        EXPECT_EQ(Rig::items(panel.outputDeviceSelector), (std::vector<std::string>{"1 Speakers", "2 Headphones"}));
        EXPECT_EQ(panel.outputDeviceSelector.combo.getSelectedId(), 0);
        EXPECT_EQ(panel.sampleRateSelector.combo.getNumItems(), 0);
        EXPECT_EQ(panel.bufferSizeSelector.combo.getNumItems(), 0);
        // Empty lists show no number and offer nothing to pick.
        EXPECT_FALSE(panel.sampleRateSelector.isEnabled());
        EXPECT_EQ(panel.bufferSizeSelector.numericText(), "");
        EXPECT_TRUE(panel.outputDeviceSelector.isEnabled());
        // Picks in empty lists do nothing.
        panel.sampleRateSelector.combo.setSelectedId(1, juce::sendNotificationSync);
        // A pick that got as far as being applied would have saved the settings.
        EXPECT_EQ(rig.host.saves, 0);
    }
    rig.choose("Beta");
    AudioDeviceSettings panel(rig.host);
    EXPECT_EQ(Rig::items(panel.outputDeviceSelector), std::vector<std::string>{"1 Interface"});
    EXPECT_EQ(panel.outputDeviceSelector.combo.getSelectedId(), 1);

    // The same device under a name that differs in letter case only: nothing selected.
    rig.beta->names = {"INTERFACE", "interface "};
    // Called by hand, since changing the fake's names sends no change message. The open device is
    // still called "Interface", which matches neither new name.
    panel.refreshOutputDevice();
    EXPECT_EQ(Rig::items(panel.outputDeviceSelector), (std::vector<std::string>{"1 INTERFACE", "2 interface "}));
    EXPECT_EQ(panel.outputDeviceSelector.combo.getSelectedId(), 0);

    // Odd names still take their places: an empty one, a duplicate, a very long one, non-ASCII.
    const juce::String longName = juce::String::repeatedString("x", 300);
    // The open device's name now stands at places 2 and 3, and the first match is the one
    // selected. The empty name keeps place 1, because dropping it would shift the ids against the
    // device list and make a pick open the wrong device.
    rig.beta->names = {"", "Interface", "Interface", longName, juce::String::fromUTF8("Z\xc3\xa4hler")};
    panel.refreshOutputDevice();
    EXPECT_EQ(panel.outputDeviceSelector.combo.getNumItems(), 5);
    EXPECT_EQ(panel.outputDeviceSelector.combo.getSelectedId(), 2);
    // getItemText counts from 0, unlike the ids, so index 3 is the fourth entry.
    EXPECT_EQ(panel.outputDeviceSelector.combo.getItemText(3), longName);
}

TEST(AudioDeviceSettings, APickAppliesAtOnceSavesAndTheListsFollow)
{
    // The manager delivers its change messages asynchronously, so the last part of this test needs
    // a running message loop.
    ASSERT_TRUE(zavrin::test::messageLoopAvailable());
    Rig rig;
    rig.choose("Alpha", 44100.0, 512);
    AudioDeviceSettings panel(rig.host);
    // Taken as a baseline, because setting up the rig has already opened the device.
    const int opens = rig.world.opens;

    // The synchronous notification means the pick has been applied by the time this call returns,
    // so the checks below need no message loop.
    panel.sampleRateSelector.combo.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(rig.world.opens, opens + 1);
    EXPECT_EQ(rig.host.saves, 1);
    auto* device = rig.host.manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getCurrentSampleRate(), 96000.0);

    panel.bufferSizeSelector.combo.setSelectedId(1, juce::sendNotificationSync);
    // The manager is asked again after each pick, because a pick can replace the device and leave
    // an earlier pointer dangling.
    ASSERT_NE(rig.host.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(rig.host.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ(rig.host.saves, 2);

    panel.outputDeviceSelector.combo.setSelectedId(2, juce::sendNotificationSync);
    ASSERT_NE(rig.host.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(rig.host.manager.getCurrentAudioDevice()->getName(), "Headphones");
    EXPECT_EQ(rig.host.saves, 3);

    // A pick whose place the device no longer has is ignored.
    rig.world.sizes = {64, 128};
    panel.bufferSizeSelector.combo.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(rig.host.saves, 3);

    // The manager's change messages rebuild the lists from the new state.
    EXPECT_EQ(zavrin::test::runMessageLoopUntil(
                  [&] {
                      // The state to wait for: "Headphones" and 96000 Hz are kept, and the size
                      // list shrinks to two. The buffer size of 128 moves from place 1 to place 2,
                      // and 64 / 96000 s is shown as 0.7 ms.
                      return panel.outputDeviceSelector.combo.getSelectedId() == 2
                             && panel.sampleRateSelector.combo.getSelectedId() == 3
                             && panel.bufferSizeSelector.combo.getNumItems() == 2
                             && panel.bufferSizeSelector.combo.getSelectedId() == 2
                             && panel.bufferSizeSelector.combo.getItemText(0) == "64 (0.7 ms)";
                  },
                  5000),
              zavrin::test::MessageLoopResult::ConditionMet);
}

TEST(AudioDeviceSettings, TheListenerLeavesWithThePanel)
{
    ASSERT_TRUE(zavrin::test::messageLoopAvailable());
    Rig rig;
    rig.choose("Alpha");
    {
        // Built and destroyed at once, so that it has registered with the manager and gone before
        // the change below.
        AudioDeviceSettings panel(rig.host);
    }
    // A change message after the panel went reaches nobody (a dangling listener would crash here).
    rig.choose("Beta");
    rig.host.manager.sendChangeMessage();
    // The condition is never met, so running out of time is the expected result. The 100 ms only
    // give the pending change messages time to arrive.
    EXPECT_EQ(zavrin::test::runMessageLoopUntil([] { return false; }, 100), zavrin::test::MessageLoopResult::TimedOut);
}

TEST(AudioDeviceSettings, RowsStackUnderTheHeaderWithTheSelectorsFlushRight)
{
    struct Case
    {
        const char* name;
        int width, height;
        AudioDeviceSettingsLayout expected;
    };
    // Rows are 44 high and 52 apart under a header of 41. A selector keeps its 200 by 28 and is
    // centred over its row's height: 41 + 8 = 49. A width of 150 leaves the label nothing, and the
    // selector is centred at (150 - 200) / 2 = -25. A height of 50 leaves the first row 9, which
    // puts its selector at 32, and the others 0 at y = 50, which puts theirs at 36.
    const Case cases[] = {
        {"room enough", 420, 190,
         {{0, 0, 420, 41},
          {{{0, 41, 220, 44}, {0, 93, 220, 44}, {0, 145, 220, 44}}},
          {{{220, 49, 200, 28}, {220, 101, 200, 28}, {220, 153, 200, 28}}}}},
        {"narrower than a selector: centred over the overflow", 150, 190,
         {{0, 0, 150, 41},
          {{{0, 41, 0, 44}, {0, 93, 0, 44}, {0, 145, 0, 44}}},
          {{{-25, 49, 200, 28}, {-25, 101, 200, 28}, {-25, 153, 200, 28}}}}},
        {"too low for the rows", 420, 50,
         {{0, 0, 420, 41},
          {{{0, 41, 220, 9}, {0, 50, 220, 0}, {0, 50, 220, 0}}},
          {{{220, 32, 200, 28}, {220, 36, 200, 28}, {220, 36, 200, 28}}}}},
        {"no size at all", 0, 0,
         {{0, 0, 0, 0},
          {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
          {{{-100, -14, 200, 28}, {-100, -14, 200, 28}, {-100, -14, 200, 28}}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AudioDeviceSettingsLayout got = layoutAudioDeviceSettings(c.width, c.height, 16);
        EXPECT_EQ(got.header, c.expected.header);
        for (std::size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(got.labels[i], c.expected.labels[i]) << i;
            EXPECT_EQ(got.selectors[i], c.expected.selectors[i]) << i;
            // Checked on its own because a label is what gives way when room runs out, and it has
            // to stop at 0.
            EXPECT_GE(got.labels[i].getWidth(), 0);
            EXPECT_GE(got.labels[i].getHeight(), 0);
        }
    }
}

} // namespace
