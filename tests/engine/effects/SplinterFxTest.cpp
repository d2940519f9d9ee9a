/*
 * Exercises a granular effect that records its input into a ring and plays short grains back from
 * it, optionally moved to pitch shifts that fit the current chord. A rig joins the stage to its
 * settings, a harmony frame and an analysis; a test changes those, runs a control tick so that the
 * stage takes them up, and then feeds samples. Tests that need one step at a time call the stage's
 * own methods and read its fields directly. Two tests run a pair of stages on equal input and
 * demand equal bits, which ties the silence and block paths to the per-sample path. The fade and
 * grid numbers rest on 48 kHz and 32 samples per tick.
 */
#include "engine/effects/SplinterFx.h"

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
using zavrin::test::sineWave;
using zavrin::test::toDb;

namespace
{

using SplinterRig = zavrin::test::ChordStageRig<SplinterFx, SplinterSettings>;

// An analysis whose only fitting shift is `semitones`.
HarmonyAnalysis onlyShift(int semitones)
{
    // A shift of 0 is deliberately not in the list, so snapping has a single candidate: with 12,
    // even a pitch of 0 semitones ends up at 12.
    HarmonyAnalysis a;
    a.valid = true;
    a.noteCount = 1;
    a.noteHz[0] = 220.0f;
    a.noteWeights[0] = 1.0f;
    a.shiftCount = 1;
    a.shifts[0] = static_cast<std::int8_t>(semitones);
    return a;
}

// The seed is fixed, so every call starts the same sequence: a shorter result equals the start of
// a longer one, and a different amplitude only rescales it. That keeps failures repeatable.
std::vector<float> noise(int count, float amplitude)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    std::uint32_t seed = 777u;
    for (float& v : out)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. They run from 0 to 16777215, so dividing by
        // 8388608 gives 0 to just under 2, and subtracting 1 centres the result between -amplitude
        // and +amplitude.
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

} // namespace

// 20 ms at 48 kHz is 960 samples, or 30 ticks of 32 samples. The stage may only go inactive once
// the fade out has finished, otherwise switching off would cut the sound.
TEST(SplinterFx, StaysIdleWhileOffAndFadesInAndOutOver20ms)
{
    SplinterRig rig;
    rig.settings.on = false;
    for (int t = 0; t < 100; ++t)
        rig.tick();
    EXPECT_FALSE(rig.fx.active);

    rig.settings.on = true;
    int ticks = 0;
    // The limit of 100 ticks ends the loop if the fade never arrives; the count check below then
    // fails instead of the test hanging.
    while (rig.fx.onFade.target < 1.0f && ticks < 100)
    {
        rig.tick();
        ++ticks;
    }
    EXPECT_TRUE(rig.fx.active);
    EXPECT_NEAR(ticks, 30, 1);

    rig.settings.on = false;
    ticks = 0;
    while (rig.fx.active && ticks < 100)
    {
        rig.tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks, 31, 1); // 30 ticks down, then one more to notice
}

