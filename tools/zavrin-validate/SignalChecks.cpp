#include "SignalChecks.h"

#include "engine/chords/DefaultChordBank.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <sstream>

namespace zavrin::validate
{

SampleFaults findSampleFaults(const float* samples, std::size_t count)
{
    SampleFaults faults;
    for (std::size_t i = 0; i < count; ++i)
    {
        const float s = samples[i];
        if (!std::isfinite(s))
        {
            ++faults.nonFinite;
            continue;
        }
        const float magnitude = std::fabs(s);
        if (magnitude != 0.0f && magnitude < FLT_MIN)
            ++faults.subnormal;
        faults.peak = std::max(faults.peak, magnitude);
    }
    return faults;
}

void addSampleFaults(SampleFaults& total, const SampleFaults& more)
{
    total.nonFinite += more.nonFinite;
    total.subnormal += more.subnormal;
    total.peak = std::max(total.peak, more.peak);
}

double rmsOf(const float* samples, std::size_t count)
{
    if (count == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

namespace
{

// Magnitude of one frequency in a windowed signal (Goertzel's recurrence).
double magnitudeAt(const std::vector<double>& windowed, double frequency, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (const double x : windowed)
    {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double real = s1 - s2 * std::cos(w);
    const double imaginary = s2 * std::sin(w);
    return std::sqrt(real * real + imaginary * imaginary);
}

} // namespace

std::array<double, 12> pitchClassProfile(const std::vector<float>& mono, double sampleRate)
{
    std::array<double, 12> profile{};
    // At most about 1.4 s: enough resolution to tell neighbouring semitones apart at the lowest
    // note, and quick.
    const std::size_t length = std::min<std::size_t>(mono.size(), 65536);
    if (length < 4096 || sampleRate <= 0.0)
        return profile;
    const std::size_t start = (mono.size() - length) / 2;
    std::vector<double> windowed(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                 static_cast<double>(length - 1));
        windowed[i] = hann * mono[start + i];
    }
    for (int note = 36; note <= 96; ++note)
    {
        double strongest = 0.0;
        for (const double cents : {-30.0, -15.0, 0.0, 15.0, 30.0})
        {
            const double frequency = 440.0 * std::pow(2.0, (note - 69 + cents / 100.0) / 12.0);
            strongest = std::max(strongest, magnitudeAt(windowed, frequency, sampleRate));
        }
        profile[static_cast<std::size_t>(note % 12)] += strongest;
    }
    const double top = *std::max_element(profile.begin(), profile.end());
    if (top > 0.0)
        for (double& value : profile)
            value /= top;
    return profile;
}

std::vector<int> strongestPitchClasses(const std::array<double, 12>& profile, std::size_t count)
{
    std::vector<int> classes(12);
    for (int i = 0; i < 12; ++i)
        classes[static_cast<std::size_t>(i)] = i;
    std::stable_sort(classes.begin(), classes.end(),
                     [&](int a, int b)
                     { return profile[static_cast<std::size_t>(a)] > profile[static_cast<std::size_t>(b)]; });
    classes.resize(std::min<std::size_t>(count, 12));
    return classes;
}

bool pitchClassesSound(const std::array<double, 12>& profile, const std::vector<int>& expected,
                       std::string& why)
{
    const std::vector<int> heard = strongestPitchClasses(profile, expected.size());
    bool all = std::any_of(profile.begin(), profile.end(), [](double v) { return v > 0.0; });
    for (const int pitchClass : expected)
        all = all && std::find(heard.begin(), heard.end(), ((pitchClass % 12) + 12) % 12) != heard.end();
    if (!all)
    {
        std::ostringstream text;
        text << "expected pitch classes";
        for (const int pitchClass : expected)
            text << ' ' << pitchClassName(pitchClass);
        text << ", strongest heard";
        for (const int pitchClass : heard)
            text << ' ' << pitchClassName(pitchClass) << " (" << profile[static_cast<std::size_t>(pitchClass)]
                 << ')';
        why = text.str();
    }
    return all;
}

std::vector<double> onsetTimes(const std::vector<float>& mono, double sampleRate)
{
    std::vector<double> onsets;
    const auto frame = static_cast<std::size_t>(std::max(1.0, sampleRate * 0.01));
    const std::size_t frames = mono.size() / frame;
    if (frames < 4 || sampleRate <= 0.0)
        return onsets;
    std::vector<double> level(frames);
    for (std::size_t f = 0; f < frames; ++f)
        level[f] = 20.0 * std::log10(rmsOf(mono.data() + f * frame, frame) + 1.0e-9);
    const double loudest = *std::max_element(level.begin(), level.end());
    const double frameSeconds = static_cast<double>(frame) / sampleRate;
    for (std::size_t f = 3; f < frames; ++f)
    {
        const double before = std::min({level[f - 1], level[f - 2], level[f - 3]});
        if (level[f] < loudest - 30.0 || level[f] - before <= 6.0)
            continue;
        const double time = static_cast<double>(f) * frameSeconds;
        if (onsets.empty() || time - onsets.back() > 0.08)
            onsets.push_back(time);
    }
    return onsets;
}

double medianOnsetInterval(const std::vector<double>& onsets)
{
    if (onsets.size() < 4)
        return 0.0;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        intervals.push_back(onsets[i] - onsets[i - 1]);
    std::sort(intervals.begin(), intervals.end());
    const std::size_t middle = intervals.size() / 2;
    return intervals.size() % 2 == 1 ? intervals[middle] : 0.5 * (intervals[middle - 1] + intervals[middle]);
}

std::vector<int> firstChordPadPitchClasses()
{
    const auto bank = zavrin::defaultChordBank();
    std::vector<int> classes;
    for (int i = 0; i < bank[0].count; ++i)
    {
        const int pitchClass = bank[0].notes[static_cast<std::size_t>(i)] % 12;
        if (std::find(classes.begin(), classes.end(), pitchClass) == classes.end())
            classes.push_back(pitchClass);
    }
    return classes;
}

const char* pitchClassName(int pitchClass)
{
    static constexpr std::array<const char*, 12> kNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B"};
    return kNames[static_cast<std::size_t>(((pitchClass % 12) + 12) % 12)];
}

} // namespace zavrin::validate
