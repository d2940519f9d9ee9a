/*
 * Builds the host's parameter set from the registry rows and supplies the arithmetic for stepping
 * an integer value. The layout function passes each descriptor to a factory, which picks the JUCE
 * parameter class by kind and bends a float's range around its centre. No state is shared, and
 * each new parameter is moved into the layout.
 */
#include "app/processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

float skewForCentre(float minimum, float maximum, float centre) noexcept
{
    // The negated test also catches a NaN centre, since comparisons with NaN are false.
    if (!(centre > minimum && centre < maximum))
        return 1.0f;
    // For 0..100 with centre 25 this is log(0.5) / log(0.25) = 0.5.
    return static_cast<float>(std::log(0.5) / std::log((static_cast<double>(centre) - minimum) /
                                                       (static_cast<double>(maximum) - minimum)));
}

std::unique_ptr<juce::RangedAudioParameter> makeHostParameter(const ParamLayoutDescriptor& descriptor)
{
    const ParamSchema& schema = *descriptor.schema;
    const juce::ParameterID id{schema.apvtsId, 1};
    const juce::String name{schema.label};
    switch (schema.kind)
    {
    case ParamKind::Float:
    {
        juce::NormalisableRange<float> range{schema.minValue, schema.maxValue, 0.0f, 1.0f, false};
        // A centre of zero or below leaves the range linear, so a negative centre has no effect.
        if (descriptor.skewCentre > 0.0f)
            range.skew = skewForCentre(schema.minValue, schema.maxValue, descriptor.skewCentre);
        if (descriptor.interval > 0.0f)
            range.interval = descriptor.interval;
        return std::make_unique<juce::AudioParameterFloat>(id, name, range, schema.defaultValue);
    }
    case ParamKind::Int:
        // Truncation toward zero, as a stored -1.5 minimum reads -1.
        return std::make_unique<juce::AudioParameterInt>(id, name, static_cast<int>(schema.minValue),
                                                         static_cast<int>(schema.maxValue),
                                                         static_cast<int>(schema.defaultValue));
    case ParamKind::Choice:
    {
        juce::StringArray choices;
        choices.addTokens(juce::String{descriptor.choices == nullptr ? "" : descriptor.choices}, ",", "");
        // Keeps the upper limit at 0 for an empty list; with three choices a default of 5 becomes
        // index 2.
        const int last = juce::jmax(0, choices.size() - 1);
        return std::make_unique<juce::AudioParameterChoice>(
            id, name, choices, juce::jlimit(0, last, static_cast<int>(schema.defaultValue)));
    }
    case ParamKind::Bool:
        return std::make_unique<juce::AudioParameterBool>(id, name, schema.defaultValue >= 0.5f);
    }
    return nullptr;
}

int nudgedIntValue(float current, int step, int lo, int hi) noexcept
{
    // std::clamp requires ordered bounds.
    hi = std::max(lo, hi);
    // The default rounding mode rounds halves to even.
    const double rounded = std::isfinite(current) ? std::nearbyint(static_cast<double>(current)) : lo;
    // Summing in double avoids int overflow, and clamping precedes the cast; 2.5 with step 1 gives
    // 3.
    const double wanted = rounded + step;
    return static_cast<int>(std::clamp(wanted, static_cast<double>(lo), static_cast<double>(hi)));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Kinds that yield null are skipped.
    for (const ParamLayoutDescriptor& descriptor : paramLayoutDescriptors())
        if (auto parameter = makeHostParameter(descriptor))
            layout.add(std::move(parameter));
    return layout;
}

} // namespace zavrin
