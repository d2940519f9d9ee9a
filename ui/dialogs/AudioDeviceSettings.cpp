/*
 * Shows three drop-down lists that mirror the audio device manager and write the user's picks back
 * to it. A pick is turned from an item id into a position in a freshly read list, put into a copy
 * of the current setup, applied and saved. The manager's change message then rebuilds all three
 * lists, without notifications, so a refresh never counts as a pick. A separate layout function
 * computes the bounds from plain numbers.
 */
#include "ui/dialogs/AudioDeviceSettings.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/rules/BufferSizeLabel.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{

// Hands out the height from the top down, each part taking what it wants or what is left. With
// height 100 and inset 16 the header takes 41, the first row 44 and the gap 8, so the second row
// gets only 7 and the third has height 0 at y 100.
AudioDeviceSettingsLayout layoutAudioDeviceSettings(int width, int height, int headerInset)
{
    AudioDeviceSettingsLayout out;
    const int w = std::max(width, 0);
    int top = std::min(std::max(height, 0), headerInset + 25);
    out.header = {0, 0, w, top};
    int rest = std::max(height, 0) - top;
    const int selectorRoom = std::min(w, AudioDeviceSettings::kSelectorWidth);
    // In a panel 500 wide the selector starts at 300. In one 150 wide the room is 150 and x is 150
    // - (150 + 25) = -25, so the 200 wide selector sticks out by 25 on both sides and the label's
    // width is 0.
    const int selectorX = w - (selectorRoom + (AudioDeviceSettings::kSelectorWidth - selectorRoom) / 2);
    for (std::size_t row = 0; row < 3; ++row)
    {
        if (row > 0)
        {
            const int gap = std::min(rest, AudioDeviceSettings::kRowGap);
            top += gap;
            rest -= gap;
        }
        const int rowHeight = std::min(rest, AudioDeviceSettings::kRowHeight);
        out.labels[row] = {0, top, w - selectorRoom, rowHeight};
        // The selector keeps its full height and is centred on the row: 8 below the top of a 44
        // high row, 14 above the top of a row squeezed to 0.
        out.selectors[row] = {selectorX, top + (rowHeight - AudioDeviceSettings::kSelectorHeight) / 2,
                              AudioDeviceSettings::kSelectorWidth, AudioDeviceSettings::kSelectorHeight};
        top += rowHeight;
        rest -= rowHeight;
    }
    return out;
}

AudioDeviceSettings::AudioDeviceSettings(StandaloneAudioHost& owner) : host(owner), manager(owner.deviceManager())
{
    addAndMakeVisible(header);
    for (auto [label, text] : {std::pair{&outputDeviceLabel, "Output Device"}, std::pair{&sampleRateLabel, "Sample Rate"},
                               std::pair{&bufferSizeLabel, "Buffer Size"}})
    {
        label->setText(text, juce::dontSendNotification);
        label->setFont(sansFontPt(13.0f, 500));
        label->setColour(juce::Label::textColourId, theme().textSecondary);
        label->setMinimumHorizontalScale(1.0f);
        label->setJustificationType(juce::Justification::centredLeft);
        addAndMakeVisible(*label);
    }
    const struct
    {
        Selector* selector;
        ControlId control;
        void (AudioDeviceSettings::*picked)();
    } selectors[] = {{&outputDeviceSelector, ControlId::SettingsOutputDevice, &AudioDeviceSettings::outputDevicePicked},
                     {&sampleRateSelector, ControlId::SettingsSampleRate, &AudioDeviceSettings::sampleRatePicked},
                     {&bufferSizeSelector, ControlId::SettingsBufferSize, &AudioDeviceSettings::bufferSizePicked}};
    for (const auto& s : selectors)
    {
        // The member pointer is copied into the lambda because the selectors table is local to the
        // constructor; a reference to its entry would dangle by the time a pick happens.
        s.selector->combo.onChange = [this, picked = s.picked] { (this->*picked)(); };
        // Without items a selector shows a number; an empty list shows nothing instead.
        s.selector->valueFormatter = [](double) { return juce::String(); };
        s.selector->variant = Selector::Variant::Dropdown;
        s.selector->applyVariant();
        s.selector->bindAnalytics(GestureSlot::Main, analyticsBindingFor(s.control));
        addAndMakeVisible(*s.selector);
    }
    manager.addChangeListener(this);
    refreshOutputDevice();
    refreshSampleRates();
    refreshBufferSizes();
}

AudioDeviceSettings::~AudioDeviceSettings()
{
    manager.removeChangeListener(this);
}

// The returned type belongs to the manager, so callers must not delete it. The lists and the pick
// handler both come through here and so agree on which type's names they index.
juce::AudioIODeviceType* AudioDeviceSettings::deviceType() const
{
    const auto& types = manager.getAvailableDeviceTypes();
    if (types.isEmpty())
        return nullptr;
    const juce::String current = manager.getCurrentAudioDeviceType();
    for (auto* type : types)
        if (type->getTypeName() == current)
            return type;
    return types.getFirst();
}

// Item ids are list positions plus 1, since a combo box uses id 0 for "nothing selected". The pick
// handlers undo this offset.
void AudioDeviceSettings::refreshOutputDevice()
{
    juce::ComboBox& combo = outputDeviceSelector.combo;
    combo.clear(juce::dontSendNotification);
    juce::AudioIODeviceType* type = deviceType();
    if (type != nullptr)
    {
        // False asks for output names rather than input names.
        const juce::StringArray names = type->getDeviceNames(false);
        for (int i = 0; i < names.size(); ++i)
            // A device without a name still needs its place: the menu shows no empty item.
            combo.addItem(names[i].isEmpty() ? juce::String(" ") : names[i], i + 1);
        const juce::String current = manager.getAudioDeviceSetup().outputDeviceName;
        // A current device missing from the list gives -1 and leaves the box without a selection.
        const int index = names.indexOf(current); // exact, letter case included
        if (index >= 0)
            combo.setSelectedId(index + 1, juce::dontSendNotification);
    }
    showList(outputDeviceSelector);
}

