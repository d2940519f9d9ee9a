/*
 * Drives a pool of percussion voices through a small fixture and compares its stereo output with
 * levels worked out by hand or with single hits rendered separately. A hit claims a voice at once,
 * but the sound, spread and volume reach the pool only through the parameters handed to the next
 * render, so tests set those first, then hit, then render. Several tests also read the pool's
 * voices directly, finding them by the serial given with the hit. The bit-for-bit tests copy a
 * voice's one-shots in mid-sound and run the copies alongside the pool, which works only while
 * both advance by the same number of samples.
 */
#include "engine/voices/PercussionVoicePool.h"

#include "VoiceRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

// These sound numbers index percussionLibrary(), whose entries give the first sample slot of a
// sound's takes.
constexpr int kWhiteNoise = 1;
constexpr int kPinkNoise = 2;
constexpr int kBrownNoise = 3;
constexpr int kClick = 4;
constexpr int kBass1 = 7; // three takes in slots 1..3
constexpr int kBass2 = 8; // four takes in slots 4..7
constexpr int kStone = 14; // five takes in slots 40..44, notched
constexpr int kStoneSlot = 40;
// The gain of one side for a centred hit, the square root of one half, so that left and right
// together keep the power of a hit played fully to one side.
constexpr float kHalfPower = 0.70710677f;
// A fixed factor of about -6 dB that belongs to the expected level of a hit, next to volume and
// velocity.
constexpr float kTrim = 0.5011872f;

// The phase is computed afresh from the index in double precision, so no error builds up over long
// takes. The first sample is 0, and 400 Hz at 48000 gives a period of 120 samples.
std::vector<float> sine(double hz, double rate, int count, float amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

// Holds one pool with the bank and parameters it renders from. The parameters point at this Rig's
// own bank, so moving a Rig would leave them pointing into the old object.
struct Rig
{
    Rig()
    {
        // The bank gets its slots here, before a test installs takes into them.
        bank.resizePreservingContent(percussionSampleSlotCount());
        pool->prepare(kRate);
        params.percussionSamples = &bank;
    }

    void install(int slot, const std::vector<float>& samples)
    {
        // A refused take is reported as a failure but does not end the test, so later level checks
        // may fail as well.
        EXPECT_TRUE(
            bank.installSample(slot, samples.data(), static_cast<int>(samples.size()), 48000.0f, 1.0f, 0.0f));
    }

    // Every take of bass 1 and bass 2 a steady level, two seconds long.
    void installSteadyTakes(float level = 0.5f)
    {
        // With a constant level in all seven slots the output is a direct reading of the gain, and
        // it makes no difference which take the round robin picks.
        for (int slot = 1; slot < 8; ++slot)
            install(slot, std::vector<float>(96000, level));
    }

    // Claims a voice without rendering. The serial is how the lookups below find that voice, so
    // hits that must be told apart need different serials. Note that the argument order differs
    // from trigger's.
    void hit(std::uint32_t serial, int lane = 0, float gainVelocity = 0.8f, bool pingPong = false,
             float random = 0.0f, int polyphony = 4)
    {
        pool->trigger(60.0f, gainVelocity, lane, random, pingPong, 1, serial, polyphony);
    }

    // Renders n samples in calls of at most block samples; the last call takes the rest, so 1000
    // samples at the default size become 512 and 488. The percussion buffers are cleared as well
    // and hold only the latest render afterwards.
    Stereo render(int n, int block = 512)
    {
        percussion.left.assign(static_cast<std::size_t>(n), 0.0f);
        percussion.right.assign(static_cast<std::size_t>(n), 0.0f);
        Stereo out;
        out.left.assign(static_cast<std::size_t>(n), 0.0f);
        out.right.assign(static_cast<std::size_t>(n), 0.0f);
        for (int start = 0; start < n; start += block)
        {
            const auto at = static_cast<std::size_t>(start);
            pool->render(out.left.data() + at, out.right.data() + at, std::min(block, n - start), params,
                         percussion.left.data() + at, percussion.right.data() + at);
        }
        return out;
    }

    // Returns the first voice carrying the serial, without asking whether it still sounds, and
    // null once another hit has replaced it. The pointer refers to the live voice, so its fields
    // change with later renders.
    const PercussionVoice* voiceWithSerial(std::uint32_t serial) const
    {
        for (const auto& voice : pool->voices)
        {
            if (voice.noteSerial == serial)
                return &voice;
        }
        return nullptr;
    }

    // The distance from the start of the voice array gives the slot number, which shows whether a
    // hit took a free voice or stole one.
    int voiceIndexWithSerial(std::uint32_t serial) const
    {
        const PercussionVoice* voice = voiceWithSerial(serial);
        return voice != nullptr ? static_cast<int>(voice - pool->voices.data()) : -1;
    }

    SampleBank bank;
    std::unique_ptr<PercussionVoicePool> pool = std::make_unique<PercussionVoicePool>();
    VoiceParams params;
    Stereo percussion;
};

} // namespace

