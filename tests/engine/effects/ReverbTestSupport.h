#pragma once

// Signals and measurements shared by the reverb tests: a synthetic spring-like response, decay
// time measurement and an audit of every float a reverb keeps.

#include "EffectTestSignals.h"
#include "engine/effects/ReverbFx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace zavrin::test
{

struct StereoSignal
{
    std::vector<float> left;
    std::vector<float> right;
};

// Uniform in -1..1 from a seeded xorshift32 generator.
class TestNoise
{
public:
    explicit TestNoise(std::uint32_t seed) : state(seed == 0 ? 1u : seed) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

private:
    std::uint32_t state;
};

// A stand-in for a recorded spring response: `leadIn` samples of silence, then seeded noise with a
// few downward chirps, decaying exponentially with the given 60 dB time. The channels differ.
inline StereoSignal springLikeImpulse(double rate, double seconds, double t60, std::uint32_t seed,
                                      int leadIn = 0)
{
    const auto length = static_cast<std::size_t>(seconds * rate);
    StereoSignal s;
    s.left.assign(length, 0.0f);
    s.right.assign(length, 0.0f);
    TestNoise noiseL(seed);
    TestNoise noiseR(seed * 7919u + 13u);
    for (std::size_t i = static_cast<std::size_t>(std::max(0, leadIn)); i < length; ++i)
    {
        const double t = static_cast<double>(i - static_cast<std::size_t>(std::max(0, leadIn))) / rate;
        const double envelope = std::exp(-6.907755 * t / t60);
        // Chirps falling from 3 kHz towards 300 Hz every 60 ms, like the dispersion of a spring.
        const double cycle = std::fmod(t, 0.06) / 0.06;
        const double chirp = std::sin(2.0 * std::numbers::pi * (3000.0 - 2700.0 * cycle) * t);
        s.left[i] = static_cast<float>(envelope * (0.7 * noiseL.next() + 0.3 * chirp));
        s.right[i] = static_cast<float>(envelope * (0.7 * noiseR.next() - 0.3 * chirp));
    }
    return s;
}

// Band-passes a signal around `hz` (two state-variable band-passes in series, Q about 1.4).
inline std::vector<float> bandPassed(const std::vector<float>& x, double hz, double rate)
{
    using namespace zavrin::sympathetic;
    const SvfCoefficients c = svfCoefficientsAt(static_cast<float>(hz), static_cast<float>(rate), 0.7f);
    SvfState a;
    SvfState b;
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const float first = c.k * svfStep(c, a, x[i]).bp;
        y[i] = c.k * svfStep(c, b, first).bp;
    }
    return y;
}

// The 60 dB decay time of a response from the slope of its Schroeder energy decay curve between
// -10 dB and -30 dB (extrapolated by 3), late enough to leave the build-up of a diffuse tail out.
// Both channels count. Returns -1 when the curve never reaches -30 dB.
inline double measureT60(const std::vector<float>& left, const std::vector<float>& right, double rate,
                         std::size_t begin = 0)
{
    const std::size_t n = std::min(left.size(), right.size());
    std::vector<double> edc(n + 1, 0.0);
    for (std::size_t i = n; i > begin; --i)
        edc[i - 1] = edc[i] + static_cast<double>(left[i - 1]) * left[i - 1] +
                     static_cast<double>(right[i - 1]) * right[i - 1];
    const double total = edc[begin];
    if (total <= 0.0)
        return -1.0;
    std::size_t at10 = 0;
    std::size_t at30 = 0;
    for (std::size_t i = begin; i < n; ++i)
    {
        const double db = 10.0 * std::log10(std::max(1e-300, edc[i] / total));
        if (at10 == 0 && db <= -10.0)
            at10 = i;
        if (db <= -30.0)
        {
            at30 = i;
            break;
        }
    }
    if (at10 == 0 || at30 == 0)
        return -1.0;
    return 3.0 * static_cast<double>(at30 - at10) / rate;
}

