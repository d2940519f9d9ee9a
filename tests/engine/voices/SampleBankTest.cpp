/*
 * Checks how a bank turns float recordings into 16-bit slots and how the zone lookup picks a
 * recording for a note. The bank tests share one order: size the bank, install samples with a
 * rate, a gain and a high-pass frequency, then read the slot back through the accessors. The
 * transient tests call the detector directly and then through an installation, and expect the same
 * answer from both. The lookup tests run on two small tables built here and on the real instrument
 * tables. The last test counts the allocations made while reading.
 */
#include "engine/voices/SampleBank.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace zavrin;

namespace
{

constexpr float kRate = 48000.0f;

// One bank slot read back as floats at their stored scale.
std::vector<float> storedSamples(const SampleBank& bank, int slot)
{
    std::vector<float> samples;
    // An empty slot gives a null pointer, which the loop condition tests, so the result is then an
    // empty vector.
    const std::int16_t* pcm = bank.data(slot);
    for (int i = 0; pcm != nullptr && i < bank.lengthSamples(slot); ++i)
        samples.push_back(pcm[i] / 32767.0f);
    return samples;
}

// Largest magnitude in a slot from index `from` on, or 0 when nothing is left to scan. Each sample
// is widened to int before abs, so -32768 counts as 32768, a value 16 bits can't hold. A later
// start skips the onset of the filter.
int peakPcm(const SampleBank& bank, int slot, int from = 0)
{
    int peak = 0;
    for (int i = from; i < bank.lengthSamples(slot); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(bank.data(slot)[i])));
    return peak;
}

} // namespace

// The scale is 32767 in both directions but the clip limits differ: -1.0 becomes -32767, while
// -2.0 would be -65534 and stops at -32768. Halves move away from zero, so -0.5, which is
// -16383.5, becomes -16384.
TEST(SampleBank, InstallsSixteenBitSamplesRoundedHalfAwayFromZeroAndClipsWithoutHighpass)
{
    SampleBank bank;
    bank.resizePreservingContent(2);
    const std::vector<float> samples = {0.0f, 0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f, 2.0f, -2.0f, 0.0f};
    ASSERT_TRUE(
        bank.installSample(1, samples.data(), static_cast<int>(samples.size()), 44100.0f, 0.7f, 0.0f));

    // 0.5 is 16383.5 and 0.25 is 8191.75 in 16-bit units.
    const std::vector<int> expected = {0, 16384, -16384, 8192, -8192, 32767, -32767, 32767, -32768, 0};
    ASSERT_EQ(bank.lengthSamples(1), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(bank.data(1)[i], expected[i]);
    }
    // A recording above full scale is clipped, not normalised, and its gain stays.
    EXPECT_FLOAT_EQ(bank.gain(1), 0.7f);
    EXPECT_EQ(bank.assetSampleRate(1), 44100.0f);
    // Filling slot 1 must leave its neighbour empty.
    EXPECT_EQ(bank.data(0), nullptr);
}

TEST(SampleBank, HighpassRemovesDcAndMovesAFilteredPeakAboveFullScaleIntoTheGain)
{
    // A tone at a quarter of the rate, amplitude 2, riding on a DC offset of 0.5.
    const float cycle[] = {0.0f, 2.0f, 0.0f, -2.0f};
    std::vector<float> samples(4800);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f + cycle[i % 4];

    SampleBank bank;
    bank.resizePreservingContent(1);
    ASSERT_TRUE(bank.installSample(0, samples.data(), static_cast<int>(samples.size()), kRate, 0.5f, 100.0f));

    // Normalised to full scale, with the peak the filter produced carried by the gain...
    EXPECT_EQ(peakPcm(bank, 0), 32767);
    // Dividing out the zone gain of 0.5 leaves the filter's peak. The input tops out at 0.5 + 2 =
    // 2.5 and the settled tone at 2, so the peak depends on how much of the offset is still there
    // when it occurs; hence a range and not one value.
    const float filteredPeak = bank.gain(0) / 0.5f;
    EXPECT_GT(filteredPeak, 1.95f);
    EXPECT_LT(filteredPeak, 2.6f);
    // ...so that the stored samples times the gain are the filtered recording at its own level:
    // the tone keeps amplitude 2 (times the zone gain 0.5) and the offset is gone.
    const std::vector<float> stored = storedSamples(bank, 0);
    double mean = 0.0;
    float amplitude = 0.0f;
    // The first 2400 samples, 50 ms at 48 kHz, are skipped while the filter settles. The 2400 that
    // remain are 600 whole cycles of four samples, so the tone adds nothing to the mean and what
    // is left is offset.
    for (std::size_t i = 2400; i < stored.size(); ++i)
    {
        mean += stored[i] * bank.gain(0);
        amplitude = std::max(amplitude, std::fabs(stored[i] * bank.gain(0)));
    }
    mean /= static_cast<double>(stored.size() - 2400);
    EXPECT_NEAR(amplitude, 1.0f, 0.005f);
    EXPECT_NEAR(mean, 0.0, 1e-3);
}

