#include "engine/effects/BitCrusherFx.h"

#include "EffectTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::sineWave;
using zavrin::test::toDb;

namespace
{

// Drives a crusher the way the rack does: settings at every 32-sample tick start, then samples.
struct CrusherRig
{
    BitCrusherFx fx;
    BitCrusherSettings settings;
    HarmonyAnalysis analysis;
    int tickPhase = 0;

    explicit CrusherRig(double sampleRate = 48000.0)
    {
        fx.prepare(sampleRate, 32);
        settings.on = true;
        settings.mix = 1.0f;
    }

    void step(float& l, float& r)
    {
        if (tickPhase == 0)
            fx.setTick(settings, analysis);
        fx.processSample(l, r);
        tickPhase = (tickPhase + 1) % 32;
    }

    // Mono in, left channel out (the right channel carries the same signal).
    std::vector<float> run(const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            float l = in[i];
            float r = in[i];
            step(l, r);
            out[i] = l;
        }
        return out;
    }

    std::vector<float> runSilence(int count)
    {
        return run(std::vector<float>(static_cast<std::size_t>(count)));
    }
};

HarmonyAnalysis chordAnalysis(float rootHz, float lowestHz)
{
    HarmonyAnalysis a;
    a.valid = true;
    a.noteCount = 3;
    a.rootHz = rootHz;
    a.lowestHz = lowestHz;
    return a;
}

// The focus tests' two chords: A with five partials and `combinations` of its three combination
// tones, then G with eight partials and the combination tones it is given.
HarmonyAnalysis focusChordOnA(int combinations)
{
    HarmonyAnalysis chord = chordAnalysis(220.0f, 110.0f);
    chord.partialCount = 5;
    chord.partialHz = {220.0f, 440.0f, 660.0f, 880.0f, 1320.0f};
    chord.partialWeights = {1.0f, 0.7f, 0.5f, 0.4f, 0.3f};
    chord.combinationCount = combinations;
    chord.combinationHz = {55.0f, 165.0f, 1100.0f};
    chord.combinationWeights = {1.0f, 0.6f, 0.4f};
    return chord;
}

HarmonyAnalysis focusChordOnG(const HarmonyAnalysis& from)
{
    HarmonyAnalysis chord = from;
    chord.rootHz = 196.0f;
    chord.partialCount = 8;
    chord.partialHz = {196.0f, 392.0f, 588.0f, 784.0f, 980.0f, 1176.0f, 1568.0f, 2352.0f};
    chord.partialWeights = {1.0f, 0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
    return chord;
}

std::vector<float> ramp(int count)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = -0.9f + 1.8f * static_cast<float>(i) / static_cast<float>(count);
    return out;
}

// How often the held sample was replaced while a rising ramp played for one second.
int holdUpdatesPerSecond(CrusherRig& rig, double sampleRate)
{
    const int count = static_cast<int>(sampleRate);
    const std::vector<float> in = ramp(count);
    int updates = 0;
    float previous = rig.fx.heldLeft;
    for (int i = 0; i < count; ++i)
    {
        float l = in[static_cast<std::size_t>(i)];
        float r = l;
        rig.step(l, r);
        if (rig.fx.heldLeft != previous)
            ++updates;
        previous = rig.fx.heldLeft;
    }
    return updates;
}

} // namespace

