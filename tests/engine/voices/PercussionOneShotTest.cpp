/*
 * Triggers percussion hits, renders them in blocks and checks the sound. The first tests measure
 * levels, spectra, lengths, fades and filters of synthesized noises and of sines installed as
 * recordings. The later ones compare bits: a plain per-sample rendering stands against the block
 * renderer, private fade gains against tables shared between hits, and single hits against groups
 * rendered in lanes. Such pairs come from copying a one-shot just after its trigger, so both start
 * in the same state. A one-shot is prepared before it is triggered, and rendering adds to the
 * buffer, so outputs start out cleared unless the sign of zero is under test.
 */
#include "engine/voices/PercussionOneShot.h"

#include "VoiceRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

// Library indices and first bank slots of the sounds the tests use.
constexpr int kWhiteNoise = 1;
constexpr int kPinkNoise = 2;
constexpr int kBrownNoise = 3; // slot 0, high-pass at 100 Hz
constexpr int kClick = 4;
constexpr int kBass1 = 7; // slots 1..3, no filters
// Take t of a sound lies at its first slot plus t, so the tests install second and third takes at
// kBass1Slot + 1 and + 2.
constexpr int kBass1Slot = 1;
constexpr int kStone = 14; // slots 40..44, notch at 4056 Hz
constexpr int kStoneSlot = 40;

// Detune in cents, shelf in dB and shelf corner in Hz. It is passed with the vintage flag off.
constexpr PercussionVariation kPlain{0.0f, 0.0f, 4000.0f};

// The phase is worked out from the index in double precision for each sample, so long recordings
// do not drift in pitch.
std::vector<float> sine(double hz, double rate, int count, float amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

// Owns the sample bank of a test. One-shots are handed a pointer to it, so it has to outlive their
// rendering.
struct Bank
{
    // The slots must exist before anything is installed; the bank is sized for the whole library,
    // so any sound's slot number fits.
    Bank() { bank.resizePreservingContent(percussionSampleSlotCount()); }

    // Returns the bank itself so that several takes can be installed in one chain. The rate is the
    // recording's own, and the gain comes back as the hit's slotGain.
    Bank& install(int slot, const std::vector<float>& samples, float rate = 48000.0f, float gain = 1.0f)
    {
        EXPECT_TRUE(
            bank.installSample(slot, samples.data(), static_cast<int>(samples.size()), rate, gain, 0.0f));
        return *this;
    }

    SampleBank bank;
};

// The seed sets the noise: two shots prepared with the same seed and triggered alike produce the
// same samples, which the vintage comparison below relies on.
PercussionOneShot preparedShot(std::uint32_t seed = 1)
{
    PercussionOneShot shot;
    shot.prepare(kRate, 192, seed);
    return shot;
}

// Renders n samples in blocks into a cleared buffer, because renderAdd adds to what is there. The
// last block is cut to fit: 1000 samples in blocks of 64 end with one of 40.
std::vector<float> render(PercussionOneShot& shot, int n, float decay, int block = 64)
{
    std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
    for (int start = 0; start < n; start += block)
        shot.renderAdd(out.data() + start, std::min(block, n - start), decay);
    return out;
}

double rmsDb(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    return toDecibels(rms(x, from, to));
}

// Looks for values different from 0.0f, so -0.0 counts as silence. A buffer that is silent
// throughout gives -1, which is why the index is signed.
int lastNonZero(const std::vector<float>& x)
{
    for (int i = static_cast<int>(x.size()) - 1; i >= 0; --i)
    {
        if (x[static_cast<std::size_t>(i)] != 0.0f)
            return i;
    }
    return -1;
}

} // namespace

// Reads the generators through raw() rather than by rendering, since 65536 samples are far more
// than the 7200 a noise hit lasts.
TEST(PercussionOneShot, NoisesHaveTheirLevelsAndColours)
{
    PercussionOneShot shot = preparedShot(7);
    shot.trigger(kWhiteNoise, 60.0f, nullptr, false, kPlain, 0);
    std::vector<float> white(1 << 16);
    for (float& x : white)
        x = shot.raw();
    // Uniform noise between -p and p comes very near p in 65536 draws and has an rms of p /
    // sqrt(3), here 1.540.
    EXPECT_LE(peak(white), 2.66729f);
    EXPECT_GT(peak(white), 2.66f);
    EXPECT_NEAR(rms(white), 2.66729 / std::sqrt(3.0), 0.03);

    shot.trigger(kPinkNoise, 60.0f, nullptr, false, kPlain, 0);
    std::vector<float> pink(1 << 16);
    for (float& x : pink)
        x = shot.raw();
    // Pink noise has the same power in every octave; white noise doubles it per octave.
    const auto bandDb = [](const std::vector<float>& x, double low)
    {
        // Adds up the power of four stretches of 16384 samples each, which steadies the estimate
        // for random noise. At 48 kHz the bins are 2.9 Hz apart, so even the lowest band holds
        // dozens of them.
        const int length = 1 << 14;
        double power = 0.0;
        for (std::size_t from = 0; from + length <= x.size(); from += length)
        {
            const auto m = magnitudeSpectrum(x, from, length);
            for (std::size_t k = 0; k < m.size(); ++k)
            {
                const double f = static_cast<double>(k) * kRate / length;
                // The upper edge is left out, so that a bin on the border of two octaves belongs
                // to one only.
                if (f >= low && f < 2.0 * low)
                    power += m[k] * m[k];
            }
        }
        return 10.0 * std::log10(power);
    };
    // The two bands are five octaves apart. Equal power per octave gives no difference; doubling
    // per octave gives a factor of 32, or 10 log10(32) = 15 dB.
    EXPECT_NEAR(bandDb(pink, 200.0) - bandDb(pink, 6400.0), 0.0, 2.0);
    EXPECT_NEAR(bandDb(white, 6400.0) - bandDb(white, 200.0), 15.0, 2.0);
    EXPECT_GT(rms(pink), 0.5);
}

TEST(PercussionOneShot, ClickDecaysAndLastsAtMostSixtyMilliseconds)
{
    PercussionOneShot shot = preparedShot();
    shot.trigger(kClick, 60.0f, nullptr, false, kPlain, 0);
    EXPECT_TRUE(shot.isSounding());
    const std::vector<float> out = render(shot, 4800, 1.0f);
    EXPECT_TRUE(shot.done);
    EXPECT_FALSE(shot.isSounding());
    // 60 ms at 48 kHz are 2880 samples, so 2879 is the last index that may sound. The lower limit
    // below makes sure the click is not cut off early.
    EXPECT_LE(lastNonZero(out), 2879);
    EXPECT_GT(lastNonZero(out), 2000);
    EXPECT_LE(peak(out), 2.30028f);
    // Every 10 ms is quieter than the one before.
    for (std::size_t from = 480; from + 480 <= 2880; from += 480)
    {
        SCOPED_TRACE(from);
        EXPECT_LT(rms(out, from, from + 480), rms(out, from - 480, from));
    }
    // 20 ms in, the 20 ms envelope and the decay fade across the click have taken off over 14 dB.
    EXPECT_LT(rmsDb(out, 960, 1200) - rmsDb(out, 0, 240), -14.0);
}

