/*
 * Drives a two-channel filter and gain stage through chord analyses and checks how it boosts chord
 * notes ahead of a shaper, undoes that boost afterwards and fades in and out. Control goes in
 * through setTick once per 32-sample block, which aims the bands and the gain ramp. Audio goes
 * through preEmphasize, then post on a wet and dry pair, then stepOutputGain once per sample.
 * Several tests read the stage's public state directly instead of listening to its output, so they
 * depend on the layout of its bands, fade and analysis copy.
 */
#include "engine/effects/SaturationSympathize.h"

#include "EffectTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::sineWave;

namespace
{

constexpr double kRate = 48000.0;

// Builds a valid analysis with equal weights. The lowest pitch is taken from the first entry
// without sorting, so list the notes in ascending order and pass at least one.
HarmonyAnalysis chord(std::initializer_list<float> notesHz)
{
    HarmonyAnalysis a;
    a.valid = true;
    int i = 0;
    for (float hz : notesHz)
    {
        a.noteHz[static_cast<std::size_t>(i)] = hz;
        a.noteWeights[static_cast<std::size_t>(i)] = 1.0f;
        ++i;
    }
    a.noteCount = i;
    a.noteHzCount = i;
    a.lowestHz = a.noteHz[0];
    return a;
}

// Everything except the switch keeps its default, so the decibel figures expected below are those
// of the default settings.
SaturationSympathySettings enabled()
{
    SaturationSympathySettings s;
    s.enabled = true;
    return s;
}

// Runs ticks without samples in between (the output gain steps are not taken).
void ticks(SaturationSympathize& stage, const SaturationSympathySettings& s, const HarmonyAnalysis& a, int n)
{
    for (int t = 0; t < n; ++t)
        stage.setTick(s, a);
}

} // namespace

// A valid chord alone must not wake the stage while it is disabled. The comparisons are exact, so
// even a rounding error in the idle path would fail.
TEST(SaturationSympathize, IdleStagePassesWetAndDryUnchanged)
{
    SaturationSympathize stage;
    stage.prepare(kRate, 32);
    ticks(stage, SaturationSympathySettings{}, chord({220.0f, 277.2f, 329.6f}), 10);
    EXPECT_FALSE(stage.isActive());
    for (const auto& [wet, dry] :
         {std::pair{0.5f, 0.25f}, std::pair{-0.75f, 0.125f}, std::pair{1e-3f, -2.0f}})
    {
        float w = wet;
        float d = dry;
        stage.post(0, w, d);
        stage.stepOutputGain();
        EXPECT_EQ(w, wet);
        EXPECT_EQ(d, dry);
    }
}

// Each count asks for more bands than its bank has: 10 notes for 8, 20 partials for 16 and 12
// combinations for 8. The partial and combination counts also exceed the entries filled in here,
// so the stage has to limit the count before it walks the arrays.
TEST(SaturationSympathize, TunesAtMostTheBandsItsBanksHold)
{
    HarmonyAnalysis a;
    a.valid = true;
    a.noteCount = 10;
    a.partialCount = 20;
    a.combinationCount = 12;
    for (std::size_t i = 0; i < 12; ++i)
    {
        a.noteHz[i] = 100.0f * static_cast<float>(i + 1);
        a.noteWeights[i] = 1.0f;
    }
    for (std::size_t i = 0; i < 16; ++i)
    {
        a.partialHz[i] = 150.0f * static_cast<float>(i + 1);
        a.partialWeights[i] = 1.0f;
    }
    for (std::size_t i = 0; i < 8; ++i)
    {
        a.combinationHz[i] = 130.0f * static_cast<float>(i + 1);
        a.combinationWeights[i] = 1.0f;
    }
    SaturationSympathize stage;
    stage.prepare(kRate, 32);
    ticks(stage, enabled(), a, 1);

    for (std::size_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(stage.preEmphasis[c].activeCount, 8);
        EXPECT_EQ(stage.wetDeEmphasis[c].activeCount, 8);
        EXPECT_EQ(stage.dryDeEmphasis[c].activeCount, 8);
        EXPECT_EQ(stage.combinationNotches[c].activeCount, 8);
        EXPECT_EQ(stage.partialBells[c].activeCount, 16);
        for (std::size_t i = 0; i < 8; ++i)
        {
            EXPECT_TRUE(stage.preEmphasis[c].active[i]);
            EXPECT_GT(stage.preEmphasis[c].bands[i].targetGain, 0.0f);
            EXPECT_LT(stage.dryDeEmphasis[c].bands[i].targetGain, 0.0f);
            // The wet cut must mirror the boost exactly, while the dry cut is checked only for its
            // sign.
            EXPECT_EQ(stage.wetDeEmphasis[c].bands[i].targetGain, -stage.preEmphasis[c].bands[i].targetGain);
        }
        EXPECT_TRUE(stage.partialBells[c].active[15]);
    }
}

