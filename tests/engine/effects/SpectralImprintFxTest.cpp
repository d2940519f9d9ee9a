#include "engine/effects/SpectralImprintFx.h"

#include "EffectTestSignals.h"
#include "HarmonyTestFrames.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::analysisOf;
using zavrin::test::chordFrame;
using zavrin::test::rms;
using zavrin::test::sineWave;
using zavrin::test::toDb;

namespace
{

constexpr double kRate = 48000.0;
constexpr double kLowHz = 176.475062;  // centre of band 3
constexpr double kHighHz = 3210.15241; // centre of band 14

using ImprintRig = zavrin::test::ChordStageRig<SpectralImprintFx, SpectralImprintSettings>;

std::vector<float> twoTones(double lowAmplitude, double highAmplitude, int count)
{
    std::vector<float> x = sineWave(kLowHz, kRate, count, static_cast<float>(lowAmplitude));
    const std::vector<float> y = sineWave(kHighHz, kRate, count, static_cast<float>(highAmplitude));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += y[i];
    return x;
}

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two tuned stages at full depth and mix on one chord; the second does the full work on silence.
void setUpQuickAndFull(ImprintRig& quick, ImprintRig& full)
{
    full.fx.skipSilence = false;
    for (ImprintRig* rig : {&quick, &full})
    {
        rig->settings.tuned = true;
        rig->settings.depth = 1.0f;
        rig->settings.mix = 1.0f;
        rig->setChord(chordFrame({48, 52, 55}, 1));
    }
}

} // namespace

TEST(SpectralImprintFx, FrameSizeAndBandBinsFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int fftSize;
        int hopSize;
    };
    for (const Case c : {Case{44100.0, 1024, 256}, Case{48000.0, 1024, 256}, Case{50000.0, 1024, 256},
                         Case{96000.0, 2048, 512}, Case{192000.0, 2048, 512}})
    {
        SCOPED_TRACE(c.sampleRate);
        SpectralImprintFx fx;
        fx.prepare(c.sampleRate, 32);
        EXPECT_EQ(fx.fftSize, c.fftSize);
        EXPECT_EQ(fx.hopSize, c.hopSize);
        EXPECT_EQ(static_cast<int>(fx.ring.size()), c.fftSize);
        EXPECT_FALSE(fx.active);
        // Every band has bins, within the spectrum's lower half, in rising order.
        for (int b = 0; b < SpectralImprintFx::kBands; ++b)
        {
            const auto i = static_cast<std::size_t>(b);
            EXPECT_GE(fx.binLow[i], 1);
            EXPECT_GT(fx.binHigh[i], fx.binLow[i]);
            EXPECT_LE(fx.binHigh[i], c.fftSize / 2);
            if (b > 0)
            {
                EXPECT_GE(fx.binLow[i], fx.binLow[i - 1]);
            }
        }
    }
    SpectralImprintFx fx;
    fx.prepare(48000.0, 32);
    EXPECT_EQ(fx.binLow[0], 2);     // 70.1 Hz at 46.9 Hz per bin
    EXPECT_EQ(fx.binHigh[19], 293); // 13691 Hz
}

TEST(SpectralImprintFx, BandOfFindsTheBandBetweenItsEdges)
{
    struct Case
    {
        const char* name;
        float hz;
        int band;
    };
    const Case cases[] = {
        {"below the lowest edge", 70.0f, -1},
        {"on the lowest edge", kImprintBandEdges[0], 0},
        {"lowest centre", 80.0f, 0},
        {"on an inner edge", kImprintBandEdges[1], 1},
        {"just below an inner edge", 91.27f, 0},
        {"1 kHz", 1000.0f, 10},
        {"highest centre", 12000.0f, 19},
        {"just below the highest edge", 13691.36f, 19},
        {"on the highest edge", kImprintBandEdges[20], -1},
        {"zero", 0.0f, -1},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpectralImprintFx::bandOf(c.hz), c.band);
    }
    for (int b = 0; b < SpectralImprintFx::kBands; ++b)
        EXPECT_EQ(SpectralImprintFx::bandOf(kImprintBandCentres[static_cast<std::size_t>(b)]), b);
}

TEST(SpectralImprintFx, StaysInactiveWhileOffAndFadesOutWhenSwitchedOff)
{
    ImprintRig rig;
    rig.settings.on = false;
    for (int t = 0; t < 50; ++t)
        rig.tick();
    EXPECT_FALSE(rig.fx.active);

    rig.settings.on = true;
    rig.run(twoTones(0.3, 0.3, 4800));
    EXPECT_TRUE(rig.fx.active);
    EXPECT_EQ(rig.fx.onFade.current, 1.0f);
    rig.settings.on = false;
    int ticks = 0;
    while (rig.fx.active && ticks < 100)
    {
        rig.tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks, 31, 1);
}