// Pins the mapping from the two controls to the grain values. The expected numbers fit a grain
// time that falls geometrically from 100 ms to 5 ms: at 0.5 it is 100 * sqrt(0.05) = 22.36 ms, or
// 1073 samples at 48 kHz. Times scale with the sample rate, while overlap, pitch spread and norm
// do not.
TEST(SplinterFx, DerivesGrainAndCloudFromTheControls)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float grain;
        float spread;
        int grainLength;
        float overlap;
        float scatter;
        float pitchSpread;
        float norm;
    };
    // For a spread of 0.3 the rows agree with overlap 1 + 11 * 0.3 = 4.3, scatter 0.3 * 100 ms =
    // 1440 samples, and pitch spread 12 * 0.3 * 0.3 = 1.08. The norm agrees with 1 / sqrt(0.375 *
    // 4.3) = 0.7875, held to at most 1: an overlap of 1 would give 1.63 and yields 1. At 44.1 kHz,
    // 5 ms is 220.5 samples and becomes 220.
    const Case cases[] = {
        {"shortest grain is 5 ms", 48000.0, 1.0f, 0.3f, 240, 4.3f, 1440.0f, 1.08f, 0.7874992f},
        {"longest grain is 100 ms", 48000.0, 0.0f, 0.0f, 4800, 1.0f, 0.0f, 0.0f, 1.0f},
        {"below 0 counts as 0", 48000.0, -0.5f, 1.0f, 4800, 12.0f, 4800.0f, 12.0f, 0.4714045f},
        {"middle grain", 48000.0, 0.5f, 0.3f, 1073, 4.3f, 1440.0f, 1.08f, 0.7874992f},
        {"a 10-sample grain is raised to 16", 2000.0, 1.0f, 0.3f, 16, 4.3f, 60.0f, 1.08f, 0.7874992f},
        {"44.1 kHz", 44100.0, 1.0f, 0.3f, 220, 4.3f, 1323.0f, 1.08f, 0.7874992f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplinterRig rig(c.sampleRate);
        rig.settings.grain = c.grain;
        rig.settings.spread = c.spread;
        rig.tick();
        EXPECT_EQ(rig.fx.grainLength, c.grainLength);
        EXPECT_NEAR(rig.fx.overlap, c.overlap, 1e-5f);
        EXPECT_NEAR(rig.fx.scatter, c.scatter, 1e-2f);
        EXPECT_NEAR(rig.fx.pitchSpread, c.pitchSpread, 1e-5f);
        EXPECT_NEAR(rig.fx.norm, c.norm, 1e-6f);
    }
}

TEST(SplinterFx, SnapsToTheNearestChordShiftTheEarlierOnATie)
{
    // The order of the shifts is checked first because ties are settled by it. Each upward shift
    // stands before its downward twin, and smaller distances come before larger ones.
    const HarmonyAnalysis cMajor = analysisOf(chordFrame({60, 64, 67}, 1));
    ASSERT_EQ(cMajor.shiftCount, 7);
    const int expectedShifts[] = {0, 5, -5, 7, -7, 12, -12};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(cMajor.shifts[static_cast<std::size_t>(i)], expectedShifts[i]);

    struct Case
    {
        float semitones;
        float snapped;
    };
    // 6 lies one semitone from both 5 and 7, and 5 wins because it is earlier in the list; 9.5
    // lies 2.5 from both 7 and 12 and goes to 7. Beyond the outermost shift the result stays at
    // the end of the list, so -13 gives -12.
    const Case cases[] = {
        {6.0f, 5.0f},   {-6.0f, -5.0f}, {2.5f, 0.0f},     {-2.5f, 0.0f}, {9.5f, 7.0f},
        {11.0f, 12.0f}, {0.4f, 0.0f},   {-13.0f, -12.0f}, {4.9f, 5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.semitones);
        EXPECT_EQ(SplinterFx::snapToShift(c.semitones, cMajor), c.snapped);
    }
    // With no shifts to choose from, the pitch must come back unchanged.
    EXPECT_EQ(SplinterFx::snapToShift(3.3f, HarmonyAnalysis{}), 3.3f);
}

