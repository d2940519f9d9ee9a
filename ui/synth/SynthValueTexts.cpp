#include "ui/synth/SynthValueTexts.h"

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/voices/FilterTypeDescriptors.h"
#include "ui/synth/PanningPattern.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin::ui
{

namespace
{

float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Nearest whole number, halves to the even neighbour, whatever the floating-point rounding mode.
// The values shown here are small; the limit only keeps a wild one from overflowing the conversion.
long long nearestEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    value = std::clamp(value, -1.0e15, 1.0e15);
    const double below = std::floor(value);
    const double fraction = value - below;
    auto whole = static_cast<long long>(below);
    if (fraction > 0.5 || (fraction == 0.5 && (whole % 2) != 0))
        ++whole;
    return whole;
}

juce::String wholeText(long long value)
{
    return juce::String(static_cast<juce::int64>(value));
}

juce::String decimalsText(double value, int decimals)
{
    return juce::String(value, decimals, false);
}

// The parameter's own value at a knob position; the position itself without a parameter.
float parameterValue(const juce::RangedAudioParameter* parameter, float position)
{
    const float p = std::clamp(finiteOrZero(position), 0.0f, 1.0f);
    return finiteOrZero(parameter != nullptr ? parameter->convertFrom0to1(p) : p);
}

ValueFormatter ofParameter(const juce::RangedAudioParameter* parameter, juce::String (*text)(float))
{
    return [parameter, text](float position) { return text(parameterValue(parameter, position)); };
}

} // namespace

juce::String percentText(float value)
{
    const float percent = finiteOrZero(value) * 100.0f;
    return wholeText(nearestEven(static_cast<double>(percent))) + "%";
}

juce::String bipolarPercentText(float value)
{
    const long long n = nearestEven(static_cast<double>(finiteOrZero(value) * 100.0f));
    return (n >= 0 ? "+" : "") + wholeText(n) + "%";
}

juce::String envTimeText(float seconds)
{
    const float s = finiteOrZero(seconds);
    if (s < 1.0f)
        return wholeText(nearestEven(static_cast<double>(s * 1000.0f))) + " ms";
    return decimalsText(static_cast<double>(s), 2) + " s";
}

juce::String hzText(float hz)
{
    const float f = finiteOrZero(hz);
    if (f >= 1000.0f)
        return decimalsText(static_cast<double>(f / 1000.0f), 1) + " kHz";
    return wholeText(nearestEven(static_cast<double>(f))) + " Hz";
}

juce::String octaveText(float octave)
{
    const long long o = nearestEven(static_cast<double>(finiteOrZero(octave)));
    if (o == -1)
        return "-1 OCTAVE";
    if (o == 1)
        return "+1 OCTAVE";
    return "DEFAULT";
}

juce::String filterTypeText(float type)
{
    const double t = std::clamp(static_cast<double>(finiteOrZero(type)), -1.0e6, 1.0e6);
    const char* caption = filterTypeDescriptor(static_cast<int>(nearestEven(t))).caption;
    return caption != nullptr ? juce::String(caption) : juce::String();
}

juce::String phaseFeedbackText(float resonance)
{
    return juce::String::formatted("%+d%%", phaseFeedbackPercent(finiteOrZero(resonance)));
}

juce::String filterVowelText(float position)
{
    const std::array<char, 2> label = filterVowelLabel(finiteOrZero(position));
    juce::String text = juce::String::charToString(static_cast<juce::juce_wchar>(label[0]));
    if (label[1] != 0)
        text << "-" << juce::String::charToString(static_cast<juce::juce_wchar>(label[1]));
    return text;
}

juce::String filterTuneText(float position)
{
    const float semitones = resolveFilterTuneSemitones(finiteOrZero(position));
    const double d = std::round(static_cast<double>(semitones) * 10.0) / 10.0;
    const juce::String sign = d > 0.0 ? "+" : (d < 0.0 ? "-" : "");
    return sign + decimalsText(std::abs(d), 1) + " ST";
}

juce::String panningText(float position)
{
    static const std::array<const char*, kPanningPatternCount> kNames{
        "SPREAD (L2R)", "SIDES", "PAIR", "PING-PONG", "RANDOM", "SPREAD (ALT)"};
    const int pattern = panningPatternIndex(panningRawFromVisual(position));
    return kNames[static_cast<std::size_t>(pattern)];
}

juce::String panWidthText(float position)
{
    const float degrees = std::clamp(finiteOrZero(position), 0.0f, 1.0f) * 180.0f;
    return wholeText(std::llround(static_cast<double>(degrees))) + juce::String::fromUTF8("\xc2\xb0");
}

juce::String decayEndText(float seconds)
{
    const float m = finiteOrZero(seconds) * 1000.0f;
    if (m >= 1000.0f)
        return decimalsText(static_cast<double>(m / 1000.0f), 2) + " s";
    return wholeText(nearestEven(static_cast<double>(m))) + " ms";
}

ValueFormatter percentFormatter(const juce::RangedAudioParameter* parameter)
{
    return ofParameter(parameter, percentText);
}

ValueFormatter bipolarPercentFormatter(const juce::RangedAudioParameter* parameter)
{
    return ofParameter(parameter, bipolarPercentText);
}

ValueFormatter envTimeFormatter(const juce::RangedAudioParameter* parameter)
{
    return ofParameter(parameter, envTimeText);
}

ValueFormatter hzFormatter(const juce::RangedAudioParameter* parameter)
{
    return ofParameter(parameter, hzText);
}

ValueFormatter octaveFormatter(const juce::RangedAudioParameter* parameter)
{
    return ofParameter(parameter, octaveText);
}

ValueFormatter filterTypeFormatter(const juce::RangedAudioParameter* parameter)
{
    return ofParameter(parameter, filterTypeText);
}

ValueFormatter phaseFeedbackFormatter(const juce::RangedAudioParameter* parameter)
{
    return ofParameter(parameter, phaseFeedbackText);
}

ValueFormatter visualPercentFormatter()
{
    return [](float position) { return percentText(position); };
}

ValueFormatter panningFormatter()
{
    return [](float position) { return panningText(position); };
}

ValueFormatter panWidthFormatter()
{
    return [](float position) { return panWidthText(position); };
}

ValueFormatter filterVowelFormatter()
{
    return [](float position) { return filterVowelText(position); };
}

ValueFormatter filterTuneFormatter()
{
    return [](float position) { return filterTuneText(position); };
}

ValueFormatter percussionDecayFormatter(ZavrinAudioProcessor& processor, const std::atomic<float>* percussionSound)
{
    return [&processor, percussionSound](float position)
    {
        const float raw = percussionSound != nullptr ? percussionSound->load(std::memory_order_relaxed) : 0.0f;
        const double clampedRaw = std::clamp(static_cast<double>(finiteOrZero(raw)), -1.0e6, 1.0e6);
        const int sound = static_cast<int>(nearestEven(clampedRaw));
        const float decay = std::clamp(finiteOrZero(position), 0.0f, 1.0f);
        float seconds = 0.0f;
        {
            const EngineLockGuard guard(processor.engineLock);
            seconds = processor.engine.percussionDecayEndSeconds(sound, decay);
        }
        return decayEndText(seconds);
    };
}

} // namespace zavrin::ui