TEST(PercussionVoicePool, TakesRoundRobinPerSoundAndPairPlaysTheNextTake)
{
    Rig rig;
    rig.installSteadyTakes();
    // Two sounds interleaved: each keeps its own counter.
    const int sounds[] = {kBass1, kBass2, kBass1, kBass1, kBass2, kBass1};
    // Bass 1 is hit first, third, fourth and sixth and has three takes, so it runs 0, 1, 2 and
    // wraps to 0. Bass 2 counts 0, 1 in between, untouched by those hits.
    const int expectedTakes[] = {0, 0, 1, 2, 1, 0};
    for (std::uint32_t h = 0; h < std::size(sounds); ++h)
    {
        SCOPED_TRACE(h);
        rig.params.percSound = sounds[h];
        rig.hit(h + 1);
        // The take is looked up only after a render, since the hit itself is not given the sound.
        rig.render(64);
        const PercussionVoice* voice = rig.voiceWithSerial(h + 1);
        ASSERT_NE(voice, nullptr);
        const int firstSlot = percussionLibrary()[static_cast<std::size_t>(sounds[h])].firstSampleSlot;
        EXPECT_EQ(voice->main.data, rig.bank.data(firstSlot + expectedTakes[h]));
        EXPECT_EQ(voice->pairMode, 0);
        EXPECT_FALSE(voice->pair.isSounding());
    }

    // In Pair mode the second hit plays the take after the main hit's, on the other side.
    rig.params.percSound = kBass1;
    rig.params.spreadMode = 2.0f;
    rig.params.spreadWidth = 1.0f;
    // Bass 1 has been hit four times by now, so its counter stands at take 1. The pair borrows the
    // following take without using it up: the couples are 1 and 2, 2 and 0, 0 and 1, and the main
    // take still advances by one for each hit.
    const int mainTakes[] = {1, 2, 0};
    for (std::uint32_t h = 0; h < 3; ++h)
    {
        SCOPED_TRACE(h);
        rig.hit(100 + h);
        rig.render(64);
        const PercussionVoice* voice = rig.voiceWithSerial(100 + h);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->pairMode, 1);
        EXPECT_EQ(voice->main.data, rig.bank.data(1 + mainTakes[h]));
        EXPECT_EQ(voice->pair.data, rig.bank.data(1 + (mainTakes[h] + 1) % 3));
        // The four gains are main left, main right, pair left, pair right. At full width the main
        // hit is wholly left and its pair wholly right.
        EXPECT_EQ(voice->panGains, (std::array<float, 4>{kHalfPower, 0.0f, 0.0f, kHalfPower}));
    }
}

