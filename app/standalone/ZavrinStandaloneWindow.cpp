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
    // The base sized the window for its own title bar; this fits it round the editor again, now with
    // the native frame and the strip that holds the "Options" button. The editor's own (scaled) size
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
    resized();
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

juce::TextButton* ZavrinStandaloneWindow::optionsButton() const
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == "Options")
            return button;
    return nullptr;
}

juce::BorderSize<int> ZavrinStandaloneWindow::getContentComponentBorder()
{
    auto border = juce::StandaloneFilterWindow::getContentComponentBorder();
    if (isUsingNativeTitleBar())
        border.setTop(border.getTop() + kOptionsStripHeight);
    return border;
}

void ZavrinStandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();
    // The base puts the button in its own title bar, which the native one replaces.
    if (auto* options = optionsButton(); options != nullptr && isUsingNativeTitleBar())
        options->setBounds(8, 4, 70, kOptionsStripHeight - 8);
}