TEST(BitCrusherFx, WithoutMixItFadesOutAndThenPassesSamplesUntouched)
{
    CrusherRig rig;
    rig.settings.bits = 1.0f;
    rig.settings.rate = 0.6f;
    const std::vector<float> in = sineWave(331.0, 48000.0, 48000, 0.7f);
    const std::vector<float> first(in.begin(), in.begin() + 4800);
    rig.run(first);
    ASSERT_TRUE(rig.fx.active);

    rig.settings.on = false; // the rack sends a mix of 0 as "off"
    rig.settings.mix = 0.0f;
    const std::vector<float> rest(in.begin() + 4800, in.end());
    std::vector<float> out(rest.size());
    int activeSamples = 0;
    for (std::size_t i = 0; i < rest.size(); ++i)
    {
        float l = rest[i];
        float r = l;
        rig.step(l, r);
        out[i] = l;
        activeSamples += rig.fx.active ? 1 : 0;
    }

    // The mix glides to 0 within the first tick; the stage stays active for its 20 ms fade and
    // passes every later sample bit for bit.
    EXPECT_NE(out[0], rest[0]);
    EXPECT_GE(activeSamples, 960);
    EXPECT_LE(activeSamples, 960 + 64);
    EXPECT_FALSE(rig.fx.active);
    for (std::size_t i = 32; i < out.size(); ++i)
        ASSERT_EQ(std::memcmp(&out[i], &rest[i], sizeof(float)), 0) << i;

    // An inactive crusher ignores ticks that leave it off.
    BitCrusherFx idle;
    idle.setTick(BitCrusherSettings{}, HarmonyAnalysis{});
    float l = 0.25f;
    float r = -0.5f;
    idle.processSample(l, r);
    EXPECT_FALSE(idle.active);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.5f);
}