TEST(SpectralImprintFx, SteadySignalSettlesToFlatGains)
{
    ImprintRig rig;
    rig.settings.mix = 1.0f;
    // Tones whose periods divide the 256-sample hop: every analysis frame sees the same spectrum.
    std::vector<float> in = sineWave(187.5, kRate, 3 * 48000, 0.3f);
    const std::vector<float> high = sineWave(3000.0, kRate, 3 * 48000, 0.1f);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] += high[i];
    const std::vector<float> out = rig.run(in);
    for (int b = 0; b < SpectralImprintFx::kBands; ++b)
    {
        SCOPED_TRACE(b);
        const auto i = static_cast<std::size_t>(b);
        EXPECT_NEAR(rig.fx.level[i], rig.fx.trail[i], 0.01f);
        EXPECT_NEAR(rig.fx.finalGain[i], 0.0f, 0.01f);
    }
    EXPECT_NEAR(toDb(rms(out, 96000, 144000) / rms(in, 96000, 144000)), 0.0, 0.05);
    EXPECT_GE(rig.fx.loudness.makeupGain, 0.70794576f);
    EXPECT_LE(rig.fx.loudness.makeupGain, 1.4125376f);
}

TEST(SpectralImprintFx, ThePastSpectrumIsPressedOntoThePresentForAsLongAsTheMemoryHolds)
{
    // A second of mostly low tone, then mostly high tone: the trailing spectrum still holds the low
    // tone, so the low band is lifted against the high one until the memory lets go.
    struct Case
    {
        const char* name;
        float memory;
        double minLiftDb;
        double maxLiftDb;
    };
    const Case cases[] = {
        {"two-second memory", 1.0f, 3.0, 100.0},
        {"20 ms memory", 0.0f, -100.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImprintRig rig;
        rig.settings.mix = 1.0f;
        rig.settings.depth = 1.0f;
        rig.settings.memory = c.memory;
        const std::vector<float> in = concat(twoTones(0.5, 0.05, 48000), twoTones(0.05, 0.5, 24000));
        const std::vector<float> out = rig.run(in);
        const std::size_t begin = 48000 + 9600;
        const std::size_t end = 48000 + 19200;
        const double outRatio =
            amplitudeAt(out, kLowHz, kRate, begin, end) / amplitudeAt(out, kHighHz, kRate, begin, end);
        const double inRatio =
            amplitudeAt(in, kLowHz, kRate, begin, end) / amplitudeAt(in, kHighHz, kRate, begin, end);
        const double lift = toDb(outRatio / inRatio);
        EXPECT_GT(lift, c.minLiftDb);
        EXPECT_LT(lift, c.maxLiftDb);
    }
}

TEST(SpectralImprintFx, TunedFocusBoostsOnlyChordBandsAndKeepsTheBassFlat)
{
    auto gainsAfterSwitch = [](bool tuned)
    {
        ImprintRig rig;
        rig.settings.mix = 1.0f;
        rig.settings.depth = 1.0f;
        rig.settings.memory = 1.0f;
        rig.settings.tuned = tuned;
        rig.settings.chordFocus = 1.0f;
        rig.setChord(chordFrame({45, 52, 57}, 1)); // lowest note 110 Hz
        // Broad noise first, then a single high tone: nearly every band is lifted against it.
        std::vector<float> in(48000);
        std::uint32_t seed = 99u;
        for (float& v : in)
        {
            seed = seed * 1664525u + 1013904223u;
            v = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        rig.run(concat(in, sineWave(kHighHz, kRate, 9600, 0.5f)));
        return rig.fx;
    };
    const SpectralImprintFx untuned = gainsAfterSwitch(false);
    const SpectralImprintFx tuned = gainsAfterSwitch(true);
    ASSERT_TRUE(tuned.emphasisValid);

    // Untuned, the low bands and the bands without chord tones are lifted too.
    EXPECT_GT(untuned.finalGain[1], 1.0f);
    EXPECT_GT(untuned.finalGain[17], 1.0f);
    for (int b = 0; b < SpectralImprintFx::kBands; ++b)
    {
        SCOPED_TRACE(b);
        const auto i = static_cast<std::size_t>(b);
        if (kImprintBandEdges[i] < 165.0f)
        {
            EXPECT_EQ(tuned.finalGain[i], 0.0f); // below 1.5 times the lowest note
        }
        else if (tuned.emphasis[i] == 0.0f)
        {
            EXPECT_LE(tuned.finalGain[i], 0.0f); // no chord tone: no boost
        }
    }
    // A band holding a chord note (220 Hz, band 4) keeps its boost.
    EXPECT_EQ(tuned.emphasis[4], 1.0f);
    EXPECT_GT(tuned.finalGain[4], 1.0f);
}

TEST(SpectralImprintFx, RemembersTheSpectrum40msAfterEachChordChange)
{
    ImprintRig rig;
    rig.settings.tuned = true;
    rig.settings.recall = 0.5f;
    rig.setChord(chordFrame({60, 64, 67}, 1));
    rig.run(twoTones(0.5, 0.05, 9600));
    ASSERT_TRUE(rig.fx.analysed);
    EXPECT_EQ(rig.fx.memoryCount, 0); // the chord held at switch-on is not a change

    // 40 ms after a change the present spectrum is captured.
    rig.setChord(chordFrame({57, 60, 64}, 2));
    rig.run(twoTones(0.5, 0.05, 60 * 32));
    EXPECT_EQ(rig.fx.memoryCount, 0);
    rig.run(twoTones(0.5, 0.05, 32));
    ASSERT_EQ(rig.fx.memoryCount, 1);
    const SpectralImprintFx::Spectrum first = rig.fx.snapshots[0];
    EXPECT_EQ(first, rig.fx.level);

    // A re-struck chord is captured again, but not within 120 ms of the last capture.
    rig.frame.noteOnCount += 1;
    rig.run(twoTones(0.05, 0.5, 7200));
    EXPECT_EQ(rig.fx.memoryCount, 1);
    rig.frame.noteOnCount += 1; // 150 ms after the capture
    rig.run(twoTones(0.05, 0.5, 4800));
    ASSERT_EQ(rig.fx.memoryCount, 2);
    const SpectralImprintFx::Spectrum second = rig.fx.snapshots[1];

    // The memory weighs the newest 1, the one before it `recall`.
    rig.run(twoTones(0.05, 0.5, 32));
    for (std::size_t b = 0; b < first.size(); ++b)
        EXPECT_NEAR(rig.fx.memoryTarget[b], (second[b] + 0.5f * first[b]) / 1.5f, 1e-4f) << b;

    // Eight snapshots at most; the ninth replaces the oldest.
    for (int change = 3; change < 12; ++change)
    {
        rig.setChord(chordFrame({60 + change % 5, 64, 67}, change));
        rig.run(twoTones(0.3, 0.3, 9600));
    }
    EXPECT_EQ(rig.fx.memoryCount, 8);
    EXPECT_EQ(rig.fx.memorySlot, (2 + 9) % 8);
}

TEST(SpectralImprintFx, ChangeBeforeTheFirstFrameCapturesNothing)
{
    ImprintRig rig;
    rig.settings.tuned = true;
    rig.setChord(chordFrame({60, 64, 67}, 1));
    rig.tick();
    rig.setChord(chordFrame({57, 60, 64}, 2));
    for (int t = 0; t < 100; ++t)
        rig.tick(); // no audio: no frame has been measured
    EXPECT_FALSE(rig.fx.analysed);
    EXPECT_EQ(rig.fx.memoryCount, 0);
    EXPECT_LT(rig.fx.captureCountdown, 0);
}

TEST(SpectralImprintFx, RunsWithoutAllocatingAndStaysFinite)
{
    ImprintRig rig;
    rig.settings.tuned = true;
    rig.settings.depth = 1.0f;
    rig.settings.mix = 1.0f;
    std::vector<float> in = concat(twoTones(0.9, 0.2, 48000), std::vector<float>(96000, 0.0f));
    std::vector<float> out(in.size());
    const HarmonyFrame chords[] = {chordFrame({48, 52, 55}, 1), chordFrame({45, 48, 52}, 2),
                                   chordFrame({41, 45, 48}, 3)};
    const HarmonyAnalysis analyses[] = {analysisOf(chords[0]), analysisOf(chords[1]), analysisOf(chords[2])};

    zavrin::test::AllocationScope scope;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (i % 9600 == 0)
        {
            rig.frame = chords[(i / 9600) % 3];
            rig.analysis = analyses[(i / 9600) % 3];
        }
        out[i] = rig.step(in[i]);
    }
    EXPECT_EQ(scope.count(), 0);

    zavrin::test::StateAudit audit;
    audit.addSamples("out", out);
    audit.add("eqLeft", rig.fx.eqLeft);
    audit.add("eqRight", rig.fx.eqRight);
    for (std::size_t b = 0; b < 20; ++b)
    {
        audit.add("level", rig.fx.level[b]);
        audit.add("trail", rig.fx.trail[b]);
        audit.add("shaped", rig.fx.shaped[b]);
        audit.add("memoryBlend", rig.fx.memoryBlend[b]);
        audit.add("finalGain", rig.fx.finalGain[b]);
    }
    EXPECT_EQ(audit.problems, "");
}

TEST(SpectralImprintFx, TimeSinceTheLastCaptureStopsAtItsLimitAndStillAllowsARestrike)
{
    ImprintRig rig;
    rig.settings.tuned = true;
    rig.setChord(chordFrame({60, 64, 67}, 1));
    rig.run(twoTones(0.3, 0.3, 4800));
    rig.fx.sinceCapture = std::numeric_limits<int>::max() - 40;
    rig.run(twoTones(0.3, 0.3, 320));
    EXPECT_EQ(rig.fx.sinceCapture, std::numeric_limits<int>::max());

    rig.frame.noteOnCount += 1; // a re-struck chord after a long time is remembered
    rig.run(twoTones(0.3, 0.3, 4800));
    EXPECT_EQ(rig.fx.memoryCount, 1);
}

TEST(SpectralImprintFx, SilenceSkipsTheTransformAndTheBellsYetSoundsBitForBitAsTheFullWork)
{
    // One stage takes the shortcuts on silence, the other does the full work; both hear music, a
    // chord change and three seconds of silence, then music again.
    ImprintRig quick;
    ImprintRig full;
    setUpQuickAndFull(quick, full);
    const std::vector<float> music = twoTones(0.6, 0.2, 24000);
    const std::vector<float> silence(144000, 0.0f);
    bool rested = false;
    bool transformSkipped = false;
    std::size_t compared = 0;
    const auto play = [&](const std::vector<float>& in)
    {
        for (std::size_t i = 0; i < in.size(); ++i, ++compared)
        {
            if (i == 120000 && &in == &silence)
            {
                // A frame of zeros leaves the transform's buffers as they were.
                quick.fx.re[1] = 7.0f;
                full.fx.re[1] = 7.0f;
            }
            const float a = quick.step(in[i]);
            const float b = full.step(in[i]);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << compared;
            rested = rested || quick.fx.eqResting;
            if (&in == &silence && i == in.size() - 1)
            {
                transformSkipped = quick.fx.re[1] == 7.0f;
                EXPECT_NE(full.fx.re[1], 7.0f);
            }
        }
    };
    play(music);
    quick.setChord(chordFrame({45, 48, 52}, 2));
    full.setChord(chordFrame({45, 48, 52}, 2));
    play(silence);
    EXPECT_TRUE(rested);
    EXPECT_TRUE(transformSkipped);
    EXPECT_EQ(quick.fx.silentRun, quick.fx.fftSize);
    play(music);
    EXPECT_FALSE(quick.fx.eqResting);
    EXPECT_EQ(quick.fx.silentRun, 0);
    for (std::size_t b = 0; b < 20; ++b)
        EXPECT_EQ(quick.fx.finalGain[b], full.fx.finalGain[b]) << b;
}

TEST(SpectralImprintFx, EqualisersInLanesSoundBitForBitAsOneAtATime)
{
    // Two stages hear the same stereo music (the channels differ) through a chord change; one runs
    // both equalisers in the lanes of one vector, the other one bank at a time.
    ImprintRig lanes;
    ImprintRig plain;
    plain.fx.useLanes = false;
    for (ImprintRig* rig : {&lanes, &plain})
    {
        rig->settings.tuned = true;
        rig->settings.depth = 1.0f;
        rig->settings.mix = 0.8f;
        rig->setChord(chordFrame({48, 52, 55}, 1));
    }
    const std::vector<float> music = twoTones(0.6, 0.2, 48000);
    const std::vector<float> other = twoTones(0.3, 0.5, 48000);
    bool tookLanes = false;
    for (std::size_t i = 0; i < music.size(); ++i)
    {
        if (i == 24000)
        {
            lanes.setChord(chordFrame({45, 48, 52}, 2));
            plain.setChord(chordFrame({45, 48, 52}, 2));
        }
        float out[2][2] = {};
        for (ImprintRig* rig : {&lanes, &plain})
        {
            if (i % 32 == 0)
                rig->tick();
            float l = music[i];
            float r = other[(i + 311) % other.size()];
            if (rig->fx.active)
                rig->fx.processSample(l, r);
            out[rig == &plain ? 1 : 0][0] = l;
            out[rig == &plain ? 1 : 0][1] = r;
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][0]), std::bit_cast<std::uint32_t>(out[1][0])) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][1]), std::bit_cast<std::uint32_t>(out[1][1])) << i;
        tookLanes = tookLanes || lanes.fx.eqLanes.ready;
        ASSERT_FALSE(plain.fx.eqLanes.ready);
    }
    EXPECT_TRUE(tookLanes);
    // The equalisers did shape the sound.
    EXPECT_TRUE(std::any_of(lanes.fx.finalGain.begin(), lanes.fx.finalGain.end(),
                            [](float g) { return std::fabs(g) > 0.5f; }));
}

