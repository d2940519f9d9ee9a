/*
 * Registers a factory that allocates a new main window editor on each call and hands the raw
 * pointer to its caller.
 */
#include "ui/main/MainWindowEditorFactory.h"

#include "ui/main/PluginEditor.h"

namespace zavrin::ui
{

void useMainWindowAsEditor()
{
    ZavrinAudioProcessor::setEditorFactory(
        [](ZavrinAudioProcessor& processor) -> juce::AudioProcessorEditor* {
            return new ZavrinAudioProcessorEditor(processor);
        });
}

} // namespace zavrin::ui
