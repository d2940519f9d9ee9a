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

// The times, in seconds, at which notes start: where the level of 10 ms frames rises by more than
// 6 dB over the three frames before, within 30 dB of the loudest frame; onsets closer than 80 ms
// to the one before count once.
std::vector<double> onsetTimes(const std::vector<float>& mono, double sampleRate);

// The median time between consecutive onsets: the step of a rhythm; 0 with fewer than four onsets.
double medianOnsetInterval(const std::vector<double>& onsets);

// The pitch classes of chord pad 1 in the chord bank a new instance starts with.
std::vector<int> firstChordPadPitchClasses();

// "C", "C#", ... for a pitch class.
const char* pitchClassName(int pitchClass);

} // namespace zavrin::validate