TEST(PercussionVoicePool, PairModeCentresSingleHitsAndSplitsTheNoises)
{
    // The expected pairMode is 1 where a second hit sounds on the other side, and 2 where Pair
    // mode has no second take to play and centres the single hit instead.
    struct Case
    {
        const char* name;
        int sound;
        int pairMode;
    };
    const Case cases[] = {
        {"click", kClick, 2},
        {"brown noise (one take)", kBrownNoise, 2},
        {"white noise", kWhiteNoise, 1},
        {"pink noise", kPinkNoise, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.install(0, sine(400.0, 48000.0, 24000, 0.5f));
        rig.params.percSound = c.sound;
        rig.params.spreadMode = 2.0f;
        rig.params.spreadWidth = 1.0f;
        rig.hit(1);
        const Stereo out = rig.render(2048);
        const PercussionVoice& voice = rig.pool->voices[0];
        EXPECT_EQ(voice.pairMode, c.pairMode);
        EXPECT_GT(rms(out.left), 0.01);
        if (c.pairMode == 2)
        {
            // The pair's two gains are zero and the main hit has equal gains on both sides, so the
            // channels must match sample for sample.
            EXPECT_EQ(voice.panGains, (std::array<float, 4>{kHalfPower, kHalfPower, 0.0f, 0.0f}));
            EXPECT_EQ(out.left, out.right);
        }
        else
        {
            // Two independent noise hits, one on each side.
            EXPECT_NEAR(toDecibels(rms(out.left)), toDecibels(rms(out.right)), 1.0);
            // Divided by both levels and the length, this sum would be 1 for identical channels
            // and lies near 0 for unrelated ones. A limit of 0.2 leaves room for the chance
            // likeness of two noises over only 2048 samples.
            double correlation = 0.0;
            for (std::size_t i = 0; i < out.left.size(); ++i)
                correlation += static_cast<double>(out.left[i]) * out.right[i];
            EXPECT_LT(std::fabs(correlation) / (rms(out.left) * rms(out.right) * out.left.size()), 0.2);
        }
    }
}

TEST(PercussionVoicePool, PansEachHitLikeItsSynthNote)
{
    struct Case
    {
        const char* name;
        float mode;
        int lane;
        int polyphony;
        bool pingPong;
        float random;
        float width;
        double angle; // 0 fully left .. pi/2 fully right
    };
    // An eighth of a turn is the centre, where cosine and sine are both 0.7071.
    constexpr double q = std::numbers::pi / 4.0;
    const Case cases[] = {
        {"no width centres", 0.0f, 0, 4, false, 0.0f, 0.0f, q},
        {"spread: the first lane right", 0.0f, 0, 4, false, 0.0f, 1.0f, 2.0 * q},
        {"spread: the last lane left", 0.0f, 3, 4, false, 0.0f, 1.0f, 0.0},
        {"spread: half width", 0.0f, 0, 4, false, 0.0f, 0.5f, 1.5 * q},
        {"a lane past the chord is its last", 0.0f, 9, 4, false, 0.0f, 1.0f, 0.0},
        {"a negative lane is the first", 0.0f, -3, 4, false, 0.0f, 1.0f, 2.0 * q},
        {"sides at five notes: lane 2 centred", 1.0f, 2, 5, false, 0.0f, 1.0f, q},
        {"ping-pong left side", 3.0f, 0, 4, false, 0.0f, 1.0f, 0.0},
        {"ping-pong right side", 3.0f, 0, 4, true, 0.0f, 1.0f, 2.0 * q},
        {"random", 4.0f, 0, 4, false, -0.5f, 1.0f, 0.5 * q},
        {"alternate at five: lane 0 centred", 5.0f, 0, 5, false, 0.0f, 1.0f, q},
        {"alternate at four: lane 0 left half", 5.0f, 0, 4, false, 0.0f, 1.0f, 0.5 * q},
        {"a mode past the list is alternate", 9.0f, 0, 5, false, 0.0f, 1.0f, q},
    };
    // Each case in a fresh pool, and in one pool where its hit takes over the voice the case
    // before played on.
    Rig shared;
    std::uint32_t serial = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig fresh;
        for (Rig* rig : {&fresh, &shared})
        {
            SCOPED_TRACE(rig == &fresh ? "fresh pool" : "voice taken over");
            rig->params.percSound = kClick;
            rig->params.spreadMode = c.mode;
            rig->params.spreadWidth = c.width;
            rig->hit(serial, c.lane, 0.8f, c.pingPong, c.random, c.polyphony);
            // Voice 0 in the shared pool as well, which holds only if the click of the case before
            // has died away and freed it.
            EXPECT_EQ(rig->voiceIndexWithSerial(serial), 0);
            ++serial;
            const Stereo out = rig->render(2048);
            // Dividing by the combined level removes volume, velocity and the click's own loudness
            // and leaves the pan alone. The check after it keeps the division away from silence.
            const double total = std::hypot(rms(out.left), rms(out.right));
            ASSERT_GT(total, 0.01);
            // The angle maps to cosine on the left and sine on the right. Half of q is 22.5
            // degrees, so the random case expects shares of 0.9239 left and 0.3827 right.
            EXPECT_NEAR(rms(out.left) / total, std::cos(c.angle), 1e-4);
            EXPECT_NEAR(rms(out.right) / total, std::sin(c.angle), 1e-4);
            EXPECT_EQ(rig->percussion.left, out.left);
            EXPECT_EQ(rig->percussion.right, out.right);
            // The click dies away, leaving the voice free.
            rig->render(4096);
        }
    }
}

