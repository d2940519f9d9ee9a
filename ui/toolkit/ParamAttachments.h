#pragma once

#include "engine/core/ParamRegistry.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/KnobWithLabel.h"
#include "ui/toolkit/ModDisplayRegistry.h"
#include "ui/toolkit/Selector.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

// Two-way bindings of widgets to the processor's parameters. A parameter change, from whatever thread,
// reaches the widget on the message thread without firing the widget's own callbacks; a user gesture
// on the widget writes the parameter as a host gesture, and a write that would not change the
// parameter sends nothing at all. Values that are not finite never reach a widget or a parameter.
//
// Owners build an attachment after its widget, hold it in an owning pointer declared after the widget,
// and rebind by assigning a new one. Knob, combo-knob, button and selector attachments leave their
// callbacks in the widget when they go (so the new attachment's callbacks survive whichever of the two
// is built first); those leftovers do nothing once their attachment is gone. The segmented and
// combo-box attachments remove their callbacks, unless a newer attachment has already replaced them.

namespace zavrin::ui
{

// The component property through which MIDI learn finds what a control drives.
inline const juce::Identifier kMidiLearnTargetProperty{"midiLearnTarget"};

// Tags a component with the serialized name of the parameter whose tree id is given ("global_tempo"
// tags "globalTempo"); an id outside the parameter registry changes nothing.
void stampMidiLearnTarget(juce::Component& component, const juce::String& parameterTreeId);
void stampMidiLearnTarget(juce::Component& component, const char* parameterTreeId);

namespace detail
{

// Shared by an attachment and every callback it puts into a widget; cleared when the attachment goes.
using AliveFlag = std::shared_ptr<bool>;

// A widget callback that runs its body only while its attachment lives. Its type lets an attachment
// recognise, when it goes, whether the callback a widget holds is still its own.
template <typename... Args>
struct GuardedCallback
{
    AliveFlag alive;
    std::function<void(Args...)> body;

    void operator()(Args... args) const
    {
        if (alive != nullptr && *alive && body)
            body(args...);
    }
};

// Whether `callback` is a guarded callback installed under `alive`.
template <typename... Args>
bool isGuardedBy(const std::function<void(Args...)>& callback, const AliveFlag& alive)
{
    const auto* guarded = callback.template target<GuardedCallback<Args...>>();
    return guarded != nullptr && guarded->alive == alive;
}

// What the knob and the combo-knob attachments share: the tag, the registry entry, the knob's three
// callbacks and the host gesture they frame. `toKnob` maps a raw value to a knob position, `toRaw` a
// knob position back to a raw value.
template <typename KnobWidget>
class KnobBinding
{
public:
    using Mapping = std::function<float(float)>;

    KnobBinding(juce::RangedAudioParameter& parameter, KnobWidget& knob, ModDisplayRegistry* registry,
                Mapping toKnob, Mapping toRaw);
    ~KnobBinding();

    KnobBinding(const KnobBinding&) = delete;
    KnobBinding& operator=(const KnobBinding&) = delete;

    juce::RangedAudioParameter& parameter;
    KnobWidget& knob;
    std::optional<ParamID> paramId;
    ModDisplayRegistry* registry;

private:
    void show(float raw);
    void dragStarted();
    void moved(float position);
    void dragEnded();

    Mapping toKnob;
    Mapping toRaw;
    AliveFlag alive;
    // Presses nest (a double-click arrives inside a press); the host sees one gesture for the outermost.
    int gestureDepth = 0;
    juce::ParameterAttachment attachment;
};

} // namespace detail

// A rotary knob whose position is the parameter's normalised value. Enters its knob into the registry
// (when one is given and the parameter is in the parameter registry) and reports the start of each
// drag on a modulation destination to the registry's `onGestureBegin`.
template <typename KnobWidget>
class KnobParamAttachment
{
public:
    KnobParamAttachment(juce::RangedAudioParameter& parameter, KnobWidget& knob, ModDisplayRegistry* registry);

