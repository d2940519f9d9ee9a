/*
 * Turns knob positions and parameter values into the short strings shown as captions. A factory
 * returns a callable; those for a parameter's own value go through ofParameter, which limits the
 * position, converts it and passes the result to a text function. The text functions replace
 * non-finite input with 0 before they clamp, round or pick a unit. Apart from the percussion decay
 * formatter, which reads a live value and locks the engine, the captions are computed without
 * shared mutable state of their own. Formatters that capture a parameter or the processor hold it
 * without owning it.
 */
#include "ui/synth/SynthValueTexts.h"

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/effects/ReverbRoomCloud.h"
#include "engine/voices/FilterTypeDescriptors.h"
#include "ui/synth/PanningPattern.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin::ui
{

namespace
{

// This has to come before any clamp: std::clamp passes a NaN through, and converting a NaN to an
// integer is undefined. Infinity also becomes 0, not the top of the range.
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
    // The limit lies below 2 to the power 53, so a double still holds whole numbers and halves
    // exactly at this size.
    value = std::clamp(value, -1.0e15, 1.0e15);
    const double below = std::floor(value);
    const double fraction = value - below;
    auto whole = static_cast<long long>(below);
    // 12.5 stays 12 because 12 is even, and 13.5 becomes 14. For -2.5 the floor is -3 with
    // fraction 0.5, and the result is -2. The remainder of a negative odd number is -1, hence the
    // test against 0 and not 1.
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
    // The last argument turns scientific notation off, so the number of decimals stays fixed: 1.5
    // with two decimals reads "1.50".
    return juce::String(value, decimals, false);
}

// The parameter's own value at a knob position; the position itself without a parameter.
float parameterValue(const juce::RangedAudioParameter* parameter, float position)
{
    // convertFrom0to1 expects a position within 0 to 1, so an overshoot such as 1.3 is read as 1.
    const float p = std::clamp(finiteOrZero(position), 0.0f, 1.0f);
    return finiteOrZero(parameter != nullptr ? parameter->convertFrom0to1(p) : p);
}

// The returned callable keeps the raw parameter pointer, so the parameter must outlive every knob
// that holds the formatter.
ValueFormatter ofParameter(const juce::RangedAudioParameter* parameter, juce::String (*text)(float))
{
    return [parameter, text](float position) { return text(parameterValue(parameter, position)); };
}

} // namespace

juce::String percentText(float value)
{
    // The value is not limited: 1.5 reads "150%".
    const float percent = finiteOrZero(value) * 100.0f;
    return wholeText(nearestEven(static_cast<double>(percent))) + "%";
}

juce::String bipolarPercentText(float value)
{
    const long long n = nearestEven(static_cast<double>(finiteOrZero(value) * 100.0f));
    // The sign is chosen after rounding, so -0.004 rounds to 0 and reads "+0%".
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
    // Rounding comes first, so 0.4 reads "DEFAULT". So does anything that rounds beyond one
    // octave, such as 2.
    const long long o = nearestEven(static_cast<double>(finiteOrZero(octave)));
    if (o == -1)
        return "-1 OCTAVE";
    if (o == 1)
        return "+1 OCTAVE";
    return "DEFAULT";
}

juce::String filterTypeText(float type)
{
    // The clamp keeps the rounded number within the range of int for the cast that follows.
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
    // A zero second character marks a single vowel. The pair A and E gives "A-E"; A and zero gives
    // "A".
    if (label[1] != 0)
        text << "-" << juce::String::charToString(static_cast<juce::juce_wchar>(label[1]));
    return text;
}

juce::String filterTuneText(float position)
{
    const float semitones = resolveFilterTuneSemitones(finiteOrZero(position));
    // Rounding to a tenth happens before the sign is picked. -0.04 becomes negative zero, which is
    // neither above nor below 0, so it gets no sign and the absolute value reads "0.0 ST".
    const double d = std::round(static_cast<double>(semitones) * 10.0) / 10.0;
    const juce::String sign = d > 0.0 ? "+" : (d < 0.0 ? "-" : "");
    return sign + decimalsText(std::abs(d), 1) + " ST";
}

juce::String panningText(float position)
{
    // The names are indexed by the parameter's pattern number, which is obtained from the knob
    // position through panningRawFromVisual, so this order need not be the order along the knob.
    static const std::array<const char*, kPanningPatternCount> kNames{
        "SPREAD (L2R)", "SIDES", "PAIR", "PING-PONG", "RANDOM", "SPREAD (ALT)"};
    const int pattern = panningPatternIndex(panningRawFromVisual(position));
    return kNames[static_cast<std::size_t>(pattern)];
}

