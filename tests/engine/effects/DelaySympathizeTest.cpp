/*
 * Drives the chord-tuned delay stage one control tick at a time and reads back its echo bands,
 * departed notes, notch envelope and fade. A chord frame goes through analysisOf(), and frame and
 * analysis then reach setTick() together; the second argument of chordFrame() goes up with each
 * new chord. The stages are prepared for ticks of 32 samples, so at 48 kHz 1500 ticks make one
 * second, and the tick counts in the tests follow from that. Audio passes through the stage itself
 * only in the last test; the notch cuts are measured on copies of its banks.
 */
#include "engine/effects/DelaySympathize.h"

#include "EffectTestSignals.h"
#include "HarmonyTestFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::analysisOf;
using zavrin::test::chordFrame;
using zavrin::test::sineWave;
using zavrin::test::toDb;

namespace
{

constexpr double kRate = 48000.0;

// The default echo of 0.125 s is 187.5 ticks of 32 samples at 48 kHz.
DelaySympathySettings enabled(float echoSeconds = 0.125f)
{
    DelaySympathySettings s;
    s.enabled = true;
    s.echoSeconds = echoSeconds;
    return s;
}

void ticks(DelaySympathize& stage, const DelaySympathySettings& s, const HarmonyFrame& frame, int n)
{
    // One analysis serves all n ticks because the frame stays the same, so a call holds a chord
    // and does not strike it again.
    const HarmonyAnalysis a = analysisOf(frame);
    for (int t = 0; t < n; ++t)
        stage.setTick(s, a, frame);
}

// How far a copy of a notch bank, frozen at its present tuning, cuts a sine at `hz`.
double cutDb(SvfNotchBank<6> bank, double hz)
{
    // 0.4 s of sine, of which the second half is measured, so the filters' start-up has time to
    // die away before sample 9600.
    const std::vector<float> in = sineWave(hz, kRate, 19200);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = bank.process(in[i]);
    // Input and output are measured over the same samples, so the error of an incomplete last
    // period largely cancels in the ratio. The minus makes a cut positive: an output at 0.631 of
    // the input gives 4.0 dB.
    return -toDb(amplitudeAt(out, hz, kRate, 9600, 19200) / amplitudeAt(in, hz, kRate, 9600, 19200));
}

double hzOf(const sympathetic::Band& band)
{
    // The target is a natural logarithm of Hz. Reading the target and not the current value gives
    // the tuned pitch even while the band still glides towards it.
    return std::exp(static_cast<double>(band.targetLogHz));
}

} // namespace

TEST(DelaySympathize, FirstChordTunesTheEchoBandsWithoutNotches)
{
    DelaySympathize stage;
    stage.prepare(kRate, 32);
    ticks(stage, enabled(), chordFrame({60, 64, 67}, 1), 40);

    // The first chord has no predecessor, so nothing can have departed and the notches stay off
    // although the stage is enabled.
    EXPECT_EQ(stage.departedCount, 0);
    EXPECT_EQ(stage.notchState, DelaySympathize::notchOff);
    EXPECT_EQ(stage.notchLeft.activeCount, 0);
    // Three notes and their octaves.
    ASSERT_EQ(stage.bandsLeft.activeCount, 6);
    // The notes come first in chord order, then their octaves in the same order, so band 3 is the
    // octave of band 0: MIDI 60 is 261.63 Hz and its octave 523.25 Hz.
    const double expected[] = {261.63, 329.63, 392.0, 523.25, 659.26, 783.99};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(hzOf(stage.bandsLeft.bands[static_cast<std::size_t>(i)]), expected[i], 0.05);
        EXPECT_NEAR(hzOf(stage.bandsRight.bands[static_cast<std::size_t>(i)]), expected[i], 0.05);
    }
}