// A step of 0.2 radians per sample is about 1528 Hz at 48 kHz, far above the 50 Hz cutoff, so the
// tone passes almost unchanged. Its peak stays below 1, so nothing may move into the gain. The
// stored peak is then about 13107, give or take 164.
TEST(SampleBank, HighpassOutputWithinFullScaleKeepsItsLevelAndGain)
{
    std::vector<float> samples(4800);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * std::sin(0.2f * static_cast<float>(i));

    SampleBank bank;
    bank.resizePreservingContent(1);
    ASSERT_TRUE(bank.installSample(0, samples.data(), static_cast<int>(samples.size()), kRate, 0.9f, 50.0f));
    EXPECT_FLOAT_EQ(bank.gain(0), 0.9f);
    // Once the filter's onset has settled the tone is stored at its own level.
    EXPECT_NEAR(peakPcm(bank, 0, 2400), 0.4 * 32767, 0.005 * 32767);
}

// Runs with the filter off and on, because the filtered path can also change the gain. NaN is
// listed because ordered comparisons with it are false: a check for gain <= 0 would let it
// through, a check for gain > 0 would not.
TEST(SampleBank, GainThatIsNotPositiveIsStoredAsOne)
{
    const float samples[] = {0.1f, 0.2f, 0.1f, 0.0f};
    for (float gain : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(gain);
        for (float highpass : {0.0f, 200.0f})
        {
            SampleBank bank;
            bank.resizePreservingContent(1);
            ASSERT_TRUE(bank.installSample(0, samples, 4, kRate, gain, highpass));
            EXPECT_EQ(bank.gain(0), 1.0f);
        }
    }
}

