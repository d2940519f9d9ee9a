// The sources of a voice: oscillators, wavetable reads, the recording a note plays with its level
// correction, the vintage pitch drift and the thicken copies.

#include "VoiceRendering.h"

#include "engine/voices/SampleBank.h"
#include "engine/voices/SourceReads.h"
#include "engine/voices/SynthVoice.h"
#include "engine/voices/WavetableBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

// One cycle of a shape at a low pitch, where the smoothed edges hardly count.
std::vector<float> oneCycle(int shape, float duty, int length = 4800)
{
    // The phases run from 0 to one increment short of 1, so each point of the cycle counts once in
    // the mean and RMS. With the default length the increment is 1 / 4800, which is 10 Hz at 48
    // kHz.
    std::vector<float> cycle(static_cast<std::size_t>(length));
    const float increment = 1.0f / static_cast<float>(length);
    for (int i = 0; i < length; ++i)
        cycle[static_cast<std::size_t>(i)] =
            oscillator(shape, static_cast<float>(i) * increment, increment, nullptr, duty);
    return cycle;
}

// Sums in double, so thousands of float samples do not pile up rounding error. An empty vector
// would divide 0 by 0 and give NaN, so callers pass at least one sample.
double mean(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += v;
    return sum / static_cast<double>(x.size());
}

// Ratio 1 gives 0 cents and ratio 2 gives 1200. The ratio must be above 0 for the logarithm to be
// finite.
double cents(float ratio)
{
    return 1200.0 * std::log2(static_cast<double>(ratio));
}

} // namespace