// Grains are placed with random numbers, so equal output needs the random state, the recording and
// the timers to start afresh on each activation. The second run uses a stage that has already
// played, the third a new one; anything left over from the first run would separate them.
TEST(SplinterFx, SameInputGivesTheSameOutputAfterEveryActivation)
{
    SplinterRig rig;
    rig.settings.tuned = true;
    rig.settings.spread = 0.6f;
    rig.settings.mix = 1.0f;
    HarmonyFrame frame = chordFrame({60, 64, 67}, 1);
    frame.timing.phraseRunning = true;
    frame.timing.stepLengthSamples = 6000.0;
    frame.timing.gateLengthSamples = 4000.0;
    rig.setChord(frame);

    const std::vector<float> in = []
    {
        std::vector<float> x = sineWave(330.0, 48000.0, 48000, 0.4f);
        const std::vector<float> n = noise(48000, 0.1f);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += n[i];
        return x;
    }();
    auto play = [&]
    {
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            // Position and onset count are refreshed every 32 samples, before the sample is
            // processed. Onsets arrive every 4800 samples and steps repeat every 6000, so the two
            // patterns shift against each other during the run.
            if (i % 32 == 0)
            {
                rig.frame.timing.stepPositionSamples = static_cast<double>(i % 6000);
                rig.frame.noteOnCount = static_cast<std::uint32_t>(i / 4800);
            }
            out[i] = rig.step(in[i]);
        }
        return out;
    };

    const std::vector<float> first = play();
    rig.settings.on = false;
    // 40 ticks outlast the 30-tick fade out, so the stage really goes inactive. Without that, the
    // next run would continue the old one instead of being a new activation.
    for (int t = 0; t < 40; ++t)
        rig.tick();
    ASSERT_FALSE(rig.fx.active);
    rig.settings.on = true;
    const std::vector<float> second = play();

    SplinterRig other;
    other.settings = rig.settings;
    other.frame = rig.frame;
    other.analysis = rig.analysis;
    // The copied frame still holds the last onset count of the second run. Back at 0, the new
    // stage begins without an onset that the first run did not have.
    other.frame.noteOnCount = 0;
    std::vector<float> third(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (i % 32 == 0)
        {
            other.frame.timing.stepPositionSamples = static_cast<double>(i % 6000);
            other.frame.noteOnCount = static_cast<std::uint32_t>(i / 4800);
        }
        third[i] = other.step(in[i]);
    }

    ASSERT_EQ(first.size(), second.size());
    // Comparing bytes is stricter than comparing floats: even +0 against -0 counts as a
    // difference.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(first.data(), third.data(), first.size() * sizeof(float)), 0);
    // Equal outputs alone would also come from a stage that passes its input through. The mean
    // change over the second half, after the fade in, rules that out.
    double difference = 0.0;
    for (std::size_t i = 24000; i < in.size(); ++i)
        difference += std::fabs(first[i] - in[i]);
    EXPECT_GT(difference / 24000.0, 0.05); // and the grains did change the sound
}

TEST(SplinterFx, GrainsReadBetweenNeighbouringSlotsAndAcrossTheRingsEnd)
{
    // Every slot of the rings holds its own value; reads land inside the ring, across its end (the
    // slot after the last is the first) and several laps on.
    SplinterFx fx;
    const int n = fx.bufferLength;
    for (int i = 0; i < n; ++i)
    {
        // Each slot holds its index, so a correct read between slots returns the position itself.
        // The right channel is -2 times the left; scaling by a power of two is exact, so both
        // channels can be compared without a tolerance.
        fx.captureLeft[static_cast<std::size_t>(i)] = static_cast<float>(i);
        fx.captureRight[static_cast<std::size_t>(i)] = -2.0f * static_cast<float>(i);
    }
    struct Case
    {
        const char* name;
        double position;
        float left;
    };
    const float last = static_cast<float>(n - 1);
    // Across the end the neighbours are n - 1 and 0, so the value falls from the last index
    // towards 0. The position 4n - 0.5 is three laps plus n - 0.5, which is half way between those
    // two slots.
    const Case cases[] = {
        {"inside", 10.25, 10.25f},
        {"across the end", n - 1 + 0.25, last + (0.0f - last) * 0.25f},
        {"on the first slot again", static_cast<double>(n), 0.0f},
        {"laps on", 3.0 * n + 5.5, 5.5f},
        {"across the end laps on", 4.0 * n - 0.5, last + (0.0f - last) * 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float left = 0.0f;
        float right = 0.0f;
        fx.readCapture(c.position, left, right);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, -2.0f * c.left);
    }
}

TEST(SplinterFx, AFastGrainWaitsForEnoughRecording)
{
    // Snapped an octave up, a grain reads twice as fast as the recording grows: it needs a grain
    // length plus 4 samples of history, and 2 more so that it never reads the newest slot.
    SplinterRig rig;
    rig.settings.tuned = true;
    rig.settings.snap = 1.0f;
    rig.settings.spread = 0.0f;
    rig.analysis = onlyShift(12);
    // These ticks let the settings arrive but record nothing, so the history still starts at
    // sample 0 and the exact counts below hold.
    for (int t = 0; t < 40; ++t)
        rig.tick();
    ASSERT_EQ(rig.fx.snapChance, 1.0f);
    const int needed = rig.fx.grainLength + 6;

    rig.fx.spawnTimer = 1e9f; // no free-running grains
    // This stops one sample short of the needed history, so the first spawn must be refused and
    // take no slot.
    for (int i = 0; i < needed - 1; ++i)
    {
        float l = 0.5f;
        float r = 0.5f;
        rig.fx.processSample(l, r);
    }
    rig.fx.spawn(0.0f);
    EXPECT_EQ(rig.fx.activeGrains, 0);

    float l = 0.5f;
    float r = 0.5f;
    rig.fx.processSample(l, r);
    rig.fx.spawn(0.0f);
    ASSERT_EQ(rig.fx.activeGrains, 1);
    EXPECT_EQ(rig.fx.grains[0].ratio, 2.0f);
    // With grainLength + 6 samples recorded and a start grainLength + 4 behind the newest, the
    // grain begins at position 2. Twelve semitones give the ratio 2^(12/12) = 2.
    EXPECT_EQ(rig.fx.grains[0].position, 2.0);
}