juce::String panWidthText(float position)
{
    const float degrees = std::clamp(finiteOrZero(position), 0.0f, 1.0f) * 180.0f;
    // Position 0.125 gives 22.5 degrees and reads 23, where nearestEven would give 22.
    return wholeText(std::llround(static_cast<double>(degrees))) + juce::String::fromUTF8("\xc2\xb0");
}

juce::String decayEndText(float seconds)
{
    // The unit is decided on the float product in milliseconds, unlike envTimeText, which compares
    // the seconds.
    const float m = finiteOrZero(seconds) * 1000.0f;
    if (m >= 1000.0f)
        return decimalsText(static_cast<double>(m / 1000.0f), 2) + " s";
    return wholeText(nearestEven(static_cast<double>(m))) + " ms";
}

// ---- The Effects column -----------------------------------------------------------------------------

juce::String percentOf01(float value)
{
    return percentText(value);
}

juce::String compAttackMsFormatter(float value)
{
    const float x = std::clamp(finiteOrZero(value), 0.0f, 1.0f);
    // The middle position gives 75.5, which goes to the even neighbour and reads "76 ms".
    return wholeText(nearestEven(static_cast<double>(1.0f + 149.0f * x))) + " ms";
}

juce::String compReleaseDivisionFormatter(float value)
{
    // The labels are evenly spaced along the control. 0.5 scales to 2.5, rounds to 3 and reads
    // "1/8 Note".
    static const std::array<const char*, 6> kLabels{"1/32 Note", "1/16 Note", "1/12 Note",
                                                    "1/8 Note",  "1/6 Note",  "1/4 Note"};
    // Halves away from zero; the clamp comes first so that no value is too large to round.
    const float scaled = std::clamp(5.0f * finiteOrZero(value), -1.0f, 6.0f);
    const long k = std::clamp(std::lround(scaled), 0L, 5L);
    return kLabels[static_cast<std::size_t>(k)];
}

juce::String saturationTightFormatter(float value)
{
    const float x = finiteOrZero(value);
    // The threshold also covers negative values. Above it the scale is linear, so 0.5 reads "300
    // Hz".
    if (x <= 0.005f)
        return "OFF";
    return wholeText(nearestEven(static_cast<double>(600.0f * std::clamp(x, 0.0f, 1.0f)))) + " Hz";
}

juce::String saturationHarmonicsFormatter(float value)
{
    const float x = finiteOrZero(value);
    // Outside this band the distance from the centre always rounds to at least 1%, so "0%" is
    // never shown. 0.25 reads "ODD 50%" and 0.75 reads "EVEN 50%".
    if (std::abs(x - 0.5f) <= 0.005f)
        return "BALANCED";
    const float d = 2.0f * (std::clamp(x, 0.0f, 1.0f) - 0.5f);
    return juce::String(d < 0.0f ? "ODD " : "EVEN ") + wholeText(nearestEven(static_cast<double>(100.0f * std::abs(d))))
           + "%";
}

juce::String crushBitsFormatter(float value)
{
    const float x = finiteOrZero(value);
    // Falls linearly from 16 to 6, so 0.5 reads "11.0 bits".
    const float bits = x < 0.0f ? 16.0f : 16.0f - 10.0f * std::min(x, 1.0f);
    return decimalsText(static_cast<double>(bits), 1) + " bits";
}

juce::String crushRateFormatter(float value)
{
    const float x = finiteOrZero(value);
    // The rate falls exponentially, so equal knob steps divide it by equal factors. 0.5 gives
    // about 4899 and reads "4.9 kHz"; 1 gives 500 and reads "500 Hz".
    const double rate = x < 0.0f ? 48000.0 : 48000.0 * std::pow(1.0 / 96.0, static_cast<double>(std::min(x, 1.0f)));
    if (rate < 1000.0)
        return wholeText(nearestEven(rate)) + " Hz";
    return decimalsText(rate / 1000.0, 1) + " kHz";
}

juce::String delayMsText(float ms)
{
    const float m = finiteOrZero(ms);
    if (m < 10.0f)
        return decimalsText(static_cast<double>(m), 1) + " ms";
    if (m < 1000.0f)
        return wholeText(nearestEven(static_cast<double>(m))) + " ms";
    return decimalsText(static_cast<double>(m) / 1000.0, 2) + " s";
}

