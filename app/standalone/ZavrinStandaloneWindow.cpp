#include "app/standalone/ZavrinStandaloneWindow.h"

namespace zavrin::ui
{

std::unique_ptr<juce::StandalonePluginHolder> makePluginHolder(juce::PropertySet* settings)
{
    return std::make_unique<juce::StandalonePluginHolder>(settings, false, juce::String{}, nullptr,
                                                          juce::Array<juce::StandalonePluginHolder::PluginInOuts>{},
                                                          kHeadlessHolderOpensMidiInputs);
}

int maxOutputChannelsOf(const juce::StandalonePluginHolder& holder)
{
    if (holder.processor == nullptr)
        return 0;
    if (!holder.channelConfiguration.isEmpty())
        return holder.channelConfiguration.getReference(0).numOuts;
    if (holder.processor->getBusCount(false) > 0)
        return holder.processor->getMainBusNumOutputChannels();
    return 0;
}

} // namespace zavrin::ui

ZavrinStandaloneWindow::ZavrinStandaloneWindow(const juce::String& title, juce::Colour backgroundColour,
                                               juce::PropertySet* settings)
    : juce::StandaloneFilterWindow(title, backgroundColour, settings, false, juce::String{}, nullptr,
                                   juce::Array<juce::StandalonePluginHolder::PluginInOuts>{},
                                   zavrin::ui::kWindowHolderOpensMidiInputs)
{
    setUsingNativeTitleBar(true);
    // JUCE's "Options" button stays hidden: the settings dialog picks the audio device and the
    // editor opens the MIDI inputs, so the editor needs no strip above it.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == "Options")
            button->setVisible(false);
    // The base sized the window for its own title bar; this fits it round the editor again, now with
    // the native frame. The editor's own (scaled) size
    // counts: switching the title bar has already fitted the content to the old frame, and a
    // fixed-size editor does not follow it.
    if (auto* content = getContentComponent(); content != nullptr && content->getWidth() > 0 && content->getHeight() > 0)
    {
        juce::Rectangle<int> area = content->getLocalBounds();
        if (auto* editor = getAudioProcessor() != nullptr ? getAudioProcessor()->getActiveEditor() : nullptr;
            editor != nullptr && content->isParentOf(editor))
            area = content->getLocalArea(editor, editor->getLocalBounds());
        setContentComponentSize(area.getWidth(), area.getHeight());
    }
    zavrin::ui::setStandaloneAudioHost(this);
}

ZavrinStandaloneWindow::~ZavrinStandaloneWindow()
{
    zavrin::ui::setStandaloneAudioHost(nullptr);
}

juce::AudioDeviceManager& ZavrinStandaloneWindow::deviceManager()
{
    return pluginHolder->deviceManager;
}

int ZavrinStandaloneWindow::maxOutputChannels() const
{
    return pluginHolder != nullptr ? zavrin::ui::maxOutputChannelsOf(*pluginHolder) : 0;
}

void ZavrinStandaloneWindow::saveDeviceState()
{
    pluginHolder->saveAudioDeviceState();
}

juce::Array<juce::MidiDeviceInfo> ZavrinStandaloneWindow::availableMidiInputs() const
{
    return juce::MidiInput::getAvailableDevices();
}