TEST(SplinterFx, TunedGrainsSoundAtTheChordShift)
{
    struct Case
    {
        const char* name;
        bool tuned;
        double louderHz;
        double quieterHz;
    };
    // Both rows offer the same octave shift and full snapping, so only the tuned switch decides
    // whether the 500 Hz input comes out at 1000 Hz or stays where it is.
    const Case cases[] = {
        {"snapped an octave up", true, 1000.0, 500.0},
        {"untuned, unshifted", false, 500.0, 1000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplinterRig rig;
        rig.settings.tuned = c.tuned;
        rig.settings.snap = 1.0f;
        rig.settings.spread = 0.0f;
        rig.settings.mix = 1.0f;
        rig.analysis = onlyShift(12);
        const std::vector<float> out = rig.run(sineWave(500.0, 48000.0, 48000, 0.5f));
        // Only the second half is measured, after the fade in and the first grains. A margin of 10
        // dB means an amplitude ratio of about 3.2, which leaves room for the sidebands that the
        // grain windows add.
        const double louder = amplitudeAt(out, c.louderHz, 48000.0, 24000, 48000);
        const double quieter = amplitudeAt(out, c.quieterHz, 48000.0, 24000, 48000);
        EXPECT_GT(toDb(louder / quieter), 10.0);
    }
}

TEST(SplinterFx, ClustersFireOnOnsetsOnlyWhenTuned)
{
    struct Case
    {
        const char* name;
        bool tuned;
        float clusters;
        int newGrains;
    };
    const Case cases[] = {
        {"tuned, certain clusters", true, 1.0f, 3},
        {"tuned, no clusters", true, 0.0f, 0},
        {"untuned", false, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplinterRig rig;
        rig.settings.tuned = c.tuned;
        rig.settings.clusters = c.clusters;
        HarmonyFrame frame = chordFrame({60, 64, 67}, 1);
        frame.timing.phraseRunning = true; // free grains give way to clusters
        frame.timing.stepLengthSamples = 9600.0;
        frame.timing.gateLengthSamples = 0.0; // no grid points sound
        rig.setChord(frame);
        // The noise fills the recording first, because a grain with too little history behind it
        // is not spawned.
        const std::vector<float> in = noise(4800, 0.3f);
        rig.run(in);
        // Grains may already be sounding here, so the difference is what counts. A tick processes
        // no samples, so no grain can run out between the two readings.
        const int before = rig.fx.activeGrains;
        // An onset is a change of this count between ticks; nothing else in the frame changes.
        rig.frame.noteOnCount += 1;
        rig.tick();
        EXPECT_EQ(rig.fx.activeGrains - before, c.newGrains);
    }
}

TEST(SplinterFx, GridClustersFallOnStepSubdivisionsInsideTheGate)
{
    SplinterRig rig;
    rig.settings.tuned = true;
    rig.settings.clusters = 1.0f;
    HarmonyFrame frame = chordFrame({60, 64, 67}, 1);
    frame.timing.phraseRunning = true;
    // Steps of 9600 and quarters of 2400 samples are whole multiples of 32, so each grid point
    // falls exactly on a tick and the recorded positions can be compared for equality.
    frame.timing.stepLengthSamples = 9600.0; // quarters of 2400 samples hold two 1073-sample grains
    frame.timing.gateLengthSamples = 4800.0; // the first two quarters sound
    rig.setChord(frame);
    const std::vector<float> in = noise(5 * 9600, 0.3f);

    int clusters = 0;
    std::vector<int> positions;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (i % 32 == 0)
        {
            rig.frame.timing.stepPositionSamples = static_cast<double>(i % 9600);
            // A cluster shows up as growth across the tick. This works because the grains of the
            // previous cluster are over before the next grid point, so old grains ending cannot
            // hide new ones. The onset count never changes here, which leaves the grid as the only
            // trigger.
            const int before = rig.fx.activeGrains;
            rig.tick();
            if (rig.fx.activeGrains > before)
            {
                ++clusters;
                positions.push_back(static_cast<int>(i % 9600));
            }
        }
        float l = in[i];
        float r = in[i];
        rig.fx.processSample(l, r);
    }
    // The first step's downbeat passes unseen (no earlier point to compare with); after it, the
    // downbeat and the second quarter of every step.
    EXPECT_EQ(clusters, 9);
    for (int p : positions)
        EXPECT_TRUE(p == 0 || p == 2400) << p;
}

TEST(SplinterFx, SleepsAfterHalfASecondOfSilenceAndWakesOnSound)
{
    SplinterRig rig;
    rig.run(noise(4800, 0.3f));
    EXPECT_FALSE(rig.fx.asleep);
    // Half a second is 24000 samples; the extra 4800 give the last grains and the level tracking
    // time to run out before the stage is expected to sleep.
    rig.run(std::vector<float>(24000 + 4800, 0.0f));
    EXPECT_TRUE(rig.fx.asleep);
    EXPECT_EQ(rig.fx.activeGrains, 0);

    const std::int64_t written = rig.fx.written;
    rig.run(std::vector<float>(1000, 0.0f));
    EXPECT_EQ(rig.fx.written, written); // asleep: nothing recorded, nothing spawned

    // The sample that wakes the stage must itself be recorded, or the start of a sound after a
    // pause would be lost.
    rig.step(0.25f);
    EXPECT_FALSE(rig.fx.asleep);
    EXPECT_EQ(rig.fx.written, written + 1);
}

// A heavy load: the shortest grains, the widest spread, an onset about every 1000 samples and a
// gate as long as the step, so that every grid point may sound. The second half is silence, which
// takes the stage through its decay and into sleep as well.
TEST(SplinterFx, RunsWithoutAllocatingAndStaysFinite)
{
    SplinterRig rig;
    rig.settings.tuned = true;
    rig.settings.spread = 1.0f;
    rig.settings.grain = 1.0f;
    HarmonyFrame frame = chordFrame({48, 52, 55, 59}, 1);
    frame.timing.phraseRunning = true;
    frame.timing.stepLengthSamples = 3000.0;
    frame.timing.gateLengthSamples = 3000.0;
    rig.setChord(frame);
    std::vector<float> in = noise(96000, 0.9f);
    std::fill(in.begin() + 48000, in.end(), 0.0f);
    std::vector<float> out(in.size());

    // All buffers exist before counting starts, so any allocation counted comes from running the
    // stage.
    zavrin::test::AllocationScope scope;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (i % 32 == 0)
        {
            rig.frame.timing.stepPositionSamples = static_cast<double>(i % 3000);
            rig.frame.noteOnCount = static_cast<std::uint32_t>(i / 1000);
        }
        out[i] = rig.step(in[i]);
    }
    // The count is read before the audit is built, because the audit may allocate on its own
    // account.
    EXPECT_EQ(scope.count(), 0);

    zavrin::test::StateAudit audit;
    audit.addSamples("out", out);
    audit.add("energyIn", rig.fx.loudness.energyIn);
    audit.add("energyOut", rig.fx.loudness.energyOut);
    EXPECT_EQ(audit.problems, "");
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_LT(std::fabs(out[i]), 4.0f) << i;
}

