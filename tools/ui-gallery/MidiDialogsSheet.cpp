/*
 * Builds a still picture of the MIDI and audio settings pieces without touching real devices.
 * GalleryHost gives the audio-device panel a device manager that knows just the empty NoDevices
 * type, and the constructor then fills the panel's lists with sample text. The lit lamp is driven
 * by a counter in the sheet, and the confirmation is opened with made-up change counts. paint()
 * adds the background, heading and captions at positions that match the constructor's layout.
 */
#include "GallerySheets.h"

#include "ui/dialogs/AudioDeviceSettings.h"
#include "ui/dialogs/ControllerMappingConfirmModal.h"
#include "ui/dialogs/MidiActivityLamp.h"
#include "ui/dialogs/VelocitySensitivitySelector.h"
#include "ui/toolkit/Theme.h"

#include <array>
#include <memory>

namespace zavrin::gallery
{
namespace
{

// A device type with no devices: it keeps the panel's device manager off the machine's sound cards,
// so the picture is the same everywhere; the panel's lists are filled by hand.
class NoDevices : public juce::AudioIODeviceType
{
public:
    NoDevices() : juce::AudioIODeviceType("Gallery") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return {}; }
    int getDefaultDeviceIndex(bool) const override { return -1; }
    int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return nullptr; }
};

class GalleryHost : public ui::StandaloneAudioHost
{
public:
    // The manager creates the platform's own device types only while its list is empty, so adding
    // one before the panel gets hold of the manager keeps them out. The manager takes ownership of
    // the type.
    GalleryHost() { manager.addAudioDeviceType(std::make_unique<NoDevices>()); }
    juce::AudioDeviceManager& deviceManager() override { return manager; }
    int maxOutputChannels() const override { return 2; }
    void saveDeviceState() override {}
    juce::Array<juce::MidiDeviceInfo> availableMidiInputs() const override { return {}; }

    juce::AudioDeviceManager manager;
};

// The MIDI pieces of the settings dialog and the crash course: the activity lamp idle and lit, the
// velocity selector on each choice, the audio-device panel filled, and the mapping confirmation with
// every kind of change.
class MidiDialogsSheet : public juce::Component
{
public:
    MidiDialogsSheet()
    {
        setSize(1220, 700);
        const int lampWidth = ui::MidiActivityLamp::preferredWidth();
        idleLamp.setBounds(kLeft, 76, lampWidth, 32);
        litLamp.setBounds(kLeft + lampWidth + 24, 76, lampWidth, 32);
        litLamp.counterSource = [this] { return activity; };
        // Input after the start lights it; the picture is taken before its timer could tick.
        litLamp.start();
        // The counter is 0 at start() and 1 at the tick made by hand on the next line, so that
        // tick sees a change. Raising it before start() would leave no difference to notice.
        activity = 1;
        litLamp.timerCallback();
        addAndMakeVisible(idleLamp);
        addAndMakeVisible(litLamp);

        // Selectors start at y = 160, 264 and 368; the last ends at 444, just above the panel's
        // caption at 458.
        for (int k = 0; k < 3; ++k)
        {
            auto& selector = velocity[static_cast<std::size_t>(k)];
            selector.setSelection(k);
            selector.setBounds(kLeft, 160 + k * 104, 470, 76);
            addAndMakeVisible(selector);
        }

        panel = std::make_unique<ui::AudioDeviceSettings>(host);
        // The last argument is an item id counted from 1, so 2 selects "USB Audio Interface". The
        // buffer times below fit the selected 48000 Hz: 512 / 48000 is 10.7 ms.
        fill(panel->outputDeviceSelector, {"Built-in Audio Analog Stereo", "USB Audio Interface",
                                           juce::String::fromUTF8("Kopfh\xc3\xb6rer")}, 2);
        fill(panel->sampleRateSelector, {"44100 Hz", "48000 Hz", "96000 Hz"}, 2);
        fill(panel->bufferSizeSelector, {"128 (2.7 ms)", "256 (5.3 ms)", "512 (10.7 ms)"}, 3);
        panel->setBounds(kLeft, 480, 470, 190);
        addAndMakeVisible(*panel);

        confirm.setBounds(560, 40, 640, 640);
        // Adds the dialog without making it visible, which leaves showing it to open().
        addChildComponent(confirm);
        zavrin::ControllerMappingDiff diff;
        diff.added = 24;
        diff.replacedLearned = 2;
        diff.keptLearned = 1;
        diff.removedPrevious = 6;
        diff.disabledInputs = 3;
        diff.inputChannelToAll = true;
        confirm.open("Keystage 49", diff);
        confirm.dontShowAgainToggle.setToggleState(true, juce::dontSendNotification);
    }

    // Stops the lamp while the members its counterSource lambda reads through this still exist.
    ~MidiDialogsSheet() override { litLamp.stop(); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(ui::theme().cardFill);
        sheetHeading(g, "MIDI helpers, velocity selector, audio-device panel, mapping confirmation");
        caption(g, "MIDI lamp: idle, lit", {kLeft, 52, 500, 20});
        caption(g, "Velocity sensitivity: Light Touch, Average, Heavy Touch", {kLeft, 136, 500, 20});
        caption(g, "Audio-device panel (standalone)", {kLeft, 458, 500, 20});
    }

private:
    // Replaces the list and gives items the ids 1, 2, 3 and so on, because a combo box reserves 0
    // for no selection. Nothing is notified, so sample choices don't act as user changes.
    static void fill(ui::Selector& selector, const juce::StringArray& items, int selectedId)
    {
        selector.combo.clear(juce::dontSendNotification);
        for (int i = 0; i < items.size(); ++i)
            selector.combo.addItem(items[i], i + 1);
        selector.combo.setSelectedId(selectedId, juce::dontSendNotification);
        selector.applyVariant();
    }

    static constexpr int kLeft = 24;
    std::int32_t activity = 0;
    ui::MidiActivityLamp idleLamp;
    ui::MidiActivityLamp litLamp;
    std::array<ui::VelocitySensitivitySelector, 3> velocity;
    // Declared before the panel so that it is destroyed after it: the panel is constructed with
    // this host.
    GalleryHost host;
    std::unique_ptr<ui::AudioDeviceSettings> panel;
    ui::ControllerMappingConfirmModal confirm;
};

} // namespace

std::unique_ptr<juce::Component> makeMidiDialogsSheet() { return std::make_unique<MidiDialogsSheet>(); }

} // namespace zavrin::gallery
