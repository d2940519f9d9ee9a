#include "tools/resgen/Dsp.h"
#include "tools/resgen/SpringImpulse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zavrin::resgen;

namespace
{

constexpr double kRate = 48000.0;

// Half a second of a harmonic tone: harmonic h (1-based) at amplitude amplitudes[h - 1].
std::vector<float> tone(double hz, const std::vector<double>& amplitudes, double seconds = 0.6)
{
    std::vector<float> samples(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double value = 0.0;
        for (size_t h = 0; h < amplitudes.size(); ++h)
            value += amplitudes[h] *
                     std::sin(2.0 * kPi * hz * static_cast<double>(h + 1) * static_cast<double>(i) / kRate +
                              0.3 * h);
        samples[i] = static_cast<float>(0.3 * value);
    }
    return samples;
}

double cents(double measured, double reference)
{
    return 1200.0 * std::log2(measured / reference);
}

} // namespace

TEST(PitchMeasurement, FindsTheFundamentalAndItsOctave)
{
    const double sharp = 440.0 * std::pow(2.0, 30.0 / 1200.0);
    struct Case
    {
        const char* name;
        double hz;
        std::vector<double> amplitudes;
        double expectedHz; // where the key says the sound should be
        double measuredHz;
    };
    const Case cases[] = {
        {"a sine", 440.0, {1.0}, 440.0, 440.0},
        {"a bright tone", 110.0, {1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12}, 110.0, 110.0},
        {"a tone without its fundamental", 55.0, {0.0, 1.0, 0.8, 0.6, 0.5, 0.4, 0.3}, 55.0, 55.0},
        {"a low piano-like tone",
         27.5,
         {0.1, 0.6, 0.8, 1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2},
         27.5,
         27.5},
        {"30 cents sharp", sharp, {1.0, 0.4, 0.2}, 440.0, sharp},
        {"an octave above its key", 880.0, {1.0, 0.5, 0.3}, 440.0, 880.0},
        {"two octaves above its key", 1760.0, {1.0}, 440.0, 1760.0},
        {"an octave below its key", 220.0, {1.0, 0.6, 0.4, 0.3}, 440.0, 220.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto samples = tone(c.hz, c.amplitudes);
        const double measured = measurePitchHz(samples, 0, c.expectedHz, kRate);
        ASSERT_GT(measured, 0.0);
        EXPECT_NEAR(cents(measured, c.measuredHz), 0.0, 1.0);
    }
}

TEST(PitchMeasurement, NoiseHasNoPitch)
{
    XorShift32 random(7);
    std::vector<float> noise(static_cast<size_t>(0.6 * kRate));
    for (auto& sample : noise)
        sample = static_cast<float>(0.3 * random.nextBipolar());
    EXPECT_EQ(measurePitchHz(noise, 0, 440.0, kRate), 0.0);
}

TEST(ReverberationTime, MeasuresTheSlopeOfAnExponentialDecay)
{
    for (double rt60 : {0.8, 2.0, 4.8})
    {
        SCOPED_TRACE(rt60);
        XorShift32 random(11);
        std::vector<float> response(static_cast<size_t>(6.0 * kRate));
        for (size_t i = 0; i < response.size(); ++i)
        {
            // Amplitude falls by 60 dB over rt60 seconds.
            const double envelope = std::pow(10.0, -3.0 * static_cast<double>(i) / kRate / rt60);
            response[i] = static_cast<float>(envelope * random.nextBipolar());
        }
        EXPECT_NEAR(schroederRt60(response, kRate), rt60, 0.02 * rt60);
    }
    EXPECT_EQ(schroederRt60(std::vector<float>(1000, 0.0f), kRate), 0.0) << "silence has no decay";
}