TEST(SplinterFx, TimeSinceTheLastOnsetStopsAtItsLimitInsteadOfOverflowing)
{
    // Hours of running without an onset must not wrap the count into negative offsets.
    SplinterRig rig;
    rig.run(noise(3200, 0.3f));
    // One below the limit, the 64 samples that follow would push a plain addition past the largest
    // int. The input is noise and not silence, so that the stage stays awake and keeps counting.
    rig.fx.sinceOnset = std::numeric_limits<int>::max() - 1;
    rig.run(noise(64, 0.3f));
    EXPECT_EQ(rig.fx.sinceOnset, std::numeric_limits<int>::max());
}

TEST(SplinterFx, SilenceHandedOverInPiecesMatchesTheStageSampleBySample)
{
    // One stage is handed every all-zero piece at once, the other runs sample by sample: noise, a
    // silence it falls asleep in, mix and gain glides and a switch off and on inside it, then noise
    // again. Pieces of several lengths.
    std::vector<float> in = noise(4800, 0.3f);
    // 4800 + 40000 + 4800 samples make exactly 1550 ticks of 32, so the loops over whole ticks
    // never run past the buffers. The silence covers ticks 150 to 1399.
    in.resize(in.size() + 40000, 0.0f);
    const std::vector<float> tail = noise(4800, 0.4f);
    in.insert(in.end(), tail.begin(), tail.end());
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    // 32 hands over a whole tick at once; 5 splits it into six pieces of 5 and a last one of 2.
    for (const int piece : {32, 5})
    {
        SCOPED_TRACE(piece);
        SplinterRig quick;
        SplinterRig full;
        std::vector<float> quickOut = in;
        std::vector<float> fullOut = in;
        std::vector<float> quickRight = in;
        std::vector<float> fullRight = in;
        bool slept = false;
        for (std::size_t t = 0; t * 32 < in.size(); ++t)
        {
            for (SplinterRig* rig : {&quick, &full})
            {
                // All these changes come after the half second that leads into sleep, at around
                // tick 900. The switch is off for 11 ticks, shorter than the 30-tick fade, so the
                // fade turns round before it reaches zero.
                rig->settings.mix = t > 1000 && t < 1003 ? 0.3f : 0.6f;
                rig->settings.gainDb = t > 1100 && t < 1104 ? -2.0f : 0.0f;
                rig->settings.on = t < 1200 || t > 1210;
                rig->tick();
            }
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
                if (full.fx.active)
                    full.fx.processSample(fullOut[i], fullRight[i]);
            for (std::size_t start = t * 32; start < t * 32 + 32; start += static_cast<std::size_t>(piece))
            {
                if (!quick.fx.active)
                    break;
                const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(piece), t * 32 + 32 - start);
                bool silent = true;
                // Each piece is tested just before it is processed in place, so the test still
                // sees the input. A -0 also counts as silence here.
                for (std::size_t i = start; i < start + n; ++i)
                    silent = silent && quickOut[i] == 0.0f && quickRight[i] == 0.0f;
                // Records that a silent piece really met a sleeping stage; without it the test
                // could pass having covered only the awake case.
                slept = slept || (silent && quick.fx.asleep);
                if (silent)
                    quick.fx.processSilence(&quickOut[start], &quickRight[start], static_cast<int>(n));
                else
                    for (std::size_t i = start; i < start + n; ++i)
                        quick.fx.processSample(quickOut[i], quickRight[i]);
            }
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
            {
                ASSERT_EQ(bits(quickOut[i]), bits(fullOut[i])) << i;
                ASSERT_EQ(bits(quickRight[i]), bits(fullRight[i])) << i;
            }
            // Output can agree for a while after the state has parted, so the ramps, the sleep
            // flag and the write count are compared on every tick too.
            ASSERT_TRUE(bits(quick.fx.onFade.current) == bits(full.fx.onFade.current) &&
                        bits(quick.fx.mixRamp.current) == bits(full.fx.mixRamp.current) &&
                        bits(quick.fx.gainRamp.current) == bits(full.fx.gainRamp.current) &&
                        quick.fx.asleep == full.fx.asleep && quick.fx.written == full.fx.written)
                << t;
        }
        EXPECT_TRUE(slept);
    }
}