// Every float of a reverb that carries signal from one sample to the next, checked for NaN,
// infinity and subnormals.
class ReverbAudit
{
public:
    void floats(const std::string& name, const std::vector<float>& v) { audit.addSamples(name, v); }
    void value(const std::string& name, float v) { audit.add(name, v); }
    void biquad(const std::string& name, const ReverbBiquad& b)
    {
        audit.add(name + ".z1", b.z1);
        audit.add(name + ".z2", b.z2);
    }
    template <std::size_t N>
    void biquads(const std::string& name, const std::array<ReverbBiquad, N>& set)
    {
        for (std::size_t i = 0; i < N; ++i)
            biquad(name + std::to_string(i), set[i]);
    }
    void late(const std::string& name, const ReverbLateNetwork& n)
    {
        floats(name + ".buffer", n.buffer);
        for (std::size_t j = 0; j < ReverbLateNetwork::kLines; ++j)
        {
            const ReverbLoopLoss& l = n.loss[j];
            const std::string line = name + ".loss" + std::to_string(j);
            for (float v : {l.lowX1, l.lowX2, l.lowY1, l.lowY2, l.highX1, l.highY1})
                audit.add(line, v);
            audit.add(name + ".powerA", n.powerA[j]);
            audit.add(name + ".powerB", n.powerB[j]);
            audit.add(name + ".powerAB", n.powerAB[j]);
            audit.add(name + ".lfoOffset", n.lfoOffsets[j]);
        }
    }
    void plate(const ReverbPlate& p)
    {
        floats("plate.predelay", p.predelay.buffer);
        floats("plate.allpasses", p.allpassStorage);
        biquads("plate.inputHighpass", p.inputHighpass);
        biquads("plate.inputBell", p.inputBell);
        biquads("plate.inputLowpass", p.inputLowpass);
        biquads("plate.outputLowBell", p.outputLowBell);
        biquads("plate.outputMidBell", p.outputMidBell);
        value("plate.wetGain", p.wetGain);
        late("plate.late", p.late);
    }
    void room(const ReverbRoomCloud& r)
    {
        floats("room.predelay", r.predelay.buffer);
        floats("room.allpasses", r.allpassStorage);
        biquads("room.inputHighpass", r.inputHighpass);
        biquads("room.lateLowpass", r.lateLowpass);
        biquads("room.earlyLowpass", r.earlyLowpass);
        biquads("room.outputLowBell", r.outputLowBell);
        biquads("room.outputMidBell", r.outputMidBell);
        for (float g : r.lateGains)
            value("room.lateGains", g);
        late("room.late", r.late);
    }
    void segment(const std::string& name, const ReverbConvolver::Segment& s)
    {
        for (const auto* v : {&s.inputLeftRe, &s.inputLeftIm, &s.inputRightRe, &s.inputRightIm, &s.accLeftRe,
                              &s.accLeftIm, &s.accRightRe, &s.accRightIm, &s.inputL, &s.inputR, &s.outputL,
                              &s.outputR, &s.workRe, &s.workIm})
            floats(name, *v);
    }
    void spring(const ReverbSpring& s)
    {
        floats("spring.delayL", s.delayL);
        floats("spring.delayR", s.delayR);
        segment("spring.head", s.convolver.headSegment);
        segment("spring.tail", s.convolver.tailSegment);
        for (const auto& c : s.driver.channels)
        {
            audit.add("spring.driver.firstUp", c.firstUp);
            audit.add("spring.driver.secondUp", c.secondUp);
            audit.add("spring.driver.secondDown", c.secondDown);
            audit.add("spring.driver.firstDown", c.firstDown);
        }
        for (std::size_t c = 0; c < 2; ++c)
        {
            audit.add("spring.halfDecimator", s.halfDecimators[c]);
            audit.add("spring.halfInterpolator", s.halfInterpolators[c]);
            value("spring.pending", s.pending[c]);
            value("spring.pairFirst", s.pairFirst[c]);
            value("spring.pairSecond", s.pairSecond[c]);
        }
    }
    void frame(const ReverbFx& fx)
    {
        spring(*fx.spring);
        plate(*fx.plate);
        room(*fx.room);
        biquad("sideHighpass", fx.sideHighpass);
        value("ducker.peak", fx.ducker.peak);
        value("ducker.reductionDb", fx.ducker.reductionDb);
        value("ducker.gain", fx.ducker.gain);
        floats("sympathize.allpasses", fx.sympathize.allpassBuffer);
        // While the shelves run in lanes their live states are there.
        const auto& lanes = fx.sympathize.shelfLanes;
        const bool inLanes = fx.sympathize.shelvesInLanes;
        audit.add("sympathize.shelfL",
                  inLanes ? SvfState{lanes.s1[0], lanes.s2[0]} : fx.sympathize.shelfL.state);
        audit.add("sympathize.shelfR",
                  inLanes ? SvfState{lanes.s1[1], lanes.s2[1]} : fx.sympathize.shelfR.state);
        value("currentGain", fx.currentGain);
        value("previousGain", fx.previousGain);
    }

    const std::string& problems() const { return audit.problems; }

private:
    StateAudit audit;
};

} // namespace zavrin::test
