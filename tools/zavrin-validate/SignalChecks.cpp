/*
 * Turns buffers of samples into numbers that checks can compare with thresholds. The pitch path
 * probes a windowed stretch at note frequencies, folds the magnitudes into twelve classes, ranks
 * them and tests the expected ones, which come from the embedded performances. The rhythm path
 * reduces each recording to a loudness contour, autocorrelates it and searches for the stretch
 * that lines the two results up. The functions share no state and need no call order; input too
 * short or silent for the pitch and rhythm measures yields zeros.
 */
#include "SignalChecks.h"

#include "engine/chords/DefaultChordBank.h"
#include "presets/PresetStore.h"
#include "presets/StartupPerformance.h"
#include "resources/FactoryDocumentTexts.h"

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
        // Skipping the rest keeps the peak finite: a single infinity would otherwise stay the
        // maximum for the whole buffer.
        if (!std::isfinite(s))
        {
            ++faults.nonFinite;
            continue;
        }
        const float magnitude = std::fabs(s);
        // Exact zero is also below FLT_MIN but is ordinary silence, so it is excluded.
        if (magnitude != 0.0f && magnitude < FLT_MIN)
            ++faults.subnormal;
        faults.peak = std::max(faults.peak, magnitude);
    }
    return faults;
}

// Merges the faults of separate blocks: counts add up, while the peak is the larger of the two.
void addSampleFaults(SampleFaults& total, const SampleFaults& more)
{
    total.nonFinite += more.nonFinite;
    total.subnormal += more.subnormal;
    total.peak = std::max(total.peak, more.peak);
}