TEST(SpectralImprintFx, PiecesWithTheEqualisersInHalvesSoundBitForBitAsSampleBySample)
{
    // Two stages hear the same stereo music through a chord change, a silence long enough for the
    // equalisers to rest and music again. One is handed pieces of several lengths (crossing hops,
    // which it runs one sample at a time), the other runs sample by sample.
    struct Case
    {
        const char* name;
        int piece;
    };
    const std::vector<float> music = twoTones(0.6, 0.2, 24000);
    const std::vector<float> in = concat(concat(music, std::vector<float>(200000, 0.0f)), music);
    const std::vector<float> other = twoTones(0.3, 0.5, static_cast<int>(in.size()));
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case c : {Case{"whole ticks", 32}, Case{"pieces of 7", 7}, Case{"pairs", 2}})
    {
        SCOPED_TRACE(c.name);
        ImprintRig piped;
        ImprintRig plain;
        plain.fx.usePipe = false;
        for (ImprintRig* rig : {&piped, &plain})
        {
            rig->settings.tuned = true;
            rig->settings.depth = 1.0f;
            rig->settings.mix = 0.8f;
            rig->setChord(chordFrame({48, 52, 55}, 1));
        }
        std::vector<float> pipedLeft = in;
        std::vector<float> pipedRight = other;
        std::vector<float> plainLeft = in;
        std::vector<float> plainRight = other;
        for (std::size_t i = 0; i < in.size(); ++i)
            if (i >= 24000 && i < 224000)
                plainRight[i] = pipedRight[i] = 0.0f;
        bool rested = false;
        for (std::size_t t = 0; t * 32 < in.size(); ++t)
        {
            if (t == 400)
            {
                piped.setChord(chordFrame({45, 48, 52}, 2));
                plain.setChord(chordFrame({45, 48, 52}, 2));
            }
            for (ImprintRig* rig : {&piped, &plain})
            {
                rig->settings.gainDb = t > 200 && t < 210 ? -3.0f : 1.0f;
                rig->tick();
            }
            for (std::size_t start = t * 32; start < t * 32 + 32; start += static_cast<std::size_t>(c.piece))
            {
                const int n = static_cast<int>(
                    std::min<std::size_t>(static_cast<std::size_t>(c.piece), t * 32 + 32 - start));
                piped.fx.processBlock(&pipedLeft[start], &pipedRight[start], n);
                plain.fx.processBlock(&plainLeft[start], &plainRight[start], n);
            }
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
            {
                ASSERT_EQ(bits(pipedLeft[i]), bits(plainLeft[i])) << i;
                ASSERT_EQ(bits(pipedRight[i]), bits(plainRight[i])) << i;
            }
            const SpectralImprintFx& p = piped.fx;
            const SpectralImprintFx& q = plain.fx;
            ASSERT_TRUE(p.ringIndex == q.ringIndex && p.hopCounter == q.hopCounter &&
                        p.silentRun == q.silentRun && p.eqResting == q.eqResting &&
                        bits(p.loudness.makeupGain) == bits(q.loudness.makeupGain) &&
                        bits(p.onFade.current) == bits(q.onFade.current) &&
                        bits(p.mixRamp.current) == bits(q.mixRamp.current) &&
                        bits(p.gainRamp.current) == bits(q.gainRamp.current))
                << t;
            rested = rested || p.eqResting;
        }
        EXPECT_TRUE(rested);
        EXPECT_EQ(piped.fx.eqPipe.bands, static_cast<std::size_t>(SpectralImprintFx::kBands));
        EXPECT_EQ(plain.fx.eqPipe.bands, 0u);
    }
}