// Out-of-range pitches are moved to the nearest limit, not dropped: 15 Hz is aimed at 20 Hz and
// 18000 Hz at 16000 Hz, while 440 Hz passes untouched. Targets are held as natural logarithms of
// the frequency, hence the std::log on the expected side.
TEST(SaturationSympathize, FrequenciesAreAimedWithinTwentyHertzAndSixteenKilohertz)
{
    HarmonyAnalysis a = chord({15.0f, 440.0f, 18000.0f});
    a.partialCount = 2;
    a.partialHz = {10.0f, 17000.0f};
    a.partialWeights = {1.0f, 1.0f};
    a.combinationCount = 1;
    a.combinationHz[0] = 5.0f;
    a.combinationWeights[0] = 1.0f;
    SaturationSympathize stage;
    stage.prepare(kRate, 32);
    ticks(stage, enabled(), a, 1);
    EXPECT_FLOAT_EQ(stage.preEmphasis[1].bands[0].targetLogHz, std::log(20.0f));
    EXPECT_FLOAT_EQ(stage.preEmphasis[1].bands[1].targetLogHz, std::log(440.0f));
    EXPECT_FLOAT_EQ(stage.dryDeEmphasis[1].bands[2].targetLogHz, std::log(16000.0f));
    EXPECT_FLOAT_EQ(stage.partialBells[0].bands[0].targetLogHz, std::log(20.0f));
    EXPECT_FLOAT_EQ(stage.partialBells[0].bands[1].targetLogHz, std::log(16000.0f));
    EXPECT_FLOAT_EQ(stage.combinationNotches[0].bands[0].targetLogHz, std::log(20.0f));
    EXPECT_EQ(stage.combinationNotches[0].bands[0].q, 40.0f);
}

TEST(SaturationSympathize, OutputGainFollowsTheFadeLinearlyWithinEachTick)
{
    SaturationSympathize stage;
    stage.prepare(kRate, 32);
    const HarmonyAnalysis a = chord({220.0f, 330.0f});
    for (int t = 0; t < 40; ++t)
    {
        stage.setTick(enabled(), a);
        // Read after setTick, which sets the new target and step but leaves the current gain for
        // the samples to move.
        const float start = stage.outputGain.current;
        // The fade scales decibels, not the linear gain: at a fade of 0.5 the target is 1.55 dB,
        // or about 1.195, and at 1 it is 3.1 dB, or about 1.429.
        EXPECT_NEAR(stage.outputGain.target, std::pow(10.0f, stage.fade * 3.1f / 20.0f), 1e-6f);
        for (int i = 1; i <= 32; ++i)
        {
            stage.stepOutputGain();
            ASSERT_NEAR(stage.outputGain.current, start + static_cast<float>(i) * stage.outputGain.step,
                        1e-5f);
        }
        ASSERT_NEAR(stage.outputGain.current, stage.outputGain.target, 1e-5f);
    }
    // The loop runs ten ticks past the end of the fade, and the exact comparison requires it to
    // stop at 1 without overshoot or leftover rounding.
    EXPECT_EQ(stage.fade, 1.0f); // 20 ms: 30 ticks of 32 samples
    EXPECT_NEAR(stage.outputGain.current, 1.429f, 5e-4f);
}