TEST(BitCrusherFx, HoldRateFollowsTheRateControl)
{
    struct Case
    {
        float rate;
        double sampleRate;
        double heldRate;
    };
    const Case cases[] = {
        {0.0f, 48000.0, 48000.0}, // every sample is held
        {0.0f, 44100.0, 44100.0}, // the ratio is clamped to 1
        {1.0f, 48000.0, 500.0},   {1.0f, 96000.0, 500.0}, {0.5f, 48000.0, 48000.0 / std::sqrt(96.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " at " << c.sampleRate);
        CrusherRig rig(c.sampleRate);
        rig.settings.rate = c.rate;
        rig.runSilence(64);
        EXPECT_NEAR(rig.fx.holdRatio, c.heldRate / c.sampleRate, 1e-6);
        EXPECT_NEAR(holdUpdatesPerSecond(rig, c.sampleRate), c.heldRate, 1.5);
    }
}

TEST(BitCrusherFx, QuantisesToTheWordLengthWithHalvesAwayFromZero)
{
    struct Case
    {
        const char* name;
        float x;
        float bits;
        float expected;
    };
    const Case cases[] = {
        {"6 bits", 0.3f, 6.0f, 10.0f / 32.0f},
        {"6 bits negative", -0.3f, 6.0f, -10.0f / 32.0f},
        {"half a step rounds up", 1.0f / 64.0f, 6.0f, 1.0f / 32.0f},
        {"negative half rounds down", -1.0f / 64.0f, 6.0f, -1.0f / 32.0f},
        {"just under half a step", 0.0156f, 6.0f, 0.0f},
        {"16 bits", 0.3f, 16.0f, 9830.0f / 32768.0f},
        {"above full scale", 1.4f, 6.0f, 1.0f},
        {"below full scale", -1.4f, 6.0f, -1.0f},
        {"a fractional word", 0.3f, 6.5f, std::round(0.3f * std::exp2(5.5f)) / std::exp2(5.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(BitCrusherFx::quantize(c.x, c.bits), c.expected);
    }

    // Bits 0 and 1 of the control give 16 and 6 bits; the output sits on that grid, scaled by the
    // makeup gain.
    for (const auto& [bits, depth] : {std::pair{0.0f, 16.0f}, std::pair{1.0f, 6.0f}})
    {
        SCOPED_TRACE(bits);
        CrusherRig rig;
        rig.settings.bits = bits;
        rig.settings.rate = 0.0f;
        const std::vector<float> in = sineWave(440.0, 48000.0, 9600, 0.8f);
        const float scale = std::exp2(depth - 1.0f);
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            float l = in[i];
            float r = l;
            rig.step(l, r);
            if (i < 4800)
                continue; // past the fade-in
            const float steps = l / rig.fx.makeupGain * scale;
            ASSERT_NEAR(steps, std::round(steps), 1e-6f * scale) << i;
        }
        EXPECT_EQ(rig.fx.bitDepth, depth);
    }
}

TEST(BitCrusherFx, MakeupGainStaysWithinSixDecibels)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
        float expected;
    };
    std::vector<float> quietSine = sineWave(500.0, 48000.0, 48000, 0.005f);
    const Case cases[] = {
        // Everything rounds to 0 at 6 bits: the gain would be endless, it stops at +6 dB.
        {"crushed to nothing", quietSine, 1.9952624f},
        // Exactly half a step rounds up to a full step, twice the input: it stops at -6 dB.
        {"crushed to twice the level", std::vector<float>(48000, 1.0f / 64.0f), 0.5011872f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CrusherRig rig;
        rig.settings.bits = 1.0f;
        rig.settings.rate = 0.0f;
        rig.run(c.input);
        EXPECT_EQ(rig.fx.makeupGain, c.expected);
    }

    // Once the input energy has fallen below 1e-9 the gain is frozen.
    CrusherRig rig;
    rig.settings.bits = 1.0f;
    rig.settings.rate = 0.3f;
    rig.run(sineWave(300.0, 48000.0, 24000, 0.4f));
    float frozen = 0.0f;
    int frozenSamples = 0;
    for (int i = 0; i < 4 * 48000; ++i)
    {
        float l = 0.0f;
        float r = 0.0f;
        rig.step(l, r);
        if (rig.fx.energyIn < 1e-9f)
        {
            if (frozenSamples++ == 0)
                frozen = rig.fx.makeupGain;
            ASSERT_EQ(rig.fx.makeupGain, frozen);
        }
    }
    EXPECT_GT(frozenSamples, 48000);
}

TEST(BitCrusherFx, FocusLocksTheHoldRateToTheChordRoot)
{
    struct Case
    {
        const char* name;
        float rootHz;
        float lock;
        double lockedHz;
    };
    const Case cases[] = {
        {"nearest multiple above on a log scale", 110.0f, 1.0f, 550.0},
        {"nearest fraction of a high root", 800.0f, 1.0f, 400.0},
        {"half way in the log domain", 110.0f, 0.5f, std::sqrt(500.0 * 550.0)},
        {"no lock", 110.0f, 0.0f, 500.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CrusherRig rig;
        rig.settings.rate = 1.0f; // a free rate of 500 Hz
        rig.settings.focus = true;
        rig.settings.lock = c.lock;
        rig.analysis = chordAnalysis(c.rootHz, 220.0f);
        rig.run(sineWave(220.0, 48000.0, 48000, 0.3f));
        EXPECT_NEAR(rig.fx.heldRate, c.lockedHz, 0.05);
        EXPECT_NEAR(holdUpdatesPerSecond(rig, 48000.0), c.lockedHz, 1.5);
    }
}

TEST(BitCrusherFx, FocusEmphasisesPartialsAndNotchesCombinationTones)
{
    CrusherRig rig;
    rig.settings.bits = 0.0f;
    rig.settings.rate = 0.0f;
    rig.settings.focus = true;
    rig.settings.lock = 0.0f;
    rig.settings.depth = 1.0f;
    rig.analysis = chordAnalysis(110.0f, 220.0f);
    rig.analysis.partialCount = 1;
    rig.analysis.partialHz[0] = 1000.0f;
    rig.analysis.partialWeights[0] = 1.0f;
    rig.analysis.combinationCount = 1;
    rig.analysis.combinationHz[0] = 2000.0f;
    rig.analysis.combinationWeights[0] = 1.0f;

    const int count = 96000;
    std::vector<float> in(static_cast<std::size_t>(count));
    for (double hz : {1000.0, 1400.0, 2000.0})
    {
        const std::vector<float> tone = sineWave(hz, 48000.0, count, 0.2f);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] += tone[i];
    }
    const std::vector<float> out = rig.run(in);
    const auto level = [&](double hz) { return amplitudeAt(out, hz, 48000.0, 48000, 96000); };
    EXPECT_NEAR(toDb(level(1000.0) / level(1400.0)), 6.0, 1.0);
    EXPECT_NEAR(toDb(level(2000.0) / level(1400.0)), -12.0, 1.5);
}

TEST(BitCrusherFx, FocusTakesTheLowEndFromTheCleanInput)
{
    // A 20 Hz tone crushed to 6 bits grows odd harmonics and loses level; well below the crossover
    // (1.5 x the lowest note, 300 Hz here) the focus replaces the crushed signal by the clean one.
    double harmonic[2] = {};
    double fundamental[2] = {};
    for (int focus = 0; focus < 2; ++focus)
    {
        CrusherRig rig;
        rig.settings.bits = 1.0f;
        rig.settings.rate = 0.0f;
        rig.settings.focus = focus == 1;
        rig.settings.lock = 0.0f;
        rig.settings.depth = 1.0f;
        rig.analysis = chordAnalysis(110.0f, 200.0f);
        const std::vector<float> out = rig.run(sineWave(20.0, 48000.0, 96000, 0.05f));
        harmonic[focus] = amplitudeAt(out, 60.0, 48000.0, 48000, 96000);
        fundamental[focus] = amplitudeAt(out, 20.0, 48000.0, 48000, 96000);
    }
    EXPECT_GT(harmonic[0], 0.003);
    EXPECT_LT(harmonic[1], 0.35 * harmonic[0]);
    EXPECT_GT(std::fabs(fundamental[0] - 0.05), 0.0015);
    EXPECT_NEAR(fundamental[1], 0.05, 0.0003);
}

TEST(BitCrusherFx, FocusWithoutAValidChordIsThePlainCrusher)
{
    CrusherRig plain;
    CrusherRig focused;
    for (CrusherRig* rig : {&plain, &focused})
    {
        rig->settings.bits = 0.7f;
        rig->settings.rate = 0.4f;
        rig->settings.mix = 0.8f;
    }
    focused.settings.focus = true;
    focused.settings.gainDb = 6.0f;
    const std::vector<float> in = sineWave(247.0, 48000.0, 24000, 0.6f);
    const std::vector<float> a = plain.run(in);
    const std::vector<float> b = focused.run(in);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;

    // A chord that goes away: the focus fades, the lock lets go and the banks fall quiet.
    focused.analysis = chordAnalysis(98.0f, 196.0f);
    focused.analysis.partialCount = 2;
    focused.analysis.partialHz = {392.0f, 588.0f};
    focused.analysis.partialWeights = {1.0f, 0.5f};
    focused.run(in);
    EXPECT_EQ(focused.fx.focusFade, 1.0f);
    EXPECT_TRUE(focused.fx.bellLeft.active[0]);
    focused.analysis = HarmonyAnalysis{};
    focused.run(in);
    EXPECT_EQ(focused.fx.focusFade, 0.0f);
    EXPECT_EQ(focused.fx.focusDepth.current, 0.0f);
    EXPECT_FALSE(focused.fx.focusActive);
    EXPECT_FALSE(focused.fx.bellLeft.active[0]);
    EXPECT_NEAR(focused.fx.holdRatio, plain.fx.holdRatio, 1e-12);
}

TEST(BitCrusherFx, SilenceAfterABurstLeavesCleanStateAndAllocatesNothing)
{
    CrusherRig rig;
    rig.settings.bits = 0.8f;
    rig.settings.rate = 0.7f;
    rig.settings.focus = true;
    rig.analysis = chordAnalysis(110.0f, 220.0f);
    rig.analysis.partialCount = 3;
    rig.analysis.partialHz = {440.0f, 660.0f, 1320.0f};
    rig.analysis.partialWeights = {1.0f, 0.7f, 0.4f};
    rig.analysis.combinationCount = 2;
    rig.analysis.combinationHz = {550.0f, 770.0f};
    rig.analysis.combinationWeights = {1.0f, 0.5f};

    std::vector<float> out(static_cast<std::size_t>(48000 * 10 + 4800));
    zavrin::test::AllocationScope scope;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float l = i < 4800 ? (i % 53 < 26 ? 0.95f : -0.95f) : 0.0f;
        float r = -l;
        rig.step(l, r);
        out[i] = l;
    }
    EXPECT_EQ(scope.count(), 0);

    const BitCrusherFx& fx = rig.fx;
    zavrin::test::StateAudit audit;
    audit.addSamples("out", out);
    for (const auto& [name, s] : {std::pair{"antiAliasLeft", fx.antiAliasLeft},
                                  {"antiAliasRight", fx.antiAliasRight},
                                  {"crossoverDryLeft", fx.crossoverDryLeft},
                                  {"crossoverDryRight", fx.crossoverDryRight},
                                  {"crossoverWetLeft", fx.crossoverWetLeft},
                                  {"crossoverWetRight", fx.crossoverWetRight}})
        audit.add(name, s);
    audit.add("bellLeft", fx.bellLeft);
    audit.add("bellRight", fx.bellRight);
    audit.add("notchLeft", fx.notchLeft);
    audit.add("notchRight", fx.notchRight);
    for (float v : fx.dryLeft)
        audit.add("dryLeft", v);
    audit.add("heldLeft", fx.heldLeft);
    audit.add("heldRight", fx.heldRight);
    audit.add("energyIn", fx.energyIn);
    audit.add("energyOut", fx.energyOut);
    audit.add("makeupGain", fx.makeupGain);
    EXPECT_EQ(audit.problems, "");
    EXPECT_EQ(out.back(), 0.0f);
}

