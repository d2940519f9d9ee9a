/*
 * Checks the room reverb from its control curves up to whole renders. Position and character go
 * through reverbContinuousSettings, and a control tick then turns the result into taps, gains,
 * filters and late network settings; process runs these ticks itself. Tests of the curves call the
 * function directly, those of taps and gains read the room's state after a tick, and decay is
 * measured on rendered impulses. Two tests compare a fast route with the plain one bit for bit,
 * and another checks that the path the controls took leaves no trace in the settings.
 */
#include "engine/effects/ReverbRoomCloud.h"

#include "ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace zavrin;

TEST(ReverbRoomCloud, SettingsAtTheTwoEndsOfTheRoom)
{
    const ReverbContinuousSettings small = reverbContinuousSettings(0.0f, 0.5f);
    const ReverbContinuousSettings large = reverbContinuousSettings(1.0f, 0.5f);
    struct Case
    {
        const char* name;
        float ReverbContinuousSettings::*field;
        float atZero;
        float atOne;
    };
    // Member pointers let one loop check every field at both ends. lateT60 is shorter than t60 in
    // the smallest room, 0.98 x 0.9 = 0.882 s, while in the largest the two are equal.
    const Case cases[] = {
        {"t60", &ReverbContinuousSettings::t60, 0.9f, 14.0f},
        {"lateT60", &ReverbContinuousSettings::lateT60, 0.882f, 14.0f},
        {"size", &ReverbContinuousSettings::size, 0.35f, 2.0f},
        {"crossfeed", &ReverbContinuousSettings::crossfeed, 0.3f, 0.95f},
        {"preDelayMs", &ReverbContinuousSettings::preDelayMs, 0.0f, 18.0f},
        {"earlyWindowMs", &ReverbContinuousSettings::earlyWindowMs, 35.0f, 60.0f},
        {"earlyLevel", &ReverbContinuousSettings::earlyLevel, 0.8f, 0.16f},
        {"earlyDiffusion", &ReverbContinuousSettings::earlyDiffusion, 0.7f, 0.0f},
        {"earlyOpposite", &ReverbContinuousSettings::earlyOpposite, 0.5f, 0.2f},
        {"spreadMs", &ReverbContinuousSettings::spreadMs, 60.0f, 300.0f},
        {"shape", &ReverbContinuousSettings::shape, -1.0f, 0.0f},
        {"modCents", &ReverbContinuousSettings::modCents, 0.8f, 4.2f},
        {"modRateHz", &ReverbContinuousSettings::modRateHz, 0.3f, 0.25f},
        {"inputHighpassHz", &ReverbContinuousSettings::inputHighpassHz, 120.0f, 185.0f},
        {"bassRatio", &ReverbContinuousSettings::bassRatio, 1.0f, 0.55f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The tolerance is relative for values above 1 and absolute below, so an expected 0 can
        // still be checked: 14 s may be off by 0.0014, and 0 by 0.0001.
        EXPECT_NEAR(small.*c.field, c.atZero, 1e-4f * std::max(1.0f, std::fabs(c.atZero)));
        EXPECT_NEAR(large.*c.field, c.atOne, 1e-4f * std::max(1.0f, std::fabs(c.atOne)));
    }
    EXPECT_NEAR(test::toDb(small.wetGain), 4.1, 1e-3);
    EXPECT_NEAR(test::toDb(large.wetGain), 5.3, 1e-3);
    // Outside 0..1 the position is clamped.
    EXPECT_EQ(reverbContinuousSettings(-3.0f, 0.5f).t60, small.t60);
    EXPECT_EQ(reverbContinuousSettings(7.0f, 0.5f).t60, large.t60);
}

TEST(ReverbRoomCloud, DecayStepsUpAtTheSectionBorders)
{
    struct Case
    {
        float border;
        float below;
        float at;
    };
    // Each border belongs to the section above it, so the decay at exactly 0.25 is already 2.1 s.
    const Case cases[] = {{0.25f, 2.0f, 2.1f}, {0.55f, 4.0f, 4.1f}, {0.9f, 12.0f, 12.1f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.border);
        // One millionth below the border is still the lower section, and the sweep has practically
        // reached its end value there.
        EXPECT_NEAR(reverbContinuousSettings(c.border - 1e-6f, 0.5f).t60, c.below, 2e-3f);
        EXPECT_NEAR(reverbContinuousSettings(c.border, 0.5f).t60, c.at, 1e-4f);
    }
    // Inside a section the sweep is geometric: halfway through 2.1..4 s is their geometric mean.
    EXPECT_NEAR(reverbContinuousSettings(0.4f, 0.5f).t60, std::sqrt(2.1f * 4.0f), 1e-3f);
}

TEST(ReverbRoomCloud, CharacterSetsDampingAndHighBandDecay)
{
    struct Case
    {
        float character;
        float highRatio;
        float lateHz;
        float earlyHz;
    };
    // The damping sweeps geometrically: character 0.5 gives sqrt(2000 x 9500) = 4358.9 Hz. The
    // early cutoff is twice the late one up to a limit of 16 kHz, which character 1 reaches
    // because 2 x 9500 would be 19000. The last row shows that a character below 0 counts as 0.
    const Case cases[] = {
        {0.0f, 0.45f, 2000.0f, 4000.0f},
        {0.5f, 0.68f, 4358.9f, 8717.8f},
        {1.0f, 0.85f, 9500.0f, 16000.0f},
        {-1.0f, 0.45f, 2000.0f, 4000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.character);
        const ReverbContinuousSettings s = reverbContinuousSettings(0.5f, c.character);
        EXPECT_NEAR(s.highRatio, c.highRatio, 1e-5f);
        EXPECT_NEAR(s.lateDampingHz, c.lateHz, 0.1f);
        EXPECT_NEAR(s.earlyDampingHz, c.earlyHz, 0.2f);
    }
}

// Unit energy keeps the level fed to the late network independent of how the gains are shaped.
// With twelve gains falling as 1/i the first is about 0.80, and with twelve equal ones each is
// about 0.29.
TEST(ReverbRoomCloud, LateFeedGainsHaveUnitEnergyAndFallAsOneOverIInTheSmallestRoom)
{
    struct Case
    {
        float u;
        bool fallsAsOneOverI;
    };
    const Case cases[] = {{0.0f, true}, {1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.u);
        ReverbRoomCloud room;
        room.prepare(48000.0);
        float l = 0.0f;
        float r = 0.0f;
        // One silent sample is enough, since the first call of process runs the tick that computes
        // the gains.
        room.process(0.0f, 0.0f, c.u, 0.5f, l, r, 1.0f, 1.0f);
        double energy = 0.0;
        for (float g : room.lateGains)
            energy += static_cast<double>(g) * g;
        EXPECT_NEAR(energy, 1.0, 1e-5);
        for (std::size_t i = 0; i < 12; ++i)
        {
            // Magnitudes are compared because the signs are not all equal; the second gain is
            // negative, which the last check fixes.
            const float ratio = std::fabs(room.lateGains[i] / room.lateGains[0]);
            EXPECT_NEAR(ratio, c.fallsAsOneOverI ? 1.0f / static_cast<float>(i + 1) : 1.0f, 1e-5f);
        }
        EXPECT_LT(room.lateGains[1], 0.0f);
    }
}

TEST(ReverbRoomCloud, TapsStayInsideThePredelayAtEveryPositionAndRate)
{
    for (double rate : {22050.0, 44100.0, 96000.0, 384000.0})
    {
        SCOPED_TRACE(rate);
        ReverbRoomCloud room;
        room.prepare(rate);
        for (int step = 0; step <= 20; ++step)
        {
            const float u = static_cast<float>(step) / 20.0f;
            // After a reset the tick puts the taps in place directly. Without it each step would
            // start a crossfade, and currentTaps would still show the position before.
            room.reset();
            room.controlTick(u, 0.5f);
            for (std::size_t j = 0; j < 8; ++j)
            {
                // Taps are moved earlier to make up for the diffusers, so a short room could push
                // one below zero, which would mean reading input that has not arrived.
                EXPECT_GE(room.currentTaps.earlyL[j], 0.0f);
                EXPECT_GE(room.currentTaps.earlyR[j], 0.0f);
                EXPECT_LE(room.currentTaps.earlyL[j], room.predelay.maxTap);
                EXPECT_LE(room.currentTaps.earlyR[j], room.predelay.maxTap);
            }
            // The right side reads its spread taps later by a fixed offset, so it is the shifted
            // position that has to fit.
            for (float p : room.currentTaps.spread)
                EXPECT_LE(p + ReverbRoomCloud::kRightSpreadOffset, room.predelay.maxTap);
        }
    }

    // Without diffusion the early allpasses are plain delays, and the taps move earlier by
    // exactly their summed length.
    ReverbRoomCloud room;
    room.prepare(48000.0);
    room.controlTick(1.0f, 0.5f);
    EXPECT_EQ(room.earlyDiffusersL[0].coefficient, 0.0f);
    // The last early tap of the largest room belongs at 18 ms pre-delay plus the 60 ms window,
    // which is 3744 samples at 48 kHz, less the length of the allpass chain that delays it again.
    EXPECT_NEAR(room.currentTaps.earlyL[7], (18.0f + 60.0f) * 48.0f - room.earlyChainLengthL, 1e-2f);
}

TEST(ReverbRoomCloud, TapMovesAboveHalfASampleCrossfadeOverTwoHundredMilliseconds)
{
    struct Case
    {
        const char* name;
        float nextU;
        bool fades;
    };
    const Case cases[] = {
        {"a move of about a quarter sample is ignored", 0.50002f, false},
        {"a move of about thirteen samples crossfades", 0.501f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbRoomCloud room;
        room.prepare(48000.0);
        float l = 0.0f;
        float r = 0.0f;
        // These samples end on a tick border, so the very next call runs a tick and sees the new
        // position.
        for (int i = 0; i < 64; ++i)
            room.process(0.0f, 0.0f, 0.5f, 0.5f, l, r, 1.0f, 1.0f);
        const ReverbRoomCloud::TapSet before = room.currentTaps;
        room.process(0.0f, 0.0f, c.nextU, 0.5f, l, r, 1.0f, 1.0f);
        EXPECT_EQ(room.tapFading, c.fades);
        // While the fade runs, currentTaps keeps the old set; the new one takes its place when the
        // fade ends. An ignored move leaves the old set as well.
        EXPECT_EQ(room.currentTaps.spread, before.spread);
        if (!c.fades)
            continue;
        // The call that started the fade is the first of its 9600 samples, so the count begins at
        // 1.
        int samples = 1;
        while (room.tapFading && samples < 20000)
        {
            room.process(0.0f, 0.0f, c.nextU, 0.5f, l, r, 1.0f, 1.0f);
            ++samples;
        }
        EXPECT_NEAR(samples, 9600, 2);
        EXPECT_NE(room.currentTaps.spread, before.spread);
    }
}

TEST(ReverbRoomCloud, MeasuredMidBandDecayFollowsTheRoomPosition)
{
    struct Case
    {
        const char* name;
        float u;
        double seconds;
        double t60;
    };
    // Space 0.5 (the default) is u = 1/3: 2.1 s x (4 / 2.1)^(0.0833 / 0.3).
    const Case cases[] = {{"default space", 1.0f / 3.0f, 3.5, 2.512}, {"smallest room", 0.0f, 1.5, 0.882}};
    // For the smallest room the expected value is lateT60, 0.882 s, and not the 0.9 s of t60,
    // because the late network makes the measured tail. Both renders last longer than the decay
    // they measure.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbRoomCloud room;
        room.prepare(48000.0);
        const auto count = static_cast<std::size_t>(c.seconds * 48000.0);
        test::StereoSignal out;
        out.left.resize(count);
        out.right.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            room.process(i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f, c.u, 0.5f, out.left[i], out.right[i],
                         1.0f, 1.0f);
        const std::vector<float> midL = test::bandPassed(out.left, 700.0, 48000.0);
        const std::vector<float> midR = test::bandPassed(out.right, 700.0, 48000.0);
        EXPECT_NEAR(test::measureT60(midL, midR, 48000.0), c.t60, 0.12 * c.t60);
    }
}

TEST(ReverbRoomCloud, TapsReadAheadForATickSoundBitForBitAsSampleBySample)
{
    // Two rooms hear the same noise bursts while the position moves (so taps crossfade, and the
    // late gains glide between the smaller rooms), through the smallest room (taps too short to
    // read ahead, or only a few samples ahead) and back; one
    // sums its taps a tick ahead where it can, the other reads them sample by sample.
    struct Case
    {
        const char* name;
        double rate;
    };
    const Case cases[] = {{"48 kHz", 48000.0}, {"22.05 kHz", 22050.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto ahead = std::make_unique<ReverbRoomCloud>();
        auto plain = std::make_unique<ReverbRoomCloud>();
        ahead->prepare(c.rate);
        plain->prepare(c.rate);
        // The switch changes how the taps are read and must not change what is heard, so the plain
        // room serves as the reference.
        plain->readAhead = false;
        test::TestNoise noise(77);
        const int n = static_cast<int>(2.5 * c.rate);
        int aheadTicks = 0;
        double energy = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double t = static_cast<double>(i) / c.rate;
            // Every plateau but the one at 0.8 is followed by one in or near the small rooms,
            // where the distance that can be read ahead shrinks. The stretch at exactly 0 lasts
            // 0.3 s, longer than the 0.2 s tap crossfade, so the shortest taps also play on their
            // own.
            const float u = t < 0.5   ? 0.5f
                            : t < 0.9 ? 0.8f
                            : t < 1.2 ? 0.0f
                            : t < 1.5 ? 0.01f
                            : t < 1.9 ? 0.2f
                                      : 0.1f;
            const float character = t < 1.3 ? 0.4f : 0.9f;
            const float burst = std::fmod(t, 0.25) < 0.03 ? 0.5f : 0.0f;
            const float inL = burst * noise.next();
            const float inR = burst * noise.next();
            float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
            ahead->process(inL, inR, u, character, l1, r1, 0.9f, 1.1f);
            plain->process(inL, inR, u, character, l2, r2, 0.9f, 1.1f);
            // The ticks are hidden inside process, so they are recognised by their state: an index
            // of 1 means that the first sample of a read-ahead tick has just been used, which
            // happens once per tick.
            if (ahead->aheadValid && ahead->aheadIndex == 1)
                ++aheadTicks;
            energy += static_cast<double>(l1) * l1;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
        }
        // The plain room must not have slipped onto the fast route, or the two would be compared
        // with themselves.
        EXPECT_FALSE(plain->aheadValid);
        EXPECT_GT(energy / n, 1e-4);
        // Most ticks read ahead; those of the smallest room cannot.
        const int ticks = n / ReverbRoomCloud::kTick;
        EXPECT_GT(aheadTicks, ticks / 2);
        EXPECT_LT(aheadTicks, ticks);
    }
}

TEST(ReverbRoomCloud, AfterEitherControlMovesAloneTheRoomIsSetAsOneThatStartedThere)
{
    // A room runs at one position and character, then one of the two moves (the other stays) and
    // it runs on past its tap crossfade; a second room runs at the final controls from the start.
    // Everything the controls set must then agree: the late network's settings, the filters, the
    // early mix and the taps.
    struct Case
    {
        const char* name;
        float fromAmount, fromCharacter, toAmount, toCharacter;
    };
    // Moving one control at a time catches a value that is recomputed only when the other control
    // changes. The third row moves both, and downwards.
    const Case cases[] = {{"position alone", 0.3f, 0.6f, 0.7f, 0.6f},
                          {"character alone", 0.5f, 0.1f, 0.5f, 0.95f},
                          {"both", 0.9f, 0.9f, 0.2f, 0.3f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto moved = std::make_unique<ReverbRoomCloud>();
        auto there = std::make_unique<ReverbRoomCloud>();
        moved->prepare(48000.0);
        there->prepare(48000.0);
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 9600; ++i)
            moved->process(0.0f, 0.0f, c.fromAmount, c.fromCharacter, l, r, 1.0f, 1.0f);
        // 19200 samples are 0.4 s, twice the length of a tap crossfade, so the moved room has time
        // to start its fade and finish it.
        for (int i = 0; i < 19200; ++i)
        {
            moved->process(0.0f, 0.0f, c.toAmount, c.toCharacter, l, r, 1.0f, 1.0f);
            there->process(0.0f, 0.0f, c.toAmount, c.toCharacter, l, r, 1.0f, 1.0f);
        }
        // Exact bits can be demanded because settings are computed from the controls alone and a
        // finished fade takes over its target as it is. A value that glides towards its goal by
        // small steps could not be compared this way.
        const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        for (std::size_t j = 0; j < 16; ++j)
            EXPECT_EQ(bits(moved->lateSettings.delays[j]), bits(there->lateSettings.delays[j])) << j;
        EXPECT_EQ(bits(moved->lateSettings.t60), bits(there->lateSettings.t60));
        EXPECT_EQ(bits(moved->lateSettings.bassRatio), bits(there->lateSettings.bassRatio));
        EXPECT_EQ(bits(moved->lateSettings.highRatio), bits(there->lateSettings.highRatio));
        EXPECT_EQ(bits(moved->lateSettings.crossfeed), bits(there->lateSettings.crossfeed));
        EXPECT_EQ(bits(moved->lateSettings.modDepth), bits(there->lateSettings.modDepth));
        EXPECT_EQ(bits(moved->lateSettings.modRate), bits(there->lateSettings.modRate));
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(bits(moved->inputHighpass[ch].cutoffHz), bits(there->inputHighpass[ch].cutoffHz));
            EXPECT_EQ(bits(moved->lateLowpass[ch].cutoffHz), bits(there->lateLowpass[ch].cutoffHz));
            EXPECT_EQ(bits(moved->earlyLowpass[ch].cutoffHz), bits(there->earlyLowpass[ch].cutoffHz));
        }
        EXPECT_EQ(bits(moved->earlyOpposite), bits(there->earlyOpposite));
        EXPECT_EQ(bits(moved->earlyDiffusersL[0].coefficient), bits(there->earlyDiffusersL[0].coefficient));
        // This has to hold for the taps below to be comparable, since during a fade currentTaps
        // still belongs to the old position.
        EXPECT_FALSE(moved->tapFading);
        for (std::size_t j = 0; j < ReverbRoomCloud::kEarlyTaps; ++j)
        {
            EXPECT_EQ(bits(moved->currentTaps.earlyL[j]), bits(there->currentTaps.earlyL[j])) << j;
            EXPECT_EQ(bits(moved->currentTaps.earlyR[j]), bits(there->currentTaps.earlyR[j])) << j;
        }
        // The spread taps come last because they feed the late network and move with the position
        // like the early ones.
        for (std::size_t i = 0; i < ReverbRoomCloud::kSpreadTaps; ++i)
            EXPECT_EQ(bits(moved->currentTaps.spread[i]), bits(there->currentTaps.spread[i])) << i;
    }
}