    KnobParamAttachment(const KnobParamAttachment&) = delete;
    KnobParamAttachment& operator=(const KnobParamAttachment&) = delete;

    detail::KnobBinding<KnobWidget> binding;
};

// A knob whose position is not the parameter's normalised value: `rawToVisual` maps a raw value to a
// position 0..1, `visualToRaw` maps a position back. Otherwise as the knob attachment.
class ComboParamAttachment
{
public:
    using Mapping = float (*)(float);

    ComboParamAttachment(juce::RangedAudioParameter& parameter, KnobWithLabel& knob, Mapping rawToVisual,
                         Mapping visualToRaw, ModDisplayRegistry* registry);

    ComboParamAttachment(const ComboParamAttachment&) = delete;
    ComboParamAttachment& operator=(const ComboParamAttachment&) = delete;

    Mapping rawToVisual;
    Mapping visualToRaw;
    detail::KnobBinding<KnobWithLabel> binding;
};

// A two-state parameter shown by a lit pill or switch: lit from 0.5 up; a click flips it and writes
// 1 or 0 as one gesture. Sets no MIDI-learn tag.
class ButtonParamAttachment
{
public:
    ButtonParamAttachment(juce::RangedAudioParameter& parameter, Button& button);
    ~ButtonParamAttachment();

    ButtonParamAttachment(const ButtonParamAttachment&) = delete;
    ButtonParamAttachment& operator=(const ButtonParamAttachment&) = delete;

    Button& button;

private:
    detail::AliveFlag alive;
    juce::ParameterAttachment attachment;
};

// A choice parameter shown as N exclusive buttons; button i stands for choice i and is `On` while
// that choice is set. A click on another segment writes its index as one gesture. Sets no tag.
template <std::size_t N>
class SegmentedChoiceParamAttachment
{
public:
    SegmentedChoiceParamAttachment(juce::RangedAudioParameter& parameter, const std::array<Button*, N>& buttons);
    ~SegmentedChoiceParamAttachment();

    SegmentedChoiceParamAttachment(const SegmentedChoiceParamAttachment&) = delete;
    SegmentedChoiceParamAttachment& operator=(const SegmentedChoiceParamAttachment&) = delete;

    juce::RangedAudioParameter& parameter;
    std::array<Button*, N> buttons;

private:
    detail::AliveFlag alive;
    juce::ParameterAttachment attachment;
};

// A choice parameter shown in a combo box whose item ids are the choice index plus 1. Nothing
// selected writes nothing; a change from the parameter does not echo back. Sets no tag.
class ChoiceIdParamAttachment
{
public:
    ChoiceIdParamAttachment(juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox);
    ~ChoiceIdParamAttachment();

    ChoiceIdParamAttachment(const ChoiceIdParamAttachment&) = delete;
    ChoiceIdParamAttachment& operator=(const ChoiceIdParamAttachment&) = delete;

    juce::ComboBox& comboBox;
    bool updating = false; // true only while the attachment itself changes the combo box

private:
    detail::AliveFlag alive;
    juce::ParameterAttachment attachment;
};

// A numeric parameter edited in a selector: the selector takes the parameter's range and step (1 for
// a continuous one), shows values beyond its range at the nearest end, and writes each committed
// change as one gesture. A non-empty formatter becomes the selector's value formatter.
class SelectorParamAttachment
{
public:
    SelectorParamAttachment(juce::RangedAudioParameter& parameter, Selector& selector,
                            std::function<juce::String(double)> formatter);
    ~SelectorParamAttachment();

    SelectorParamAttachment(const SelectorParamAttachment&) = delete;
    SelectorParamAttachment& operator=(const SelectorParamAttachment&) = delete;

    juce::RangedAudioParameter& parameter;
    Selector& selector;

private:
    detail::AliveFlag alive;
    juce::ParameterAttachment attachment;
};

// The templates are built in ParamAttachments.cpp for KnobWithLabel and for N = 2 only.

} // namespace zavrin::ui