TEST(BitCrusherFx, SilenceRestsTheFiltersYetSoundsBitForBitAsTheFullWork)
{
    // One crusher takes the shortcut on silence, the other does the full work: music, five seconds
    // of silence, then music again, with the focus (its banks, crossover and anti-aliasing) off
    // and on.
    struct Case
    {
        bool focus;
        float rate;
    };
    for (const Case c : {Case{false, 0.5f}, Case{true, 0.7f}})
    {
        CrusherRig quick;
        CrusherRig full;
        full.fx.skipSilence = false;
        for (CrusherRig* rig : {&quick, &full})
        {
            rig->settings.focus = c.focus;
            rig->settings.rate = c.rate;
            rig->settings.mix = 0.8f;
            rig->analysis = chordAnalysis(220.0f, 110.0f);
        }
        const std::vector<float> music = sineWave(330.0, 48000.0, 9600, 0.5f);
        bool rested = false;
        std::size_t at = 0;
        for (const std::vector<float>& in : {music, std::vector<float>(240000, 0.0f), music})
            for (const float x : in)
            {
                if (c.focus && at == 9600 + 224000)
                    for (CrusherRig* rig : {&quick, &full})
                    {
                        // Resting by now; a filter that rings at a tick start takes the full work.
                        ASSERT_EQ(rig->tickPhase, 0);
                        ASSERT_TRUE(rig != &quick || rig->fx.filtersResting);
                        rig->fx.crossoverWetLeft.ic1eq = 0.01f;
                        rig->fx.bellRight.state[0].ic1eq = 0.01f;
                    }
                float l1 = x;
                float r1 = 0.5f * x;
                float l2 = x;
                float r2 = 0.5f * x;
                quick.step(l1, r1);
                full.step(l2, r2);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2))
                    << c.focus << " " << at;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2))
                    << c.focus << " " << at;
                rested = rested || quick.fx.filtersResting;
                ++at;
            }
        EXPECT_TRUE(rested) << c.focus;
        EXPECT_FALSE(quick.fx.filtersResting) << c.focus;
        EXPECT_EQ(quick.fx.makeupGain, full.fx.makeupGain) << c.focus;
        EXPECT_EQ(quick.fx.phase, full.fx.phase) << c.focus;
    }
}

