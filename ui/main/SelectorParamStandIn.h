#pragma once

#include "ui/toolkit/Selector.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Stand-ins for the toolkit's own parameter binding of a value selector and its MIDI-learn stamp,
// which the footer's tempo selector and fader use until the toolkit provides them. They behave as
// the toolkit's are meant to (same arguments, same effect), so replacing them changes only names.

namespace zavrin::ui::standin
{

// Sets the component's "midiLearnTarget" property to the serialized name of the parameter with that
// tree id; an id outside the parameter registry leaves the component untouched.
void stampMidiLearnTarget(juce::Component& component, const juce::String& parameterTreeId);

// Keeps a numeric parameter and a selector in step both ways: the parameter's raw value, limited to
// the selector's range, shows in the selector without firing its callback; a value the user picks
// is written as one complete host gesture.
class SelectorParamAttachment
{
public:
    SelectorParamAttachment(juce::RangedAudioParameter& parameter, Selector& selector,
                            std::function<juce::String(double)> formatter, juce::UndoManager* undoManager);
    ~SelectorParamAttachment();

    SelectorParamAttachment(const SelectorParamAttachment&) = delete;
    SelectorParamAttachment& operator=(const SelectorParamAttachment&) = delete;

private:
    void show(float rawValue);

    juce::RangedAudioParameter& parameter;
    Selector& selector;
    juce::ParameterAttachment attachment;
};

} // namespace zavrin::ui::standin