TEST(PercussionVoicePool, TheNinetySeventhHitStealsTheOldestAndDeclicks)
{
    Rig rig;
    rig.installSteadyTakes();
    rig.params.percSound = kBass1;
    // Serials fall with each hit, so the last voice holds the oldest note.
    for (std::uint32_t i = 0; i < 96; ++i)
        rig.hit(1000 - i);
    // The last of 512 samples is well past the switch-on ramp, so all 96 hits stand at full level
    // there.
    const Stereo before = rig.render(512);
    const float steady = before.left.back();
    // Take level, default volume, velocity, trim and centre pan multiply to about 0.0992 for one
    // hit, so 96 of them add up to about 9.53.
    const float one = 0.5f * 0.7f * 0.8f * kTrim * kHalfPower;
    ASSERT_NEAR(steady, 96.0f * one, 1e-4f);

    // The thief plays nothing, so the stolen voice's fade is all that changes.
    rig.params.percSound = 0;
    rig.hit(5000);
    // Serials ran from 1000 down to 905, so the lowest sits in voice 95. A pool that stole by
    // position instead of by serial would pick another voice here.
    EXPECT_EQ(rig.voiceIndexWithSerial(5000), 95);
    EXPECT_EQ(rig.voiceIndexWithSerial(905), -1);
    // The array is longer than the 96 voices in use, and the new hit must reuse one of those
    // instead of waiting in a further slot.
    for (int i = 96; i < PercussionVoicePool::kVoiceSlots; ++i)
        EXPECT_FALSE(rig.pool->voices[static_cast<std::size_t>(i)].pending) << i;
    EXPECT_TRUE(rig.pool->voices[95].declickArmed);

    const Stereo after = rig.render(400);
    EXPECT_NEAR(after.left[0], steady, 1e-5f);
    // The stolen voice's last output falls in a straight line over 192 samples while the other 95
    // hold their level. At k = 96 half of it is left, 95.5 hits in all, and from 192 on exactly 95
    // remain.
    for (int k = 1; k < 192; ++k)
        ASSERT_NEAR(after.left[static_cast<std::size_t>(k)], 95.0f * one + one * (192.0f - k) / 192.0f, 1e-5f)
            << k;
    for (std::size_t k = 192; k < after.left.size(); ++k)
        ASSERT_NEAR(after.left[k], 95.0f * one, 1e-5f) << k;

    // Once the declick is over the voice is free again and the next hit takes it without stealing.
    rig.params.percSound = kBass1;
    // The other 95 takes are two seconds long and still sounding, so voice 95 is the one that can
    // be free.
    rig.hit(6000);
    EXPECT_EQ(rig.voiceIndexWithSerial(6000), 95);
    EXPECT_FALSE(rig.pool->voices[95].declickArmed);
}

TEST(PercussionVoicePool, SwitchingOffFadesOutInFiveMillisecondsWhileHitsRunOn)
{
    Rig rig;
    rig.installSteadyTakes();
    rig.params.percSound = kBass1;
    rig.hit(1);
    const float one = rig.render(512).left.back();
    ASSERT_NEAR(one, 0.5f * 0.7f * 0.8f * kTrim * kHalfPower, 1e-5f);

    rig.params.percEnabled = false;
    const Stereo off = rig.render(1000, 1000);
    // The ramp moves before the sample is scaled: the first one already has 239/240 of the level,
    // and the one at index 239 is exactly 0. The 240 samples are 5 ms at 48 kHz.
    for (int i = 0; i < 240; ++i)
        ASSERT_NEAR(off.left[static_cast<std::size_t>(i)], one * (1.0f - (i + 1) / 240.0f), 1e-6f) << i;
    for (std::size_t i = 240; i < off.left.size(); ++i)
        ASSERT_EQ(off.left[i], 0.0f) << i;
    // 512 samples before and 1000 after switching off: the position moves on under the closed
    // gate, so switching back on finds the hit where it would have been anyway.
    EXPECT_EQ(rig.pool->voices[0].main.samplePosition, 1512);

    // A hit started while off also runs silently.
    rig.hit(2);
    rig.render(100);
    EXPECT_EQ(rig.pool->voices[1].main.samplePosition, 100);

    rig.params.percEnabled = true;
    // Blocks of 37 cut the 240-sample ramp at uneven places, so its state has to carry over
    // between calls. The target is twice one hit, because the hit started in silence is heard as
    // well.
    const Stereo on = rig.render(300, 37);
    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR(on.left[static_cast<std::size_t>(i)], 2.0f * one * std::min(1.0f, (i + 1) / 240.0f),
                    1e-5f)
            << i;
}

TEST(PercussionVoicePool, VolumeGlidesInsteadOfJumping)
{
    Rig rig;
    rig.installSteadyTakes();
    rig.params.percSound = kBass1;
    rig.hit(1);
    const float loud = rig.render(512).left.back();
    rig.params.percVolume = 0.1f;
    const Stereo out = rig.render(4000, 100);
    // A jump would drop the first sample straight to a seventh of the old level, about 0.14 of it.
    EXPECT_GT(out.left[0], 0.98f * loud);
    // A 3.33 ms one-pole glide from 0.7 to 0.1.
    EXPECT_NEAR(out.left[160], loud * (0.1f + 0.6f * std::exp(-1.0f)) / 0.7f, 0.01f * loud);
    // 4000 samples are about 25 time constants of the glide, so the level has settled at 0.1 / 0.7
    // of the start.
    EXPECT_NEAR(out.left.back(), loud / 7.0f, 1e-6f);
}