TEST(ReverbRoomCloud, FiltersInLanesSoundBitForBitAsFilterByFilter)
{
    // Two rooms hear the same noise bursts with gains that change every sample (as the ducker's
    // do) while the position and character move (the high-pass and the damping are redesigned);
    // halfway both are reset, and the tail at the end sinks to the flushed floor. One runs its
    // input, damping and output filters in lanes, the other filter by filter. For a while the
    // room is the smallest, whose taps are too short to be read ahead: the input high-pass and
    // the low bell, which share a vector, then step apart.
    auto lanes = std::make_unique<ReverbRoomCloud>();
    auto plain = std::make_unique<ReverbRoomCloud>();
    lanes->prepare(48000.0);
    plain->prepare(48000.0);
    // Only the filters differ between the rooms; both may still read their taps ahead.
    plain->filtersInLanes = false;
    test::TestNoise noise(31);
    const int n = static_cast<int>(8.0 * 48000.0);
    double energy = 0.0;
    int aheadTicks = 0;
    int ticks = 0;
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / 48000.0;
        // Both rooms are reset before the same sample, so neither carries old filter memory into
        // the second part that the other lacks.
        if (i == static_cast<int>(1.1 * 48000.0))
        {
            lanes->reset();
            plain->reset();
        }
        const float u = t < 0.6 ? 0.4f : t < 1.4 ? 0.75f : t < 1.8 ? 0.0f : 0.05f;
        const float character = t < 0.3 ? 0.2f : t < 0.9 ? 1.0f : 0.5f;
        const float burst = t < 2.0 && std::fmod(t, 0.3) < 0.04 ? 0.6f : 0.0f;
        const float inL = burst * noise.next();
        const float inR = burst * noise.next();
        // The early gain swings between 0.2 and 1.0 and the late one between 0.6 and 1.0. They are
        // computed once per sample and shared, so both rooms multiply by identical values.
        const float gainE = 0.6f + 0.4f * static_cast<float>(std::sin(t * 7.0));
        const float gainX = 0.8f + 0.2f * static_cast<float>(std::cos(t * 3.0));
        float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
        lanes->process(inL, inR, u, character, l1, r1, gainE, gainX);
        plain->process(inL, inR, u, character, l2, r2, gainE, gainX);
        // The countdown stands one below its full length right after the sample that ran a tick,
        // so this block is entered once per tick and sees the decision just made.
        if (lanes->tickCountdown == ReverbRoomCloud::kTick - 1)
        {
            ++ticks;
            aheadTicks += lanes->aheadValid ? 1 : 0;
        }
        energy += static_cast<double>(l1) * l1;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
    }
    EXPECT_GT(energy / n, 1e-5);
    // Both ways of stepping the high-pass and the low bell ran for long stretches.
    EXPECT_GT(aheadTicks, ticks / 2);
    // The margin of 200 ticks makes sure that the stretch without read-ahead was a long one and
    // not just a few ticks around a control change.
    EXPECT_LT(aheadTicks, ticks - 200);
}