TEST(SpectralImprintFx, AClickBetweenTicksWakesRestingEqualisersRunInLanes)
{
    // The equalisers rest on silence; a click lands after a tick has started and before the next
    // frame's check, so the check must see the states the click left (they live in the lanes
    // between ticks), or the ringing bells would be cut off.
    ImprintRig quick;
    ImprintRig full;
    setUpQuickAndFull(quick, full);
    const auto compare = [&](float x)
    {
        const float a = quick.step(x);
        const float b = full.step(x);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b));
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    for (const float x : twoTones(0.6, 0.2, 24000))
        ASSERT_TRUE(compare(x));
    int clicks = 0;
    for (int i = 0; i < 48000 * 8 && clicks < 3; ++i)
    {
        const int checkStep = quick.fx.hopSize - quick.fx.hopCounter - 1;
        const int nextTick = quick.tickPhase == 0 ? 32 : 32 - quick.tickPhase;
        const bool click = quick.fx.eqResting && checkStep >= 1 && checkStep < nextTick;
        clicks += click ? 1 : 0;
        ASSERT_TRUE(compare(click ? 0.5f : 0.0f)) << i;
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(quick.fx.eqLanes.ready);
}

TEST(SpectralImprintFx, SilenceHandedOverInPiecesMatchesTheStageSampleBySample)
{
    // One stage is handed every all-+0 piece at once, the other runs sample by sample: music, a long
    // silence (the energies and bells come to rest), a switch-off and back on and a gain glide
    // inside it, a stretch of -0, then music again. Pieces of several lengths cross ticks and hops.
    struct Case
    {
        const char* name;
        int piece;
    };
    const std::vector<float> music = twoTones(0.6, 0.2, 9600);
    std::vector<float> in = concat(concat(music, std::vector<float>(260000, 0.0f)), music);
    for (std::size_t i = 240000; i < 240000 + 3000; ++i)
        in[i] = -0.0f;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case c : {Case{"whole ticks", 32}, Case{"pieces of 7", 7}, Case{"single samples", 1}})
    {
        SCOPED_TRACE(c.name);
        ImprintRig quick;
        ImprintRig full;
        std::vector<float> quickOut = in;
        std::vector<float> fullOut = in;
        std::vector<float> quickRight = in;
        std::vector<float> fullRight = in;
        bool skipped = false;
        for (std::size_t t = 0; t * 32 < in.size(); ++t)
        {
            for (ImprintRig* rig : {&quick, &full})
            {
                rig->settings.on = t < 8000 || t > 8020;
                rig->settings.gainDb = t > 7000 && t < 7010 ? -3.0f : 1.0f;
                rig->tick();
            }
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
                if (full.fx.active)
                    full.fx.processSample(fullOut[i], fullRight[i]);
            for (std::size_t start = t * 32; start < t * 32 + 32; start += static_cast<std::size_t>(c.piece))
            {
                const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(c.piece), t * 32 + 32 - start);
                bool silent = true;
                for (std::size_t i = start; i < start + n; ++i)
                    silent = silent && bits(quickOut[i]) == 0u && bits(quickRight[i]) == 0u;
                if (!quick.fx.active)
                    continue;
                if (silent)
                {
                    const int hopBefore = quick.fx.hopCounter;
                    quick.fx.processSilence(&quickOut[start], &quickRight[start], static_cast<int>(n));
                    skipped = skipped || (quick.fx.eqResting && hopBefore + static_cast<int>(n) ==
                                                                    quick.fx.hopCounter && n > 1);
                }
                else
                    for (std::size_t i = start; i < start + n; ++i)
                        quick.fx.processSample(quickOut[i], quickRight[i]);
            }
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
            {
                ASSERT_EQ(bits(quickOut[i]), bits(fullOut[i])) << i;
                ASSERT_EQ(bits(quickRight[i]), bits(fullRight[i])) << i;
            }
            const SpectralImprintFx& q = quick.fx;
            const SpectralImprintFx& f = full.fx;
            ASSERT_TRUE(q.ringIndex == f.ringIndex && q.ringFilled == f.ringFilled &&
                        q.hopCounter == f.hopCounter && q.silentRun == f.silentRun &&
                        q.eqResting == f.eqResting && q.active == f.active)
                << t;
            ASSERT_TRUE(bits(q.onFade.current) == bits(f.onFade.current) &&
                        bits(q.mixRamp.current) == bits(f.mixRamp.current) &&
                        bits(q.gainRamp.current) == bits(f.gainRamp.current))
                << t;
            ASSERT_TRUE(q.loudness.energyCounter == f.loudness.energyCounter &&
                        bits(q.loudness.energyIn) == bits(f.loudness.energyIn) &&
                        bits(q.loudness.energyOut) == bits(f.loudness.energyOut) &&
                        bits(q.loudness.makeupGain) == bits(f.loudness.makeupGain))
                << t;
            ASSERT_EQ(0, std::memcmp(q.ring.data(), f.ring.data(), q.ring.size() * sizeof(float))) << t;
        }
        EXPECT_TRUE(skipped || c.piece == 1);
    }
}

