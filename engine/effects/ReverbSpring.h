#pragma once

#include "engine/core/HalfbandFilter.h"
#include "engine/effects/ReverbConvolver.h"
#include "engine/effects/SpringImpulsePreparation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zavrin
{

// Calibration of the extra decay and the wet trim (dB), 7 entries over 6 x character.
inline constexpr std::array<float, 7> kReverbSpringDecayCalibration = {0.865f, 0.872f, 0.886f, 0.918f,
                                                                       0.915f, 0.872f, 0.866f};
inline constexpr std::array<float, 7> kReverbSpringWetTrimDb = {-2.5f, -3.4f, -4.3f, -5.2f,
                                                                -6.1f, -7.0f, -7.9f};

// The spring's input stage: a soft saturator, tanh(0.9 v) / 0.9, run at four times the rate up to
// 50 kHz, twice up to 100 kHz and at the rate itself above.
struct ReverbDriver
{
    struct Channel
    {
        HalfbandInterpolator firstUp;
        HalfbandInterpolator secondUp; // 4x only
        HalfbandDecimator secondDown;  // 4x only
        HalfbandDecimator firstDown;
    };

    int mode = 2; // 2: 4x, 1: 2x, 0: none
    std::array<Channel, 2> channels;

    static int modeFor(double rate) noexcept { return rate <= 50000.0 ? 2 : (rate <= 100000.0 ? 1 : 0); }

    void clear() noexcept;
    // Keeps the recursive states out of the subnormal range.
    void flushStates() noexcept;
    float processChannel(int channel, float x) noexcept;
};

// The rate the convolution runs at for a sample rate.
inline double springProcessRate(double sampleRate) noexcept
{
    return sampleRate >= 40000.0 ? sampleRate / 2.0 : sampleRate;
}

// A spring tank: an oversampled soft driver, a convolution with a recorded stereo spring response,
// a slow random-rate pitch wobble and a wet trim. The character control shortens the response's
// own decay (from its natural 4.8 s down to 0.9 s) by weighting the convolution partitions, and
// sets the trim. From 40 kHz up the convolution runs at half the rate between halfband filters.
struct ReverbSpring
{
    // The installed response at its own rate. Read only once installed: springs that install the
    // same response hold one copy (null until installed).
    std::shared_ptr<const std::vector<float>> impulseL;
    std::shared_ptr<const std::vector<float>> impulseR;
    double impulseRate = 0.0;
    // The installed response already resampled to a process rate (its lead-in trimmed first), so
    // that preparing for that rate needs no resampling. Shared as the response is.
    struct Resampled
    {
        double rate = 0.0;
        std::shared_ptr<const std::vector<float>> left;
        std::shared_ptr<const std::vector<float>> right;
    };
    std::array<Resampled, kSpringProcessRates.size()> resampled{};
    bool hasImpulse = false;
    bool halfRate = true;
    ReverbDriver driver;
    float sampleRate = 48000.0f;
    float processRate = 24000.0f;

    // The half-rate path: per channel one decimator and one interpolator, the pending even
    // sample and the interpolated pair of the last convolution output.
    std::array<HalfbandDecimator, 2> halfDecimators;
    std::array<HalfbandInterpolator, 2> halfInterpolators;
    std::array<float, 2> pending{};
    std::array<float, 2> pairFirst{};
    std::array<float, 2> pairSecond{};
    bool secondOfPair = false;

    ReverbConvolver convolver;
    std::vector<float> delayL;
    std::vector<float> delayR;
    std::size_t delayMask = 0;
    std::size_t writeIndex = 0;
    float modDepth = 0.0f;
    float baseDelay = 2.0f;
    float lfoPhase = 0.0f;
    float delayOffset = 0.0f;
    float delayOffsetStep = 0.0f;
    float lfoRate = 1.0f;
    std::uint32_t randomState = 1374496523u;
    int tickCountdown = 0;
    bool rampsPrimed = false;
    float wetGain = 1.0f;
    float wetGainStep = 0.0f;
    int flushCountdown = 0;

    // True when a response has been installed (it may still need `prepare` for the current rate).
    bool hasInstalledImpulse() const noexcept
    {
        return impulseL != nullptr && !impulseL->empty() && impulseRate > 0.0;
    }

    // Installs a recorded response once: copies it (a null right channel repeats the left one),
    // trims its silent lead-in and keeps it at its own rate. Does nothing when a response is
    // already installed or the data is empty; returns whether it installed. The caller prepares
    // the spring afterwards for the running rate. Allocates.
    bool installImpulse(const float* left, const float* right, int frames, double rate);
    // Adds the installed response resampled to one of kSpringProcessRates, as resampleImpulse
    // makes it from the trimmed response. Ignored for another rate or no data; true when kept.
    bool installResampledImpulse(double rate, const float* left, const float* right, int frames);

    // Re-derives the processed response for the rate from the installed one and clears the
    // running state. Allocates; never call it while audio runs.
    void prepare(double rate);
    void clear() noexcept;
    void process(float inL, float inR, float character, float& outL, float& outR) noexcept;
    void controlTick(float character) noexcept;
    void halfRateStep(float dL, float dR, float& cL, float& cR) noexcept;

    // Shortens both channels in place to the last 10 ms window that holds more than 1e-8 of the
    // loudest window's energy.
    static void trimTail(std::vector<float>& left, std::vector<float>& right, double rate);
    // The delay, in samples at the full rate, of a halfband decimator followed by an interpolator.
    static float measureHalfRateDelay() noexcept;
};

} // namespace zavrin