// The expected RMS follows from the waveform: amplitude / sqrt(3) for saw and triangle, amplitude
// / sqrt(2) for a sine, and the amplitude itself for a square. That gives about 0.907, 0.930,
// 0.976 and 0.977 in table order, from -0.22 to +0.43 dB around the 0.93 used as reference.
TEST(VoiceOscillator, BasicShapesHaveTheirFormAndOneLoudness)
{
    struct Case
    {
        const char* name;
        int shape;
        double rms;
        float peak;
    };
    // Amplitudes 1.5708, 0.92968, 1.69051 and 1.38226 bring the four shapes within 0.7 dB.
    const Case cases[] = {
        {"saw", 0, 1.5708 / std::sqrt(3.0), 1.5708f},
        {"square", 1, 0.92968, 0.92968f},
        {"triangle", 2, 1.69051 / std::sqrt(3.0), 1.69051f},
        {"sine", 3, 1.38226 / std::sqrt(2.0), 1.38226f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> cycle = oneCycle(c.shape, 0.5f);
        EXPECT_NEAR(rms(cycle), c.rms, 0.005 * c.rms);
        // A sampled ramp can miss its exact peak. The saw moves 2 * 1.5708 / 4800 = 0.00065 per
        // sample, so the tolerance allows about three samples.
        EXPECT_NEAR(peak(cycle), c.peak, 0.002f);
        EXPECT_NEAR(mean(cycle), 0.0, 0.002);
        EXPECT_NEAR(toDecibels(rms(cycle)), toDecibels(0.93), 0.7);
    }
}

TEST(VoiceOscillator, SquareDutyCycleSetsTheTimeAtTheTop)
{
    for (float duty : {0.25f, 0.5f, 0.6f})
    {
        SCOPED_TRACE(duty);
        const std::vector<float> cycle = oneCycle(1, duty);
        // The square is high for duty and low for 1 - duty of the cycle, so its mean is (2 * duty
        // - 1) times the amplitude. Duty 0.25 gives -0.4648 and duty 0.6 gives +0.1859.
        EXPECT_NEAR(mean(cycle), (2.0 * duty - 1.0) * 0.92968, 0.003);
    }
}

TEST(VoiceOscillator, PolyBlepEdgesAliasFarLessThanNaiveOnes)
{
    // A 2.5 kHz saw and square at 48 kHz: harmonics land exactly on multiples of 2.5 kHz, anything
    // else is folded back from above Nyquist.
    constexpr int kLength = 16384;
    constexpr double kF0 = 2500.0;
    const float increment = static_cast<float>(kF0 / kRate);
    struct Case
    {
        const char* name;
        int shape;
    };
    for (const Case c : {Case{"saw", 0}, Case{"square", 1}})
    {
        SCOPED_TRACE(c.name);
        std::vector<float> smooth(kLength);
        std::vector<float> naive(kLength);
        float phase = 0.0f;
        for (int i = 0; i < kLength; ++i)
        {
            smooth[static_cast<std::size_t>(i)] = oscillator(c.shape, phase, increment, nullptr, 0.5f);
            // The naive shapes use the same amplitudes and the same phase as the smoothed ones, so
            // the edges are the only difference between the two spectra.
            naive[static_cast<std::size_t>(i)] =
                c.shape == 0 ? (2.0f * phase - 1.0f) * 1.5708f : (phase < 0.5f ? 0.92968f : -0.92968f);
            phase += increment;
            // Taking off the whole part keeps the phase in [0, 1), the range in which the naive
            // shapes are written.
            phase -= std::floor(phase);
        }
        // Splits the spectral power into bins near a multiple of 2.5 kHz and all the others, and
        // returns the ratio. Dividing by the harmonic power makes the result independent of
        // overall level.
        const auto aliasShare = [&](const std::vector<float>& x)
        {
            const std::vector<double> m = magnitudeSpectrum(x, 0, kLength);
            double harmonic = 0.0;
            double alias = 0.0;
            const double binHz = kRate / kLength;
            // Bin 0 is left out so that a constant offset is not taken for alias or harmonic
            // power.
            for (std::size_t k = 1; k < m.size(); ++k)
            {
                const double f = static_cast<double>(k) * binHz;
                // Distance to the nearest harmonic. The tenth one, at 25 kHz, folds to 48 - 25 =
                // 23 kHz, 500 Hz away from 22.5 kHz. That is far outside the limit of four bins,
                // 11.7 Hz, which is there to hold the spread of the Hann window.
                const double distance = std::fabs(f - kF0 * std::round(f / kF0));
                (distance < 4.0 * binHz ? harmonic : alias) += m[k] * m[k];
            }
            return alias / harmonic;
        };
        // The share is a power ratio while toDecibels expects an amplitude, hence the square root.
        // The smoothed edges must win by at least 10 dB.
        EXPECT_LT(toDecibels(std::sqrt(aliasShare(smooth))), toDecibels(std::sqrt(aliasShare(naive))) - 10.0);
    }
}

TEST(VoiceOscillator, WavetableReadInterpolatesAndWrapsToTheFirstSample)
{
    // With table[i] = i the value read equals the fractional table index, so an expected result
    // can be written down directly from the phase.
    std::vector<float> table(kWavetableLength);
    for (int i = 0; i < kWavetableLength; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<float>(i);
    struct Case
    {
        const char* name;
        float phase;
        float expected;
    };
    // Phase 0.9999 lands at 2047.795, so the read blends 2047 and table entry 0 with weights 0.205
    // and 0.795, about 419. Without the wrap the second neighbour would lie outside the table.
    const Case cases[] = {
        {"start", 0.0f, 0.0f},
        {"middle sample", 0.5f, 1024.0f},
        {"between samples", 10.5f / 2048.0f, 10.5f},
        // Between the last sample (2047) and the first (0).
        {"wrap", 0.9999f, 2047.0f * (1.0f - (0.9999f * 2048.0f - 2047.0f))},
        {"negative phase reads the start", -0.25f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Shapes 4 and 27 are the first and last wavetables of the voice 1 library. Both must take
        // the same path, since the table pointer and not the shape number decides what is read.
        EXPECT_NEAR(oscillator(4, c.phase, 0.01f, table.data(), 0.5f), c.expected, 1e-3f);
        EXPECT_NEAR(oscillator(27, c.phase, 0.01f, table.data(), 0.5f), c.expected, 1e-3f);
    }
    // A missing table must give silence and not a read through the null pointer.
    EXPECT_EQ(oscillator(4, 0.3f, 0.01f, nullptr, 0.5f), 0.0f);
}

TEST(VoiceOscillator, WavetableReadsInLanesMatchTheOneAtATimeReadBitForBit)
{
    // A table of uneven values, so that every neighbour and every weight shows in the result.
    std::vector<float> table(kWavetableLength);
    for (int i = 0; i < kWavetableLength; ++i)
        table[static_cast<std::size_t>(i)] = std::sin(0.37f * static_cast<float>(i)) + 0.001f * static_cast<float>(i);
    // The largest float below 1 is the highest phase that a wrapped oscillator can reach, and so
    // the furthest read into the last interval.
    const float below1 = std::nextafter(1.0f, 0.0f);
    const float lastSample = 2047.0f / 2048.0f;
    struct Case
    {
        const char* name;
        std::array<float, 4> phases;
    };
    const Case cases[] = {
        {"between samples", {0.1f, 0.3337f, 0.5f + 0.2f / 2048.0f, 0.77777f}},
        {"on samples and at the start", {0.0f, 0.5f, 1.0f / 2048.0f, 2046.0f / 2048.0f}},
        // Reads between the last sample and the first, beside reads that do not wrap.
        {"one lane wraps", {0.25f, lastSample + 0.3f / 2048.0f, 0.6f, 0.9f}},
        {"every lane wraps", {lastSample, below1, lastSample + 0.5f / 2048.0f, 0.99999f}},
        {"below the start, NaN and minus zero read the first sample",
         {-0.25f, std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.4f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every rotation, so that each phase takes every lane.
        for (std::size_t r = 0; r < 4; ++r)
        {
            // Lane k gets phase (k + r) % 4. A mistake confined to one lane, or a wrap that spills
            // over into its neighbours, then shows for some rotation.
            FloatLanes phase;
            for (std::size_t k = 0; k < 4; ++k)
                phase[k] = c.phases[(k + r) % 4];
            const FloatLanes lanes = readWavetableLanes(table.data(), kWavetableLength, phase);
            for (std::size_t k = 0; k < 4; ++k)
            {
                const float expected = readWavetable(table.data(), kWavetableLength, phase[k]);
                // Comparing bits is stricter than comparing floats: it tells minus zero from zero,
                // and equal NaN patterns would match where == would fail.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(lanes[k]), std::bit_cast<std::uint32_t>(expected))
                    << "phase " << phase[k] << " in lane " << k;
            }
        }
    }
    // Many phases over the whole cycle, four at a time.
    std::uint32_t state = 12345u;
    int differing = 0;
    for (int n = 0; n < 20000; ++n)
    {
        FloatLanes phase;
        for (std::size_t k = 0; k < 4; ++k)
        {
            // A fixed linear congruential sequence keeps the phases the same on every run, so a
            // mismatch can be reproduced.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 fit a float exactly, so the phase stays below 1
            // and no rounding can lift it to 1.
            phase[k] = static_cast<float>(state >> 8) / 16777216.0f;
        }
        const FloatLanes lanes = readWavetableLanes(table.data(), kWavetableLength, phase);
        for (std::size_t k = 0; k < 4; ++k)
            differing += std::bit_cast<std::uint32_t>(lanes[k]) !=
                         std::bit_cast<std::uint32_t>(readWavetable(table.data(), kWavetableLength, phase[k]));
    }
    EXPECT_EQ(differing, 0);
}

namespace
{

// Three velocity layers (-12, -6 and 0 dB) of two zones each, rooted at 48 and 72.
constexpr float kLayerLevels[] = {-12.0f, -6.0f, 0.0f};
// Zones are ordered by layer and then by root, so the zone index is 2 * layer, plus 1 for the high
// root. The layer tests name their expected recording by this index.
constexpr SampleZone kLayeredZones[] = {
    {48.0f, "soft_low", 1.0f, 1.0f, 0}, {72.0f, "soft_high", 1.0f, 1.0f, 0},
    {48.0f, "mid_low", 1.0f, 1.0f, 1},  {72.0f, "mid_high", 1.0f, 1.0f, 1},
    {48.0f, "loud_low", 1.0f, 1.0f, 2}, {72.0f, "loud_high", 1.0f, 1.0f, 2},
};
constexpr SampleInstrument kLayered{"layered", "Layered", true, kLayeredZones, 6, 1.0f, 0.0f,
                                    0.0f,      0.0f,      3,    kLayerLevels};
// The same zones and layer count, but no level table: velocity can still pick a layer, though
// there is nothing to correct its level by.
constexpr SampleInstrument kLayeredWithoutLevels{
    "layered_plain", "Layered Plain", true, kLayeredZones, 6, 1.0f, 0.0f, 0.0f, 0.0f, 3, nullptr};
// A start above 0 makes a lookup show up that forgets to add the instrument's first slot.
constexpr int kFirstSlot = 2;

// A bank whose slots from kFirstSlot on hold short recordings with gains 0.5, 0.6, ...
SampleBank makeLayeredBank()
{
    // The bank has eight slots. Slots 0 and 1 stay empty, and 2 to 7 get gains 0.5 to 1.0, all
    // different, so a wrong zone shows in the gain as well as in the data pointer.
    SampleBank bank;
    bank.resizePreservingContent(kFirstSlot + 6);
    std::vector<float> samples(480, 0.25f);
    for (int z = 0; z < 6; ++z)
        bank.installSample(kFirstSlot + z, samples.data(), static_cast<int>(samples.size()), 44100.0f,
                           0.5f + 0.1f * static_cast<float>(z), 0.0f);
    return bank;
}

} // namespace

TEST(SampledLayer, VelocityPicksTheLayerAndTheLayerFollowsItsRecordedLevel)
{
    const SampleBank bank = makeLayeredBank();
    struct Case
    {
        const char* name;
        float velocity;
        int laneCount;
        int note;
        int octave;
        int zone;
        double playedDb; // the level the voice plays at (velocity times the layer gain) against the recording
    };
    // Note 50 is nearest to root 48 and note 70 to root 72. An octave of -1 turns 70 into 58,
    // which is 10 semitones from 48 and 14 from 72, hence the low zone. Halfway between the soft
    // and middle levels means -9 dB, which is 3 dB under the middle recording's own -6 dB.
    const Case cases[] = {
        {"full velocity plays the loud layer as recorded", 1.0f, 4, 70, 0, 5, 0.0},
        {"a node of the level table plays its layer as recorded", 0.654528f, 4, 50, 0, 2, 0.0},
        {"halfway between the soft and middle levels", 0.481791f, 4, 50, 0, 2, -3.0},
        {"below the lowest tier the soft layer follows the velocity", 0.2f, 4, 50, 0, 0, -3.7238},
        {"six lanes spread the tiers wider", 0.5f, 6, 50, 0, 2, -1.8154},
        {"six lanes at full velocity", 1.0f, 6, 50, 0, 4, 0.0},
        {"the octave moves the note to the lower zone", 1.0f, 4, 70, -1, 4, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SynthVoice::SampledLayer layer =
            resolveSampledLayer(&kLayered, kFirstSlot, &bank, c.octave, c.note, c.velocity, c.laneCount);
        ASSERT_TRUE(layer.valid);
        const int slot = kFirstSlot + c.zone;
        EXPECT_EQ(layer.data, bank.data(slot));
        EXPECT_EQ(layer.length, 480);
        EXPECT_EQ(layer.position, 0);
        EXPECT_EQ(layer.fraction, 0.0f);
        EXPECT_EQ(layer.rootNote, kLayeredZones[c.zone].rootNote);
        EXPECT_EQ(layer.sourceRate, 44100.0f);
        // Velocity multiplies the layer gain when the voice plays, so the layer gain has to undo
        // it. At the node 0.654528 it must be 1 / 0.654528 = 1.528 times the slot gain for the
        // recording to sound at its own level. Dividing by the slot gain removes the recording's
        // own trim from the comparison.
        const double played = c.velocity * layer.gain / bank.gain(slot);
        EXPECT_NEAR(toDecibels(played), c.playedDb, 0.01);
    }
}

TEST(SampledLayer, VelocityZeroIsCorrectedAsTheSoftestVelocity)
{
    const SampleBank bank = makeLayeredBank();
    // A correction by 1 / velocity would be infinite at 0. Velocity 0 therefore has to take the
    // gain of 1/127, the lowest step above it.
    const auto zero = resolveSampledLayer(&kLayered, kFirstSlot, &bank, 0, 50, 0.0f, 4);
    const auto softest = resolveSampledLayer(&kLayered, kFirstSlot, &bank, 0, 50, 1.0f / 127.0f, 4);
    ASSERT_TRUE(zero.valid);
    EXPECT_TRUE(std::isfinite(zero.gain));
    EXPECT_EQ(zero.gain, softest.gain);
    EXPECT_EQ(zero.data, bank.data(kFirstSlot));
    // 1/127 sits 20 log10(1 / 39) below the lowest tier's level.
    EXPECT_NEAR(toDecibels(softest.gain / 127.0 / bank.gain(kFirstSlot)), -31.821, 0.01);
}

TEST(SampledLayer, LayersWithoutALevelTableAndUnlayeredInstrumentsKeepTheSlotGain)
{
    const SampleBank bank = makeLayeredBank();
    const auto plain = resolveSampledLayer(&kLayeredWithoutLevels, kFirstSlot, &bank, 0, 50, 0.5f, 4);
    ASSERT_TRUE(plain.valid);
    // Velocity 0.5 still selects the middle layer without a level table, and the gain is then the
    // slot's own, unchanged.
    EXPECT_EQ(plain.data, bank.data(kFirstSlot + 2));
    EXPECT_EQ(plain.gain, bank.gain(kFirstSlot + 2));

    // A zone count of 2 limits the instrument to the first two entries of the shared zone array.
    // With a single layer, velocity must change neither the recording nor the gain, although a
    // level table is set.
    constexpr SampleInstrument single{"single", "Single", true, kLayeredZones, 2, 1.0f, 0.0f,
                                      0.0f,     0.0f,     1,    kLayerLevels};
    for (float velocity : {0.0f, 0.3f, 1.0f})
    {
        SCOPED_TRACE(velocity);
        const auto layer = resolveSampledLayer(&single, kFirstSlot, &bank, 0, 70, velocity, 4);
        ASSERT_TRUE(layer.valid);
        EXPECT_EQ(layer.data, bank.data(kFirstSlot + 1));
        EXPECT_EQ(layer.gain, bank.gain(kFirstSlot + 1));
    }
}

TEST(SampledLayer, MissingInstrumentBankOrRecordingGivesASilentLayer)
{
    const SampleBank bank = makeLayeredBank();
    SampleBank empty;
    empty.resizePreservingContent(8);
    struct Case
    {
        const char* name;
        const SampleInstrument* instrument;
        int firstSlot;
        const SampleBank* bank;
    };
    // The bank has 8 slots, so the six zones from slot 40 lie wholly above it and those from -20
    // wholly below. The empty bank has slots in range but no recordings in them.
    const Case cases[] = {
        {"no instrument", nullptr, kFirstSlot, &bank},
        {"no bank", &kLayered, kFirstSlot, nullptr},
        {"nothing installed", &kLayered, kFirstSlot, &empty},
        {"slots beyond the bank", &kLayered, 40, &bank},
        {"negative slots", &kLayered, -20, &bank},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A failed lookup has to leave a complete default layer: no data, root 60, 48 kHz and gain
        // 1. Code that reads the root or rate without looking at valid then still gets usable
        // numbers.
        const auto layer = resolveSampledLayer(c.instrument, c.firstSlot, c.bank, 0, 60, 1.0f, 4);
        EXPECT_FALSE(layer.valid);
        EXPECT_EQ(layer.data, nullptr);
        EXPECT_EQ(layer.rootNote, 60.0f);
        EXPECT_EQ(layer.sourceRate, 48000.0f);
        EXPECT_EQ(layer.gain, 1.0f);
    }
}

TEST(VintagePitch, WithoutVintageTheRatioIsExactlyOne)
{
    auto voice = std::make_unique<SynthVoice>();
    voice->prepare(kRate, 3, VoiceLane::main);
    // A copy of the voice's drift is stepped here, so the drift inside the voice stays as
    // prepare() left it.
    ThermalDrift drift = voice->drift(0);
    SynthVoice::VintagePitchRatio ratio;
    for (int i = 0; i < 96000; ++i)
        ASSERT_EQ(voice->stepVintagePitch(drift, ratio, 0, 0.0f), 1.0f) << i;
    // The drift keeps running at amount 0. Its counter gains 200 per sample and wraps at 48000, so
    // two seconds bring 400 updates and leave it at 0.
    EXPECT_EQ(drift.counter, (96000u * 200u) % 48000u);
}

TEST(VintagePitch, FullVintageStaysWithinItsCentsAndMovesLinearlyBetweenUpdates)
{
    auto voice = std::make_unique<SynthVoice>();
    // Card and drift rate both come from the seed, so the limits are tried over 18 voices and both
    // sources of each.
    for (std::uint32_t seed = 1; seed <= 18; ++seed)
    {
        SCOPED_TRACE(seed);
        voice->prepare(kRate, seed, VoiceLane::main);
        for (int source = 0; source < 2; ++source)
        {
            ThermalDrift drift = voice->drift(source);
            SynthVoice::VintagePitchRatio ratio;
            std::vector<float> ratios;
            for (int i = 0; i < 48000; ++i)
                ratios.push_back(voice->stepVintagePitch(drift, ratio, source, 1.0f));
            // The largest detune is the sum of two parts, 3.5 and 9 cents, so 12.5 cents either
            // way. The extra 0.001 covers rounding of the ratio.
            for (float r : ratios)
                ASSERT_LE(std::fabs(cents(r)), 3.5 + 9.0 + 1e-3);
            // 240 samples per update at 48 kHz: within an interval the steps are equal.
            const double step = ratios[101] - ratios[100];
            // The counter starts at 0, so samples 100 to 200 lie inside the first interval of 240
            // with no update between them. Neighbouring floats just above 1 are 1.2e-7 apart,
            // which is why the steps can agree only to about 2e-7.
            for (int i = 100; i < 200; ++i)
                ASSERT_NEAR(ratios[static_cast<std::size_t>(i) + 1] - ratios[static_cast<std::size_t>(i)],
                            step, 2e-7);
        }
    }
}

TEST(VintagePitch, TheAmountScalesTheDetuneAndTakesEffectAtOnce)
{
    auto voice = std::make_unique<SynthVoice>();
    voice->prepare(kRate, 9, VoiceLane::main);
    // Two copies of one drift see the same wander, which leaves the amount as the only difference.
    // The 2000 samples span eight updates.
    ThermalDrift full = voice->drift(1);
    ThermalDrift half = voice->drift(1);
    SynthVoice::VintagePitchRatio fullRatio;
    SynthVoice::VintagePitchRatio halfRatio;
    for (int i = 0; i < 2000; ++i)
    {
        const double a = cents(voice->stepVintagePitch(full, fullRatio, 1, 1.0f));
        const double b = cents(voice->stepVintagePitch(half, halfRatio, 1, 0.5f));
        // Cents are compared and not ratios, because the amount scales the pitch offset, and pitch
        // is the logarithm of the ratio.
        ASSERT_NEAR(b, 0.5 * a, 0.01) << i;
    }
    // Switching the amount off returns to exactly 1 on the very next sample.
    EXPECT_EQ(voice->stepVintagePitch(full, fullRatio, 1, 0.0f), 1.0f);
}

TEST(VintagePitch, SilentVoicesKeepTheirDriftInStepWithASoundingOne)
{
    // The same voice once playing middle C and once silent (its last pitch is middle C too): after a
    // second the drifts are in the same state and the free-running phases agree.
    VoiceParams params = steadyParams();
    params.voice1Vintage = 1.0f;
    params.voice2Vintage = 1.0f;
    params.voice2Volume = 0.5f;
    auto sounding = std::make_unique<SynthVoice>();
    auto silent = std::make_unique<SynthVoice>();
    sounding->prepare(kRate, 4, VoiceLane::main);
    silent->prepare(kRate, 4, VoiceLane::main);
    sounding->noteOn(60, 1.0f, 1, 1.0f, 1, 0, 0.0f, false, -1, 4, 1.0f);
    renderBlocks(48000, 32, [&](float* l, float* r, int n) { sounding->renderAdd(l, r, n, params); });
    // Blocks of 37 against 32 also show that the drift does not depend on how time is cut up. The
    // last silent block has only 11 samples, as 1297 * 37 = 47989.
    renderBlocks(48000, 37, [&](float*, float*, int n) { silent->advanceSilent(n, params); });
    // If the held note had ended, both voices would have been silent for part of the run and the
    // comparison would prove less.
    ASSERT_NE(sounding->ampStage(), EnvelopeStage::idle);
    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE(s);
        EXPECT_EQ(sounding->drift(s).counter, silent->drift(s).counter);
        EXPECT_EQ(sounding->drift(s).current, silent->drift(s).current);
        EXPECT_EQ(sounding->drift(s).state, silent->drift(s).state);
        // Phases lie on a circle, so 0.9999 and 0.00005 are close although their difference is
        // 0.99985. Taking the smaller of d and 1 - d gives the true distance, 0.00015.
        const float difference = std::fabs(sounding->driftPhase(s) - silent->driftPhase(s));
        EXPECT_LT(std::min(difference, 1.0f - difference), 2e-4f);
    }
}

TEST(Thicken, PairsFadeInOverOverlappingHalvesOfTheAmount)
{
    auto voice = std::make_unique<SynthVoice>();
    voice->prepare(kRate, 1, VoiceLane::main);
    struct Case
    {
        float amount;
        std::array<float, 6> levels;
        int active;
    };
    // Each pair fades in over a span of 0.5, and the spans start at 0, 0.25 and 0.5. At amount 0.5
    // the first pair is full, the second is halfway and the third has just reached its start.
    // Amounts above 1 count as 1.
    const Case cases[] = {
        {0.0f, {0, 0, 0, 0, 0, 0}, 0},       {0.25f, {0.5f, 0.5f, 0, 0, 0, 0}, 2},
        {0.5f, {1, 1, 0.5f, 0.5f, 0, 0}, 4}, {0.75f, {1, 1, 1, 1, 0.5f, 0.5f}, 6},
        {1.0f, {1, 1, 1, 1, 1, 1}, 6},       {3.0f, {1, 1, 1, 1, 1, 1}, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.amount);
        SynthVoice::ThickenLayer layer;
        // Passing true for a first block puts the levels straight on their targets; later blocks
        // glide there. That is why level and targetLevel can both be checked against the same
        // numbers.
        const int result = voice->beginThicken(layer, c.amount, 60.0f, VoiceLane::main, true,
                                               SynthVoice::SampledLayer{}, 0.0f, 0, nullptr);
        // Bit 0 of the result tells the caller whether the layer has anything to render.
        EXPECT_EQ(result & 1, c.active > 0 ? 1 : 0);
        EXPECT_EQ(layer.activeCount, c.active);
        double squares = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_FLOAT_EQ(layer.targetLevel[static_cast<std::size_t>(k)],
                            c.levels[static_cast<std::size_t>(k)]);
            EXPECT_FLOAT_EQ(layer.level[static_cast<std::size_t>(k)], c.levels[static_cast<std::size_t>(k)]);
            squares += c.levels[static_cast<std::size_t>(k)] * c.levels[static_cast<std::size_t>(k)];
        }
        // Thicken 0.5: 1 / sqrt(1 + 2 + 0.5).
        EXPECT_FLOAT_EQ(layer.normaliser, static_cast<float>(1.0 / std::sqrt(1.0 + squares)));
    }
}

TEST(Thicken, DetuneIsHalvedLowDownAndMirroredNarrowerOnATwin)
{
    auto voice = std::make_unique<SynthVoice>();
    voice->prepare(kRate, 1, VoiceLane::main);
    struct Case
    {
        const char* name;
        VoiceLane lane;
        float pitch;
        float outerCents; // the widest sub-voice's offset at full thicken
    };
    // The width is 25 cents from MIDI 36 up, 12.5 from 12 down, and linear between them: pitch 24
    // is halfway, which gives 18.75. A twin takes -0.8 times the width, so 25 becomes -20 and its
    // copies lean the opposite way to the main voice's.
    const Case cases[] = {
        {"middle register", VoiceLane::main, 60.0f, 25.0f},
        {"from MIDI 36 up", VoiceLane::main, 36.0f, 25.0f},
        {"between 12 and 36", VoiceLane::main, 24.0f, 18.75f},
        {"at MIDI 12", VoiceLane::main, 12.0f, 12.5f},
        {"below MIDI 12", VoiceLane::main, 0.0f, 12.5f},
        {"a twin", VoiceLane::pair, 60.0f, -20.0f},
        {"a low twin", VoiceLane::pair, 12.0f, -10.0f},
    };
    // Offsets as fractions of the outer width. They come in mirrored pairs, so the copies spread
    // around the note without moving its centre.
    const std::array<float, 6> spread = {-0.18f, 0.18f, -0.55f, 0.55f, -1.0f, 1.0f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SynthVoice::ThickenLayer layer;
        voice->beginThicken(layer, 1.0f, c.pitch, c.lane, true, SynthVoice::SampledLayer{}, 0.0f, 0, nullptr);
        for (int k = 0; k < 6; ++k)
        {
            const auto i = static_cast<std::size_t>(k);
            EXPECT_NEAR(layer.cents[i], spread[i] * c.outerCents, 1e-4f);
            // Cents over 100 are semitones, so 25 cents above note 60 is midiFrequency(60.25),
            // about 265.43 Hz. The increment is that frequency in cycles per sample, checked to
            // one part in a million.
            const double hz = midiFrequency(c.pitch + layer.cents[i] / 100.0);
            EXPECT_NEAR(layer.increment[i], hz / kRate, 1e-6 * hz / kRate);
        }
    }
    // The detune grows with the square of the amount.
    SynthVoice::ThickenLayer layer;
    voice->beginThicken(layer, 0.5f, 60.0f, VoiceLane::main, true, SynthVoice::SampledLayer{}, 0.0f, 0,
                        nullptr);
    // Half the amount gives a quarter of the width: 25 * 0.5 * 0.5 = 6.25 cents.
    EXPECT_NEAR(layer.cents[5], 6.25f, 1e-4f);
}

TEST(Thicken, DetuneKeptFromBlockToBlockIsTheDetuneWorkedOutAfresh)
{
    // A layer keeps its detuning while what it is made from stands; each step moves one input
    // (or none) and the carried layer must hold exactly what a fresh layer works out for it.
    WavetableBank bank;
    bank.resizePreservingContent(1);
    std::vector<float> cycle(kWavetableLength, 0.25f);
    // Table 0 belongs to shape 4, the first shape after the four oscillators.
    bank.installTable(0, cycle.data(), kWavetableLength, 1.0f);
    std::vector<std::int16_t> recording(4000, 1000);
    // The layer only points into the recording vector, so that vector has to outlive each call
    // that uses the layer.
    SynthVoice::SampledLayer piano;
    piano.data = recording.data();
    piano.length = static_cast<std::int32_t>(recording.size());
    piano.rootNote = 57.0f;
    piano.sourceRate = 44100.0f;
    piano.valid = true;

    struct Step
    {
        const char* name;
        float amount;
        float pitch;
        VoiceLane lane;
        bool sampled;
        float rootNote;
        float sourceRate;
        int shape;
    };
    // The order matters, since each step is judged against what the layer carried over from the
    // one before. An input left out of the layer's check for changes would leave stale values at
    // the step that moves it. Amount 1.7 after 1.0 is no change once it is limited to 1.
    const Step steps[] = {
        {"first block", 0.8f, 60.0f, VoiceLane::main, false, 57.0f, 44100.0f, 4},
        {"nothing moved", 0.8f, 60.0f, VoiceLane::main, false, 57.0f, 44100.0f, 4},
        {"amount", 0.6f, 60.0f, VoiceLane::main, false, 57.0f, 44100.0f, 4},
        {"amount beyond 1 is 1", 1.0f, 60.0f, VoiceLane::main, false, 57.0f, 44100.0f, 4},
        {"amount beyond 1 is 1, again", 1.7f, 60.0f, VoiceLane::main, false, 57.0f, 44100.0f, 4},
        {"pitch (a glide)", 1.0f, 60.25f, VoiceLane::main, false, 57.0f, 44100.0f, 4},
        {"low pitch", 1.0f, 20.0f, VoiceLane::main, false, 57.0f, 44100.0f, 4},
        {"twin lane", 1.0f, 20.0f, VoiceLane::pair, false, 57.0f, 44100.0f, 4},
        {"an oscillator shape", 1.0f, 20.0f, VoiceLane::pair, false, 57.0f, 44100.0f, 0},
        {"a recording", 1.0f, 20.0f, VoiceLane::pair, true, 57.0f, 44100.0f, 0},
        {"the recording's root", 1.0f, 20.0f, VoiceLane::pair, true, 62.0f, 44100.0f, 0},
        {"the recording's rate", 1.0f, 20.0f, VoiceLane::pair, true, 62.0f, 48000.0f, 0},
        {"nothing moved, sampled", 1.0f, 20.0f, VoiceLane::pair, true, 62.0f, 48000.0f, 0},
        {"back to the wavetable", 1.0f, 20.0f, VoiceLane::pair, false, 62.0f, 48000.0f, 4},
        {"a recording with neither rate nor root", 1.0f, 20.0f, VoiceLane::pair, true, 0.0f, 0.0f, 0},
    };
    auto voice = std::make_unique<SynthVoice>();
    voice->prepare(kRate, 3, VoiceLane::main);
    SynthVoice::ThickenLayer carried;
    bool first = true;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        SynthVoice::SampledLayer main = piano;
        main.valid = step.sampled;
        main.rootNote = step.rootNote;
        main.sourceRate = step.sourceRate;
        // Outside the sampled steps the main read rate is 0, as there is no recording to read.
        const float sampledRate = step.sampled ? 0.9f : 0.0f;
        SynthVoice::ThickenLayer fresh;
        // A fresh layer keeps the rates it had when the source is not a recording; give it the
        // carried one's so only what is worked out is compared.
        fresh.rate = carried.rate;
        // Only the very first call passes true for the carried layer, and the later ones take the
        // path that can keep old values. The fresh layer is built anew in each step with true.
        // Levels are not compared below, because the carried ones are still gliding.
        voice->beginThicken(carried, step.amount, step.pitch, step.lane, first, main, sampledRate, step.shape,
                            &bank);
        voice->beginThicken(fresh, step.amount, step.pitch, step.lane, true, main, sampledRate, step.shape,
                            &bank);
        first = false;
        const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        for (std::size_t k = 0; k < 6; ++k)
        {
            EXPECT_EQ(bits(carried.cents[k]), bits(fresh.cents[k]));
            EXPECT_EQ(bits(carried.increment[k]), bits(fresh.increment[k]));
            EXPECT_EQ(bits(carried.rate[k]), bits(fresh.rate[k]));
        }
        // Comparing addresses is enough here: both layers must read the same table in the bank, or
        // none.
        EXPECT_EQ(carried.table, fresh.table);
        EXPECT_EQ(bits(carried.mainRate), bits(fresh.mainRate));
    }
}

TEST(Thicken, AddsTheCopiesUnderTheNormaliserAndFallsIdleOnceFadedOut)
{
    auto voice = std::make_unique<SynthVoice>();
    voice->prepare(kRate, 1, VoiceLane::main);
    SynthVoice::ThickenLayer layer;
    const SynthVoice::SampledLayer none;
    voice->beginThicken(layer, 0.5f, 60.0f, VoiceLane::main, true, none, 0.0f, 3, nullptr);

    // The sine copies add to the main sample at their levels, all under the normaliser.
    float expected = 0.25f;
    // At amount 0.5 the squared levels sum to 1 + 1 + 0.25 + 0.25 = 2.5. With the main sample's 1
    // this gives the sqrt(3.5) used below.
    const std::array<float, 4> levels = {1.0f, 1.0f, 0.5f, 0.5f};
    for (int k = 0; k < 6; ++k)
        layer.phase[static_cast<std::size_t>(k)] = static_cast<float>(k) / 7.0f;
    // The expected sum reads each copy at the phase set above, so thickenSample has to read before
    // it advances. The third pair has level 0 and adds nothing.
    for (int k = 0; k < 4; ++k)
        expected += levels[static_cast<std::size_t>(k)] *
                    oscillator(3, static_cast<float>(k) / 7.0f, 0.0f, nullptr, 0.5f);
    EXPECT_NEAR(voice->thickenSample(layer, 0.25f, 3, none, 0.0f, 1.0f, 0.5f), expected / std::sqrt(3.5f),
                1e-5f);

    // Turned down to 0, the copies glide out over a few milliseconds and the layer goes idle,
    // passing the main sample unchanged.
    voice->beginThicken(layer, 0.0f, 60.0f, VoiceLane::main, false, none, 0.0f, 3, nullptr);
    // The layer must remain active at this point, since its levels are still above 0. Going idle
    // at once would cut the copies off with a click.
    EXPECT_TRUE(layer.active);
    int samples = 0;
    // The cap of 48000 samples ends the loop even if the layer fails to go idle, and the checks
    // below then report it.
    while (layer.active && samples < 48000)
    {
        voice->thickenSample(layer, 0.25f, 3, none, 0.0f, 1.0f, 0.5f);
        ++samples;
    }
    EXPECT_FALSE(layer.active);
    // The bounds of 100 and 2000 samples are about 2 and 42 ms at 48 kHz, so both a sudden stop
    // and a lingering tail are caught.
    EXPECT_GT(samples, 100);
    EXPECT_LT(samples, 2000);
    EXPECT_EQ(voice->thickenSample(layer, 0.25f, 3, none, 0.0f, 1.0f, 0.5f), 0.25f);
    EXPECT_EQ(voice->beginThicken(layer, 0.0f, 60.0f, VoiceLane::main, false, none, 0.0f, 3, nullptr), 0);
}

TEST(Thicken, FourCopiesReadTogetherMatchTheOneAtATimeCubicBitForBit)
{
    // The one-at-a-time read the copies used before, neighbours past either end taken from the end.
    const auto scalarRead =
        [](const std::vector<std::int16_t>& data, std::int32_t position, float fraction, float gain)
    {
        // Positions outside the recording are clamped to the first or last sample, so a read near
        // either end needs no special case. The scaling by 1 / 32768 maps 16-bit values to -1 up
        // to just below 1.
        const std::int32_t last = static_cast<std::int32_t>(data.size()) - 1;
        const auto at = [&](std::int32_t index)
        {
            return static_cast<float>(data[static_cast<std::size_t>(std::clamp(index, 0, last))]) *
                   (1.0f / 32768.0f);
        };
        const float y0 = at(position - 1);
        const float y1 = at(position);
        const float y2 = at(position + 1);
        const float y3 = at(position + 2);
        // Coefficients of a Catmull-Rom cubic through y1 and y2: fraction 0 gives y1, and fraction
        // 1 would give y2. The grouping of the terms matters, because float sums in another order
        // round differently and the comparison is bit for bit.
        const float c1 = 0.5f * (y2 - y0);
        const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
        return (((c3 * fraction + c2) * fraction + c1) * fraction + y1) * gain;
    };
    // Full-scale values of both signs, so every difference in rounding shows.
    std::vector<std::int16_t> data(257);
    std::uint32_t state = 0x9E3779B9u;
    for (auto& v : data)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(state >> 16);
    }
    // The lowest and highest 16-bit values side by side force the steepest jump that a recording
    // can hold.
    data[3] = -32768;
    data[4] = 32767;
    const auto length = static_cast<std::int32_t>(data.size());
    for (int trial = 0; trial < 4000; ++trial)
    {
        std::array<std::int32_t, 4> positions{};
        std::array<float, 4> fractions{};
        for (std::size_t k = 0; k < 4; ++k)
        {
            // A length of 257 gives state % 263 - 3, so positions run from -3 to 259 while valid
            // ones end at 256. Both ends are then read with some or all neighbours clamped.
            state = state * 1664525u + 1013904223u;
            // Positions from before the start to past the end, where the neighbours are clamped.
            positions[k] = static_cast<std::int32_t>(state % static_cast<std::uint32_t>(length + 6)) - 3;
            // The shift binds before the mask, so this takes 16 bits of the state and yields a
            // fraction from 0 to just below 1.
            fractions[k] = static_cast<float>(state >> 8 & 0xFFFFu) / 65536.0f;
        }
        // Gain 1 leaves the cubic's rounding bare, while 0.37 adds a rounding step of its own.
        const float gain = trial % 2 == 0 ? 1.0f : 0.37f;
        const FloatLanes got =
            readRecordingLanes(data.data(), length, positions, loadLanes(fractions.data()), gain);
        for (std::size_t k = 0; k < 4; ++k)
        {
            const float want = scalarRead(data, positions[k], fractions[k], gain);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[static_cast<int>(k)]),
                      std::bit_cast<std::uint32_t>(want))
                << "trial " << trial << " lane " << k << " position " << positions[k];
        }
    }
}