TEST(PercussionVoicePool, EveryFourthHitInABrightRunIsDarkened)
{
    Rig rig;
    std::vector<float> shelves;
    // Nothing is rendered here: the variation is drawn as the hit is triggered, and with far more
    // hits than voices the later ones keep stealing.
    for (std::uint32_t serial = 1; serial <= 3000; ++serial)
    {
        rig.hit(serial);
        const PercussionVoice* voice = rig.voiceWithSerial(serial);
        ASSERT_NE(voice, nullptr);
        EXPECT_GE(voice->variation[0], -18.0f);
        EXPECT_LE(voice->variation[0], 18.0f);
        EXPECT_GE(voice->cornerPick, 2000.0f);
        EXPECT_LE(voice->cornerPick, 6000.0f);
        shelves.push_back(voice->variation[1]);
    }
    int run = 0;
    int longest = 0;
    for (const float shelf : shelves)
    {
        ASSERT_GE(shelf, -18.0f);
        ASSERT_LE(shelf, 0.0f);
        // A shelf above -6 dB counts as bright, and -6 itself already ends the run. Shelves of -2,
        // -5, -1 and -9 give runs of 1, 2, 3 and 0.
        run = shelf > -6.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Equality tests both directions: no fourth bright hit in a row gets through, and runs of
    // three do occur, so the darkening does not strike too early throughout.
    EXPECT_EQ(longest, 3);

    // The draws restart with every preparation.
    rig.pool->prepare(kRate);
    for (std::uint32_t serial = 1; serial <= 20; ++serial)
    {
        rig.hit(serial);
        // Exact equality, since the same draws from the same starting state must give the same
        // floats.
        EXPECT_EQ(rig.voiceWithSerial(serial)->variation[1], shelves[serial - 1]);
    }
}

TEST(PercussionVoicePool, VintageCornersStayInTheSoundsRange)
{
    Rig rig;
    rig.installSteadyTakes();
    rig.params.percSound = kBass1;
    rig.params.percVintage = true;
    const auto [low, high] = percussionVintageCornerRange("bass_1");
    for (std::uint32_t serial = 1; serial <= 200; ++serial)
    {
        rig.hit(serial);
        rig.render(32);
        const PercussionVoice* voice = rig.voiceWithSerial(serial);
        ASSERT_NE(voice, nullptr);
        EXPECT_TRUE(voice->main.vintage);
        // The draws made at the trigger reach the one-shot unchanged: the first as its detuning in
        // cents, the second as its shelf in decibels.
        EXPECT_EQ(voice->main.cents, voice->variation[0]);
        EXPECT_EQ(voice->main.shelfDb, voice->variation[1]);
        // A darkened hit may use only the lowest third of the range. For a range of 3000 to 9000
        // Hz its corner would have to stay at or below 5000, while a bright one could go up to
        // 9000. The small margin added below allows for rounding.
        const float reach = voice->variation[1] <= -6.0f ? (high - low) / 3.0f : high - low;
        EXPECT_GE(voice->main.cornerHz, low);
        EXPECT_LE(voice->main.cornerHz, low + reach + 1e-3f);
    }
}

TEST(PercussionVoicePool, RendersTheSameInAnyBlockSizeAndAfterEveryPreparation)
{
    Rig rig;
    rig.install(1, sine(220.0, 48000.0, 30000, 0.6f));
    rig.install(2, sine(330.0, 48000.0, 20000, 0.6f));
    rig.install(3, sine(440.0, 48000.0, 10000, 0.6f));
    // Six hits of different sounds and panning start in the same places in every run; then the
    // 20000 samples that follow are rendered in different pieces.
    constexpr int kLead = 6 * 50;
    // Prepares the pool again, plays the same six hits and renders the tail in the given blocks.
    // The block lengths must add up to 20000: less leaves silence at the end, more writes past the
    // buffers.
    const auto run = [&rig](std::initializer_list<int> blocks)
    {
        rig.pool->prepare(kRate);
        const std::size_t total = kLead + 20000;
        std::vector<float> left(total, 0.0f), right(total, 0.0f), pl(total, 0.0f), pr(total, 0.0f);
        // Opened after the buffers exist and after prepare, so that it counts only what triggering
        // and rendering allocate, which must be nothing.
        AllocationScope scope;
        const int sounds[] = {kWhiteNoise, kBass1, kPinkNoise, kBass1, kClick, kBass1};
        int start = 0;
        for (std::uint32_t h = 0; h < std::size(sounds); ++h)
        {
            rig.params.percSound = sounds[h];
            rig.params.percVintage = (h % 2) == 1;
            rig.params.spreadMode = h < 3 ? 2.0f : 4.0f;
            rig.params.spreadWidth = 0.6f;
            rig.pool->trigger(60.0f, 0.9f, static_cast<int>(h), -0.3f * static_cast<float>(h), h % 2 == 0, 1,
                              h + 1, 5);
            const auto at = static_cast<std::size_t>(start);
            rig.pool->render(left.data() + at, right.data() + at, 50, rig.params, pl.data() + at,
                             pr.data() + at);
            start += 50;
        }
        // The width changes exactly where the tail begins, so the glide towards it starts at the
        // same sample in all runs and is then cut by different block borders.
        rig.params.spreadWidth = 0.9f;
        for (const int block : blocks)
        {
            const auto at = static_cast<std::size_t>(start);
            rig.pool->render(left.data() + at, right.data() + at, block, rig.params, pl.data() + at,
                             pr.data() + at);
            start += block;
        }
        EXPECT_EQ(scope.count(), 0);
        EXPECT_EQ(pl, left);
        EXPECT_EQ(pr, right);
        return Stereo{left, right};
    };
    const Stereo whole = run({20000});
    // Without sound on both sides in the tail, the comparisons that follow could pass on silence.
    EXPECT_GT(rms(whole.left, kLead, kLead + 4000), 0.01);
    EXPECT_GT(rms(whole.right, kLead, kLead + 4000), 0.01);
    EXPECT_TRUE(allFinite(whole.left));
    EXPECT_FALSE(hasSubnormals(whole.left));
    const Stereo pieces = run({8192, 8192, 3616});
    EXPECT_EQ(pieces.left, whole.left);
    EXPECT_EQ(pieces.right, whole.right);
    const Stereo small = run({37, 64, 1, 999, 18899});
    EXPECT_EQ(small.left, whole.left);
    EXPECT_EQ(small.right, whole.right);

    // Null percussion buffers are allowed.
    std::vector<float> left(100, 0.0f), right(100, 0.0f);
    rig.pool->trigger(60.0f, 0.9f, 0, 0.0f, false, 1, 1, 4);
    rig.pool->render(left.data(), right.data(), 100, rig.params, nullptr, nullptr);
    EXPECT_GT(peak(left), 0.0f);
}

TEST(PercussionVoicePool, SettledHitIsItsOneShotTimesGainAndPanBitForBit)
{
    struct Case
    {
        const char* name;
        int sound;
        float spreadMode;
        int pairMode;
    };
    const Case cases[] = {
        {"a recording on its own", kBass1, 0.0f, 0},
        {"a noise and its pair", kWhiteNoise, 2.0f, 1},
    };
    // Blocks of whole groups of eight samples, of groups and a rest, and of a rest alone.
    const int blocks[] = {64, 37, 3};
    for (const Case& c : cases)
        for (const int block : blocks)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(block);
            Rig rig;
            rig.install(1, sine(220.0, 48000.0, 30000, 0.6f));
            rig.params.percSound = c.sound;
            rig.params.spreadMode = c.spreadMode;
            rig.params.spreadWidth = 0.7f;
            rig.params.percVolume = 0.8f;
            rig.hit(1, 1, 0.9f, false, 0.4f);
            // Past the switch-on gate: from here gains, volume and gate hold still.
            rig.render(512, 64);
            const PercussionVoice& voice = rig.pool->voices[0];
            ASSERT_EQ(voice.pairMode, c.pairMode);
            // Copies, not references: they keep the state after 512 samples, and must be taken
            // before the pool renders on and moves its own one-shots ahead.
            PercussionOneShot main = voice.main;
            PercussionOneShot pair = voice.pair;
            const std::array<float, 4> pan = voice.panGains;
            // Multiplied in this order and then by the pan gain, because float products depend on
            // their order in the last bit. The final 1.0 stands for the fully open gate.
            const float a = rig.params.percVolume * voice.gainVelocity * kTrim * 1.0f;

            constexpr int kLength = 4096;
            const Stereo out = rig.render(kLength, block);
            std::vector<float> mainOut(kLength, 0.0f), pairOut(kLength, 0.0f);
            for (int start = 0; start < kLength; start += block)
            {
                // The copies are rendered in the same block lengths as the pool, including the
                // shorter last one, so both divide the sound into the same groups.
                const int n = std::min(block, kLength - start);
                main.renderAdd(mainOut.data() + start, n, rig.params.percDecay);
                if (c.pairMode == 1)
                    pair.renderAdd(pairOut.data() + start, n, rig.params.percDecay);
            }
            EXPECT_GT(rms(out.left), 0.01);
            EXPECT_GT(rms(out.right), 0.01);
            for (std::size_t i = 0; i < kLength; ++i)
            {
                float l = mainOut[i] * a * pan[0];
                float r = mainOut[i] * a * pan[1];
                if (c.pairMode == 1)
                {
                    l += pairOut[i] * a * pan[2];
                    r += pairOut[i] * a * pan[3];
                }
                ASSERT_EQ(out.left[i], l) << i;
                ASSERT_EQ(out.right[i], r) << i;
                ASSERT_EQ(rig.percussion.left[i], l) << i;
                ASSERT_EQ(rig.percussion.right[i], r) << i;
            }
        }
}

