/*
 * Tests a tempo-synced low-frequency oscillator from its stateless shape function up to the gate
 * that decides when it runs. The oscillator counts beats from the samples and tempo passed to each
 * advance, and takes its value from the phase since the start of the current cycle. A new rate
 * stays pending until a cycle line or a restart, which shapes the order of calls in most of the
 * timing tests. The remaining tests cover the held random value, extreme tempos and sample rates,
 * and the gate's reaction to event counters.
 */
#include "engine/core/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace zavrin;

namespace
{

// Reference curve for the exponential shapes, scaled to run from 0 at t = 0 to 1 at t = 1. It is
// slow at first: expRise(0.5) is about 0.119, which the 2x - 1 mapping turns into about -0.762.
float expRise(float t)
{
    return (std::exp(4.0f * t) - 1.0f) / (std::exp(4.0f) - 1.0f);
}

// The restart comes last because setRate only leaves the rate pending; restart adopts it and
// refreshes the value for the chosen shape at phase 0.
Lfo preparedLfo(LfoShape shape, LfoRate rate = LfoRate::quarter)
{
    Lfo lfo(kLfo1Seed);
    lfo.prepare(48000.0);
    lfo.setShape(shape);
    lfo.setRate(rate, false);
    lfo.restart();
    return lfo;
}

} // namespace

TEST(LfoShapes, ValuesAtChosenPhases)
{
    struct Case
    {
        const char* name;
        LfoShape shape;
        float phase;
        float expected;
    };
    // Stepped shapes hold one level per step. For the 4-step saw, phase 0.3 lies in step 1 of
    // 0..3, giving 2 * 1/3 - 1 = -1/3. Phase 1.0 must still count as the last step: for 8 steps,
    // an index of 8 would give 2 * 8/7 - 1, above the range. Pulse shapes repeat within the cycle,
    // so 3 pulses at phase 0.5 are halfway through the second pulse.
    const Case cases[] = {
        {"sine starts at its bottom", LfoShape::sine, 0.0f, -1.0f},
        {"sine peaks mid-cycle", LfoShape::sine, 0.5f, 1.0f},
        {"triangle peaks mid-cycle", LfoShape::triangle, 0.5f, 1.0f},
        {"triangle rises", LfoShape::triangle, 0.25f, 0.0f},
        {"square low half", LfoShape::square, 0.49f, -1.0f},
        {"square high from the middle", LfoShape::square, 0.5f, 1.0f},
        {"saw up", LfoShape::sawUp, 0.75f, 0.5f},
        {"saw down", LfoShape::sawDown, 0.75f, -0.5f},
        {"random is held by the lfo", LfoShape::random, 0.3f, 0.0f},
        {"exp triangle top", LfoShape::expTriangle, 0.5f, 1.0f},
        {"exp saw up is slow at first", LfoShape::expSawUp, 0.5f, 2.0f * expRise(0.5f) - 1.0f},
        {"exp saw down", LfoShape::expSawDown, 0.25f, 2.0f * expRise(0.75f) - 1.0f},
        {"4-step triangle second step", LfoShape::step4Triangle, 0.3f, 0.0f},
        {"8-step triangle top step", LfoShape::step8Triangle, 0.55f, 1.0f},
        {"6-step saw down last step", LfoShape::step6SawDown, 0.99f, -1.0f},
        {"4-step saw up second step", LfoShape::step4SawUp, 0.3f, 2.0f / 3.0f - 1.0f},
        {"8-step saw up end of cycle", LfoShape::step8SawUp, 1.0f, 1.0f},
        {"2-pulse gate open", LfoShape::pulse2Gate, 0.2f, 1.0f},
        {"3-pulse gate closed", LfoShape::pulse3Gate, 0.5f, -1.0f},
        {"4-pulse pluck at a pulse start", LfoShape::pulse4Pluck, 0.25f, 1.0f},
        {"2-pulse swell half way", LfoShape::pulse2Swell, 0.25f, 2.0f * expRise(0.5f) - 1.0f},
        {"3-pulse bump top", LfoShape::pulse3Bump, 0.5f, 1.0f},
        {"bounce third pulse", LfoShape::bounce, 0.5f, 0.0f},
        {"bounce first pulse start", LfoShape::bounce, 0.0f, 1.0f},
        {"tresillo first hit", LfoShape::tresillo, 0.1f, 1.0f},
        {"tresillo gap", LfoShape::tresillo, 0.2f, -1.0f},
        {"tresillo third hit", LfoShape::tresillo, 0.8f, 1.0f},
        {"tresillo tail", LfoShape::tresillo, 0.9f, -1.0f},
        {"unknown shape", static_cast<LfoShape>(40), 0.5f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(lfoShapeValue(c.shape, c.phase), c.expected, 1e-5f);
    }
}

TEST(LfoShapes, EveryShapeStaysInRange)
{
    for (int s = 0; s < kLfoShapeCount; ++s)
    {
        SCOPED_TRACE(s);
        for (int i = 0; i <= 1000; ++i)
        {
            // The sweep includes phase 1.0 itself, where a step or pulse index could run one past
            // its end.
            const float v = lfoShapeValue(static_cast<LfoShape>(s), static_cast<float>(i) / 1000.0f);
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, -1.0f - 1e-5f);
            ASSERT_LE(v, 1.0f + 1e-5f);
        }
    }
}