// The refused calls carry a gain of 2 and samples of 0.9, unlike the 0.8 and 0.5 already in slot
// 0, so a partial write would show in the length, the data or the gain. Slot 1 is watched as well
// and has to stay empty.
TEST(SampleBank, RefusedInstallationsLeaveTheSlotAsItWas)
{
    SampleBank bank;
    bank.resizePreservingContent(2);
    const float first[] = {0.5f, -0.5f, 0.25f, 0.0f};
    ASSERT_TRUE(bank.installSample(0, first, 4, kRate, 0.8f, 0.0f));

    const float other[] = {0.9f, 0.9f};
    struct Case
    {
        const char* name;
        int slot;
        const float* samples;
        int count;
    };
    // Slot 2 is one past the last of two slots. The other three bad inputs aim at slot 0, which
    // exists, so only their samples or count can be the reason for the refusal.
    const Case cases[] = {
        {"negative slot", -1, other, 2}, {"slot past the end", 2, other, 2}, {"no samples", 0, nullptr, 2},
        {"zero count", 0, other, 0},     {"negative count", 0, other, -3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(bank.installSample(c.slot, c.samples, c.count, kRate, 2.0f, 100.0f));
        // Stops here on a wrong length, since the next line reads the first sample.
        ASSERT_EQ(bank.lengthSamples(0), 4);
        EXPECT_EQ(bank.data(0)[0], 16384);
        EXPECT_FLOAT_EQ(bank.gain(0), 0.8f);
        EXPECT_EQ(bank.data(1), nullptr);
    }
}

// The slots come in two kinds: 0 and 2 exist but were not filled, while -1, 3 and 1000 lie outside
// the bank. Both must read alike. The empty gain is 1, not 0, and slot 1 holds 3.0 so that a
// stored gain can be told from the default.
TEST(SampleBank, ReadsOfMissingOrEmptySlotsGiveTheEmptyValues)
{
    SampleBank bank;
    bank.resizePreservingContent(3);
    const float samples[] = {0.5f, 0.2f, 0.1f, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(bank.installSample(1, samples, 8, kRate, 3.0f, 0.0f));

    for (int slot : {-1, 0, 2, 3, 1000})
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(bank.data(slot), nullptr);
        EXPECT_EQ(bank.lengthSamples(slot), 0);
        EXPECT_EQ(bank.assetSampleRate(slot), 0.0f);
        EXPECT_EQ(bank.gain(slot), 1.0f);
        EXPECT_EQ(bank.transientEndSamples(slot), 0);
    }
    EXPECT_NE(bank.data(1), nullptr);
    EXPECT_EQ(bank.gain(1), 3.0f);
}

// Each slot gets its own first sample and gain, so slots mixed up by a resize would show: slot 0
// holds 16384, slot 1 holds -8192 with gain 3.
TEST(SampleBank, ResizingKeepsTheSlotsThatRemain)
{
    SampleBank bank;
    bank.resizePreservingContent(2);
    const float a[] = {0.5f, 0.0f, 0.0f, 0.0f};
    const float b[] = {-0.25f, 0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(bank.installSample(0, a, 4, kRate, 2.0f, 0.0f));
    ASSERT_TRUE(bank.installSample(1, b, 4, kRate, 3.0f, 0.0f));

    // A second prepare with the same count keeps everything.
    bank.resizePreservingContent(2);
    EXPECT_EQ(bank.data(0)[0], 16384);
    EXPECT_EQ(bank.data(1)[0], -8192);

    bank.resizePreservingContent(4);
    EXPECT_EQ(bank.slotCount(), 4);
    EXPECT_EQ(bank.data(0)[0], 16384);
    EXPECT_EQ(bank.gain(1), 3.0f);
    EXPECT_EQ(bank.data(3), nullptr);

    // Shrinking drops slot 1, which must then read as null like any index out of range.
    bank.resizePreservingContent(1);
    EXPECT_EQ(bank.data(0)[0], 16384);
    EXPECT_EQ(bank.data(1), nullptr);

    // A negative count is taken as zero slots.
    bank.resizePreservingContent(-5);
    EXPECT_EQ(bank.slotCount(), 0);
}

// The result is an index from the start of the recording, not a length after the peak: the spike
// sits at 100 and the answers are 101 and 184. The cap is a quarter of the length, 250 for 1000
// samples.
TEST(TransientEnd, FollowsTheFallFromTheFirstPeakAndIsCappedAtAQuarter)
{
    std::vector<float> silence(1000, 0.0f);
    std::vector<float> steady(1000, 0.3f);
    std::vector<float> spike(1000, 0.0f);
    // Negative, so the detector has to work on magnitudes; a signed search would find a peak of 0.
    spike[100] = -0.8f;
    std::vector<float> shortSpike(200, 0.0f);
    // The spike lies beyond the cap of 200 / 4 = 50, so the answer falls before the peak itself.
    shortSpike[100] = 0.8f;
    // Two equal peaks: the fall is measured from the first.
    std::vector<float> twoPeaks(2000, 0.0f);
    twoPeaks[100] = 0.5f;
    // The cap here is 500, so measuring from this second peak would give 500 and not 101.
    twoPeaks[1500] = 0.5f;
    // A slow decay of 1 dB per 100 samples takes about 300 samples to lose 3 dB.
    std::vector<float> decay(4000);
    for (std::size_t i = 0; i < decay.size(); ++i)
        decay[i] = std::pow(10.0f, -static_cast<float>(i) / 2000.0f);

    struct Case
    {
        const char* name;
        const std::vector<float>* samples;
        float rate;
        // The 48 kHz figures fit a threshold of 1/sqrt(2), or 3.01 dB. A time constant of 5 ms is
        // 240 samples, and 240 * ln(sqrt(2)) = 83.2, so the first sample below is the 84th after
        // the peak: 100 + 84 = 184. The slow decay loses 0.01 dB per sample and passes 3.01 dB
        // after 301.03 samples, hence 302.
        int expected;
    };
    // At 48 kHz a 5 ms fall loses 3 dB in 84 samples; at 100 Hz in one.
    const Case cases[] = {
        {"silence", &silence, kRate, 0},
        {"level that never falls", &steady, kRate, 250},
        {"spike at a fast fall", &spike, 100.0f, 101},
        {"spike at 48 kHz", &spike, kRate, 184},
        {"spike in a short recording", &shortSpike, 100.0f, 50},
        {"first of two equal peaks", &twoPeaks, 100.0f, 101},
        {"slow decay", &decay, kRate, 302},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transientEndSamples(c.samples->data(), static_cast<int>(c.samples->size()), c.rate),
                  c.expected);
    }
    // A null pointer or a count of zero gives 0, the same answer as silence.
    EXPECT_EQ(transientEndSamples(nullptr, 100, kRate), 0);
    EXPECT_EQ(transientEndSamples(spike.data(), 0, kRate), 0);
}

// The same spike with the opposite sign, so the slot must report the 184 that the direct call
// gives at 48 kHz.
TEST(TransientEnd, IsDetectedWhenASampleIsInstalled)
{
    std::vector<float> spike(1000, 0.0f);
    spike[100] = 0.8f;
    SampleBank bank;
    bank.resizePreservingContent(1);
    ASSERT_TRUE(bank.installSample(0, spike.data(), 1000, kRate, 1.0f, 0.0f));
    EXPECT_EQ(bank.transientEndSamples(0), 184);
}

namespace
{

// Two layers; the roots of layer 0 are 60 and 64, those of layer 1 are 60 and 67.
const SampleZone kLayeredZones[] = {
    {60.0f, "A", 1.0f, 1.0f, 0},
    {64.0f, "B", 1.0f, 1.0f, 0},
    {60.0f, "C", 1.0f, 1.0f, 1},
    {67.0f, "D", 1.0f, 1.0f, 1},
};
// Four zones in two layers. The lookup returns an index into the zone table, so A is 0, B is 1, C
// is 2 and D is 3.
const SampleInstrument kLayered = {"layered", "Layered", true, kLayeredZones, 4, 1.0f, 0.0f,
                                   0.0f,      0.0f,      2,    nullptr};

// The root of 0 plays no part for an unpitched instrument: note 72 must give offset 0, not 72.
const SampleZone kTakes[] = {{0.0f, "T1", 1.0f, 1.0f, 0}, {0.0f, "T2", 1.0f, 1.0f, 0}};
const SampleInstrument kUnpitched = {"takes", "Takes", false, kTakes, 2, 1.0f, 0.0f, 0.0f, 0.0f, 1, nullptr};

} // namespace

// The offset is note minus root, so it is negative when the chosen root lies above: 62.5 picks 64
// and gives -1.5. A layer of -1 searches all zones. So does a layer that has none: note 65 in
// layer 2 finds the root 64 of layer 0.
TEST(NearestZone, ChoosesTheNearestRootInTheLayerWithEarlierZonesWinningTies)
{
    struct Case
    {
        const char* name;
        const SampleInstrument* instrument;
        float note;
        int layer;
        int zone;
        float offset;
    };
    const Case cases[] = {
        {"exactly between two roots", &kLayered, 62.0f, 0, 0, 2.0f},
        {"nearer the upper root", &kLayered, 62.5f, 0, 1, -1.5f},
        {"the other layer", &kLayered, 66.0f, 1, 3, -1.0f},
        {"below the lowest root", &kLayered, 30.0f, 1, 2, -30.0f},
        {"the asked layer's copy of a shared root", &kLayered, 60.0f, 1, 2, 0.0f},
        {"layer the instrument lacks falls back to all", &kLayered, 65.0f, 2, 1, 1.0f},
        {"any layer", &kLayered, 66.0f, -1, 3, -1.0f},
        {"any layer, tie across layers", &kLayered, 60.0f, -1, 0, 0.0f},
        {"unpitched", &kUnpitched, 72.0f, 0, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No case expects 99, so a lookup that leaves the offset alone fails.
        float offset = 99.0f;
        EXPECT_EQ(nearestZoneForNote(*c.instrument, c.note, c.layer, offset), c.zone);
        EXPECT_NEAR(offset, c.offset, 1e-4f);
    }

    float offset = 99.0f;
    // The overload without a layer searches all zones: 66 is 1 away from D in layer 1 and 2 away
    // from B in layer 0.
    EXPECT_EQ(nearestZoneForNote(kLayered, 66.0f, offset), 3);
    EXPECT_NEAR(offset, -1.0f, 1e-6f);
    EXPECT_EQ(nearestZoneForNote(kUnpitched, 40.0f, offset), 0);
    EXPECT_EQ(offset, 0.0f);
}

// Having no zones comes in two forms, a null table with a count of 4 and a real table with a count
// of 0. Both overloads must return -1 and still set the offset to 0.
TEST(NearestZone, GivesNoZoneWithoutZonesAndAlwaysAZoneOfTheTableOtherwise)
{
    SampleInstrument none = kLayered;
    none.zones = nullptr;
    SampleInstrument empty = kLayered;
    empty.zoneCount = 0;
    for (const SampleInstrument* instrument : {&none, &empty})
    {
        float offset = 99.0f;
        EXPECT_EQ(nearestZoneForNote(*instrument, 60.0f, 0, offset), -1);
        EXPECT_EQ(offset, 0.0f);
        offset = 99.0f;
        EXPECT_EQ(nearestZoneForNote(*instrument, 60.0f, offset), -1);
        EXPECT_EQ(offset, 0.0f);
    }
    // A note that compares with nothing still names a zone that exists.
    float offset = 0.0f;
    // With NaN no distance compares as smaller, so a search that begins with no candidate would
    // end with none. Only the index is checked; the offset has no useful value here.
    const int zone = nearestZoneForNote(kLayered, std::numeric_limits<float>::quiet_NaN(), 1, offset);
    EXPECT_GE(zone, 0);
    EXPECT_LT(zone, 4);
}

// Asking for a zone's own root in its own layer must return that very index. Since earlier zones
// win ties, this also shows that no two zones of one layer share a root: the later one would be
// answered by the earlier.
TEST(NearestZone, EveryRecordedZoneAnswersForItsOwnRootAndPercussionForTheFirstTake)
{
    for (const SampleInstrument& instrument : voice2SampleInstruments())
    {
        SCOPED_TRACE(instrument.token);
        for (int z = 0; z < instrument.zoneCount; ++z)
        {
            const SampleZone& zone = instrument.zones[z];
            float offset = 1.0f;
            EXPECT_EQ(nearestZoneForNote(instrument, zone.rootNote, zone.velocityLayer, offset), z)
                << zone.sampleName;
            EXPECT_EQ(offset, 0.0f);
        }
    }
    for (const SampleInstrument& instrument : percussionSampleInstruments())
    {
        SCOPED_TRACE(instrument.token);
        for (float note : {0.0f, 36.0f, 60.0f, 127.0f})
        {
            float offset = 1.0f;
            EXPECT_EQ(nearestZoneForNote(instrument, note, offset), 0);
            EXPECT_EQ(offset, 0.0f);
        }
    }
}

TEST(SampleBank, AudioThreadReadsAllocateNothing)
{
    SampleBank bank;
    bank.resizePreservingContent(2);
    const float samples[] = {0.5f, 0.25f, 0.0f, 0.0f};
    ASSERT_TRUE(bank.installSample(0, samples, 4, kRate, 1.0f, 0.0f));
    // Index 19 is the place of the vibraphone in menu order, so a change of that order must be
    // carried over here. Its three layers make layer 2 a valid one to ask for.
    const SampleInstrument& vibraphone = voice2SampleInstruments()[19];

    // Opened after the bank is filled and the table is fetched, so that just the reads below are
    // counted.
    zavrin::test::AllocationScope scope;
    float offset = 0.0f;
    // Summing makes use of the results, so the calls can't be dropped as dead code. Slot 0 alone
    // adds its rate of 48000, which keeps the total positive.
    long sum = 0;
    // Covers a slot on either side of the bank, the filled slot 0 and the empty slot 1, so both
    // the found and the empty path are counted.
    for (int slot = -1; slot < 3; ++slot)
    {
        sum += bank.data(slot) != nullptr ? 1 : 0;
        sum += bank.lengthSamples(slot) + bank.transientEndSamples(slot);
        sum += static_cast<long>(bank.gain(slot) + bank.assetSampleRate(slot));
    }
    sum += nearestZoneForNote(vibraphone, 69.3f, 2, offset);
    sum += nearestZoneForNote(vibraphone, 69.3f, offset);
    EXPECT_EQ(scope.count(), 0);
    EXPECT_GT(sum, 0);
}