TEST(PercussionVoicePool, GlidingPanGainsAreEachFollowedOnTheirOwnBitForBit)
{
    struct Case
    {
        const char* name;
        int sound;
    };
    const Case cases[] = {
        {"a recording and its next take", kBass1},
        {"a noise and its pair", kWhiteNoise},
    };
    // The width of each block: jumps both ways, and long enough holds for the gains to snap onto
    // their targets from above and from below. Blocks of whole groups of four samples and with one,
    // two and three more.
    std::vector<float> widths;
    // Each entry is a width and the number of blocks it lasts. A hold of 28 blocks is seven rounds
    // of the four lengths, 1750 samples, which is enough to settle; the short ones change the
    // target while the gains are still moving.
    for (const auto& [width, blocks] : std::vector<std::pair<float, int>>{
             {0.9f, 28}, {0.2f, 3}, {0.25f, 1}, {0.3f, 1}, {0.75f, 28}, {0.1f, 28}, {0.6f, 5}})
        widths.insert(widths.end(), static_cast<std::size_t>(blocks), width);
    const int lengths[] = {64, 61, 62, 63};

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.installSteadyTakes();
        rig.install(1, sine(220.0, 48000.0, 30000, 0.6f));
        rig.install(2, sine(330.0, 48000.0, 30000, 0.5f));
        rig.params.percSound = c.sound;
        rig.params.spreadMode = 2.0f;
        rig.params.spreadWidth = 0.5f;
        rig.params.percVolume = 0.8f;
        rig.hit(1, 1, 0.9f, false, 0.4f);
        // Past the switch-on gate, with the gains settled on the first width.
        rig.render(512, 64);
        const PercussionVoice& voice = rig.pool->voices[0];
        ASSERT_EQ(voice.pairMode, 1);
        PercussionOneShot main = voice.main;
        PercussionOneShot pair = voice.pair;
        // The test's own set of gains, moved on sample by sample below and compared with the
        // voice's after each block.
        std::array<float, 4> pan = voice.panGains;
        const float a = rig.params.percVolume * voice.gainVelocity * kTrim * 1.0f;
        const float coefficient = rig.pool->smoothingCoefficient;
        const float snap = rig.pool->snapThreshold;

        int snaps = 0;
        float loudest = 0.0f;
        std::array<float, 2> last{};
        for (std::size_t b = 0; b < widths.size(); ++b)
        {
            // A voice that had ended would no longer follow the width, and the comparison would
            // mean nothing.
            ASSERT_TRUE(PercussionVoicePool::isVoiceActive(rig.pool->voices[0])) << b;
            rig.params.spreadWidth = widths[b];
            const int n = lengths[b % std::size(lengths)];
            const Stereo out = rig.render(n, n);
            std::vector<float> mainOut(static_cast<std::size_t>(n), 0.0f);
            std::vector<float> pairOut(static_cast<std::size_t>(n), 0.0f);
            main.renderAdd(mainOut.data(), n, rig.params.percDecay);
            pair.renderAdd(pairOut.data(), n, rig.params.percDecay);
            // The gain of the side a hit leans to. At width 0.9 it is about 0.672 against 0.035 on
            // the other side; at width 0 both are 0.354, and at width 1 the far side gets nothing.
            const float wide = kHalfPower * (1.0f + widths[b]) * 0.5f;
            const float narrow = kHalfPower * (1.0f - widths[b]) * 0.5f;
            const std::array<float, 4> targets{wide, narrow, narrow, wide};
            for (std::size_t i = 0; i < mainOut.size(); ++i)
            {
                for (std::size_t g = 0; g < 4; ++g)
                {
                    // A gain that has arrived is left alone, so the snap below is counted once for
                    // each arrival.
                    if (pan[g] == targets[g])
                        continue;
                    // The step comes before the gain is used, so the first sample after a change
                    // of width already carries the first step. Once within the threshold the gain
                    // is set to the target itself, which a one-pole step could approach for a long
                    // time without meeting.
                    pan[g] += (targets[g] - pan[g]) * coefficient;
                    if (std::fabs(targets[g] - pan[g]) < snap)
                    {
                        pan[g] = targets[g];
                        ++snaps;
                    }
                }
                const float l = mainOut[i] * a * pan[0] + pairOut[i] * a * pan[2];
                const float r = mainOut[i] * a * pan[1] + pairOut[i] * a * pan[3];
                ASSERT_EQ(out.left[i], l) << b << " " << i;
                ASSERT_EQ(out.right[i], r) << b << " " << i;
                loudest = std::max(loudest, std::fabs(l));
                last = {l, r};
            }
            ASSERT_EQ(rig.pool->voices[0].panGains, pan) << b;
            // What a declick would start from, were the voice stolen now.
            ASSERT_EQ(rig.pool->voices[0].lastOutput, last) << b;
        }
        // Every gain snapped in each of the three long holds.
        EXPECT_GE(snaps, 12);
        EXPECT_GT(loudest, 0.01f);
    }
}

