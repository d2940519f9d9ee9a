#pragma once

// Measurements of rendered or recorded audio that the plug-in checks judge by: finiteness, level,
// the pitch classes that sound, and the period of a rhythm. Plain standard C++, no JUCE, so the
// recording checker of the real-host test uses the same measures as the validator.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace zavrin::validate
{

// What is wrong with a stretch of samples, if anything.
struct SampleFaults
{
    std::size_t nonFinite = 0; // NaN or infinity
    std::size_t subnormal = 0; // non-zero values below the smallest normal float
    float peak = 0.0f;         // largest magnitude among the finite samples
};

SampleFaults findSampleFaults(const float* samples, std::size_t count);
void addSampleFaults(SampleFaults& total, const SampleFaults& more);

double rmsOf(const float* samples, std::size_t count);

// How strongly each of the twelve pitch classes sounds (0 = C), from the spectral peaks within
// 30 cents of every equal-tempered note between MIDI notes 36 and 96 (about 65 Hz to 1 kHz); the
// strongest class is 1. All zero for silence.
std::array<double, 12> pitchClassProfile(const std::vector<float>& mono, double sampleRate);

// The `count` strongest pitch classes of a profile, strongest first.
std::vector<int> strongestPitchClasses(const std::array<double, 12>& profile, std::size_t count);

// True when every class of `expected` is among the expected.size() strongest classes of the
// profile; `why` then tells what was heard instead.
bool pitchClassesSound(const std::array<double, 12>& profile, const std::vector<int>& expected,
                       std::string& why);

// How much faster the rhythm of `second` runs than that of `first`: the factor k between `lowest`
// and `highest` for which the autocorrelation of first's loudness (10 ms frames, in dB, 40 dB deep),
// read at lag t, best matches that of second read at lag t / k, for lags up to 2.5 s. The
// autocorrelation does not depend on where in the rhythm either recording starts. `match` receives
// the correlation (-1..1) at that factor. 0 when either recording is too short or without rhythm.
double rhythmSpeedRatio(const std::vector<float>& first, const std::vector<float>& second, double sampleRate,
                        double lowest, double highest, double& match);

// The pitch classes of chord pad 1 of the performance a new instance starts with.
std::vector<int> firstChordPadPitchClasses();

// "C", "C#", ... for a pitch class.
const char* pitchClassName(int pitchClass);

} // namespace zavrin::validate
