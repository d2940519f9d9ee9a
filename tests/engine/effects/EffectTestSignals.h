/*
 * Makes the sines that the effect tests feed in, and reads results back as an amplitude at one
 * frequency, an RMS or a level in dB. StateAudit looks inside the stages: its overloads break
 * filter banks and half-band filters down to single numbers and gather the bad ones in one string,
 * which a test compares with the empty string.
 */
#pragma once

// Signals and measurements shared by the effect-stage tests.

#include "engine/core/HalfbandFilter.h"
#include "engine/effects/StereoHalfband.h"
#include "engine/effects/SympatheticFilterBanks.h"
#include "engine/effects/TrapezoidalSvf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zavrin::test
{

// The angle is worked out from the index in double for each sample, so no phase error builds up
// over long signals.
inline std::vector<float> sineWave(double hz, double sampleRate, int count, float amplitude = 1.0f,
                                   double phase = 0.0)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / sampleRate + phase));
    return out;
}

// Amplitude of the component at `hz` in samples [begin, end), by correlation with a sine and a
// cosine over the range (use a whole number of periods, or a long range, for accuracy).
inline double amplitudeAt(const std::vector<float>& x, double hz, double sampleRate, std::size_t begin,
                          std::size_t end)
{
    double c = 0.0;
    double s = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / sampleRate;
        c += x[i] * std::cos(w);
        s += x[i] * std::sin(w);
    }
    const double n = static_cast<double>(end - begin);
    // For a sine of amplitude A the two sums have a combined length of about A n / 2 whatever the
    // phase, so doubling and dividing by n gives A back. An amplitude of 0.5 over 24000 samples
    // sums to 6000, and 2 x 6000 / 24000 = 0.5. An empty range would divide 0 by 0.
    return 2.0 * std::hypot(c, s) / n;
}

inline double rms(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Half the amplitude gives -6.02 dB; a ratio of 0 gives minus infinity.
inline double toDb(double ratio)
{
    return 20.0 * std::log10(ratio);
}

inline bool isSubnormal(float v)
{
    // Zero has a class of its own, so a state that has come to rest at 0 is not reported.
    return std::fpclassify(v) == FP_SUBNORMAL;
}

// Collects named state values and reports every one that is not finite or is subnormal.
class StateAudit
{
public:
    void add(const std::string& name, float v)
    {
        // std::to_string prints six decimals, so a subnormal shows as 0.000000 and the name has to
        // tell where it is.
        if (!std::isfinite(v) || isSubnormal(v))
            problems += name + "=" + std::to_string(v) + " ";
    }
    // A separate overload keeps doubles from being narrowed: 1e-40 is normal as a double but
    // subnormal as a float.
    void add(const std::string& name, double v)
    {
        if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL)
            problems += name + "=" + std::to_string(v) + " ";
    }
    void add(const std::string& name, const sympathetic::SvfState& s)
    {
        add(name + ".ic1eq", s.ic1eq);
        add(name + ".ic2eq", s.ic2eq);
    }
    void add(const std::string& name, const HalfbandPath& path)
    {
        // Reads the sections in use, not the whole arrays.
        for (int i = 0; i < path.sections; ++i)
        {
            add(name + ".x" + std::to_string(i), path.xPrevious[static_cast<std::size_t>(i)]);
            add(name + ".y" + std::to_string(i), path.yPrevious[static_cast<std::size_t>(i)]);
        }
    }
    void add(const std::string& name, const HalfbandInterpolator& f)
    {
        add(name + ".p0", f.path0);
        add(name + ".p1", f.path1);
    }
    void add(const std::string& name, const HalfbandDecimator& f)
    {
        add(name + ".p0", f.path0);
        add(name + ".p1", f.path1);
        add(name + ".held", f.held);
    }
    void add(const std::string& name, const StereoHalfband& f)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const std::string path = name + ".lane" + std::to_string(lane);
            for (std::size_t i = 0; i < static_cast<std::size_t>(f.sections); ++i)
            {
                add(path + ".x" + std::to_string(i), f.xPrevious[i][lane]);
                add(path + ".y" + std::to_string(i), f.yPrevious[i][lane]);
            }
            add(path + ".held", f.held[lane]);
        }
    }
    template <std::size_t N>
    void add(const std::string& name, const sympathetic::BankBase<N>& bank)
    {
        // Goes through all N slots and not just the active ones, because an idle band still holds
        // its state.
        for (std::size_t i = 0; i < N; ++i)
        {
            const std::string band = name + "[" + std::to_string(i) + "]";
            add(band + ".state", bank.state[i]);
            add(band + ".currentGain", bank.bands[i].currentGain);
            add(band + ".currentLogHz", bank.bands[i].currentLogHz);
        }
    }
    void addSamples(const std::string& name, const std::vector<float>& samples)
    {
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (!std::isfinite(samples[i]) || isSubnormal(samples[i]))
            {
                problems += name + "[" + std::to_string(i) + "]=" + std::to_string(samples[i]) + " ";
                // One bad sample is enough to fail the test; stopping here keeps a signal that
                // stays NaN from flooding the report.
                return;
            }
    }

    std::string problems;
};

} // namespace zavrin::test