TEST(BitCrusherFx, FocusBanksInLanesSoundBitForBitAsTheBanksOneAtATime)
{
    // Two chords with different band counts (bands switch on and off between ticks), the focus
    // switched off part way (the banks glide out), silence (the banks rest) and music again.
    const HarmonyAnalysis first = focusChordOnA(3);
    HarmonyAnalysis second = focusChordOnG(first);
    second.combinationCount = 1;

    CrusherRig lanes;
    CrusherRig plain;
    plain.fx.useLanes = false;
    for (CrusherRig* rig : {&lanes, &plain})
    {
        rig->settings.focus = true;
        rig->settings.rate = 0.6f;
        rig->settings.mix = 0.9f;
        rig->settings.depth = 1.0f;
    }
    const std::vector<float> music = sineWave(261.6, 48000.0, 24000, 0.6f);
    std::vector<float> in;
    for (int part = 0; part < 4; ++part)
        in.insert(in.end(), music.begin(), music.end());
    in.insert(in.end(), 48000, 0.0f);
    in.insert(in.end(), music.begin(), music.end());
    bool ranInLanes = false;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        for (CrusherRig* rig : {&lanes, &plain})
        {
            rig->analysis = i < 30000 ? first : second;
            rig->settings.focus = i < 60000 || i >= 144000;
        }
        float l1 = in[i];
        float r1 = -0.7f * in[i];
        float l2 = l1;
        float r2 = r1;
        lanes.step(l1, r1);
        plain.step(l2, r2);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
        ranInLanes = ranInLanes || (lanes.fx.bellLanes.ready && lanes.fx.bellLeft.active[4]);
        ASSERT_FALSE(plain.fx.bellLanes.ready);
    }
    EXPECT_TRUE(ranInLanes);
    EXPECT_EQ(lanes.fx.makeupGain, plain.fx.makeupGain);
}