double rmsOf(const float* samples, std::size_t count)
{
    // Avoids 0/0, which would give NaN; the pointer is not read in this case.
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
    // The recurrence runs the signal through a resonator tuned to w radians per sample, and its
    // last two states give the magnitude. The result grows with the signal's length, so it is only
    // comparable between signals of equal length and window.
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
    // Too few samples to separate notes: the profile stays all zero, which pitchClassesSound
    // rejects.
    if (length < 4096 || sampleRate <= 0.0)
        return profile;
    // Takes the stretch from the middle, so that the beginning and end of a longer recording are
    // left out.
    const std::size_t start = (mono.size() - length) / 2;
    std::vector<double> windowed(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        // The Hann window fades both ends to zero; without it a loud note would leak further into
        // its neighbours' frequencies.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                 static_cast<double>(length - 1));
        windowed[i] = hann * mono[start + i];
    }
    for (int note = 36; note <= 96; ++note)
    {
        double strongest = 0.0;
        // Probes around the note so that slight detuning still registers, and keeps only the
        // strongest probe. For note 69, +30 cents is about 447.7 Hz.
        for (const double cents : {-30.0, -15.0, 0.0, 15.0, 30.0})
        {
            const double frequency = 440.0 * std::pow(2.0, (note - 69 + cents / 100.0) / 12.0);
            strongest = std::max(strongest, magnitudeAt(windowed, frequency, sampleRate));
        }
        // Octaves add up in one class: notes 48, 60 and 72 all count towards class 0.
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
    // The sort is stable and starts from ascending order, so equal strengths leave the lower class
    // first.
    std::stable_sort(classes.begin(), classes.end(),
                     [&](int a, int b)
                     { return profile[static_cast<std::size_t>(a)] > profile[static_cast<std::size_t>(b)]; });
    classes.resize(std::min<std::size_t>(count, 12));
    return classes;
}

// The number of classes heard equals expected.size(), so a duplicate in `expected` would admit an
// extra class and loosen the test. `why` is written only on failure.
bool pitchClassesSound(const std::array<double, 12>& profile, const std::vector<int>& expected,
                       std::string& why)
{
    const std::vector<int> heard = strongestPitchClasses(profile, expected.size());
    // A silent profile must fail here: with all strengths tied the ranking is 0, 1, 2..., and an
    // expected C, C#, D would otherwise pass.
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

namespace
{

// Level of 10 ms frames in dB, no deeper than 40 dB below the loudest, less its mean.
std::vector<double> loudnessContour(const std::vector<float>& mono, double sampleRate)
{
    // At 48 kHz a frame is 480 samples; leftover samples that don't fill a frame are dropped.
    const auto frame = static_cast<std::size_t>(std::max(1.0, sampleRate * 0.01));
    const std::size_t frames = mono.size() / frame;
    std::vector<double> level(frames);
    // The small offset keeps the logarithm finite: a silent frame reads -180 dB.
    for (std::size_t f = 0; f < frames; ++f)
        level[f] = 20.0 * std::log10(rmsOf(mono.data() + f * frame, frame) + 1.0e-9);
    if (frames == 0)
        return level;
    // With the loudest frame at -20 dB, anything below -60 dB is raised to -60, so the depth of
    // silent gaps doesn't dominate the contour.
    const double floor = *std::max_element(level.begin(), level.end()) - 40.0;
    double mean = 0.0;
    for (double& value : level)
    {
        value = std::max(value, floor);
        mean += value;
    }
    // Without removing the mean, the constant level would swamp the rhythm in the autocorrelation.
    mean /= static_cast<double>(frames);
    for (double& value : level)
        value -= mean;
    return level;
}

// Autocorrelation for lags 0..lags, normalised by lag 0; empty when the contour is flat.
std::vector<double> autocorrelation(const std::vector<double>& contour, std::size_t lags)
{
    std::vector<double> result(lags + 1, 0.0);
    for (std::size_t lag = 0; lag <= lags && lag < contour.size(); ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i + lag < contour.size(); ++i)
            sum += contour[i] * contour[i + lag];
        // Dividing by the number of overlapping pairs keeps long lags from shrinking merely
        // because fewer pairs remain.
        result[lag] = sum / static_cast<double>(contour.size() - lag);
    }
    if (result[0] <= 1.0e-9)
        return {};
    // Copied first, because the loop overwrites result[0] with 1 on its first step.
    const double zero = result[0];
    for (double& value : result)
        value /= zero;
    return result;
}

} // namespace

double rhythmSpeedRatio(const std::vector<float>& first, const std::vector<float>& second, double sampleRate,
                        double lowest, double highest, double& match)
{
    match = 0.0;
    constexpr std::size_t kLags = 250; // 2.5 s of 10 ms frames
    constexpr std::size_t kShortestLag = 5;
    const auto firstContour = loudnessContour(first, sampleRate);
    const auto secondContour = loudnessContour(second, sampleRate);
    // Each contour needs 500 frames, about 5 s, so that even the longest lag averages at least 250
    // pairs. A positive `lowest` also keeps the division by k valid.
    if (firstContour.size() < 2 * kLags || secondContour.size() < 2 * kLags || lowest <= 0.0 ||
        highest < lowest)
        return 0.0;
    const auto a = autocorrelation(firstContour, kLags);
    const auto b = autocorrelation(secondContour, kLags);
    if (a.empty() || b.empty())
        return 0.0;
    double bestRatio = 0.0;
    double best = -2.0;
    // The small tolerance lets `highest` itself be tried despite rounding built up by the repeated
    // steps.
    for (double k = lowest; k <= highest + 1.0e-9; k += 0.002)
    {
        std::vector<double> xs;
        std::vector<double> ys;
        for (std::size_t t = kShortestLag; t <= kLags; ++t)
        {
            // If the first rhythm repeats every 50 frames and the second every 40, k = 1.25 maps
            // lag 50 to lag 40 and the peaks coincide.
            const double u = static_cast<double>(t) / k;
            const auto i = static_cast<std::size_t>(u);
            // Interpolation reads b[i + 1], whose last valid index is kLags. For k below 1 this
            // ends the loop early: at k = 0.5 the last lag used is 124.
            if (i + 1 > kLags)
                break;
            const double fraction = u - static_cast<double>(i);
            xs.push_back(a[t]);
            ys.push_back(b[i] * (1.0 - fraction) + b[i + 1] * fraction);
        }
        // A handful of points could correlate well by chance, so such a factor is not considered.
        if (xs.size() < 20)
            continue;
        const double n = static_cast<double>(xs.size());
        double mx = 0.0;
        double my = 0.0;
        for (std::size_t i = 0; i < xs.size(); ++i)
        {
            mx += xs[i] / n;
            my += ys[i] / n;
        }
        double sxy = 0.0;
        double sxx = 0.0;
        double syy = 0.0;
        for (std::size_t i = 0; i < xs.size(); ++i)
        {
            sxy += (xs[i] - mx) * (ys[i] - my);
            sxx += (xs[i] - mx) * (xs[i] - mx);
            syy += (ys[i] - my) * (ys[i] - my);
        }
        // A constant series has no defined correlation and would divide by zero.
        if (sxx <= 0.0 || syy <= 0.0)
            continue;
        const double correlation = sxy / std::sqrt(sxx * syy);
        if (correlation > best)
        {
            best = correlation;
            bestRatio = k;
        }
    }
    // If every factor was skipped, `best` is still -2; the caller then gets a match of -1 and a
    // ratio of 0.
    match = std::max(best, -1.0);
    return bestRatio;
}

std::vector<int> firstChordPadPitchClasses()
{
    // A new instance with blank settings (advanced synth mode) and no last-used marker starts with
    // the first factory performance of that mode, whose chord bank fills the pads; with none, the
    // engine's own bank stays.
    zavrin::ui::PresetStore<zavrin::PerformanceDoc> performances;
    performances.embeddedTexts = zavrin::embeddedPerformanceTexts;
    performances.onSkippedFile = [](const std::string&) {};
    performances.rescanUnlocked();
    // Stays the result unless the callback below finds the requested id among the loaded
    // documents.
    zavrin::Chord first = zavrin::defaultChordBank()[0];
    zavrin::loadStartupPerformance(std::nullopt, performances.globalDocs, false,
                                   [&](zavrin::PresetOwner, const std::string& id, bool)
                                   {
                                       for (const auto& doc : performances.globalDocs)
                                           if (doc.id == id)
                                           {
                                               first = doc.chordBank.data.chords[0];
                                               return true;
                                           }
                                       return false;
                                   });
    std::vector<int> classes;
    for (int i = 0; i < first.count; ++i)
    {
        // Notes an octave apart collapse into one class: 48, 52, 55, 60 gives 0, 4, 7.
        // pitchClassesSound relies on this list having no duplicates.
        const int pitchClass = first.notes[static_cast<std::size_t>(i)] % 12;
        if (std::find(classes.begin(), classes.end(), pitchClass) == classes.end())
            classes.push_back(pitchClass);
    }
    return classes;
}

const char* pitchClassName(int pitchClass)
{
    static constexpr std::array<const char*, 12> kNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B"};
    // The double modulo also wraps negative numbers: -1 becomes 11, "B".
    return kNames[static_cast<std::size_t>(((pitchClass % 12) + 12) % 12)];
}

} // namespace zavrin::validate