TEST(SaturationSympathize, ReEnablingSoonResumesWhileReEnablingFromIdleStartsAfresh)
{
    struct Case
    {
        const char* name;
        int disabledTicks;
        bool startsAfresh;
    };
    // At 48 kHz the fade-out takes 30 ticks and the hold 55 more (about 56 ms in all).
    const Case cases[] = {
        {"during the fade-out", 10, false},
        {"during the hold", 60, false},
        {"after the hold", 90, true},
    };
    const HarmonyAnalysis first = chord({220.0f, 330.0f});
    const HarmonyAnalysis second = chord({247.0f, 370.0f});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SaturationSympathize stage;
        stage.prepare(kRate, 32);
        // Forty ticks outlast the 30-tick fade-in, so each case starts its fade-out from full
        // fade.
        ticks(stage, enabled(), first, 40);
        ticks(stage, SaturationSympathySettings{}, first, c.disabledTicks);
        EXPECT_EQ(stage.isActive(), !c.startsAfresh);

        stage.setTick(enabled(), second);
        const float aimed = std::log(247.0f);
        if (c.startsAfresh)
        {
            EXPECT_EQ(stage.preEmphasis[0].bands[0].currentLogHz, aimed); // snapped to the new chord
            EXPECT_NEAR(stage.fade, stage.fadeStep, 1e-7f);
        }
        else
        {
            EXPECT_LT(stage.preEmphasis[0].bands[0].currentLogHz, aimed); // gliding from the old one
            EXPECT_GT(stage.preEmphasis[0].bands[0].currentLogHz, std::log(220.0f));
        }
    }
}

// Losing the chord while still enabled acts like a switch-off, except that the stage keeps its own
// copy of the last valid analysis and goes on aiming at it.
TEST(SaturationSympathize, InvalidAnalysisFadesOutOnTheLastValidChord)
{
    SaturationSympathize stage;
    stage.prepare(kRate, 32);
    const HarmonyAnalysis held = chord({196.0f, 294.0f});
    ticks(stage, enabled(), held, 40);
    const float fullGain = stage.preEmphasis[0].bands[0].currentGain;

    ticks(stage, enabled(), HarmonyAnalysis{}, 10);
    // Ten of the 30 fade steps have been taken, which leaves about 0.667.
    EXPECT_NEAR(stage.fade, 1.0f - 10.0f * stage.fadeStep, 1e-5f);
    EXPECT_TRUE(stage.analysis.valid);
    EXPECT_EQ(stage.analysis.noteHz[0], 196.0f);
    EXPECT_FLOAT_EQ(stage.preEmphasis[0].bands[0].targetLogHz, std::log(196.0f));
    EXPECT_LT(stage.preEmphasis[0].bands[0].targetGain, fullGain);

    // With the ten ticks above this makes 100, past the 85 that fade-out and hold take together.
    ticks(stage, enabled(), HarmonyAnalysis{}, 90);
    EXPECT_FALSE(stage.isActive());
    EXPECT_EQ(stage.outputGain.target, 1.0f);
    // Idle again: whatever the bands kept, the stage no longer touches the signal.
    for (int i = 0; i < 64; ++i)
    {
        float wet = 0.3f;
        float dry = -0.2f;
        stage.post(0, wet, dry);
        stage.stepOutputGain();
        ASSERT_EQ(wet, 0.3f);
        ASSERT_EQ(dry, -0.2f);
    }
}