TEST(BitCrusherFx, FocusChainInHalvesOverPiecesSoundsBitForBitAsSampleBySample)
{
    // One crusher is handed pieces of several lengths, its focus banks run as one chain in two
    // halves; the other runs sample by sample. Two chords with different band counts (odd and even
    // chains), a hold rate locked to the root (the anti-alias filter runs), the focus switched off
    // part way (the banks glide out), silence (the filters rest) and music again.
    const HarmonyAnalysis first = focusChordOnA(2);
    HarmonyAnalysis second = focusChordOnG(first);
    second.combinationCount = 3;
    second.combinationHz = {49.0f, 147.0f, 1100.0f};

    const std::vector<float> music = sineWave(261.6, 48000.0, 24000, 0.6f);
    std::vector<float> in;
    for (int part = 0; part < 4; ++part)
        in.insert(in.end(), music.begin(), music.end());
    in.insert(in.end(), 48000, 0.0f);
    in.insert(in.end(), music.begin(), music.end());
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const int piece : {32, 7, 2})
    {
        SCOPED_TRACE(piece);
        CrusherRig piped;
        CrusherRig plain;
        plain.fx.usePipe = false;
        for (CrusherRig* rig : {&piped, &plain})
        {
            rig->settings.focus = true;
            rig->settings.rate = 0.6f;
            rig->settings.mix = 0.9f;
            rig->settings.depth = 1.0f;
            rig->settings.lock = 0.9f;
        }
        std::vector<float> pipedLeft = in;
        std::vector<float> pipedRight(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            pipedRight[i] = -0.7f * in[(i + 97) % in.size()];
        std::vector<float> plainLeft = pipedLeft;
        std::vector<float> plainRight = pipedRight;
        bool ranPiped = false;
        for (std::size_t t = 0; t * 32 < in.size(); ++t)
        {
            for (CrusherRig* rig : {&piped, &plain})
            {
                rig->analysis = t * 32 < 30000 ? first : second;
                rig->settings.focus = t * 32 < 60000 || t * 32 >= 144000;
                rig->fx.setTick(rig->settings, rig->analysis);
            }
            ranPiped =
                ranPiped || (piped.fx.focusActive && piped.fx.bellLanes.ready && !piped.fx.filtersResting);
            for (std::size_t start = t * 32; start < t * 32 + 32; start += static_cast<std::size_t>(piece))
            {
                const int n = static_cast<int>(
                    std::min<std::size_t>(static_cast<std::size_t>(piece), t * 32 + 32 - start));
                piped.fx.processBlock(&pipedLeft[start], &pipedRight[start], n);
                plain.fx.processBlock(&plainLeft[start], &plainRight[start], n);
            }
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
            {
                ASSERT_EQ(bits(pipedLeft[i]), bits(plainLeft[i])) << i;
                ASSERT_EQ(bits(pipedRight[i]), bits(plainRight[i])) << i;
            }
            const BitCrusherFx& p = piped.fx;
            const BitCrusherFx& q = plain.fx;
            ASSERT_TRUE(p.writeIndex == q.writeIndex && p.dryZeroRun == q.dryZeroRun &&
                        p.energyCounter == q.energyCounter && p.phase == q.phase &&
                        bits(p.makeupGain) == bits(q.makeupGain) && bits(p.energyOut) == bits(q.energyOut) &&
                        bits(p.focusDepth.current) == bits(q.focusDepth.current) &&
                        bits(p.onFade.current) == bits(q.onFade.current))
                << t;
        }
        EXPECT_TRUE(ranPiped);
        EXPECT_GT(piped.fx.focusPipe.bands, 0u);
        EXPECT_EQ(plain.fx.focusPipe.bands, 0u);
    }
}