TEST(PercussionVoicePool, ManyHitsInLanesMixAsHitsRenderedOnTheirOwnBitForBit)
{
    Rig rig;
    // Takes of both basses of different lengths (some end while others sound), and a notched
    // instrument, whose hits always render on their own.
    for (int slot = 1; slot < 8; ++slot)
        rig.install(slot, sine(70.0 + 31.0 * slot, 48000.0, 2500 + 3100 * slot, 0.5f));
    for (int slot = kStoneSlot; slot < kStoneSlot + 5; ++slot)
        rig.install(slot, sine(900.0, 48000.0, 6000, 0.4f));

    // Some thirty hits close together: recordings with and without the shelf, their pairs, noises
    // and notched hits among them, while the decay and the spread move; blocks of every length,
    // some longer than a chunk.
    int mostInLanes = 0;
    // Plays one fixed script of hits and parameter moves, with lane rendering on or off, and
    // returns the whole output. Nothing but the flag may differ between two runs, or the
    // comparison at the end loses its meaning.
    const auto run = [&rig, &mostInLanes](bool lanes)
    {
        rig.pool->prepare(kRate);
        rig.pool->hitLanes = lanes;
        const int sounds[] = {kBass1, kBass2, kBass1,      kBass2, kStone,
                              kBass2, kBass1, kWhiteNoise, kBass1, kBass2};
        const int blocks[] = {64, 37, 128, 1, 200, 64, 3, 90};
        Stereo all;
        Stereo percussion;
        for (int b = 0; b < 220; ++b)
        {
            // A hit before every third block up to block 99 makes 34 hits, numbered 0 to 33, which
            // pick sound, shelf, spread, lane, velocity and side by different remainders so that
            // the combinations keep changing.
            if (b % 3 == 0 && b < 100)
            {
                const auto h = static_cast<std::uint32_t>(b / 3);
                rig.params.percSound = sounds[h % std::size(sounds)];
                rig.params.percVintage = h % 4 != 1;
                rig.params.spreadMode = h % 5 == 2 ? 2.0f : 4.0f;
                rig.hit(h + 1, static_cast<int>(h % 6), 0.5f + 0.01f * static_cast<float>(h), h % 2 == 0,
                        -0.2f * static_cast<float>(h % 7), 6);
            }
            // The decay holds at 1, drops to 0.9 at block 60, falls by 0.03 a block to 0.63 and
            // then stays at 0.6, so sounding hits meet both steps and steady stretches.
            rig.params.percDecay =
                b < 60 ? 1.0f : (b < 70 ? 0.9f - 0.03f * static_cast<float>(b - 60) : 0.6f);
            rig.params.spreadWidth = b < 150 ? 0.7f : 0.4f;
            const Stereo out = rig.render(blocks[static_cast<std::size_t>(b) % std::size(blocks)], 512);
            // Counts one-shots, not voices, so a hit and its pair add two. Those that have ended
            // or cannot share lanes are left out.
            int inLanes = 0;
            for (const PercussionVoice& voice : rig.pool->voices)
                for (const PercussionOneShot* shot : {&voice.main, &voice.pair})
                    inLanes += shot->isSounding() && shot->rendersInLanes() ? 1 : 0;
            mostInLanes = std::max(mostInLanes, inLanes);
            all.left.insert(all.left.end(), out.left.begin(), out.left.end());
            all.right.insert(all.right.end(), out.right.begin(), out.right.end());
            // Collected block by block, since the fixture's percussion buffers are replaced at
            // each render.
            percussion.left.insert(percussion.left.end(), rig.percussion.left.begin(),
                                   rig.percussion.left.end());
            percussion.right.insert(percussion.right.end(), rig.percussion.right.begin(),
                                    rig.percussion.right.end());
        }
        EXPECT_EQ(percussion.left, all.left);
        EXPECT_EQ(percussion.right, all.right);
        return all;
    };
    const Stereo alone = run(false);
    const Stereo laned = run(true);
    // More hits at once than one group of lanes takes.
    EXPECT_GT(mostInLanes, PercussionOneShot::kLanes + 1);
    EXPECT_GT(rms(alone.left, 3000, 12000), 0.05);
    EXPECT_GT(rms(alone.right, 3000, 12000), 0.05);
    ASSERT_EQ(laned.left.size(), alone.left.size());
    for (std::size_t i = 0; i < alone.left.size(); ++i)
    {
        // Comparing the bit patterns is stricter than comparing floats, which would accept -0 for
        // +0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(laned.left[i]), std::bit_cast<std::uint32_t>(alone.left[i]))
            << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(laned.right[i]), std::bit_cast<std::uint32_t>(alone.right[i]))
            << i;
    }
}