juce::String formatDelayTime(const DelayTimeTarget& target)
{
    // The order of the tests sets the priority. A clamped time shows its limit even if a division
    // is set, then comes a valid division, then the minimum, and the plain time is left for the
    // rest. A division index outside the label table falls through.
    if (target.clamped)
        return delayMsText(target.ms) + (target.ms >= 8000.0f ? " MAX" : " MIN");
    if (target.division >= 0 && target.division < static_cast<int>(kDelayDivisionLabels.size()))
        return kDelayDivisionLabels[static_cast<std::size_t>(target.division)];
    if (target.atMinimum)
        return "1/64";
    return delayMsText(target.ms);
}

juce::String delayTimeFormatterFallback(float value)
{
    return formatDelayTime(delayTimeTargetFor(finiteOrZero(value), 120.0));
}

juce::String reverbSecondsText(float seconds)
{
    const float s = finiteOrZero(seconds);
    if (s < 10.0f)
        return decimalsText(static_cast<double>(s), 1) + " s";
    return wholeText(nearestEven(static_cast<double>(s))) + " s";
}

juce::String reverbToneFormatter(float value)
{
    static const std::array<const char*, 5> kTone{"DARK", "WARM", "NEUTRAL", "BRIGHT", "CLEAR"};
    const float x = std::clamp(finiteOrZero(value), 0.0f, 1.0f);
    // Truncation makes five equal bands, so 0.5 reads "NEUTRAL". At exactly 1 the product is 5,
    // and the minimum brings it back to the last entry.
    const auto k = std::min(static_cast<std::size_t>(5.0f * x), std::size_t{4});
    return kTone[k];
}

juce::String reverbSpaceFormatter(float value)
{
    const float x = finiteOrZero(value);
    if (x < 0.0625f)
        return "SPRING";
    if (x < 0.1875f)
        return "PLATE";
    static const std::array<const char*, 4> kLandmarks{"ROOM", "HALL", "CATHEDRAL", "CLOUD"};
    // Positions from 0.1875 up to 0.25 clamp to 0 and show the start of ROOM. 0.625 gives 0.5,
    // which falls in HALL.
    const float u = std::clamp((x - 0.25f) / 0.75f, 0.0f, 1.0f);
    const std::size_t k = u < 0.25f ? 0 : (u < 0.55f ? 1 : (u < 0.9f ? 2 : 3));
    const float from = kReverbContinuousAnchorU[k];
    // The last section has no following anchor and ends at 1.
    const float to = k + 1 < kReverbContinuousAnchorU.size() ? kReverbContinuousAnchorU[k + 1] : 1.0f;
    const float t = std::clamp((u - from) / (to - from), 0.0f, 1.0f);
    const float low = kReverbContinuousSectionT60Low[k];
    const float high = kReverbContinuousSectionT60High[k];
    // The interpolation is geometric: between 1 s and 4 s the midpoint would be 2 s, not 2.5 s.
    // The low value must therefore not be zero.
    return juce::String(kLandmarks[k]) + " " + reverbSecondsText(low * std::pow(high / low, t));
}

juce::String reverbMiddleText(ReverbFamily family, float value)
{
    const float x = finiteOrZero(value);
    switch (family)
    {
    case ReverbFamily::spring:
        // Rises exponentially from 0.9 s to 4.8 s; 0.5 reads "2.1 s".
        return reverbSecondsText(x < 0.0f ? 0.9f : 0.9f * std::pow(5.3333335f, std::min(x, 1.0f)));
    case ReverbFamily::plate:
        // Rises exponentially from 0.7 s to 5 s; 0.5 reads "1.9 s".
        return reverbSecondsText(5.0f * std::pow(0.14f, 1.0f - std::clamp(x, 0.0f, 1.0f)));
    case ReverbFamily::room:
        break;
    }
    return reverbToneFormatter(x);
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

// This and the four formatters below capture nothing, so they have no lifetime to respect.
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
        // The sound is read at each call, not when the formatter is made, so the text follows a
        // later sound change. Relaxed order is enough because no other data is read on the
        // strength of this value.
        const float raw = percussionSound != nullptr ? percussionSound->load(std::memory_order_relaxed) : 0.0f;
        const double clampedRaw = std::clamp(static_cast<double>(finiteOrZero(raw)), -1.0e6, 1.0e6);
        const int sound = static_cast<int>(nearestEven(clampedRaw));
        const float decay = std::clamp(finiteOrZero(position), 0.0f, 1.0f);
        float seconds = 0.0f;
        {
            // The inner block releases the lock as soon as the engine has answered, so the string
            // is built outside it.
            const EngineLockGuard guard(processor.engineLock);
            seconds = processor.engine.percussionDecayEndSeconds(sound, decay);
        }
        return decayEndText(seconds);
    };
}

} // namespace zavrin::ui