TEST(SpectralImprintFx, SettledTicksLeftAsTheyAreSoundBitForBitAsAimingAndTicking)
{
    // One stage leaves settled equalisers alone at a tick, the other aims and ticks them every
    // time: stereo music (the bells settle while it plays on), a chord change, a silence in which
    // the remembered chord holds the gains, a -0 click and music again.
    ImprintRig quick;
    ImprintRig full;
    full.fx.skipSettledTicks = false;
    for (ImprintRig* rig : {&quick, &full})
    {
        rig->settings.tuned = true;
        rig->settings.depth = 1.0f;
        rig->settings.mix = 0.8f;
        rig->settings.memory = 0.0f;
        rig->setChord(chordFrame({48, 52, 55}, 1));
    }
    const std::vector<float> music = twoTones(0.6, 0.2, 48000);
    const std::vector<float> other = twoTones(0.3, 0.5, 48000);
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (std::size_t i = 0; i < 4 * 48000; ++i)
    {
        if (i == 24000)
        {
            quick.setChord(chordFrame({45, 48, 52}, 2));
            full.setChord(chordFrame({45, 48, 52}, 2));
        }
        const bool sound = i < 48000 || i >= 3 * 48000;
        float out[2][2] = {};
        for (ImprintRig* rig : {&quick, &full})
        {
            if (i % 32 == 0)
                rig->tick();
            float l = sound ? music[i % music.size()] : (i == 100000 ? -0.0f : 0.0f);
            float r = sound ? other[(i + 311) % other.size()] : 0.0f;
            rig->fx.processSample(l, r);
            out[rig == &full ? 1 : 0][0] = l;
            out[rig == &full ? 1 : 0][1] = r;
        }
        ASSERT_EQ(bits(out[0][0]), bits(out[1][0])) << i;
        ASSERT_EQ(bits(out[0][1]), bits(out[1][1])) << i;
    }
    // The banks themselves agree once the lanes have handed their states back.
    for (ImprintRig* rig : {&quick, &full})
        rig->fx.eqLanes.give<SvfBellBank<SpectralImprintFx::kBands>>(
            {&rig->fx.eqLeft, &rig->fx.eqRight, nullptr, nullptr});
    for (std::size_t b = 0; b < SpectralImprintFx::kBands; ++b)
    {
        EXPECT_EQ(bits(quick.fx.eqLeft.bands[b].currentGain), bits(full.fx.eqLeft.bands[b].currentGain)) << b;
        EXPECT_EQ(bits(quick.fx.eqRight.coeffs[b].a1), bits(full.fx.eqRight.coeffs[b].a1)) << b;
        EXPECT_EQ(bits(quick.fx.eqRight.state[b].ic1eq), bits(full.fx.eqRight.state[b].ic1eq)) << b;
        EXPECT_EQ(quick.fx.eqLeft.active[b], full.fx.eqLeft.active[b]) << b;
    }
    EXPECT_TRUE(std::any_of(quick.fx.finalGain.begin(), quick.fx.finalGain.end(),
                            [](float g) { return std::fabs(g) > 0.5f; }));
}