TEST(BitCrusherFx, SilenceHandedOverInPiecesMatchesTheCrusherSampleBySample)
{
    // One crusher is handed every all-+0 piece at once, the other runs sample by sample: music, a
    // long silence (the filters and energies come to rest), a mix glide, a mix that is not a number
    // and a switch-off and back on inside it, a stretch of -0, then music again; with the focus off and on, in pieces that
    // cross the ticks and the hold periods.
    struct Case
    {
        const char* name;
        bool focus;
        int piece;
        std::size_t tick;      // 24 puts the dry ring's wrap inside pieces
        bool partials = false; // the chord brings partial bells and combination notches
    };
    const std::vector<float> music = sineWave(330.0, 48000.0, 9600, 0.5f);
    std::vector<float> in = music;
    in.resize(in.size() + 320000, 0.0f);
    in.insert(in.end(), music.begin(), music.end());
    for (std::size_t i = 245000; i < 245000 + 3000; ++i)
        in[i] = -0.0f;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case c :
         {Case{"free, whole ticks", false, 32, 32}, Case{"free, pieces of 7", false, 7, 24},
          Case{"focus, pieces of 5", true, 5, 32}, Case{"focus with bands, whole ticks", true, 32, 32, true}})
    {
        SCOPED_TRACE(c.name);
        CrusherRig quick;
        CrusherRig full;
        quick.fx.prepare(48000.0, static_cast<int>(c.tick));
        full.fx.prepare(48000.0, static_cast<int>(c.tick));
        const std::size_t tick = c.tick;
        std::vector<float> quickLeft = in;
        std::vector<float> quickRight = in;
        std::vector<float> fullLeft = in;
        std::vector<float> fullRight = in;
        bool rested = false;
        for (std::size_t t = 0; t * tick < in.size(); ++t)
        {
            for (CrusherRig* rig : {&quick, &full})
            {
                rig->settings.focus = c.focus;
                rig->settings.rate = 0.7f;
                const std::size_t at = t * tick; // the sample the tick starts at
                rig->settings.mix = at > 224000 && at < 224320 ? 0.3f : 0.8f;
                if (at / tick == 233600 / tick)
                    rig->settings.mix = std::numeric_limits<float>::quiet_NaN(); // outputs not +0
                rig->settings.on = at < 256000 || at > 256640;
                rig->analysis = c.partials ? focusChordOnA(2) : chordAnalysis(220.0f, 110.0f);
                rig->fx.setTick(rig->settings, rig->analysis);
            }
            const std::size_t end = std::min(t * tick + tick, in.size());
            for (std::size_t i = t * tick; i < end; ++i)
                full.fx.processSample(fullLeft[i], fullRight[i]);
            for (std::size_t start = t * tick; start < end; start += static_cast<std::size_t>(c.piece))
            {
                const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(c.piece), end - start);
                bool silent = true;
                for (std::size_t i = start; i < start + n; ++i)
                    silent = silent && bits(quickLeft[i]) == 0u && bits(quickRight[i]) == 0u;
                if (silent)
                    quick.fx.processSilence(&quickLeft[start], &quickRight[start], static_cast<int>(n));
                else
                    for (std::size_t i = start; i < start + n; ++i)
                        quick.fx.processSample(quickLeft[i], quickRight[i]);
                rested = rested || (silent && quick.fx.filtersResting && quick.fx.energyIn == 0.0f);
            }
            for (std::size_t i = t * tick; i < end; ++i)
            {
                ASSERT_EQ(bits(quickLeft[i]), bits(fullLeft[i])) << i;
                ASSERT_EQ(bits(quickRight[i]), bits(fullRight[i])) << i;
            }
            const BitCrusherFx& q = quick.fx;
            const BitCrusherFx& f = full.fx;
            ASSERT_TRUE(q.phase == f.phase && bits(q.heldLeft) == bits(f.heldLeft) &&
                        bits(q.heldRight) == bits(f.heldRight) && q.energyCounter == f.energyCounter &&
                        q.writeIndex == f.writeIndex && q.dryZeroRun == f.dryZeroRun && q.active == f.active)
                << t;
            ASSERT_TRUE(bits(q.onFade.current) == bits(f.onFade.current) &&
                        bits(q.mixRamp.current) == bits(f.mixRamp.current) &&
                        bits(q.focusGain.current) == bits(f.focusGain.current) &&
                        bits(q.focusDepth.current) == bits(f.focusDepth.current))
                << t;
            ASSERT_EQ(0, std::memcmp(q.dryLeft.data(), f.dryLeft.data(), sizeof(q.dryLeft))) << t;
            ASSERT_EQ(0, std::memcmp(q.dryRight.data(), f.dryRight.data(), sizeof(q.dryRight))) << t;
        }
        EXPECT_TRUE(rested);
        // Silence whose filters still ring runs the focus chain in pieces, as music does (quick
        // hands music over sample by sample, so only its silent pieces can have run the chain).
        EXPECT_EQ(c.partials, quick.fx.focusPipe.bands > 0u);
    }
}