TEST(SplinterFx, BlocksMatchTheStageSampleBySample)
{
    // One stage takes whole blocks (its grains played one after another over each piece), the other
    // runs sample by sample. Short dense grains in every slot, clusters on onsets, a silence it falls
    // asleep in and sound that wakes it in the middle of a block; blocks of one sample, of odd
    // lengths, of a tick, and longer than the stage's own piece, with control ticks between them.
    std::vector<float> in = noise(24000, 0.3f);
    // The odd length 30013 puts the return of sound at sample 54013, which is 29 samples into a
    // 32-sample tick and 93 into a 160-sample one. The stage therefore has to wake inside a block.
    in.resize(in.size() + 30013, 0.0f);
    const std::vector<float> tail = noise(12000, 0.4f);
    in.insert(in.end(), tail.begin(), tail.end());
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    struct Case
    {
        int tick;
        int block;
    };
    for (const Case c : {Case{32, 32}, Case{32, 7}, Case{32, 1}, Case{160, 160}, Case{160, 45}})
    {
        SCOPED_TRACE(testing::Message() << c.tick << " " << c.block);
        SplinterRig blocks;
        SplinterRig samples;
        HarmonyFrame frame = chordFrame({60, 64, 67}, 1);
        for (SplinterRig* rig : {&blocks, &samples})
        {
            // These settings give grains of roughly 324 samples at an overlap near 10.9, dense
            // enough to fill all the slots at times.
            rig->settings.grain = 0.9f;
            rig->settings.spread = 0.9f;
            rig->settings.tuned = true;
            rig->settings.clusters = 0.7f;
            rig->settings.snap = 0.5f;
            rig->setChord(frame);
        }
        std::vector<float> blockLeft = in;
        std::vector<float> blockRight = in;
        std::vector<float> sampleLeft = in;
        std::vector<float> sampleRight = in;
        for (std::size_t i = 0; i < in.size(); ++i)
            blockRight[i] = sampleRight[i] = -0.5f * in[i];
        bool slept = false;
        bool woke = false;
        int fullSlots = 0;
        const auto tick = static_cast<std::size_t>(c.tick);
        for (std::size_t t = 0; t * tick < in.size(); ++t)
        {
            for (SplinterRig* rig : {&blocks, &samples})
            {
                rig->frame.noteOnCount = static_cast<std::uint32_t>(t / 40);
                rig->tick();
            }
            // The input length is not a multiple of the tick, so the last tick is cut short.
            const std::size_t end = std::min(in.size(), t * tick + tick);
            for (std::size_t i = t * tick; i < end; ++i)
                if (samples.fx.active)
                    samples.fx.processSample(sampleLeft[i], sampleRight[i]);
            for (std::size_t start = t * tick; start < end; start += static_cast<std::size_t>(c.block))
            {
                const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(c.block), end - start);
                const bool wasAsleep = blocks.fx.asleep;
                // The block path is called without asking whether the stage is active, unlike the
                // per-sample path above; both must still leave the same samples behind.
                blocks.fx.processBlock(&blockLeft[start], &blockRight[start], static_cast<int>(n));
                slept = slept || blocks.fx.asleep;
                // After the call, a zero in the block's first sample together with the change from
                // asleep to awake shows that the sound began later in the block.
                woke = woke || (wasAsleep && !blocks.fx.asleep && blockLeft[start] == 0.0f);
            }
            fullSlots += blocks.fx.activeGrains == SplinterFx::kGrainSlots ? 1 : 0;
            for (std::size_t i = t * tick; i < end; ++i)
            {
                ASSERT_EQ(bits(blockLeft[i]), bits(sampleLeft[i])) << i;
                ASSERT_EQ(bits(blockRight[i]), bits(sampleRight[i])) << i;
            }
            ASSERT_EQ(blocks.fx.activeGrains, samples.fx.activeGrains) << t;
            // Equal random states show that both paths drew equally many numbers so far; one extra
            // draw would move every later grain.
            ASSERT_EQ(blocks.fx.rngState, samples.fx.rngState) << t;
            ASSERT_EQ(blocks.fx.written, samples.fx.written) << t;
            ASSERT_EQ(blocks.fx.asleep, samples.fx.asleep) << t;
            for (std::size_t g = 0; g < blocks.fx.grains.size(); ++g)
            {
                ASSERT_EQ(blocks.fx.grains[g].active, samples.fx.grains[g].active) << t << " " << g;
                ASSERT_EQ(blocks.fx.grains[g].age, samples.fx.grains[g].age) << t << " " << g;
                ASSERT_EQ(blocks.fx.grains[g].position, samples.fx.grains[g].position) << t << " " << g;
            }
        }
        EXPECT_TRUE(slept);
        EXPECT_GT(fullSlots, 0);
        if (c.block > 1)
        {
            EXPECT_TRUE(woke); // the first sound came after zeros in the same block
        }
    }
}
