/*
 * Binds a numeric parameter to a selector in both directions and tags components with the
 * parameter that MIDI learn should target. Parameter changes arrive in `show`, which writes the
 * selector's fields directly; a value chosen in the selector leaves through `onValueChange` as one
 * host gesture. The binding holds references, so the parameter and the selector must both outlive
 * it.
 */
#include "ui/main/SelectorParamStandIn.h"

#include "engine/core/ParamRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zavrin::ui::standin
{

void stampMidiLearnTarget(juce::Component& component, const juce::String& parameterTreeId)
{
    const auto id = paramIdForApvtsId(parameterTreeId.toStdString());
    if (!id)
        return;
    const ParamSchema* schema = paramSchemaFor(*id);
    if (schema == nullptr)
        return;
    component.getProperties().set("midiLearnTarget", juce::String(schema->serializedName));
}

SelectorParamAttachment::SelectorParamAttachment(juce::RangedAudioParameter& p, Selector& s,
                                                 std::function<juce::String(double)> formatter,
                                                 juce::UndoManager* undoManager)
    : parameter(p), selector(s), attachment(p, [this](float raw) { show(raw); }, undoManager)
{
    const auto& range = parameter.getNormalisableRange();
    selector.minimum = double(range.start);
    selector.maximum = double(range.end);
    // A continuous range has interval 0, which would leave the selector unable to step, so it
    // moves by 1 instead.
    selector.stepSize = range.interval > 0.0f ? double(range.interval) : 1.0;
    selector.value = std::clamp(selector.value, selector.minimum, selector.maximum);
    selector.repaint();
    if (formatter)
        selector.valueFormatter = std::move(formatter);
    stampMidiLearnTarget(selector, parameter.getParameterID());
    selector.onValueChange = [this](double chosen) { attachment.setValueAsCompleteGesture(float(chosen)); };
    // Comes last because it calls `show`, which clamps to the minimum and maximum set above.
    attachment.sendInitialUpdate();
}

SelectorParamAttachment::~SelectorParamAttachment()
{
    // The callback captures `this`, so a selector that lives on must not keep it.
    selector.onValueChange = nullptr;
}

void SelectorParamAttachment::show(float rawValue)
{
    const double shown = std::clamp(double(rawValue), selector.minimum, selector.maximum);
    // Equality is relative: near 120 the tolerance is about 2.7e-14, so rounding noise does not
    // replace the stored value.
    const double difference = std::abs(shown - selector.value);
    const bool same = difference <= std::numeric_limits<double>::min() ||
                      difference <= std::numeric_limits<double>::epsilon() *
                                        std::max(std::abs(shown), std::abs(selector.value));
    if (!same)
        selector.value = shown;
    selector.repaint();
}

} // namespace zavrin::ui::standin