TEST(SaturationSympathize, DryPathReturnsToTheInputAndOnlyTheDistortionIsShaped)
{
    SaturationSympathize stage;
    stage.prepare(kRate, 32);
    HarmonyAnalysis a = chord({440.0f});
    a.combinationCount = 1;
    a.combinationHz[0] = 1000.0f;
    a.combinationWeights[0] = 1.0f;
    ticks(stage, enabled(), a, 400); // settled at full fade

    const int count = 48000;
    // Amplitudes are measured over the second half only, after the start has settled. Those 24000
    // samples hold 220 whole cycles of 440 Hz and 500 of 1 kHz, so neither tone leaks into the
    // other's reading.
    const std::vector<float> clean = sineWave(440.0, kRate, count, 0.5f);
    const std::vector<float> tone = sineWave(1000.0, kRate, count, 0.2f);
    std::vector<float> dryOut(clean.size());
    std::vector<float> wetOut(clean.size());
    std::vector<float> boosted(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i)
    {
        if (i % 32 == 0)
            stage.setTick(enabled(), a);
        // The shaper would sit between these; here the "distortion" is the 1 kHz tone (a
        // combination tone of the chord) and the same tone in the clean part of the signal.
        const float x = stage.preEmphasize(0, clean[i] + tone[i]);
        boosted[i] = x;
        // The wet signal differs from the dry one by exactly this added tone, which is the part
        // the notch should act on.
        float wet = x + tone[i];
        float dry = x;
        stage.post(0, wet, dry);
        stage.stepOutputGain();
        dryOut[i] = dry;
        wetOut[i] = wet;
    }
    const double gain = std::pow(10.0, 3.1 / 20.0);
    // The note bell lifted the chord's note before the shaper...
    EXPECT_NEAR(amplitudeAt(boosted, 440.0, kRate, 24000, 48000), 0.5 * std::pow(10.0, 4.0 / 20.0), 0.01);
    // ...and the dry path comes back to the input.
    EXPECT_NEAR(amplitudeAt(dryOut, 440.0, kRate, 24000, 48000), 0.5, 0.002);
    EXPECT_NEAR(amplitudeAt(dryOut, 1000.0, kRate, 24000, 48000), 0.2, 0.002);
    // The notch cut 12 dB from the distortion's 1 kHz tone but left the clean 1 kHz alone.
    EXPECT_NEAR(amplitudeAt(wetOut, 440.0, kRate, 24000, 48000), 0.5 * gain, 0.005);
    // The clean 0.2 stays and the added 0.2 drops to about 0.050. Their sum of 0.250 times the
    // 1.429 output gain gives about 0.358. The dry path above is expected without that gain.
    EXPECT_NEAR(amplitudeAt(wetOut, 1000.0, kRate, 24000, 48000),
                (0.2 + 0.2 * std::pow(10.0, -12.0 / 20.0)) * gain, 0.006);
}

TEST(SaturationSympathize, SilenceAfterABurstLeavesCleanStateAndAllocatesNothing)
{
    SaturationSympathize stage;
    stage.prepare(kRate, 32);
    HarmonyAnalysis a = chord({110.0f, 165.0f, 220.0f});
    a.partialCount = 2;
    a.partialHz = {330.0f, 440.0f};
    a.partialWeights = {1.0f, 0.5f};
    a.combinationCount = 1;
    a.combinationHz[0] = 55.0f;
    a.combinationWeights[0] = 1.0f;
    // A tenth of a second of burst followed by ten seconds of silence.
    std::vector<float> out(static_cast<std::size_t>(48000 * 10 + 4800));
    // Opened after the buffer and the stage are set up, so that only per-tick and per-sample work
    // is counted. The count is read before the audit starts.
    zavrin::test::AllocationScope scope;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        if (i % 32 == 0)
            stage.setTick(enabled(), a);
        // A loud square wave with a 41-sample period, 20 high and 21 low, so it also carries a
        // small constant offset.
        const float x = i < 4800 ? (i % 41 < 20 ? 0.95f : -0.95f) : 0.0f;
        float wet = std::tanh(3.0f * stage.preEmphasize(0, x));
        // Taking the dry input from channel 1 runs the pre-emphasis filters of both channels in
        // one pass.
        float dry = stage.preEmphasize(1, x);
        stage.post(0, wet, dry);
        stage.stepOutputGain();
        out[i] = wet;
    }
    EXPECT_EQ(scope.count(), 0);
    zavrin::test::StateAudit audit;
    audit.addSamples("out", out);
    for (std::size_t c = 0; c < 2; ++c)
    {
        audit.add("pre", stage.preEmphasis[c]);
        audit.add("wetDe", stage.wetDeEmphasis[c]);
        audit.add("dryDe", stage.dryDeEmphasis[c]);
        audit.add("notches", stage.combinationNotches[c]);
        audit.add("partials", stage.partialBells[c]);
    }
    EXPECT_EQ(audit.problems, "");
    // The stage stays enabled to the end, so this zero cannot come from the idle bypass. Resonant
    // filters fed silence die away gradually, which makes exact zero a stricter demand than a
    // merely small value.
    EXPECT_EQ(out.back(), 0.0f);
}