TEST(BitCrusherFx, SkippedSteadyFocusUpdatesSoundBitForBitAsFullOnes)
{
    // A chord held until the focus banks settle, a second chord (bands glide and switch on), a
    // depth change, the focus switched off (the banks glide out) and on again: one crusher skips
    // the focus updates that would change nothing, the other runs each in full.
    const HarmonyAnalysis first = focusChordOnA(3);
    HarmonyAnalysis second = focusChordOnG(first);
    second.combinationCount = 1;
    CrusherRig skipping;
    CrusherRig full;
    full.fx.skipSteadyFocus = false;
    const std::vector<float> music = sineWave(261.6, 48000.0, 24000, 0.6f);
    std::vector<float> in;
    for (int part = 0; part < 8; ++part)
        in.insert(in.end(), music.begin(), music.end());
    std::vector<int> skippedBy; // updates skipped by the end of each section
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (i == 48000 || i == 96000 || i == 130000 || i == in.size() - 1)
            skippedBy.push_back(skipping.fx.steadyFocusSkipped);
        for (CrusherRig* rig : {&skipping, &full})
        {
            rig->analysis = i < 48000 ? first : second;
            rig->settings.focus = i < 130000 || i >= 140000;
            rig->settings.depth = i < 96000 ? 1.0f : 0.6f;
            rig->settings.rate = 0.6f;
            rig->settings.mix = 0.9f;
        }
        float l1 = in[i];
        float r1 = -0.7f * in[i];
        float l2 = l1;
        float r2 = r1;
        skipping.step(l1, r1);
        full.step(l2, r2);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
    }
    ASSERT_EQ(skippedBy.size(), 4u);
    EXPECT_GT(skippedBy[0], 100);
    EXPECT_GT(skippedBy[1], skippedBy[0] + 100);
    EXPECT_GT(skippedBy[2], skippedBy[1] + 100);
    EXPECT_GT(skippedBy[3], skippedBy[2] + 100);
    EXPECT_EQ(full.fx.steadyFocusSkipped, 0);
}