void AudioDeviceSettings::refreshSampleRates()
{
    juce::ComboBox& combo = sampleRateSelector.combo;
    combo.clear(juce::dontSendNotification);
    if (juce::AudioIODevice* device = manager.getCurrentAudioDevice())
    {
        const juce::Array<double> rates = device->getAvailableSampleRates();
        const double current = device->getCurrentSampleRate();
        int selected = 0;
        for (int i = 0; i < rates.size(); ++i)
        {
            // Whole hertz, halves away from zero.
            combo.addItem(juce::String(static_cast<long long>(std::llround(rates[i]))) + " Hz", i + 1);
            // Rates are doubles, so the current one is matched within half a hertz: 44099.7
            // selects 44100. The first match wins, and with none the selection stays empty.
            if (selected == 0 && std::abs(rates[i] - current) < 0.5)
                selected = i + 1;
        }
        if (selected > 0)
            combo.setSelectedId(selected, juce::dontSendNotification);
    }
    showList(sampleRateSelector);
}

void AudioDeviceSettings::refreshBufferSizes()
{
    juce::ComboBox& combo = bufferSizeSelector.combo;
    combo.clear(juce::dontSendNotification);
    if (juce::AudioIODevice* device = manager.getCurrentAudioDevice())
    {
        const juce::Array<int> sizes = device->getAvailableBufferSizes();
        // The labels are built from the rate as well as the size, so this list must be rebuilt
        // when the rate changes, even if the sizes stay the same.
        const double rate = device->getCurrentSampleRate();
        const int current = device->getCurrentBufferSizeSamples();
        for (int i = 0; i < sizes.size(); ++i)
            combo.addItem(juce::String(formatBufferSizeLabel(sizes[i], rate)), i + 1);
        if (const int index = sizes.indexOf(current); index >= 0)
            combo.setSelectedId(index + 1, juce::dontSendNotification);
    }
    showList(bufferSizeSelector);
}

void AudioDeviceSettings::showList(Selector& selector)
{
    // An empty list has nothing to pick.
    selector.setEnabled(selector.combo.getNumItems() > 0);
    selector.applyVariant();
}

// One change can affect all three lists, since a new device brings its own rates and sizes. The
// refreshes must stay silent: a notification would run the pick handlers, which apply a setup and
// could set off further change messages.
void AudioDeviceSettings::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refreshOutputDevice();
    refreshSampleRates();
    refreshBufferSizes();
}

// True marks the setup as the user's explicit choice, which the manager includes in the state it
// can save. Saving therefore has to come after the setup is set.
void AudioDeviceSettings::apply(juce::AudioDeviceManager::AudioDeviceSetup setup)
{
    // A device that fails to open shows in the lists the manager's change message rebuilds.
    manager.setAudioDeviceSetup(setup, true);
    host.saveDeviceState();
}

// The name is looked up again by position instead of being read from the box, where a nameless
// device shows as a space.
void AudioDeviceSettings::outputDevicePicked()
{
    juce::AudioIODeviceType* type = deviceType();
    if (type == nullptr)
        return;
    const juce::StringArray names = type->getDeviceNames(false);
    const int index = outputDeviceSelector.combo.getSelectedId() - 1; // ids are positions + 1
    // Rejects -1, which is what id 0 becomes when nothing is selected, and positions beyond a list
    // that has shrunk since the menu was filled.
    if (!juce::isPositiveAndBelow(index, names.size()))
        return;
    // Starting from the current setup leaves the settings not touched here as they were.
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = names[index];
    // Lets the manager choose the channels for the new device instead of carrying over a channel
    // selection made for the previous one.
    setup.useDefaultOutputChannels = true;
    apply(setup);
}

// The rate applied is the device's own value, not the rounded label: id 2 gives position 1 and so
// rates[1], fractions included.
void AudioDeviceSettings::sampleRatePicked()
{
    juce::AudioIODevice* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    const juce::Array<double> rates = device->getAvailableSampleRates();
    const int index = sampleRateSelector.combo.getSelectedId() - 1; // ids are positions + 1
    if (!juce::isPositiveAndBelow(index, rates.size()))
        return;
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = rates[index];
    apply(setup);
}

// Works on the sizes of the device open now; with no device open there is nothing to index and the
// pick is dropped.
void AudioDeviceSettings::bufferSizePicked()
{
    juce::AudioIODevice* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    const juce::Array<int> sizes = device->getAvailableBufferSizes();
    const int index = bufferSizeSelector.combo.getSelectedId() - 1; // ids are positions + 1
    if (!juce::isPositiveAndBelow(index, sizes.size()))
        return;
    auto setup = manager.getAudioDeviceSetup();
    setup.bufferSize = sizes[index];
    apply(setup);
}

void AudioDeviceSettings::resized()
{
    const AudioDeviceSettingsLayout layout = layoutAudioDeviceSettings(getWidth(), getHeight(), header.spacingBelow);
    header.setBounds(layout.header);
    // Both arrays must keep the row order of the layout: output device, sample rate, buffer size.
    juce::Label* labels[] = {&outputDeviceLabel, &sampleRateLabel, &bufferSizeLabel};
    Selector* selectors[] = {&outputDeviceSelector, &sampleRateSelector, &bufferSizeSelector};
    for (std::size_t i = 0; i < 3; ++i)
    {
        labels[i]->setBounds(layout.labels[i]);
        selectors[i]->setBounds(layout.selectors[i]);
    }
}

} // namespace zavrin::ui