// Periods are in beats, with a quarter as one beat: a thirty-second is 4/32 = 0.125, three bars
// are 12, and a dotted quarter is 1.5. The cast value 11 must give one beat.
TEST(Lfo, PeriodTableAndDotted)
{
    EXPECT_DOUBLE_EQ(lfoPeriodBeats(LfoRate::thirtySecond, false), 0.125);
    EXPECT_DOUBLE_EQ(lfoPeriodBeats(LfoRate::twelfth, false), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(lfoPeriodBeats(LfoRate::bar3, false), 12.0);
    EXPECT_DOUBLE_EQ(lfoPeriodBeats(LfoRate::quarter, true), 1.5);
    EXPECT_DOUBLE_EQ(lfoPeriodBeats(static_cast<LfoRate>(11), false), 1.0);
}

TEST(Lfo, AQuarterCycleTakes750TicksAt120Bpm)
{
    Lfo lfo = preparedLfo(LfoShape::sine);
    // One tick is 32 samples, or 32 * 120 / (48000 * 60) = 1/750 beat, so 375 ticks make half a
    // beat.
    for (int tick = 0; tick < 375; ++tick)
        lfo.advance(32, 120.0f);
    EXPECT_NEAR(lfo.value, 1.0f, 1e-4f); // half a cycle: the sine's top
    EXPECT_NEAR(lfo.beatPosition, 0.5, 1e-9);
    for (int tick = 0; tick < 375; ++tick)
        lfo.advance(32, 120.0f);
    EXPECT_NEAR(lfo.beatPosition, 1.0, 1e-9);
    EXPECT_NEAR(lfo.value, -1.0f, 1e-4f);
    lfo.advance(32, 120.0f); // the summed ticks may land a hair short of the line
    // The new cycle starts on the line itself, not at the position of the tick that crossed it, so
    // tick overshoot does not add up.
    EXPECT_NEAR(lfo.cycleStart, 1.0, 1e-9);
}

TEST(Lfo, RateChangeWaitsForASafeBoundary)
{
    struct Case
    {
        const char* name;
        LfoRate from;
        LfoRate to;
        double changeAtBeat;
        double switchBeat;
    };
    // Going from a bar to a quarter at beat 1.3, the next quarter line is 2.0, well before the bar
    // ends at 4. Going from a quarter to a bar at 0.3, the running quarter ends at 1.0 and the bar
    // starts there.
    const Case cases[] = {
        {"shorter rate switches on its own next line", LfoRate::bar1, LfoRate::quarter, 1.3, 2.0},
        {"longer rate switches at the end of the current cycle", LfoRate::quarter, LfoRate::bar1, 0.3, 1.0},
    };
    const double beatsPerTick = 32.0 * 120.0 / (48000.0 * 60.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Lfo lfo = preparedLfo(LfoShape::sawUp, c.from);
        while (lfo.beatPosition + beatsPerTick < c.changeAtBeat)
            lfo.advance(32, 120.0f);
        lfo.setRate(c.to, false);
        // Stopping 1.5 ticks short means that even the last advance in this loop ends at least
        // about half a tick before the line, so rounding cannot make the early-switch check fail.
        while (lfo.beatPosition < c.switchBeat - beatsPerTick * 1.5)
        {
            lfo.advance(32, 120.0f);
            ASSERT_EQ(lfo.rate, c.from) << "switched early at beat " << lfo.beatPosition;
        }
        // Two ticks are enough to pass the line from here; the third is spare.
        for (int i = 0; i < 3 && lfo.rate == c.from; ++i)
            lfo.advance(32, 120.0f);
        EXPECT_EQ(lfo.rate, c.to);
        EXPECT_NEAR(lfo.cycleStart, c.switchBeat, 1e-9);
        // The phase must already be measured from the switch line with the new period, including
        // whatever the crossing tick overshot.
        EXPECT_NEAR(lfo.value,
                    lfoShapeValue(LfoShape::sawUp, static_cast<float>((lfo.beatPosition - c.switchBeat) /
                                                                      lfoPeriodBeats(c.to, false))),
                    1e-5f);
    }
}

TEST(Lfo, RestartAdoptsThePendingRateAndGoesBackToBeatZero)
{
    Lfo lfo = preparedLfo(LfoShape::triangle);
    for (int i = 0; i < 100; ++i)
        lfo.advance(32, 120.0f);
    // The change arrives about 0.13 beat into a cycle, so only the restart, not a cycle line, can
    // have adopted it.
    lfo.setRate(LfoRate::bar2, true);
    lfo.restart();
    EXPECT_EQ(lfo.rate, LfoRate::bar2);
    EXPECT_TRUE(lfo.dotted);
    EXPECT_EQ(lfo.beatPosition, 0.0);
    EXPECT_EQ(lfo.value, -1.0f);
}

TEST(Lfo, NothingMovesWithoutTempoOrPreparation)
{
    Lfo lfo = preparedLfo(LfoShape::sine);
    lfo.advance(320, 120.0f);
    // A copy serves as the snapshot; the calls below must leave value and position exactly equal
    // to it.
    const Lfo before = lfo;
    lfo.advance(32, 0.0f);
    lfo.advance(0, 120.0f);
    lfo.advance(-5, 120.0f);
    EXPECT_EQ(lfo.value, before.value);
    EXPECT_EQ(lfo.beatPosition, before.beatPosition);

    Lfo unprepared(kLfo2Seed);
    unprepared.advance(32, 120.0f);
    EXPECT_EQ(unprepared.beatPosition, 0.0);
    EXPECT_EQ(unprepared.value, 0.0f);
}

TEST(Lfo, RandomHoldsOneValuePerCycleAndStepsOncePerWrappedCycle)
{
    Lfo lfo = preparedLfo(LfoShape::random, LfoRate::thirtySecond);
    // The restart has already set a held value, so the first cycle has one before any advance.
    const float first = lfo.value;
    EXPECT_EQ(first, lfo.heldRandom);
    // Within the first cycle (0.125 beat = 3000 samples) nothing changes.
    lfo.advance(2000, 120.0f);
    EXPECT_EQ(lfo.value, first);

    // One advance that wraps three cycles steps the generator three times.
    Lfo twin = lfo;
    // The position goes from 2000 to 11000 samples and crosses the lines at 3000, 6000 and 9000.
    // The twin, copied beforehand, repeats the three xorshift steps by hand.
    lfo.advance(9000, 120.0f);
    for (int i = 0; i < 3; ++i)
    {
        twin.randomState ^= twin.randomState << 13;
        twin.randomState ^= twin.randomState >> 17;
        twin.randomState ^= twin.randomState << 5;
    }
    EXPECT_EQ(lfo.randomState, twin.randomState);
    // The state is scaled by 2^-32 to 0..1 and then stretched to -1..1; a state of 2^31 would give
    // 0.
    EXPECT_NEAR(lfo.value, static_cast<float>(twin.randomState * 0x1p-32 * 2.0 - 1.0), 1e-6f);

    std::set<float> values;
    for (int i = 0; i < 20; ++i)
    {
        // Each advance is one full period starting 2000 samples into a cycle, so it crosses one
        // line with ample room for rounding.
        lfo.advance(3000, 120.0f);
        values.insert(lfo.value);
        EXPECT_GE(lfo.value, -1.0f);
        EXPECT_LE(lfo.value, 1.0f);
    }
    EXPECT_GT(values.size(), 15u);
}

TEST(Lfo, HostileTempoAndRatesKeepEveryAdvanceBoundedAndTheValueInRange)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        double sampleRate;
        float tempo;
    };
    // At tempo 1e30 one tick spans about 1e25 beats, so work done once per wrapped cycle would
    // never finish. The NaN and infinite entries would otherwise spread into the position and stay
    // there.
    const Case cases[] = {
        {"tempo 1e30", 48000.0, 1e30f},    {"tempo max float", 48000.0, 3.4e38f},
        {"tempo +inf", 48000.0, kInf},     {"tempo NaN", 48000.0, kNaN},
        {"tempo -inf", 48000.0, -kInf},    {"tiny rate", 1e-30, 120.0f},
        {"tempo 900", 48000.0, 900.0f},    {"rate NaN", std::numeric_limits<double>::quiet_NaN(), 120.0f},
        {"rate 0", 0.0, 120.0f},
    };
    const LfoShape shapes[] = {LfoShape::sine, LfoShape::random};
    for (const Case& c : cases)
        for (LfoShape shape : shapes)
        {
            SCOPED_TRACE(testing::Message() << c.name << " shape " << static_cast<int>(shape));
            Lfo lfo(kLfo1Seed);
            lfo.prepare(c.sampleRate);
            lfo.setShape(shape);
            lfo.setRate(LfoRate::thirtySecond, false);
            lfo.restart();
            for (int tick = 0; tick < 200; ++tick)
            {
                lfo.advance(32, c.tempo);
                if (tick == 100)
                    lfo.setRate(LfoRate::bar4, true); // a rate change on the way
            }
            EXPECT_TRUE(std::isfinite(lfo.value));
            EXPECT_GE(lfo.value, -1.0f);
            EXPECT_LE(lfo.value, 1.0f);
            EXPECT_TRUE(std::isfinite(lfo.beatPosition));
            // A cycle start ahead of the position would give a negative phase.
            EXPECT_GE(lfo.beatPosition - lfo.cycleStart, 0.0);
        }
}