TEST(SpectralImprintFx, MemoryBlendKeptWhileNothingMovedMatchesTheBlendWorkedOutAtEveryTick)
{
    // One stage keeps the memory's blend while its snapshots and recall stand still, the other works
    // it out at every tick: chord changes (captures, the ninth replacing the oldest), a re-struck
    // chord, a recall that glides to a new value and then rests, and a switch-off and back on that
    // clears the memory. The blend, the gains and the output must agree bit for bit throughout.
    ImprintRig quick;
    ImprintRig full;
    full.fx.keepUnchangedMemoryTarget = false;
    for (ImprintRig* rig : {&quick, &full})
    {
        rig->settings.tuned = true;
        rig->settings.depth = 1.0f;
        rig->settings.recall = 0.3f;
        rig->setChord(chordFrame({48, 52, 55}, 1));
    }
    // The balance of the two tones moves with every chord, so that each snapshot differs.
    const std::vector<float> low = twoTones(0.6, 0.05, 48000);
    const std::vector<float> high = twoTones(0.05, 0.6, 48000);
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    int kept = 0;
    bool cleared = false;
    const int ticks = 14 * 48000 / 32;
    for (int t = 0; t < ticks; ++t)
    {
        const int change = t / 1200; // a new chord every 0.8 s
        for (ImprintRig* rig : {&quick, &full})
        {
            if (t % 1200 == 0 && t > 0)
                rig->setChord(chordFrame({48 + change % 7, 52, 55 + change % 3}, change + 1));
            if (t % 1200 == 600)
                rig->frame.noteOnCount += 1;
            rig->settings.recall = t < 6000 ? 0.3f : 0.8f;
            rig->settings.on = t < 12000 || t >= 12100;
        }
        const bool current = quick.fx.memoryTargetCurrent;
        const float recallBefore = quick.fx.memoryTargetRecall;
        const int countBefore = quick.fx.memoryCount;
        quick.tick();
        full.tick();
        cleared = cleared || (countBefore == SpectralImprintFx::kMemorySlots && quick.fx.memoryCount == 0);
        kept += current && countBefore > 0 && quick.fx.memoryTargetCurrent &&
                        bits(recallBefore) == bits(quick.fx.memoryTargetRecall) &&
                        countBefore == quick.fx.memoryCount
                    ? 1
                    : 0;
        for (std::size_t b = 0; b < SpectralImprintFx::kBands; ++b)
        {
            ASSERT_EQ(bits(quick.fx.memoryTarget[b]), bits(full.fx.memoryTarget[b])) << t << " " << b;
            ASSERT_EQ(bits(quick.fx.finalGain[b]), bits(full.fx.finalGain[b])) << t << " " << b;
        }
        for (int k = 0; k < 32; ++k)
        {
            const auto i = static_cast<std::size_t>(t * 32 + k) % low.size();
            const float share = static_cast<float>(change % 4) / 3.0f;
            const float l = low[i] * (1.0f - share) + high[i] * share;
            const float r = low[(i + 311) % low.size()];
            float out[2][2] = {{l, r}, {l, r}};
            if (quick.fx.active)
                quick.fx.processSample(out[0][0], out[0][1]);
            if (full.fx.active)
                full.fx.processSample(out[1][0], out[1][1]);
            ASSERT_EQ(bits(out[0][0]), bits(out[1][0])) << t << " " << k;
            ASSERT_EQ(bits(out[0][1]), bits(out[1][1])) << t << " " << k;
        }
    }
    // The memory filled up, was cleared and filled up again, and most ticks kept the blend.
    EXPECT_TRUE(cleared);
    EXPECT_EQ(quick.fx.memoryCount, SpectralImprintFx::kMemorySlots);
    EXPECT_GT(kept, ticks / 2);
}