TEST(Thicken, PieceAtATimeMatchesSampleAtATimeBitForBit)
{
    // The copies rendered a piece at a time against thickenSample one sample at a time, with the
    // main read head moved as the voice moves it, over changing amounts (levels gliding mid-piece,
    // a layer falling idle), a moving vintage factor, copies starting after their delay mid-piece
    // and copies running off the end of a short recording.
    WavetableBank bank;
    bank.resizePreservingContent(1);
    std::vector<float> cycle(kWavetableLength);
    for (int i = 0; i < kWavetableLength; ++i)
    {
        const double x = 2.0 * std::numbers::pi * i / kWavetableLength;
        cycle[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(x) + 0.3 * std::sin(5.0 * x));
    }
    bank.installTable(0, cycle.data(), kWavetableLength, 1.0f);

    // Noise makes neighbouring samples unrelated, so reading one position off changes the result
    // at once.
    std::vector<std::int16_t> recording(2600);
    std::uint32_t state = 0x2545F491u;
    for (auto& v : recording)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(state >> 16);
    }

    struct Case
    {
        const char* name;
        int shape;          // 4 and up: the wavetable
        bool sampled;       // the source plays the recording
        std::int32_t start; // where the main read head starts
        bool vintage;       // the ramp and the pitch ratio move sample by sample
        std::vector<float> amounts; // one per stretch of 900 samples
        bool lateStart = false;     // the outer pair rises from below 0, starting part way into a piece
        bool backwards = false;     // now and then one sample's vintage factor is below 0
    };
    const Case cases[] = {
        {"recording from its start", 0, true, 0, false, {0.8f, 0.8f, 0.8f, 0.8f}},
        {"recording, vintage moving", 0, true, 0, true, {0.3f, 1.0f, 0.6f, 0.6f}},
        {"recording from mid-way, copies at once", 0, true, 1500, true, {1.0f, 1.0f}},
        {"recording from mid-way, outer pair late", 0, true, 1500, true, {1.0f, 1.0f}, true},
        {"recording from its start, outer pair late", 0, true, 0, true, {1.0f, 1.0f, 1.0f, 1.0f}, true},
        {"recording, faded out and back in", 0, true, 100, false, {0.9f, 0.0f, 0.0f, 0.7f, 0.7f}},
        {"recording, read head past the end", 0, true, 2650, false, {0.8f}},
        {"saw", 0, false, 0, true, {0.8f, 0.2f, 0.2f}},
        {"pulse", 1, false, 0, true, {0.5f, 1.0f}},
        {"sine, faded out", 3, false, 0, false, {0.6f, 0.0f, 0.0f}},
        {"wavetable", 4, false, 0, true, {0.8f, 0.4f, 1.0f}},
        {"wavetable, faded out", 4, false, 0, false, {1.0f, 0.0f, 0.0f}},
        {"recording, now and then a step backwards", 0, true, 1200, true, {0.8f, 1.0f, 1.0f}, false, true},
        {"wavetable, now and then a step backwards", 4, false, 0, true, {0.8f, 1.0f}, false, true},
    };
    // Odd lengths and a single sample leave a remainder when work is done four at a time. No entry
    // may exceed kThickenPiece, the size of the arrays filled below. One round is 252 samples, so
    // the pieces do not line up with the stretches of 900.
    const std::array<int, 7> pieceLengths = {64, 1, 17, 64, 3, 40, 63};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto voice = std::make_unique<SynthVoice>();
        voice->prepare(kRate, 7, VoiceLane::main);
        SynthVoice::SampledLayer head;
        if (c.sampled)
        {
            head.data = recording.data();
            head.length = static_cast<std::int32_t>(recording.size());
            head.position = c.start;
            head.fraction = 0.25f;
            head.rootNote = 57.0f;
            head.sourceRate = 44100.0f;
            head.gain = 0.8f;
            head.valid = true;
        }
        // Note 60 over root 57 is three semitones up, so the main read rate is 44100 / 48000 *
        // 2^(3/12), about 1.0926 recording samples per output sample.
        const float mainRate = c.sampled ? 44100.0f / 48000.0f * std::exp2(3.0f / 12.0f) : 0.0f;
        SynthVoice::ThickenLayer plain;
        SynthVoice::ThickenLayer pieced;
        // plainHead moves after each sample, while head stays at the start of the piece.
        // thickenPiece must work out the positions in between by itself.
        SynthVoice::SampledLayer plainHead = head;
        float ramp = 0.0f;
        int done = 0;
        int piece = 0;
        int compared = 0;
        bool wentIdle = false;
        const int total = 900 * static_cast<int>(c.amounts.size());
        while (done < total)
        {
            const int count = std::min(pieceLengths[static_cast<std::size_t>(piece++) % pieceLengths.size()],
                                       total - done);
            // The amount is read once at the start of a piece, so a piece that crosses a stretch
            // boundary finishes with the old one. The first change takes effect at sample 902,
            // where the first piece beyond 900 begins.
            const float amount = c.amounts[static_cast<std::size_t>(done / 900)];
            const bool first = done == 0;
            const int a = voice->beginThicken(plain, amount, 60.0f, VoiceLane::main, first, plainHead, mainRate,
                                              c.shape, &bank);
            const int b = voice->beginThicken(pieced, amount, 60.0f, VoiceLane::main, first, head, mainRate,
                                              c.shape, &bank);
            ASSERT_EQ(a, b);
            if (first && c.lateStart)
            {
                // A level of -0.3 on the outer pair has to climb through 0 before those copies
                // sound, so they begin somewhere inside a piece. Both layers are changed alike,
                // after the first beginThicken has set their levels.
                for (std::size_t k = 4; k < 6; ++k)
                    plain.level[k] = pieced.level[k] = -0.3f;
            }
            std::array<float, SynthVoice::kThickenPiece> ramps{};
            std::array<float, SynthVoice::kThickenPiece> ratios{};
            std::array<float, SynthVoice::kThickenPiece> duties{};
            for (int i = 0; i < count; ++i)
            {
                const auto k = static_cast<std::size_t>(i);
                // The ramp reaches 1 after 480 samples, 10 ms at 48 kHz, and then stays there.
                if (c.vintage)
                    ramp = std::min(1.0f, ramp + 1.0f / 480.0f);
                ramps[k] = ramp;
                ratios[k] = c.vintage ? 1.0f + 0.02f * std::sin(0.013f * static_cast<float>(done + i)) : 1.0f;
                // A ratio of -3 gives the factor 1 - 4 * ramp, which is below 0 once the ramp
                // passes 0.25. At sample 50 the ramp is only 0.106 and the factor 0.575, while at
                // sample 147 it is about -0.23 and the reads go backwards.
                if (c.backwards && (done + i) % 97 == 50)
                    ratios[k] = -3.0f;
                // The duty cycle moves with the ramp from 0.5 to 0.8, so the pulse case sees a
                // different edge position at nearly each sample.
                duties[k] = 0.5f + 0.3f * ramp;
            }
            SynthVoice::ThickenPiece out;
            // An inactive layer is not rendered, which leaves out unfilled. The comparison below
            // reads it only under the same bit, and a and b are known to be equal.
            if ((b & 1) != 0)
                voice->thickenPiece(pieced, c.shape, head, ramps.data(), ratios.data(), duties.data(), count, out);
            for (int i = 0; i < count; ++i)
            {
                const auto k = static_cast<std::size_t>(i);
                const float mainSample = 0.3f * std::sin(0.05f * static_cast<float>(done + i)) - 0.1f;
                float want = mainSample;
                float got = mainSample;
                if ((a & 1) != 0)
                {
                    want = voice->thickenSample(plain, mainSample, c.shape, plainHead, ramps[k], ratios[k],
                                                duties[k]);
                    // thickenPiece returns the sum of the copies and the normaliser for each
                    // sample, and the caller mixes in the main signal. From passFrom on the layer
                    // has gone idle within the piece, and the main sample has to pass untouched.
                    got = i < out.passFrom ? (mainSample + out.sum[k]) * out.normaliser[k] : mainSample;
                    ++compared;
                }
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                    << "sample " << done + i;
                // The main read head moves as the voice moves it.
                if (plainHead.valid && plainHead.position < plainHead.length)
                {
                    // At ramp 0 the factor is exactly 1 whatever the ratio is, as it must be for a
                    // case without vintage.
                    const float factor = ramps[k] > 0.0f ? 1.0f + ramps[k] * (ratios[k] - 1.0f) : 1.0f;
                    plainHead.fraction += mainRate * factor;
                    // floor also handles steps backwards: 0.25 - 3.278 = -3.028 gives a whole part
                    // of -4 and a fraction of 0.972, so the fraction stays in [0, 1).
                    const float whole = std::floor(plainHead.fraction);
                    plainHead.position += static_cast<std::int32_t>(whole);
                    plainHead.fraction -= whole;
                }
            }
            // Both paths start the next piece from the same read head.
            head = plainHead;
            // Remembered for the whole run, because in the case that fades back in the layer is
            // active again by the end.
            wentIdle = wentIdle || !plain.active;
            // Both layers end the piece in the same state.
            ASSERT_EQ(pieced.level, plain.level);
            // Matching output is not enough. A phase, countdown or started flag that differed here
            // would only be heard in a later piece, far from its cause.
            ASSERT_EQ(pieced.phase, plain.phase);
            ASSERT_EQ(pieced.readPosition, plain.readPosition);
            ASSERT_EQ(pieced.readFraction, plain.readFraction);
            ASSERT_EQ(pieced.startCountdown, plain.startCountdown);
            ASSERT_EQ(pieced.readStarted, plain.readStarted);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(pieced.normaliser), std::bit_cast<std::uint32_t>(plain.normaliser));
            ASSERT_EQ(pieced.active, plain.active);
            ASSERT_EQ(pieced.settled, plain.settled);
            done += count;
        }
        // Guards against a case that passes without the layer having rendered anything.
        EXPECT_GT(compared, 0);
        const bool fadesOut = std::find(c.amounts.begin(), c.amounts.end(), 0.0f) != c.amounts.end();
        // The layer must go idle exactly in the cases that have an amount of 0, and not in those
        // that merely turn it down.
        EXPECT_EQ(wentIdle, fadesOut);
        if (c.sampled && c.start < 2000)
        {
            // The copies waited for their delay, then ran to the end of the recording.
            for (std::size_t k = 0; k < 6; ++k)
            {
                // Copies with a level of 0 are left out, and the case that starts at 2650 is
                // excluded above, since its head begins past the 2600 samples. The other runs last
                // long enough: 1800 samples at about 1.09 from position 1500 go well beyond the
                // end.
                if (plain.level[k] > 0.0f)
                {
                    EXPECT_GE(plain.readPosition[k], head.length);
                }
            }
        }
    }
}
