/*
 * Ties widgets to plugin parameters in both directions. A JUCE parameter attachment delivers
 * parameter changes to a lambda that updates the widget, while the widget's callbacks write back
 * only if writeWouldChange sees a difference. Those callbacks carry an alive flag that the
 * binding's destructor clears, since the widget can outlive the binding. Knob bindings also count
 * nested gestures and register the knob for its modulation ring. Constructors finish the widget's
 * setup before they send the initial update, which shows the parameter's current value. The
 * parameters are held by reference and must outlive the bindings.
 */
#include "ui/toolkit/ParamAttachments.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace zavrin::ui
{
namespace
{

// The relative test shrinks to nothing near zero, so the first test accepts differences up to the
// smallest normal number. The float 0.5 and its next neighbour count as equal, 0.5 and 0.501 do
// not.
template <typename T>
bool nearlyEqual(T a, T b)
{
    const T difference = std::abs(a - b);
    return difference <= std::numeric_limits<T>::min() ||
           difference <= std::numeric_limits<T>::epsilon() * std::max(std::abs(a), std::abs(b));
}

// Whether writing `raw` would move the parameter: a value that is not finite never does, nor one whose
// normalised form is (nearly) the parameter's own.
bool writeWouldChange(const juce::RangedAudioParameter& parameter, float raw)
{
    if (!std::isfinite(raw))
        return false;
    const float next = parameter.convertTo0to1(raw);
    return std::isfinite(next) && !nearlyEqual(parameter.getValue(), next);
}

// Without the check, a click that changes nothing would still send the host a begin and end of
// gesture.
void writeAsCompleteGesture(juce::ParameterAttachment& attachment, const juce::RangedAudioParameter& parameter,
                            float raw)
{
    if (writeWouldChange(parameter, raw))
        attachment.setValueAsCompleteGesture(raw);
}

// A NaN passes through std::clamp unchanged, so callers test for a finite value first.
float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// The parameter's current raw value to the nearest whole number: a choice index.
long nearestIndex(float raw)
{
    return std::lround(raw);
}

// The result may index the registry's arrays, which hold kParamCount entries. The cast to an
// unsigned type also turns a negative id into a huge number, which the same comparison rejects.
std::optional<ParamID> registryIdOf(const juce::RangedAudioParameter& parameter)
{
    const auto id = paramIdForApvtsId(parameter.paramID.toStdString());
    if (!id || static_cast<std::size_t>(*id) >= static_cast<std::size_t>(kParamCount))
        return std::nullopt;
    return id;
}

// When the id, its schema or its serialized name is missing, the component keeps whatever tag it
// had.
void tagWithSerializedName(juce::Component& component, std::optional<ParamID> id)
{
    if (!id)
        return;
    if (const ParamSchema* schema = paramSchemaFor(*id); schema != nullptr && schema->serializedName != nullptr)
        component.getProperties().set(kMidiLearnTargetProperty, juce::String(schema->serializedName));
}

// The flag is shared, not a plain member, so a callback left on a widget can still read it after
// the binding is gone.
detail::AliveFlag makeAliveFlag()
{
    return std::make_shared<bool>(true);
}

template <typename... Args, typename Body>
std::function<void(Args...)> guarded(const detail::AliveFlag& alive, Body body)
{
    return detail::GuardedCallback<Args...>{alive, std::function<void(Args...)>(std::move(body))};
}

} // namespace

void stampMidiLearnTarget(juce::Component& component, const juce::String& parameterTreeId)
{
    tagWithSerializedName(component, paramIdForApvtsId(parameterTreeId.toStdString()));
}

// Unlike the string overload, this one accepts a null id and then does nothing.
void stampMidiLearnTarget(juce::Component& component, const char* parameterTreeId)
{
    if (parameterTreeId != nullptr)
        tagWithSerializedName(component, paramIdForApvtsId(parameterTreeId));
}

namespace detail
{

template <typename KnobWidget>
KnobBinding<KnobWidget>::KnobBinding(juce::RangedAudioParameter& parameterToBind, KnobWidget& knobToBind,
                                     ModDisplayRegistry* registryToFill, Mapping rawToKnob, Mapping knobToRaw)
    : parameter(parameterToBind), knob(knobToBind), registry(registryToFill), toKnob(std::move(rawToKnob)),
      toRaw(std::move(knobToRaw)), alive(makeAliveFlag()),
      attachment(parameterToBind, [this](float raw) { show(raw); }, nullptr)
{
    // The default passes through raw units because a custom mapping may place it elsewhere than
    // its normalised value. On a linear range of 0 to 20, a default of 0.5 becomes raw 10 and the
    // knob's default is toKnob(10).
    const float defaultPosition = toKnob(parameter.convertFrom0to1(parameter.getDefaultValue()));
    if (std::isfinite(defaultPosition))
        knob.knob.defaultValue = clamp01(defaultPosition);

    paramId = registryIdOf(parameter);
    tagWithSerializedName(knob, paramId);

    knob.onDragStart = guarded<float>(alive, [this](float) { dragStarted(); });
    knob.onValueChange = guarded<float>(alive, [this](float position) { moved(position); });
    knob.onDragEnd = guarded<float>(alive, [this](float) { dragEnded(); });

    attachment.sendInitialUpdate();

    // Takes over the entry even if an older binding still holds it; the owner pointer lets that
    // one notice in its destructor. A modulation value left from an earlier binding is reset, so
    // the ring does not start with another parameter's amount.
    if (registry != nullptr && paramId)
    {
        const auto index = static_cast<std::size_t>(*paramId);
        registry->knobs[index] = &knob.knob;
        registry->ringMappings[index] = nullptr;
        registry->entryOwners[index] = this;
        if (knobIsModulated(knob.knob.modulatedValue))
            resetKnobModulationDisplay(knob.knob);
    }
}

template <typename KnobWidget>
KnobBinding<KnobWidget>::~KnobBinding()
{
    *alive = false;
    // The host must not be left inside a gesture whose end can no longer arrive.
    if (gestureDepth > 0)
        attachment.endGesture();

    if (registry != nullptr && paramId)
    {
        const auto index = static_cast<std::size_t>(*paramId);
        // When binding B replaces A on the same parameter, B's constructor has already stored
        // itself as owner, so A's destructor finds a foreign owner and leaves B's entry alone.
        if (registry->entryOwners[index] == this && registry->knobs[index] == &knob.knob)
        {
            registry->knobs[index] = nullptr;
            registry->ringMappings[index] = nullptr;
            registry->entryOwners[index] = nullptr;
        }
        if (knobIsModulated(knob.knob.modulatedValue))
            resetKnobModulationDisplay(knob.knob);
    }
}

// Sets the knob's value field directly and does not go through onValueChange, so a change from the
// parameter is not written back. A value that is not finite leaves the last position standing.
template <typename KnobWidget>
void KnobBinding<KnobWidget>::show(float raw)
{
    if (!std::isfinite(raw))
        return;
    const float position = toKnob(raw);
    if (!std::isfinite(position))
        return;
    knob.knob.value = clamp01(position);
    knob.knob.repaint();
    knob.updateReadoutText();
}

// Only the step from depth 0 to 1 opens a host gesture. Two starts followed by two ends count 1,
// 2, 1, 0, and the host sees a single begin and end.
template <typename KnobWidget>
void KnobBinding<KnobWidget>::dragStarted()
{
    if (gestureDepth++ > 0)
        return;
    attachment.beginGesture();
    if (registry == nullptr || !paramId)
        return;
    const auto destination = modDestForParamId(*paramId);
    if (destination && registry->onGestureBegin)
    {
        // Calls a copy, because a handler that replaces registry->onGestureBegin would otherwise
        // destroy the function while it runs.
        const auto onGestureBegin = registry->onGestureBegin;
        onGestureBegin(*destination);
    }
}

template <typename KnobWidget>
void KnobBinding<KnobWidget>::moved(float position)
{
    // Mapping to raw snaps the position to the parameter's steps; within one step nothing is written.
    const float raw = toRaw(position);
    // Take the parameter's own mapping, a range of 0 to 10 in whole steps and a present value of
    // 5: position 0.52 snaps to 5 and is dropped, 0.56 snaps to 6 and is written.
    if (!writeWouldChange(parameter, raw))
        return;
    // A change that arrives without a drag start needs its own begin and end; inside a drag these
    // would split the gesture.
    if (gestureDepth > 0)
        attachment.setValueAsPartOfGesture(raw);
    else
        attachment.setValueAsCompleteGesture(raw);
}

template <typename KnobWidget>
void KnobBinding<KnobWidget>::dragEnded()
{
    // An end without a start is ignored, which keeps the depth from dropping below zero.
    if (gestureDepth == 0 || --gestureDepth > 0)
        return;
    attachment.endGesture();
}

// The member definitions live in this source file, so a further widget type needs its own
// instantiation here or it will not link.
template class KnobBinding<KnobWithLabel>;

} // namespace detail

// The mapping lambdas capture the parameter and not this object, so they need nothing from it
// while it is still under construction.
template <typename KnobWidget>
KnobParamAttachment<KnobWidget>::KnobParamAttachment(juce::RangedAudioParameter& parameter, KnobWidget& knob,
                                                     ModDisplayRegistry* registry)
    : binding(
          parameter, knob, registry, [&parameter](float raw) { return parameter.convertTo0to1(raw); },
          [&parameter](float position) { return parameter.convertFrom0to1(position); })
{
}

template class KnobParamAttachment<KnobWithLabel>;

namespace
{

// A missing mapping falls back to the parameter's own normalisation.
detail::KnobBinding<KnobWithLabel>::Mapping toKnobMapping(juce::RangedAudioParameter& parameter,
                                                          ComboParamAttachment::Mapping rawToVisual)
{
    if (rawToVisual != nullptr)
        return rawToVisual;
    return [&parameter](float raw) { return parameter.convertTo0to1(raw); };
}

// The two directions fall back separately. A pair of mappings should be inverses of each other,
// because a written value returns through show and would move the knob away from the pointer.
detail::KnobBinding<KnobWithLabel>::Mapping toRawMapping(juce::RangedAudioParameter& parameter,
                                                         ComboParamAttachment::Mapping visualToRaw)
{
    if (visualToRaw != nullptr)
        return visualToRaw;
    return [&parameter](float position) { return parameter.convertFrom0to1(position); };
}

} // namespace

ComboParamAttachment::ComboParamAttachment(juce::RangedAudioParameter& parameter, KnobWithLabel& knob,
                                           Mapping rawToVisualMapping, Mapping visualToRawMapping,
                                           ModDisplayRegistry* registry)
    : rawToVisual(rawToVisualMapping), visualToRaw(visualToRawMapping),
      binding(parameter, knob, registry, toKnobMapping(parameter, rawToVisualMapping),
              toRawMapping(parameter, visualToRawMapping))
{
}

ButtonParamAttachment::ButtonParamAttachment(juce::RangedAudioParameter& parameter, Button& buttonToBind)
    : button(buttonToBind), alive(makeAliveFlag()),
      attachment(
          parameter,
          [this](float raw) {
              // Raw 0.5 already counts as on. The silent update keeps a parameter change from
              // looking like a user's action.
              if (std::isfinite(raw))
                  button.setToggleState(raw >= 0.5f, juce::dontSendNotification);
          },
          nullptr)
{
    // A click flips the state before onClick runs, so onClick writes the new state.
    button.setClickingTogglesState(true);
    button.onClick = guarded<>(alive, [this, &parameter] {
        writeAsCompleteGesture(attachment, parameter, button.getToggleState() ? 1.0f : 0.0f);
    });
    attachment.sendInitialUpdate();
}

ButtonParamAttachment::~ButtonParamAttachment()
{
    *alive = false;
}

template <std::size_t N>
SegmentedChoiceParamAttachment<N>::SegmentedChoiceParamAttachment(juce::RangedAudioParameter& parameterToBind,
                                                                  const std::array<Button*, N>& buttonsToBind)
    : parameter(parameterToBind), buttons(buttonsToBind), alive(makeAliveFlag()),
      attachment(
          parameterToBind,
          [this](float raw) {
              if (!std::isfinite(raw))
                  return;
              const long index = nearestIndex(raw);
              // Exactly one segment lights when the index is below N; an index outside the range
              // turns them all to Normal.
              for (std::size_t i = 0; i < N; ++i)
                  if (buttons[i] != nullptr)
                  {
                      buttons[i]->visualState =
                          long(i) == index ? ButtonVisualState::On : ButtonVisualState::Normal;
                      buttons[i]->repaint();
                  }
          },
          nullptr)
{
    for (std::size_t i = 0; i < N; ++i)
        if (buttons[i] != nullptr)
            buttons[i]->onClick = guarded<>(alive, [this, i] {
                const float current = parameter.convertFrom0to1(parameter.getValue());
                // Clicking the segment that is already chosen writes nothing. Otherwise the
                // button's index is itself the raw value, so the second button writes 1.
                if (std::isfinite(current) && nearestIndex(current) == long(i))
                    return;
                writeAsCompleteGesture(attachment, parameter, float(i));
            });
    attachment.sendInitialUpdate();
}

template <std::size_t N>
SegmentedChoiceParamAttachment<N>::~SegmentedChoiceParamAttachment()
{
    *alive = false;
    // A later binding may already have put its own callback on the button; comparing against this
    // object's flag keeps that one in place.
    for (Button* button : buttons)
        if (button != nullptr && detail::isGuardedBy(button->onClick, alive))
            button->onClick = nullptr;
}

template class SegmentedChoiceParamAttachment<2>;

ChoiceIdParamAttachment::ChoiceIdParamAttachment(juce::RangedAudioParameter& parameter, juce::ComboBox& box)
    : comboBox(box), alive(makeAliveFlag()),
      attachment(
          parameter,
          [this](float raw) {
              if (!std::isfinite(raw))
                  return;
              // ComboBox reserves id 0 for no selection, so ids run one above the choice index:
              // raw 2 selects id 3, and onChange writes 3 - 1 = 2.
              const int id = int(nearestIndex(raw)) + 1;
              if (comboBox.getSelectedId() == id)
                  return;
              // The synchronous notification runs onChange inside this call, and the flag stops it
              // from writing the value back. Restoring the earlier state instead of false keeps
              // the flag up for an outer update if calls nest.
              const bool wasUpdating = updating;
              updating = true;
              comboBox.setSelectedId(id, juce::sendNotificationSync);
              updating = wasUpdating;
          },
          nullptr)
{
    comboBox.onChange = guarded<>(alive, [this, &parameter] {
        const int id = comboBox.getSelectedId();
        if (updating || id <= 0)
            return;
        writeAsCompleteGesture(attachment, parameter, float(id - 1));
    });
    attachment.sendInitialUpdate();
}

ChoiceIdParamAttachment::~ChoiceIdParamAttachment()
{
    *alive = false;
    // Clears the callback only if it still carries this object's flag, so one set since then
    // survives.
    if (detail::isGuardedBy(comboBox.onChange, alive))
        comboBox.onChange = nullptr;
}

SelectorParamAttachment::SelectorParamAttachment(juce::RangedAudioParameter& parameterToBind,
                                                 Selector& selectorToBind,
                                                 std::function<juce::String(double)> formatter)
    : parameter(parameterToBind), selector(selectorToBind), alive(makeAliveFlag()),
      attachment(
          parameterToBind,
          [this](float raw) {
              if (!std::isfinite(raw))
                  return;
              // Written as max-of-min so that even a range an owner turned upside down gives one answer.
              const double shown = std::max(selector.minimum, std::min(double(raw), selector.maximum));
              if (nearlyEqual(shown, selector.value))
                  return;
              selector.value = shown;
              selector.repaint();
          },
          nullptr)
{
    // The range must be in place before the initial update, which clamps against minimum and
    // maximum. A parameter without an interval gets steps of 1.
    const auto& range = parameter.getNormalisableRange();
    selector.minimum = double(range.start);
    selector.maximum = double(range.end);
    selector.stepSize = range.interval > 0.0f ? double(range.interval) : 1.0;
    // Pulls a value left from earlier use into the new range, and replaces one that is not finite
    // with the minimum, before anything compares against it.
    selector.value = std::isfinite(selector.value)
                         ? std::max(selector.minimum, std::min(selector.value, selector.maximum))
                         : selector.minimum;
    selector.repaint();
    // An empty formatter leaves the selector's present one in use.
    if (formatter)
        selector.valueFormatter = std::move(formatter);
    tagWithSerializedName(selector, registryIdOf(parameter));
    selector.onValueChange =
        guarded<double>(alive, [this](double v) { writeAsCompleteGesture(attachment, parameter, float(v)); });
    attachment.sendInitialUpdate();
}

SelectorParamAttachment::~SelectorParamAttachment()
{
    *alive = false;
}

} // namespace zavrin::ui