TEST(Lfo, ABadSampleRateCountsAs48kHz)
{
    const double rates[] = {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (double rate : rates)
    {
        SCOPED_TRACE(rate);
        Lfo lfo(kLfo1Seed);
        lfo.prepare(rate);
        lfo.restart();
        lfo.advance(48000, 120.0f); // one second at 120 BPM: two beats
        EXPECT_DOUBLE_EQ(lfo.beatPosition, 2.0);
        }
}

TEST(Lfo, TheTwoLfosDrawDifferentRandomValues)
{
    Lfo a(kLfo1Seed), b(kLfo2Seed);
    a.setShape(LfoShape::random);
    b.setShape(LfoShape::random);
    // No prepare is needed here: restart alone sets the held value, and only the seeds differ.
    a.restart();
    b.restart();
    EXPECT_NE(a.value, b.value);
}

TEST(LfoRunGate, RunsWhilePlayingAndRestartsOnStarts)
{
    struct Tick
    {
        const char* name;
        bool active;
        bool playing;
        std::uint32_t phraseStarts;
        std::uint32_t chordStrikes;
        bool restartOnChord;
        std::uint32_t playStarts;
        bool restart;
        bool run;
    };
    // One gate driven through a sequence of ticks.
    const Tick ticks[] = {
        {"idle at start", false, true, 0, 0, false, 0, false, false},
        {"first chord press starts and restarts", true, true, 0, 1, false, 0, true, true},
        {"keeps running", true, true, 0, 1, false, 0, false, true},
        {"another chord press while running does not restart", true, true, 0, 2, false, 0, false, true},
        {"unless restart on chord press is on", true, true, 0, 3, true, 0, true, true},
        {"a phrase start always restarts", true, true, 1, 3, false, 0, true, true},
        {"stopping playback stops it", true, false, 1, 3, false, 0, false, false},
        {"stays stopped", true, false, 1, 3, false, 0, false, false},
        {"a play start runs it without restart", true, true, 1, 3, false, 1, false, true},
        {"silence stops it", false, true, 1, 3, false, 1, false, false},
        {"the first chord press after a stop restarts", true, true, 1, 4, false, 1, true, true},
    };
    // The gate lives outside the loop because each row depends on the counts and running state
    // left by the rows before it; reordering rows changes what they test.
    LfoRunGate gate;
    for (const auto& t : ticks)
    {
        SCOPED_TRACE(t.name);
        const auto d =
            gate.update(t.active, t.playing, t.phraseStarts, t.chordStrikes, t.restartOnChord, t.playStarts);
        EXPECT_EQ(d.restart, t.restart);
        EXPECT_EQ(d.run, t.run);
    }
}