// A sound that cannot play must end cleanly even with the vintage settings on: its length is zero,
// nothing is added to the output and the hit reports itself done.
TEST(PercussionOneShot, SilentChoicesEndAtOnce)
{
    // Left empty on purpose: the slots exist but hold no recordings, which is what the last case
    // needs.
    Bank bank;
    struct Case
    {
        const char* name;
        int sound;
        bool withBank;
    };
    // The library has indices 0 to 15, so 16 is the first one past its end.
    const Case cases[] = {
        {"none", 0, true},
        {"an index past the library", 16, true},
        {"a negative index", -1, true},
        {"a recording without a bank", kBass1, false},
        {"a recording whose take is not installed", kBass1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PercussionOneShot shot = preparedShot();
        shot.trigger(c.sound, 60.0f, c.withBank ? &bank.bank : nullptr, true, {10.0f, -6.0f, 2000.0f}, 0);
        EXPECT_EQ(shot.length, 0);
        EXPECT_FALSE(shot.isSounding());
        const std::vector<float> out = render(shot, 256, 1.0f);
        EXPECT_EQ(peak(out), 0.0f);
        EXPECT_TRUE(shot.done);
    }
}

// The decay control is read on every block, not just at the trigger, so a hit already sounding
// follows it.
TEST(PercussionOneShot, TurningDecayDownShortensASoundingHit)
{
    PercussionOneShot shot = preparedShot();
    shot.trigger(kWhiteNoise, 60.0f, nullptr, false, kPlain, 0);
    std::vector<float> out = render(shot, 480, 1.0f);
    const std::vector<float> rest = render(shot, 8000, 0.0f);
    out.insert(out.end(), rest.begin(), rest.end());
    // The 30 ms fade from the start is already under way: the hit falls silent at 1440 samples
    // without a jump, though it runs on silently to its length.
    EXPECT_EQ(lastNonZero(out), 1439);
    // At sample 480 a fade over 1440 samples stands at (exp(-0.833) - exp(-2.5)) / (1 - exp(-2.5))
    // = 0.38. The first 120 samples after the change must keep a fair share of the level before
    // it, which a sudden mute would not.
    EXPECT_GT(rms(out, 480, 600), 0.3 * rms(out, 360, 480));
    EXPECT_TRUE(shot.done);
    // The noise's 0.15 s are 7200 samples at 48 kHz. The position stops there although 8480
    // samples were rendered.
    EXPECT_EQ(shot.synthPosition, 7200);
}

TEST(PercussionOneShot, PlaysTheRecordingAndItsDecayWindow)
{
    Bank bank;
    bank.install(kBass1Slot, sine(1000.0, 48000.0, 24000, 0.5f));
    PercussionOneShot shot = preparedShot();
    shot.trigger(kBass1, 60.0f, &bank.bank, false, kPlain, 0);
    ASSERT_TRUE(shot.playingSample);
    EXPECT_EQ(shot.length, 24000);
    const int transientEnd = bank.bank.transientEndSamples(kBass1Slot);
    // Makes sure the sample-by-sample comparison below covers a useful stretch of the recording.
    ASSERT_GT(transientEnd, 1000);

    const std::vector<float> out = render(shot, 30000, 1.0f);
    // Up to the transient end the recording plays unchanged.
    for (int i = 0; i < transientEnd; ++i)
        ASSERT_NEAR(out[static_cast<std::size_t>(i)], bank.bank.data(kBass1Slot)[i] / 32768.0f, 1e-6f) << i;
    // At decay 1 the fade reaches the end of the recording.
    EXPECT_GT(rms(out, 12000, 13000), 0.1);
    EXPECT_LE(lastNonZero(out), 23999);
    EXPECT_LT(rms(out, 23000, 24000), 0.01);
    EXPECT_TRUE(shot.done);

    // At decay 0 only the first 30 ms sound.
    shot.trigger(kBass1, 60.0f, &bank.bank, false, kPlain, 0);
    // The first hit has finished, so this one starts without a tail of it. The window at decay 0
    // is the first 1440 samples.
    const std::vector<float> cut = render(shot, 30000, 0.0f);
    EXPECT_LE(lastNonZero(cut), 1440);
    EXPECT_GT(lastNonZero(cut), 1300);
}

// The read step is the recording's rate over the engine's: 24000 / 48000 = 0.5 source samples per
// output sample, and 44100 / 96000 = 0.459.
TEST(PercussionOneShot, ReadsARecordingAtItsOwnRate)
{
    struct Case
    {
        const char* name;
        float recordingRate;
        double engineRate;
    };
    const Case cases[] = {{"half rate", 24000.0f, 48000.0}, {"44.1 into 96", 44100.0f, 96000.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bank bank;
        bank.install(kBass1Slot, sine(1000.0, c.recordingRate, static_cast<int>(c.recordingRate / 4), 0.5f),
                     c.recordingRate);
        PercussionOneShot shot;
        shot.prepare(c.engineRate, 192, 1);
        // Note 72 is an octave above the 60 used elsewhere, and the pitch must still come out as
        // recorded.
        shot.trigger(kBass1, 72.0f, &bank.bank, false, kPlain, 0);
        const std::vector<float> out = render(shot, static_cast<int>(c.engineRate), 1.0f);
        // A quarter of a second at any rate, at the recorded pitch whatever the note.
        EXPECT_NEAR(lastNonZero(out), c.engineRate / 4, c.engineRate * 0.001);
        // At 96 kHz the bins of 8192 samples are 11.7 Hz apart, so the 2 Hz tolerance needs the
        // peak to be placed between bins.
        const auto m = magnitudeSpectrum(out, 0, 8192);
        EXPECT_NEAR(strongestFrequency(m, c.engineRate, 8192, 100.0, 10000.0), 1000.0, 2.0);
        EXPECT_TRUE(allFinite(out));
    }
}

TEST(PercussionOneShot, VintageDetunesAndDarkensAHit)
{
    Bank bank;
    // Take 0 is for the pitch, take 1 lies far above the shelf corner of 1000 Hz used below and
    // take 2 far below it.
    bank.install(kBass1Slot, sine(500.0, 48000.0, 48000, 0.5f))
        .install(kBass1Slot + 1, sine(8000.0, 48000.0, 48000, 0.5f))
        .install(kBass1Slot + 2, sine(100.0, 48000.0, 48000, 0.5f));

    struct PitchCase
    {
        const char* name;
        bool vintage;
        float cents;
        double hz;
    };
    // 18 cents are a factor of 2^(18/1200) = 1.01045, so 500 Hz becomes 505.2 or 494.8 Hz. The
    // plain case passes the same 18 cents with the flag off and must stay at 500 Hz.
    const PitchCase pitches[] = {
        {"plain", false, 18.0f, 500.0},
        {"up", true, 18.0f, 500.0 * std::exp2(18.0 / 1200.0)},
        {"down", true, -18.0f, 500.0 * std::exp2(-18.0 / 1200.0)},
    };
    for (const PitchCase& c : pitches)
    {
        SCOPED_TRACE(c.name);
        PercussionOneShot shot = preparedShot();
        shot.trigger(kBass1, 60.0f, &bank.bank, c.vintage, {c.cents, 0.0f, 4000.0f}, 0);
        const std::vector<float> out = render(shot, 16384, 1.0f);
        EXPECT_NEAR(strongestFrequency(magnitudeSpectrum(out, 0, 16384), kRate, 16384, 300.0, 700.0), c.hz,
                    0.3);
    }

    struct ShelfCase
    {
        const char* name;
        int take;
        float shelfDb;
        double expectedDb;
        double tolerance;
    };
    // The depth is held between -12 and 0 dB: -30 acts as -12, and +6 leaves the level alone.
    const ShelfCase shelves[] = {
        {"highs fall by the shelf", 1, -12.0f, -12.0, 0.6},
        {"the shelf stops at -12 dB", 1, -30.0f, -12.0, 0.6},
        {"lows keep their level", 2, -12.0f, 0.0, 0.6},
        {"a positive shelf is no shelf", 1, 6.0f, 0.0, 0.01},
    };
    for (const ShelfCase& c : shelves)
    {
        SCOPED_TRACE(c.name);
        PercussionOneShot plain = preparedShot();
        // The reference plays the same take without the shelf, so the decay fade lowers both alike
        // and the difference in dB is the shelf's own.
        plain.trigger(kBass1, 60.0f, &bank.bank, false, kPlain, c.take);
        const std::vector<float> reference = render(plain, 6000, 1.0f);
        PercussionOneShot shelved = preparedShot();
        shelved.trigger(kBass1, 60.0f, &bank.bank, true, {0.0f, c.shelfDb, 1000.0f}, c.take);
        const std::vector<float> out = render(shelved, 6000, 1.0f);
        EXPECT_NEAR(rmsDb(out, 2000, 6000) - rmsDb(reference, 2000, 6000), c.expectedDb, c.tolerance);
    }
}

TEST(PercussionOneShot, VintageShelfIsTheScalarTransposedFormBitForBit)
{
    // The shelf against its one-state-at-a-time form in double precision, each state flushed to
    // zero below 1e-20: over a burst, tiny and signed-zero inputs, and a silence long enough for
    // both states to settle at exact zeros.
    PercussionOneShot shot = preparedShot();
    // Sets up the shelf directly, without a trigger, because no sound is needed to test the filter
    // by itself.
    shot.latchVintage(true, {0.0f, -9.0f, 1800.0f});
    ASSERT_TRUE(shot.shelf.on);
    // A copy to step by hand. The coefficients of the delayed terms come in pairs, b1 and b2 in b,
    // a1 and a2 in a.
    PercussionShelf shelf = shot.shelf;
    const double b0 = shelf.b0;
    const double b1 = shelf.b[0];
    const double b2 = shelf.b[1];
    const double a1 = shelf.a[0];
    const double a2 = shelf.a[1];
    // Anything that fails the comparison becomes +0.0, including -0.0, so a settled state has a
    // single bit pattern.
    const auto flush = [](double v) { return std::fabs(v) >= 1e-20 ? v : 0.0; };
    double s1 = 0.0;
    double s2 = 0.0;
    std::vector<float> input = sine(3100.0, 48000.0, 400, 0.8f);
    input.insert(input.end(), {1e-30f, -1e-30f, -0.0f, 0.0f, -0.5f, -0.0f});
    input.resize(input.size() + 20000, 0.0f);
    int flushedAt = -1;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const double in = input[i];
        const double y = b0 * in + s1;
        // Has to come before the next line, because it needs s2 as the previous sample left it.
        // Both states are worked out from the unrounded y; only the output is rounded to float.
        s1 = flush(b1 * in - a1 * y + s2);
        s2 = flush(b2 * in - a2 * y);
        const float got = shelf.process(input[i]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(static_cast<float>(y))) << i;
        // The states are compared as 64-bit patterns; the float output alone would hide small
        // differences in their lower digits.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(shelf.state[0]), std::bit_cast<std::uint64_t>(s1)) << i;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(shelf.state[1]), std::bit_cast<std::uint64_t>(s2)) << i;
        // The burst takes 400 samples and the special values six more, so the silence starts at
        // index 406.
        if (flushedAt < 0 && i > 406 && s1 == 0.0 && s2 == 0.0)
            flushedAt = static_cast<int>(i);
    }
    // The silence reached exact zeros well before the end, and stayed there.
    ASSERT_GT(flushedAt, 406);
    EXPECT_LT(flushedAt, static_cast<int>(input.size()) - 1000);
    EXPECT_EQ(shelf.process(0.0f), 0.0f);
}

TEST(PercussionOneShot, VintageWithoutDetuneOrShelfIsThePlainNoise)
{
    // The resampler at ratio 1 hands back the generated samples one for one.
    for (const int sound : {kWhiteNoise, kPinkNoise, kClick})
    {
        SCOPED_TRACE(sound);
        // The same seed on both sides, since noises from different seeds could not be compared
        // sample by sample.
        PercussionOneShot plain = preparedShot(3);
        PercussionOneShot vintage = preparedShot(3);
        plain.trigger(sound, 60.0f, nullptr, false, kPlain, 0);
        vintage.trigger(sound, 60.0f, nullptr, true, {0.0f, 0.0f, 3000.0f}, 0);
        EXPECT_EQ(render(plain, 8000, 0.6f), render(vintage, 8000, 0.6f));
    }
    // Detuned, the same noise is read at another speed: similar level, other samples.
    PercussionOneShot plain = preparedShot(3);
    PercussionOneShot detuned = preparedShot(3);
    plain.trigger(kWhiteNoise, 60.0f, nullptr, false, kPlain, 0);
    // 18 cents down is a step of 0.98966 through the noise, so nearly every output falls between
    // two generated samples and is interpolated.
    detuned.trigger(kWhiteNoise, 60.0f, nullptr, true, {-18.0f, 0.0f, 3000.0f}, 0);
    const std::vector<float> a = render(plain, 4000, 1.0f);
    const std::vector<float> b = render(detuned, 4000, 1.0f);
    EXPECT_NE(a, b);
    EXPECT_NEAR(rmsDb(b, 0, 4000) - rmsDb(a, 0, 4000), 0.0, 1.5);
}

TEST(PercussionOneShot, InstrumentFiltersShapeTheirRecordings)
{
    struct Case
    {
        const char* name;
        int sound;
        int slot;
        double hz;
        // Upper and lower limits of the level change; the range of the notch case is left wide
        // below, as only a minimum depth matters.
        double maxDb;
        double minDb;
    };
    // A slope of 12 dB per octave from 100 Hz takes 40 log10(0.3) = -20.9 dB off a 30 Hz tone,
    // inside the first range. The other rows pair a tone at the notch with tones well away from
    // the filters, which must pass almost unchanged.
    const Case cases[] = {
        {"brown noise loses its rumble", kBrownNoise, 0, 30.0, -18.0, -30.0},
        {"brown noise keeps its body", kBrownNoise, 0, 1000.0, 0.2, -0.2},
        {"stone's ring is notched out", kStone, kStoneSlot, 4056.0, -20.0, -200.0},
        {"stone keeps the rest", kStone, kStoneSlot, 2000.0, 0.2, -0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bank bank;
        const std::vector<float> recording = sine(c.hz, 48000.0, 48000, 0.5f);
        bank.install(c.slot, recording);
        PercussionOneShot shot = preparedShot();
        shot.trigger(c.sound, 60.0f, &bank.bank, false, kPlain, 0);
        const std::vector<float> out = render(shot, 8000, 1.0f);
        // Starts at sample 4000 to leave out the filters' settling, and measures the recording
        // over the same stretch so that both hold the same part of the sine.
        const double db = rmsDb(out, 4000, 8000) - rmsDb(recording, 4000, 8000);
        EXPECT_LE(db, c.maxDb);
        EXPECT_GE(db, c.minDb);
    }
}

TEST(PercussionOneShot, RetriggerFadesTheOldRecordingOutOverFourMilliseconds)
{
    Bank bank;
    // A constant shows the fade's shape directly, with no waveform on top of it. The second take
    // is digital silence, yet it is installed, so the hit is a real one.
    bank.install(kBass1Slot, std::vector<float>(48000, 0.5f))
        .install(kBass1Slot + 1, std::vector<float>(48000, 0.0f));
    PercussionOneShot shot = preparedShot();
    shot.trigger(kBass1, 60.0f, &bank.bank, false, kPlain, 0);
    const std::vector<float> before = render(shot, 1000, 1.0f);
    const float level = before.back();
    ASSERT_NEAR(level, 0.5f, 1e-3f);

    // The new take is silent, so only the old one's fade is heard.
    shot.trigger(kBass1, 60.0f, &bank.bank, false, kPlain, 1);
    EXPECT_TRUE(shot.isSounding());
    const std::vector<float> after = render(shot, 400, 1.0f);
    // The tail starts at the full last level and falls in a straight line: at k = 96 it is half,
    // 0.25, and at k = 191 it is 1/192 of the level. From 192 on nothing of it may be left.
    for (int k = 0; k < 192; ++k)
        ASSERT_NEAR(after[static_cast<std::size_t>(k)], level * static_cast<float>(192 - k) / 192.0f, 1e-6f)
            << k;
    for (std::size_t k = 192; k < after.size(); ++k)
        ASSERT_EQ(after[k], 0.0f) << k;

    // A hit that has finished (half a second past its cut) leaves no tail.
    PercussionOneShot finished = preparedShot();
    finished.trigger(kBass1, 60.0f, &bank.bank, false, kPlain, 0);
    // At decay 0 the cut lies at 1440 samples; rendering 24000 more lets the hit run to its end,
    // so that the next trigger finds nothing to fade out.
    render(finished, 1440 + 24000, 0.0f);
    ASSERT_TRUE(finished.done);
    finished.trigger(kBass1, 60.0f, &bank.bank, false, kPlain, 1);
    EXPECT_EQ(finished.crossfadeRemaining, 0);
}

TEST(PercussionOneShot, ChunkedRenderingEqualsOnePieceWithoutAllocating)
{
    Bank bank;
    bank.install(kStoneSlot, sine(300.0, 44100.0, 30000, 0.7f), 44100.0f)
        .install(kStoneSlot + 1, sine(3000.0, 44100.0, 20000, 0.7f), 44100.0f);
    struct Case
    {
        const char* name;
        int sound;
        bool vintage;
    };
    const Case cases[] = {
        {"vintage white noise", kWhiteNoise, true},
        {"pink noise", kPinkNoise, false},
        {"vintage recording retriggered", kStone, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Triggers one hit, then another at sample 3000, rendering in blocks of the given length.
        // The decay is constant on either side of that point, so the block length has no say in
        // when the control changes.
        const auto run = [&](int block)
        {
            PercussionOneShot shot = preparedShot(11);
            std::vector<float> out(30000, 0.0f);
            // Opened after the shot and the buffer are made, so only trigger and renderAdd are
            // counted.
            AllocationScope scope;
            shot.trigger(c.sound, 60.0f, &bank.bank, c.vintage, {-11.0f, -9.0f, 1800.0f}, 0);
            int start = 0;
            // The block before the second trigger is shortened so that the trigger falls on sample
            // 3000 at any block length: with 37 the last block has 3 samples, with 64 it has 56.
            for (; start < 3000; start += block)
                shot.renderAdd(out.data() + start, std::min(block, 3000 - start), 0.7f);
            shot.trigger(c.sound, 60.0f, &bank.bank, c.vintage, {7.0f, -2.0f, 2500.0f}, 1);
            for (start = 3000; start < 30000; start += block)
                shot.renderAdd(out.data() + start, std::min(block, 30000 - start), 0.4f);
            EXPECT_EQ(scope.count(), 0);
            return out;
        };
        const std::vector<float> whole = run(30000);
        EXPECT_GT(rms(whole, 0, 3000), 0.01);
        EXPECT_TRUE(allFinite(whole));
        EXPECT_FALSE(hasSubnormals(whole));
        // Neither 37 nor 64 divides 3000, and 37 is odd, so hits are also split at places that do
        // not suit steps of several samples.
        EXPECT_EQ(run(37), whole);
        EXPECT_EQ(run(64), whole);
    }
}

namespace
{

// A recorded hit rendered sample by sample the plain way, from a one-shot just triggered: every
// read clamped to the recording, the fade's gain worked out afresh each sample and followed at
// most full scale in 5 ms, then the instrument's filters, the slot gain and the vintage shelf.
// `decays` holds the decay control of each block of `block` samples.
std::vector<float> plainRecordedHit(PercussionOneShot shot, int n, int block, const std::vector<float>& decays)
{
    // The shot came in by value, so the caller's one stays just triggered and can be rendered for
    // the comparison.
    std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
    // Beyond either end the outermost sample is repeated. At the first sample the read at p - 1
    // therefore gives sample 0 again, and a three-sample recording is read almost wholly this way.
    const auto read = [&shot](int i)
    { return static_cast<float>(shot.data[std::clamp(i, 0, shot.length - 1)]) * (1.0f / 32768.0f); };
    for (int start = 0, b = 0; start < n; start += block, ++b)
    {
        // Once the list runs out its last value holds for the rest of the hit.
        const float decay = decays[std::min(static_cast<std::size_t>(b), decays.size() - 1)];
        const PercussionDecayWindow window =
            percussionDecayWindow(shot.transientEnd, shot.length, decay, shot.sourceRate);
        // The hit plays on past the end of its fade by the tail allowance, but never past the
        // recording.
        const int end = std::min(shot.length, window.fadeEnd + shot.tailAllowance);
        for (int i = start; i < std::min(n, start + block) && shot.samplePosition < end; ++i)
        {
            const float target = percussionDecayGain(shot.samplePosition, window);
            // At 48 kHz this is 1/240 a sample. A jump of the control so becomes a ramp, which
            // avoids a click.
            const float maxStep = 1.0f / (shot.sampleRate * 0.005f);
            if (shot.decayGain < target)
                shot.decayGain = std::min(target, shot.decayGain + maxStep);
            else if (shot.decayGain > target)
                shot.decayGain = std::max(target, shot.decayGain - maxStep);
            float value = 0.0f;
            // Without instrument filters an inaudible stretch is skipped and gives exactly 0. With
            // a filter the reading goes on, because its states must see the whole signal or the
            // sound would differ if the gain came back up.
            if (shot.decayGain > 0.0001f || shot.highpass.on || shot.notch.on)
            {
                const int p = shot.samplePosition;
                const float t = shot.sampleFraction;
                const float y0 = read(p - 1);
                const float y1 = read(p);
                const float y2 = read(p + 1);
                const float y3 = read(p + 2);
                // Cubic interpolation through four neighbours: t = 0 gives y1, t = 1 gives y2, and
                // t = 0.5 gives (9(y1 + y2) - y0 - y3) / 16. The order of the operations decides
                // the rounding, so regrouping the terms would break the bit comparison.
                float x = y1 + 0.5f * t * (y2 - y0) + t * t * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) +
                          t * t * t * (1.5f * (y1 - y2) + 0.5f * (y3 - y0));
                if (shot.highpass.on)
                    x = shot.highpass.process(x);
                if (shot.notch.on)
                    x = shot.notch.process(x);
                // The gains come after the instrument's filters and before the shelf, and are
                // multiplied in this order because another order could round differently.
                value = x * shot.decayGain * shot.slotGain;
            }
            // The shelf is fed even when the value is 0, so that its states ring out as they do in
            // the renderer.
            if (shot.shelf.on)
                value = shot.shelf.process(value);
            // The whole part moves to the integer position and only the fraction stays in the
            // float, so precision does not fade along the recording. With fraction 0.75 and step
            // 0.91875 the sum 1.66875 moves one sample on and leaves 0.66875.
            const float m = shot.sampleFraction + shot.sampleStep;
            const int whole = static_cast<int>(m);
            shot.samplePosition += whole;
            shot.sampleFraction = m - static_cast<float>(whole);
            out[static_cast<std::size_t>(i)] += value;
        }
    }
    return out;
}

} // namespace

TEST(PercussionOneShot, RecordedHitEqualsThePlainPerSampleReadingBitForBit)
{
    struct Case
    {
        const char* name;
        int sound;
        int slot;
        float recordingRate;
        int recordingLength;
        float slotGain;
        bool vintage;
        std::vector<float> decays;
        // Replaces the step the trigger works out, when not zero.
        float step = 0.0f;
    };
    // Between them the rows cover a notch, a high-pass, the shelf, slot gains, steps below, at and
    // above one, and recordings that end early. Several change the decay from block to block, so
    // the fade is caught moving up as well as down.
    const Case cases[] = {
        {"notched, slower than its rate, decay turned down", kStone, kStoneSlot, 44100.0f, 20000, 0.63f, false,
         {0.9f, 0.9f, 0.3f, 0.3f, 0.05f}},
        {"plain, twice its rate, decay turned up", kBass1, kBass1Slot, 96000.0f, 30000, 1.0f, false,
         {0.1f, 0.1f, 0.6f, 1.0f}},
        {"quieter slot, a little faster than its rate", kBass1, kBass1Slot, 52000.0f, 20000, 0.37f, false,
         {0.8f, 0.2f}},
        {"half its rate through the vintage shelf", kBass1, kBass1Slot, 24000.0f, 9000, 1.0f, true,
         {1.0f, 0.5f}},
        {"high-passed, shorter than the fade", kBrownNoise, 0, 48000.0f, 900, 1.0f, true, {0.7f}},
        {"three samples long", kBass1, kBass1Slot, 48000.0f, 3, 1.0f, false, {1.0f}},
        {"exactly half its rate", kBass1, kBass1Slot, 24000.0f, 9000, 1.0f, false, {1.0f}},
        {"one source sample per sample", kBass1, kBass1Slot, 48000.0f, 20000, 1.0f, false, {1.0f, 0.4f}},
        {"shelved, ending part way through a block", kBass1, kBass1Slot, 48000.0f, 1003, 0.8f, true, {1.0f}},
        // Steps a hair from whole numbers: a fraction near one plus the step comes within a rounding
        // of the next whole number but one.
        {"step just under one", kBass1, kBass1Slot, 48000.0f, 12000, 1.0f, false, {1.0f, 0.3f},
         0.99999994f},
        {"step just under two, shelved", kBass1, kBass1Slot, 48000.0f, 20000, 1.0f, true, {0.8f},
         1.99999988f},
        {"step just over three", kBass1, kBass1Slot, 48000.0f, 30000, 1.0f, false, {1.0f}, 3.0000002f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Offset, so that the reads before the start are not zero.
        std::vector<float> recording = sine(233.0, c.recordingRate, c.recordingLength, 0.4f);
        const std::vector<float> overtone = sine(3100.0, c.recordingRate, c.recordingLength, 0.3f);
        // The overtone dies away like a struck sound's, by a factor of e every 1333 samples.
        for (std::size_t i = 0; i < recording.size(); ++i)
            recording[i] += 0.1f + overtone[i] * static_cast<float>(std::exp(-3.0 * static_cast<double>(i) / 4000.0));
        Bank bank;
        bank.install(c.slot, recording, c.recordingRate, c.slotGain);
        PercussionOneShot shot = preparedShot();
        // The variation is the same in all cases; where the vintage flag is off it must have no
        // effect.
        shot.trigger(c.sound, 60.0f, &bank.bank, c.vintage, {-23.0f, -9.0f, 1800.0f}, 0);
        ASSERT_TRUE(shot.playingSample);
        ASSERT_EQ(shot.shelf.on, c.vintage);
        ASSERT_EQ(shot.slotGain, c.slotGain);
        // Set after the trigger, which would otherwise overwrite it with its own value.
        if (c.step != 0.0f)
            shot.sampleStep = c.step;

        // Long blocks, and short ones that end part way through the four samples read at once.
        for (const int block : {3000, 64, 37, 6})
        {
            SCOPED_TRACE(block);
            // A new copy per block length, as rendering uses the shot up. The reference takes its
            // own copy of this one, so both start from the same state.
            PercussionOneShot played = shot;
            const int n = 15000;
            const std::vector<float> expected = plainRecordedHit(played, n, block, c.decays);
            std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
            // The decay is looked up by block number, as in the reference, so both see the control
            // move at the same samples.
            for (int start = 0, b = 0; start < n; start += block, ++b)
                played.renderAdd(out.data() + start, std::min(block, n - start),
                                 c.decays[std::min(static_cast<std::size_t>(b), c.decays.size() - 1)]);
            EXPECT_GT(rms(out, 0, 500), 0.01);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(expected[i])) << i;
        }
    }
}

// Runs each hit twice, once taking its fade gains from tables common to all hits and once without
// them, and expects the same bits. Sharing may save work but must never let one hit's window
// change another's sound.
TEST(PercussionOneShot, HitsSharingFadeGainsPlayAsIfEachWorkedThemOut)
{
    // Three takes at their own rates (read slower and faster than played), the last with a fade
    // longer than a table holds.
    const struct
    {
        float rate;
        int length;
    } takes[] = {{44100.0f, 20000}, {52000.0f, 9000}, {48000.0f, 48000 + PercussionDecayTables::kCapacity}};
    Bank bank;
    for (int t = 0; t < 3; ++t)
    {
        std::vector<float> recording = sine(110.0 * (t + 2), takes[t].rate, takes[t].length, 0.5f);
        // The offset keeps the recording away from zero at the sine's crossings, where a wrong
        // gain would not show.
        for (float& x : recording)
            x += 0.05f;
        bank.install(kBass1Slot + t, recording, takes[t].rate);
    }

    // Hits of every take, some a block apart, some while the decay moves (a new window every
    // block, so more windows than tables and windows taken over while hits still use them).
    const struct
    {
        int block;
        int take;
        float cents;
    } hits[] = {{0, 0, -23.0f}, {5, 0, 11.0f},  {6, 1, 0.0f},    {30, 2, 5.0f},   {60, 0, -7.0f},
                {120, 1, 20.0f}, {410, 0, 3.0f}, {415, 2, -15.0f}, {430, 1, 9.0f}, {600, 0, -2.0f},
                {905, 2, 14.0f}, {910, 0, 0.0f}};
    // From block 400 to 419 the control rises by 0.01 a block, then it rests at 0.85 until block
    // 900 and returns to 1.
    const auto decayAt = [](int block)
    {
        if (block < 400 || block >= 900)
            return 1.0f;
        if (block < 420)
            return 0.7f + 0.01f * static_cast<float>(block - 400);
        return 0.85f;
    };

    constexpr int kBlocks = 1500;
    // Hits hold a pointer to these tables, so they are declared ahead of the shots and outlive
    // them. Copying or moving a shot inside its vector leaves that pointer valid.
    PercussionDecayTables tables;
    std::vector<PercussionOneShot> shared;
    std::vector<PercussionOneShot> alone;
    std::vector<std::vector<float>> sharedOut;
    std::vector<std::vector<float>> aloneOut;
    std::vector<std::size_t> starts;
    int longestTable = 0;
    for (int b = 0; b < kBlocks; ++b)
    {
        for (const auto& hit : hits)
        {
            if (hit.block != b)
                continue;
            PercussionOneShot shot = preparedShot();
            shot.trigger(kBass1, 60.0f, &bank.bank, true, {hit.cents, -5.0f, 2200.0f}, hit.take);
            ASSERT_TRUE(shot.playingSample);
            // Stored before the tables are attached, so this copy goes without them; the one
            // stored below is equal in everything else.
            alone.push_back(shot);
            shot.decayTables = &tables;
            shared.push_back(shot);
            sharedOut.emplace_back(kBlocks * 64, 0.0f);
            aloneOut.emplace_back(kBlocks * 64, 0.0f);
            starts.push_back(static_cast<std::size_t>(b * 64));
        }
        // The hits take turns within a block, as voices in an engine do, so a table is filled and
        // read by several of them in between each other's blocks.
        for (std::size_t h = 0; h < shared.size(); ++h)
        {
            shared[h].renderAdd(sharedOut[h].data() + b * 64, 64, decayAt(b));
            alone[h].renderAdd(aloneOut[h].data() + b * 64, 64, decayAt(b));
        }
        for (const auto& table : tables.tables)
            longestTable = std::max(longestTable, static_cast<int>(table.filled));
    }

    // Shows that a table did fill up, so hits also went on beyond its last gain.
    EXPECT_EQ(longestTable, PercussionDecayTables::kCapacity);
    for (std::size_t h = 0; h < shared.size(); ++h)
    {
        SCOPED_TRACE(h);
        // Guards against two silent outputs passing as equal.
        EXPECT_GT(rms(aloneOut[h], starts[h], starts[h] + 2000), 0.01);
        for (std::size_t i = 0; i < aloneOut[h].size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(sharedOut[h][i]), std::bit_cast<std::uint32_t>(aloneOut[h][i]))
                << i;
    }
}

// The second trigger must leave nothing behind from the first hit: not its fade gain, nor its
// window, nor its filter states. A kept window would show even at an unchanged control, because it
// depends on the take's length.
TEST(PercussionOneShot, AOneShotTriggeredAgainPlaysLikeAFreshOne)
{
    // Two takes of different lengths, so their decay windows differ at any setting of the control.
    Bank bank;
    bank.install(kBass1Slot, sine(180.0, 48000.0, 20000, 0.5f))
        .install(kBass1Slot + 1, sine(260.0, 48000.0, 6000, 0.5f));
    struct Case
    {
        const char* name;
        float firstDecay;
        float secondDecay;
    };
    const Case cases[] = {
        {"the same decay both times", 0.4f, 0.4f},
        {"full decay both times", 1.0f, 1.0f},
        {"decay moved between the hits", 0.9f, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PercussionVariation variation{5.0f, -4.0f, 2100.0f};
        PercussionOneShot reused = preparedShot();
        reused.trigger(kBass1, 60.0f, &bank.bank, true, variation, 0);
        // Renders well past the 20000 samples of the take, so the hit has ended and the next
        // trigger adds no crossfade tail, which the new shot could not have.
        render(reused, 48000, c.firstDecay);
        ASSERT_FALSE(reused.isSounding());
        reused.trigger(kBass1, 60.0f, &bank.bank, true, variation, 1);
        PercussionOneShot fresh = preparedShot();
        fresh.trigger(kBass1, 60.0f, &bank.bank, true, variation, 1);
        const std::vector<float> expected = render(fresh, 12000, c.secondDecay);
        EXPECT_GT(rms(expected, 0, 2000), 0.01);
        EXPECT_EQ(render(reused, 12000, c.secondDecay), expected);
    }
}

// Renders the same hits alone and in groups that change from block to block. Who shares a group,
// how many lanes are in use and how long a block is must not alter a single bit.
TEST(PercussionOneShot, HitsInLanesPlayAsEachOnItsOwnBitForBit)
{
    // Takes read slower and faster than played, one so short that its hits end inside a block, one
    // with a fade longer than a table holds.
    const struct
    {
        float rate;
        int length;
    } takes[] = {{44100.0f, 20000}, {52000.0f, 3001}, {48000.0f, 48000 + PercussionDecayTables::kCapacity}};
    Bank bank;
    for (int t = 0; t < 3; ++t)
    {
        std::vector<float> recording = sine(97.0 * (t + 2), takes[t].rate, takes[t].length, 0.5f);
        for (float& x : recording)
            x += 0.05f;
        bank.install(kBass1Slot + t, recording, takes[t].rate);
    }

    // Hits with and without the vintage shelf, a few started again while they sound (a crossfade
    // tail: that hit renders on its own until the tail ends), while the decay moves.
    const struct
    {
        int block;
        int take;
        bool vintage;
        float cents;
    } hits[] = {{0, 0, true, -23.0f}, {0, 1, false, 0.0f},   {0, 2, true, 5.0f},    {2, 1, true, 11.0f},
                {3, 0, false, 0.0f},  {3, 2, true, -9.0f},   {3, 1, true, 17.0f},   {4, 0, true, 2.0f},
                {4, 1, false, 0.0f},  {5, 2, false, 0.0f},   {40, 1, true, -4.0f},  {41, 0, true, 13.0f},
                {90, 2, true, -1.0f}, {300, 0, false, 0.0f}, {301, 1, true, 6.0f},  {302, 2, true, -12.0f},
                {302, 0, true, 8.0f}, {303, 1, false, 0.0f}, {640, 1, true, 19.0f}, {641, 0, true, -6.0f}};
    // The second number counts hits in the order they were started. It matches the position in the
    // table above because that table is sorted by block.
    const struct
    {
        int block;
        std::size_t hit;
    } retriggers[] = {{20, 0}, {20, 2}, {320, 13}, {700, 5}};
    const auto decayAt = [](int block)
    {
        if (block < 280 || block >= 650)
            return 1.0f;
        if (block < 300)
            return 0.5f + 0.02f * static_cast<float>(block - 280);
        return 0.8f;
    };
    // Block lengths that leave one, two and three samples after the last four, and short ones
    // that end the skewed steps of a settled group early: two steps, and one quad and two.
    const int blockLengths[] = {64, 37, 1, 3, 61, 64, 8, 30, 2, 6};

    constexpr int kBlocks = 1400;
    PercussionDecayTables laneTables;
    // Separate from the lanes' tables, so that an error in how the lanes fill theirs cannot reach
    // the reference.
    PercussionDecayTables aloneTables;
    std::vector<PercussionOneShot> laned;
    std::vector<PercussionOneShot> alone;
    std::vector<std::vector<float>> lanedOut;
    std::vector<std::vector<float>> aloneOut;
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    // Indexed by group size, which runs from 1 to kLanes; entry 0 stays unused.
    std::array<int, PercussionOneShot::kLanes + 1> groupSizes{};
    // Groups of up to four and of more, each with every hit shelved and with some hits plain.
    std::array<std::array<int, 2>, 2> groupKinds{};
    for (int b = 0; b < kBlocks; ++b)
    {
        const int n = blockLengths[static_cast<std::size_t>(b) % std::size(blockLengths)];
        for (const auto& hit : hits)
        {
            if (hit.block != b)
                continue;
            PercussionOneShot shot = preparedShot();
            shot.trigger(kBass1, 60.0f, &bank.bank, hit.vintage, {hit.cents, -7.0f, 2500.0f}, hit.take);
            ASSERT_TRUE(shot.playingSample);
            shot.decayTables = &aloneTables;
            alone.push_back(shot);
            shot.decayTables = &laneTables;
            laned.push_back(shot);
            lanedOut.emplace_back(kBlocks * 64, 0.0f);
            aloneOut.emplace_back(kBlocks * 64, 0.0f);
            starts.push_back(at);
        }
        for (const auto& again : retriggers)
        {
            if (again.block != b)
                continue;
            // The retrigger is only of use while the hit still sounds, since a finished one leaves
            // no tail.
            ASSERT_TRUE(alone[again.hit].isSounding());
            alone[again.hit].trigger(kBass1, 60.0f, &bank.bank, true, {3.0f, -3.0f, 3000.0f}, 0);
            laned[again.hit].trigger(kBass1, 60.0f, &bank.bank, true, {3.0f, -3.0f, 3000.0f}, 0);
        }

        // The sounding hits in groups of one to eight, changing from block to block (so lanes are
        // partly empty in most groups).
        const int groupSize = 1 + b % PercussionOneShot::kLanes;
        std::vector<PercussionOneShot*> group;
        std::vector<float*> outs;
        // Renders the collected group and empties it for the next. The pointers lead into the
        // vectors of shots and outputs, which do not grow again within the block once the new hits
        // have been added.
        const auto flush = [&]()
        {
            if (group.empty())
                return;
            PercussionOneShot::renderRecordingLanes(group.data(), outs.data(), static_cast<int>(group.size()),
                                                    n, decayAt(b));
            ++groupSizes[group.size()];
            const bool allShelved = std::all_of(group.begin(), group.end(),
                                                [](const PercussionOneShot* shot) { return shot->shelf.on; });
            ++groupKinds[group.size() > 4 ? 1 : 0][allShelved ? 1 : 0];
            group.clear();
            outs.clear();
        };
        for (std::size_t h = 0; h < laned.size(); ++h)
        {
            if (alone[h].isSounding())
                alone[h].renderAdd(aloneOut[h].data() + at, n, decayAt(b));
            if (!laned[h].isSounding())
                continue;
            // A hit with a crossfade tail is rendered alone until the tail is over and then joins
            // the groups again.
            if (!laned[h].rendersInLanes())
            {
                laned[h].renderAdd(lanedOut[h].data() + at, n, decayAt(b));
                continue;
            }
            group.push_back(&laned[h]);
            outs.push_back(lanedOut[h].data() + at);
            if (static_cast<int>(group.size()) == groupSize)
                flush();
        }
        // Renders the hits left over when the last group did not fill up.
        flush();
        for (std::size_t h = 0; h < laned.size(); ++h)
        {
            // Checked in every block, so that a hit that drifts is reported where it happens and
            // not by a distant output sample.
            ASSERT_EQ(laned[h].isSounding(), alone[h].isSounding()) << "hit " << h << ", block " << b;
            ASSERT_EQ(laned[h].samplePosition, alone[h].samplePosition) << "hit " << h << ", block " << b;
        }
        at += static_cast<std::size_t>(n);
    }

    // Makes sure that each group size, and below it each mixture of shelved and plain hits, really
    // occurred often enough to count as tested.
    for (int size = 1; size <= PercussionOneShot::kLanes; ++size)
        EXPECT_GT(groupSizes[static_cast<std::size_t>(size)], 10) << size;
    for (const auto& kinds : groupKinds)
        for (const int groups : kinds)
            EXPECT_GT(groups, 10);
    for (std::size_t h = 0; h < laned.size(); ++h)
    {
        SCOPED_TRACE(h);
        EXPECT_GT(rms(aloneOut[h], starts[h], starts[h] + 1500), 0.01);
        // Only the first `at` samples were rendered; the buffers are sized for 64 in every block
        // and are longer.
        for (std::size_t i = 0; i < at; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(lanedOut[h][i]),
                      std::bit_cast<std::uint32_t>(aloneOut[h][i]))
                << i;
    }
}

TEST(PercussionOneShot, PlainHitsInLanesBesideShelvedOnesKeepTheSignOfTheirZeros)
{
    // A silenced plain hit (level 0) adds -0.0 for its negative samples: into outputs holding -0.0
    // that keeps them -0.0, where a shelf would have made them +0.0. Beside it in the lanes, shelved
    // hits, in groups of up to four and of more.
    Bank bank;
    std::vector<float> recording = sine(180.0, 48000.0, 20000, 0.5f);
    bank.install(kBass1Slot, recording);
    PercussionDecayTables laneTables;
    PercussionDecayTables aloneTables;
    for (const int size : {2, 4, 5, 8})
    {
        SCOPED_TRACE(size);
        std::vector<PercussionOneShot> laned;
        std::vector<PercussionOneShot> alone;
        for (int h = 0; h < size; ++h)
        {
            PercussionOneShot shot = preparedShot();
            // The last hit is the plain one, so it shares its lanes with shelved neighbours at
            // each size.
            const bool plain = h == size - 1;
            const PercussionVariation variation{2.0f * static_cast<float>(h), -7.0f, 2500.0f};
            shot.trigger(kBass1, 60.0f, &bank.bank, !plain, variation, 0);
            ASSERT_EQ(shot.shelf.on, !plain);
            // With a level of 0 the product is +0.0 or -0.0 by the sign of the sample, so the sign
            // bit is the only trace this hit leaves.
            if (plain)
                shot.slotGain = 0.0f;
            shot.decayTables = &laneTables;
            ASSERT_TRUE(shot.rendersInLanes());
            laned.push_back(shot);
            shot.decayTables = &aloneTables;
            alone.push_back(shot);
        }
        constexpr int kBlock = 64;
        constexpr int kBlocks = 20;
        // Only a buffer of -0.0 can show it: -0.0 plus -0.0 stays -0.0, while adding +0.0 turns it
        // into +0.0. In a buffer of +0.0 both sums would be +0.0.
        std::vector<std::vector<float>> lanedOut(laned.size(), std::vector<float>(kBlock * kBlocks, -0.0f));
        std::vector<std::vector<float>> aloneOut = lanedOut;
        for (int b = 0; b < kBlocks; ++b)
        {
            std::vector<PercussionOneShot*> group;
            std::vector<float*> outs;
            for (std::size_t h = 0; h < laned.size(); ++h)
            {
                alone[h].renderAdd(aloneOut[h].data() + b * kBlock, kBlock, 1.0f);
                group.push_back(&laned[h]);
                outs.push_back(lanedOut[h].data() + b * kBlock);
            }
            PercussionOneShot::renderRecordingLanes(group.data(), outs.data(), size, kBlock, 1.0f);
        }
        const std::vector<float>& plainOut = aloneOut.back();
        // The sine is negative about half the time, so many of the 1280 samples should have kept
        // their sign bit. If none had, the comparison below would prove nothing.
        EXPECT_GT(std::count_if(plainOut.begin(), plainOut.end(), [](float x) { return std::signbit(x); }),
                  100);
        EXPECT_GT(rms(aloneOut.front(), 0, plainOut.size()), 0.05);
        // Compares bits, as == takes both zeros for equal.
        for (std::size_t h = 0; h < laned.size(); ++h)
            for (std::size_t i = 0; i < plainOut.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(lanedOut[h][i]),
                          std::bit_cast<std::uint32_t>(aloneOut[h][i]))
                    << "hit " << h << ", sample " << i;
    }
}