TEST(SpectralImprintFx, EmphasisKeptForARepeatedAnalysisFollowsEveryChangeOfNotesOrPartials)
{
    // A stage that heard the first analysis and then a changed one must hold the emphasis of a stage
    // that heard only the changed one, bit for bit; a repeat of the first keeps its own.
    const HarmonyFrame frame = chordFrame({45, 52, 57, 64}, 1);
    const HarmonyAnalysis first = analysisOf(frame);
    ASSERT_TRUE(first.valid);
    ASSERT_GE(first.noteCount, 2);
    ASSERT_GE(first.partialCount, 2);
    struct Case
    {
        const char* name;
        void (*change)(HarmonyAnalysis&);
        bool moves; // whether the emphasis differs from the first analysis's
    };
    const Case cases[] = {
        {"repeated", [](HarmonyAnalysis&) {}, false},
        {"a note moves to an empty band", [](HarmonyAnalysis& a) { a.noteHz[0] = 5000.0f; }, true},
        {"a note's weight", [](HarmonyAnalysis& a) { a.noteWeights[1] = 0.95f; }, true},
        {"a partial moves", [](HarmonyAnalysis& a) { a.partialHz[2] = 9000.0f; }, true},
        {"a partial's weight", [](HarmonyAnalysis& a) { a.partialWeights[3] = 0.3f; }, true},
        {"one note fewer", [](HarmonyAnalysis& a) { a.noteCount -= 1; }, true},
        {"one partial fewer", [](HarmonyAnalysis& a) { a.partialCount -= 1; }, true},
        {"beyond the counts only", [](HarmonyAnalysis& a) { a.noteHz[11] = 440.0f; }, false},
    };
    SpectralImprintSettings settings;
    settings.on = true;
    settings.tuned = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HarmonyAnalysis changed = first;
        c.change(changed);
        SpectralImprintFx both;
        SpectralImprintFx alone;
        both.setTick(settings, frame, first);
        both.setTick(settings, frame, changed);
        alone.setTick(settings, frame, changed);
        SpectralImprintFx firstOnly;
        firstOnly.setTick(settings, frame, first);
        ASSERT_TRUE(both.emphasisValid);
        EXPECT_EQ(std::memcmp(both.emphasis.data(), alone.emphasis.data(), sizeof(both.emphasis)), 0);
        EXPECT_EQ(alone.emphasis != firstOnly.emphasis, c.moves);
        EXPECT_EQ(both.analysis.noteCount, changed.noteCount);
    }
}
