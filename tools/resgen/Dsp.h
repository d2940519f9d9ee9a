#pragma once

// Small signal helpers of the resource generator: an FFT, simple filters, a seeded generator,
// level and pitch measurement. Everything here runs at build time, never in the instrument.

#include <complex>
#include <cstdint>
#include <vector>

namespace zavrin::resgen
{

constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 FFT; the size must be a power of two. The inverse is scaled by 1/N.
void fft(std::vector<std::complex<double>>& data, bool inverse);

int nextPowerOfTwo(int value);

// Deterministic 32-bit xorshift generator, so every build makes the same material.
struct XorShift32
{
    uint32_t state = 0x9E3779B9u;

    explicit XorShift32(uint32_t seed) : state(seed != 0 ? seed : 0x9E3779B9u) {}

    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Uniform in [-1, 1).
    double nextBipolar() { return static_cast<double>(next()) / 2147483648.0 - 1.0; }
};

// Two-pole Butterworth low-pass (bilinear), run forward over the samples.
void lowpassInPlace(std::vector<float>& samples, double cutoffHz, double sampleRate);

// Two-pole Butterworth high-pass (bilinear), run forward over the samples.
void highpassInPlace(std::vector<float>& samples, double cutoffHz, double sampleRate);

double peakAbsolute(const std::vector<float>& samples);

// Loudness of a note as a player hears it: the largest root mean square of any 50 ms window (in
// steps of 10 ms) within its first second. Unlike one long window it rates a short, fast-decaying
// note as loud as a sustained one of the same strength.
double noteLoudness(const std::vector<float>& samples, double sampleRate);

// Root mean square of samples[start, start + count), clipped to the vector.
double rms(const std::vector<float>& samples, size_t start, size_t count);

struct Periodicity
{
    double hz = 0.0;  // 0 when the segment is too short or silent
    double dip = 1.0; // normalised difference at that period: near 0 for a clean periodic sound
};

// The deepest periodicity dip between two frequencies, by the YIN method (difference function
// through the FFT, cumulative mean normalisation, parabolic refinement).
Periodicity periodicityPitch(const std::vector<float>& samples, size_t start, double lowestHz,
                             double highestHz, double sampleRate);

// How many octaves (-2..2) from the expected pitch a harmonic sound is: by subharmonic summation over
// its spectrum, by the shortest period that is nearly as periodic as the best, and by both together.
int octaveBySpectrum(const std::vector<float>& samples, size_t start, double expectedHz, double sampleRate);
int octaveByPeriodicity(const std::vector<float>& samples, size_t start, double expectedHz,
                        double sampleRate);
int octaveOfPitch(const std::vector<float>& samples, size_t start, double expectedHz, double sampleRate);

// Pitch of a recording: its octave, then the median of periodicity estimates within a semitone of
// that octave over the first second of the sound (or spanSeconds, in as many frames). 0 when none
// succeeded.
double measurePitchHz(const std::vector<float>& samples, size_t onset, double expectedHz, double sampleRate,
                      double spanSeconds = 1.0, int frames = 9);

// The fundamental of a harmonic sound from its partials: one long Hann-windowed spectrum of
// samples[start, start + length), the peaks nearest k * f * sqrt(1 + B k^2) for k = 1..maxPartials
// refined by parabolic interpolation of the log magnitude, then f and the stretch B fitted to them
// (B stays 0 with fewer than three partials). Piano-like strings have B > 0; their fundamental is
// still f. `hz` is 0 when no partial stood out of the noise.
struct PartialFit
{
    double hz = 0.0;
    double stretch = 0.0;
    int partials = 0;           // partials found and used
    double residualCents = 0.0; // weighted rms distance of the partials from the fitted series
};
PartialFit fitPartials(const std::vector<float>& samples, size_t start, size_t length, double expectedHz,
                       double sampleRate, int maxPartials = 16);

// The centre of a sound's fundamental: the power-weighted mean frequency of one long spectrum of
// samples[start, start + length) within 70 cents of expectedHz (bins 20 dB under the strongest
// left out). Where voices in chorus or vibrato smear the fundamental into a cluster whose highest
// peak wanders with the window, the centre stays put. 0 when nothing sounds there.
double fundamentalCentreHz(const std::vector<float>& samples, size_t start, size_t length, double expectedHz,
                           double sampleRate);

// How loud a recording ends: the loudest 10 ms window of its last 50 ms (its last tenth when that
// is shorter) against its peak sample, in dB (-200 for silence at the end). A fade of a few milliseconds does
// not hide a cut.
double endLevelDb(const std::vector<float>& samples, double sampleRate);

double midiNoteForFrequency(double hz);
double frequencyForMidiNote(double note);

} // namespace zavrin::resgen