TEST(DelaySympathize, ChordChangeNotesTheDepartedNotesAndTheirOctaves)
{
    struct Case
    {
        const char* name;
        HarmonyFrame from;
        HarmonyFrame to;
        std::vector<double> departedHz;
    };
    // The expected lists rise in frequency and keep duplicates. In the spread C, notes 55 and 67
    // leave: 196 and 392 Hz plus the octaves 392 and 784 Hz, so 392 appears twice. Seven departed
    // notes with their octaves make fourteen candidates for six places, so note 66 and all the
    // octaves drop out.
    const std::vector<Case> cases = {
        {"C to Am loses G", chordFrame({48, 52, 55}, 1), chordFrame({45, 48, 52}, 2), {196.0, 392.0}},
        {"C to F loses E and G",
         chordFrame({48, 52, 55}, 1),
         chordFrame({48, 53, 57}, 2),
         {164.81, 196.0, 329.63, 392.0}},
        {"C to C7 loses nothing", chordFrame({48, 52, 55}, 1), chordFrame({48, 52, 55, 58}, 2), {}},
        {"both Gs of a spread C leave",
         chordFrame({48, 55, 67}, 1),
         chordFrame({45, 48, 52}, 2),
         {196.0, 392.0, 392.0, 783.99}},
        {"seven departed notes keep the six lowest frequencies",
         chordFrame({60, 61, 62, 63, 64, 65, 66}, 1),
         chordFrame({70}, 2),
         {261.63, 277.18, 293.66, 311.13, 329.63, 349.23}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelaySympathize stage;
        stage.prepare(kRate, 32);
        ticks(stage, enabled(), c.from, 10);
        // One tick of the new chord is enough: the departed notes are listed and the notch starts
        // to rise in the tick that brings the change.
        ticks(stage, enabled(), c.to, 1);
        ASSERT_EQ(stage.departedCount, static_cast<int>(c.departedHz.size()));
        for (std::size_t i = 0; i < c.departedHz.size(); ++i)
            EXPECT_NEAR(stage.departedHz[i], c.departedHz[i], 0.05);
        EXPECT_EQ(stage.notchState,
                  c.departedHz.empty() ? DelaySympathize::notchOff : DelaySympathize::notchRising);
    }
}

TEST(DelaySympathize, CToAmNotchesGForAboutOneEchoAndLeavesCAndEAlone)
{
    DelaySympathize stage;
    stage.prepare(kRate, 32);
    const DelaySympathySettings s = enabled(0.125f);
    ticks(stage, s, chordFrame({48, 52, 55}, 1), 40);
    const HarmonyFrame am = chordFrame({45, 48, 52}, 2);

    // 100 ms in: risen (30 ms) and glided to the full depth.
    ticks(stage, s, am, 150);
    // Tick 150 lies inside the hold, which runs from about tick 45 to tick 232.
    EXPECT_EQ(stage.notchState, DelaySympathize::notchHolding);
    for (const double hz : {196.0, 392.0})
    {
        SCOPED_TRACE(hz);
        EXPECT_NEAR(cutDb(stage.notchLeft, hz), 4.0, 0.3);
        EXPECT_NEAR(cutDb(stage.notchRight, hz), 4.0, 0.3);
    }
    // The kept C and E, and the octave of C. E is three semitones below the notched G, so this
    // limit also bounds how wide the notch may be.
    for (const double hz : {130.81, 164.81, 261.63})
    {
        SCOPED_TRACE(hz);
        EXPECT_LT(cutDb(stage.notchLeft, hz), 0.5);
    }

    // The hold and the fall each last one echo (187 ticks at 125 ms); then the notch glides out.
    ticks(stage, s, am, 2 * 187 + 60);
    // About 269 of the 434 further ticks finish the hold and the fall; the other 165 or so, 110
    // ms, let the bank's gain glide back.
    EXPECT_EQ(stage.notchState, DelaySympathize::notchOff);
    EXPECT_EQ(stage.notchLevel, 0.0f);
    EXPECT_LT(cutDb(stage.notchLeft, 196.0), 0.05);
}

TEST(DelaySympathize, NotchEnvelopeFollowsTheEchoLengthButFallsNoFasterThanTenMilliseconds)
{
    struct Case
    {
        const char* name;
        float echoSeconds;
        int holdTicks;
        int fallTicks;
    };
    // At 1500 ticks a second 0.25 s is 375 ticks and 0.02 s is 30. An echo of zero still falls
    // over 15 ticks, the floor of 10 ms.
    const Case cases[] = {
        {"quarter second", 0.25f, 375, 375},
        {"minimum echo of the rack", 0.02f, 30, 30},
        {"zero echo holds for the tick it peaks", 0.0f, 1, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelaySympathize stage;
        stage.prepare(kRate, 32);
        const DelaySympathySettings s = enabled(c.echoSeconds);
        ticks(stage, s, chordFrame({48, 52, 55}, 1), 5);
        const HarmonyFrame am = chordFrame({45, 48, 52}, 2);
        int rising = 0;
        int holding = 0;
        int falling = 0;
        // 3000 ticks are 2 s, well past the longest envelope here of about 45 + 375 + 375 ticks.
        // Ticking singly counts each tick under the state it ends in.
        for (int t = 0; t < 3000; ++t)
        {
            ticks(stage, s, am, 1);
            rising += stage.notchState == DelaySympathize::notchRising ? 1 : 0;
            holding += stage.notchState == DelaySympathize::notchHolding ? 1 : 0;
            falling += stage.notchState == DelaySympathize::notchFalling ? 1 : 0;
        }
        // 30 ms are 45 ticks, but the tick that reaches the peak already counts as holding, which
        // leaves 44.
        EXPECT_NEAR(rising, 44, 1); // 30 ms
        EXPECT_NEAR(holding, c.holdTicks, 1);
        EXPECT_NEAR(falling, c.fallTicks, 1);
        EXPECT_EQ(stage.notchLevel, 0.0f);
    }
}

TEST(DelaySympathize, DisabledStageFollowsTheChordWithoutNotching)
{
    DelaySympathize stage;
    stage.prepare(kRate, 32);
    const DelaySympathySettings off;
    ticks(stage, off, chordFrame({48, 52, 55}, 1), 5);
    ticks(stage, off, chordFrame({45, 48, 52}, 2), 5);
    EXPECT_EQ(stage.departedCount, 0);
    EXPECT_FALSE(stage.isActive());

    // Turned on, it knows the previous chord was Am: going to C loses only A.
    ticks(stage, enabled(), chordFrame({48, 52, 55}, 3), 1);
    // Had the stage still remembered the first C, or no chord at all, nothing would have departed.
    // From Am, note 45 leaves: 110 Hz and its octave at 220 Hz.
    ASSERT_EQ(stage.departedCount, 2);
    EXPECT_NEAR(stage.departedHz[0], 110.0, 0.01);
    EXPECT_NEAR(stage.departedHz[1], 220.0, 0.01);
}

TEST(DelaySympathize, EchoGenerationLeansTheBandsOnOneChordNote)
{
    // Three equal notes and their octaves; the generation's note and its octave each get 0.8 on
    // top of a fifth of their weight, then all six are normalised.
    struct Case
    {
        int echoAge;
        float gains[6];
    };
    // Weights of 1 for a note and 0.5 for an octave reproduce the table. At age 0 the first note
    // gets 0.8 + 0.2 = 1 and its octave 0.8 + 0.1 = 0.9, the others 0.2 and 0.1. The sum is 2.5,
    // so the gains are 0.40, 0.36, 0.08 and 0.04. Age 3 wraps round to the first note, and -1
    // gives the same gains as 0.
    const Case cases[] = {
        {0, {0.40f, 0.08f, 0.08f, 0.36f, 0.04f, 0.04f}},  {1, {0.08f, 0.40f, 0.08f, 0.04f, 0.36f, 0.04f}},
        {2, {0.08f, 0.08f, 0.40f, 0.04f, 0.04f, 0.36f}},  {3, {0.40f, 0.08f, 0.08f, 0.36f, 0.04f, 0.04f}},
        {-1, {0.40f, 0.08f, 0.08f, 0.36f, 0.04f, 0.04f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.echoAge);
        DelaySympathize stage;
        stage.prepare(kRate, 32);
        // Set before the tick, because the tick works out the target gains from it.
        stage.echoAge = c.echoAge;
        ticks(stage, enabled(), chordFrame({60, 64, 67}, 1), 1);
        ASSERT_EQ(stage.bandsLeft.activeCount, 6);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(stage.bandsLeft.bands[i].targetGain, c.gains[i], 1e-5f) << "band " << i;
    }
}

TEST(DelaySympathize, NotesAtTheTopGetNoBandNorDoTheirOctavesAndTwelfths)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        // In order: notes, octaves, then twelfths at three times the note. Below 16 kHz two
        // octaves fit but a single twelfth, 3 x 4978 = 14934 Hz. At 22050 Hz the limit is 9922.5
        // Hz, so even the octave at 9956 Hz is left out.
        std::vector<double> bandHz;
    };
    // Notes near 5, 8 and 12 kHz: MIDI 111 (4978 Hz), 119 (7902 Hz), 126 (11840 Hz).
    const std::vector<Case> cases = {
        {"16 kHz limit at 48 kHz", 48000.0, {4978.03, 7902.13, 11839.82, 9956.06, 15804.27, 14934.1}},
        {"0.45 of 22050 Hz", 22050.0, {4978.03, 7902.13}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelaySympathize stage;
        stage.prepare(c.sampleRate, 32);
        const HarmonyFrame frame = chordFrame({111, 119, 126}, 1);
        const HarmonyAnalysis a = analysisOf(frame, c.sampleRate);
        stage.setTick(enabled(), a, frame);
        ASSERT_EQ(stage.bandsLeft.activeCount, static_cast<int>(c.bandHz.size()));
        for (std::size_t i = 0; i < c.bandHz.size(); ++i)
            EXPECT_NEAR(hzOf(stage.bandsLeft.bands[i]), c.bandHz[i], 0.2) << "band " << i;
    }
}

TEST(DelaySympathize, FadesInAndOutOver20msThenHolds36ms)
{
    DelaySympathize stage;
    stage.prepare(kRate, 32);
    const HarmonyFrame c = chordFrame({60, 64, 67}, 1);
    EXPECT_FALSE(stage.isActive());

    int ticksToFull = 0;
    // The bound of 100 turns a fade that never gets to full into a failed count instead of an
    // endless loop.
    while (stage.fade < 1.0f && ticksToFull < 100)
    {
        ticks(stage, enabled(), c, 1);
        ++ticksToFull;
    }
    EXPECT_NEAR(ticksToFull, 30, 1);

    // An invalid analysis (chord released) fades the stage out like switching it off.
    int ticksActive = 0;
    while (stage.isActive() && ticksActive < 500)
    {
        stage.setTick(enabled(), HarmonyAnalysis{}, c);
        ++ticksActive;
    }
    EXPECT_NEAR(ticksActive, 30 + 55, 1);
}

TEST(DelaySympathize, EchoBandsKeepChordNotesAndThinOutTheRest)
{
    // Gain of the whole stage for a steady sine. The chord is set every 32 samples, the tick
    // length given to prepare(), and the level is read over the second half second, long after the
    // fade-in. Dividing by the input's 0.5 makes it a gain.
    auto outputLevel = [](double hz)
    {
        DelaySympathize stage;
        stage.prepare(kRate, 32);
        DelaySympathySettings s = enabled();
        s.echoMix = 1.0f;
        const HarmonyFrame frame = chordFrame({60, 64, 67}, 1);
        const HarmonyAnalysis a = analysisOf(frame);
        const std::vector<float> in = sineWave(hz, kRate, 48000, 0.5f);
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            if (i % 32 == 0)
                stage.setTick(s, a, frame);
            float l = in[i];
            float r = in[i];
            stage.output(l, r);
            out[i] = l;
        }
        return amplitudeAt(out, hz, kRate, 24000, 48000) / 0.5;
    };
    const double chordNote = outputLevel(261.63);
    // 1500 Hz lies almost an octave above the highest band, the 784 Hz octave of G.
    const double offChord = outputLevel(1500.0);
    EXPECT_NEAR(toDb(chordNote), 0.4, 0.5); // loudness-matched, plus the lift
    EXPECT_LT(toDb(offChord), toDb(chordNote) - 6.0);
}
