// The embedded material decoded and installed into the voices' banks the way the processor does it.

#include "app/assets/EmbeddedAudio.h"
#include "engine/voices/SampleBank.h"
#include "engine/voices/VoiceLibraries.h"
#include "engine/voices/WavetableBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace zavrin;

namespace
{

constexpr double kTwoPi = 6.283185307179586;

// Correlates one cycle with a cosine and a sine of the given harmonic and scales the magnitude by
// 2/N, so a pure sine of amplitude 0.5 gives 0.5 whatever its phase. At exactly half the table
// length the result comes out doubled, which only makes an upper-bound check stricter.
double harmonicAmplitude(const float* cycle, int harmonic)
{
    double re = 0.0;
    double im = 0.0;
    for (int n = 0; n < kWavetableLength; ++n)
    {
        re += cycle[n] * std::cos(kTwoPi * harmonic * n / kWavetableLength);
        im -= cycle[n] * std::sin(kTwoPi * harmonic * n / kWavetableLength);
    }
    return 2.0 * std::sqrt(re * re + im * im) / kWavetableLength;
}

// Installs every zone of one instrument into a bank of `slotCount` slots from `firstSlot` on and
// checks each slot against the decoded recording and its zone.
void installAndCheck(const SampleInstrument& instrument, int firstSlot, int slotCount, float highpassHz)
{
    SCOPED_TRACE(instrument.token);
    SampleBank bank;
    bank.resizePreservingContent(slotCount);
    std::vector<float> samples;
    for (int z = 0; z < instrument.zoneCount; ++z)
    {
        const SampleZone& zone = instrument.zones[z];
        SCOPED_TRACE(zone.sampleName);
        const int slot = firstSlot + z;
        double rate = 0.0;
        // A failed ASSERT returns from this helper only. The remaining zones of the instrument are
        // skipped, but the calling test goes on with its next instrument.
        ASSERT_TRUE(decodeSampleAsset(zone.sampleName, samples, rate));
        ASSERT_TRUE(bank.installSample(slot, samples.data(), static_cast<int>(samples.size()),
                                       static_cast<float>(rate), zone.gain, highpassHz));

        const int length = bank.lengthSamples(slot);
        EXPECT_EQ(length, static_cast<int>(samples.size()));
        // The tolerance is just under three samples at 48 kHz (0.00006 * 48000 = 2.88), which
        // leaves room for zone lengths written in rounded seconds.
        EXPECT_NEAR(length / 48000.0, zone.lengthSeconds, 0.00006);
        EXPECT_EQ(bank.assetSampleRate(slot), 48000.0f);
        EXPECT_GT(bank.transientEndSamples(slot), 0);
        // The transient must end within the first quarter: a recording of 5000 samples allows 1 to
        // 1250.
        EXPECT_LE(bank.transientEndSamples(slot), length / 4);
        if (highpassHz > 0.0f)
        {
            // The filter may raise the peak past full scale; then the gain carries the excess.
            EXPECT_GE(bank.gain(slot), zone.gain);
        }
        else
        {
            // Without a filter the recording is stored as decoded, to 16-bit precision.
            EXPECT_EQ(bank.gain(slot), zone.gain);
            // Rounding to the nearest 16-bit step is off by at most 0.5/32767. The limit of 0.6
            // adds slack for float arithmetic, yet truncation, which can be off by almost a whole
            // step, would still fail.
            const std::int16_t* pcm = bank.data(slot);
            float worst = 0.0f;
            for (int i = 0; i < length; ++i)
                worst = std::max(worst, std::fabs(pcm[i] / 32767.0f - samples[static_cast<std::size_t>(i)]));
            EXPECT_LE(worst, 0.6f / 32767.0f);
        }

        // The note of the recorded root plays this zone in its own layer.
        float offset = 1.0f;
        if (instrument.pitched)
        {
            // The root can be fractional: 60.3 is asked for as note 60, which must lead back to
            // zone z with an offset of about 0.3 in size.
            EXPECT_EQ(nearestZoneForNote(instrument, std::round(zone.rootNote), zone.velocityLayer, offset),
                      z);
            // The offset starts at 1, so a lookup that left it unwritten would fail here.
            EXPECT_LT(std::fabs(offset), 0.5f);
        }
        // This holds only because the bank is new and zones go in by ascending slot. After the
        // last slot the index becomes -1, which must also give null.
        EXPECT_EQ(bank.data(slot + 1 < slotCount ? slot + 1 : -1), nullptr) << "slots fill in order";
    }
}

} // namespace

TEST(InstalledMaterial, EveryVoice2InstrumentInstallsIntoItsSlots)
{
    int entries = 0;
    for (const VoiceLibraryEntry& entry : voice2Library())
    {
        if (entry.instrument == nullptr)
            continue;
        installAndCheck(*entry.instrument, entry.firstSampleSlot, voice2SampleSlotCount(),
                        entry.instrument->highpassHz);
        ++entries;
    }
    // Entries without an instrument are skipped above, so the count keeps the test from passing on
    // a library that lost some.
    EXPECT_EQ(entries, 22);
}

TEST(InstalledMaterial, EveryPercussionTakeInstallsUnfiltered)
{
    // The bank needs its full size before the first install, so the zones are summed in a pass of
    // their own.
    int slots = 0;
    for (const SampleInstrument& instrument : percussionSampleInstruments())
        slots += instrument.zoneCount;
    int first = 0;
    for (const SampleInstrument& instrument : percussionSampleInstruments())
    {
        // A cutoff of 0 selects the branch that compares the stored samples with the decoded ones.
        installAndCheck(instrument, first, slots, 0.0f);
        first += instrument.zoneCount;
    }
    EXPECT_EQ(first, 47);
}

TEST(InstalledMaterial, EveryVoice1WavetableInstallsWithItsTrimIntoBandLimitedLevels)
{
    WavetableBank bank;
    // The first four library entries have no slot here: entry 4 goes to slot 0 and entry 27 to
    // slot 23.
    const int slots = voice1MultisampleBase() - 4;
    ASSERT_EQ(slots, 24);
    bank.resizePreservingContent(slots);
    for (int slot = 0; slot < slots; ++slot)
    {
        const VoiceLibraryEntry& entry = voice1Library()[static_cast<std::size_t>(slot + 4)];
        SCOPED_TRACE(entry.assetName);
        std::array<float, 2048> table{};
        ASSERT_TRUE(decodeWavetableAsset(entry.assetName, table));
        bank.installTable(slot, table.data(), 2048, entry.gainTrim);

        // Level 0 is the trimmed table.
        const float* full = bank.mipFor(slot, 0.0f);
        float worst = 0.0f;
        for (int n = 0; n < 2048; ++n)
            worst = std::max(worst, std::fabs(full[n] - table[static_cast<std::size_t>(n)] * entry.gainTrim));
        EXPECT_LT(worst, 1e-4f);

        // Every other level keeps the harmonics up to its cap and nothing above it.
        for (int level = 1; level < kWavetableMipLevels; ++level)
        {
            SCOPED_TRACE(level);
            const int cap = wavetableHarmonicCapForLevel(level);
            // The factor 0.999 puts the cap-th harmonic at 0.4995, just below 0.5, so the request
            // stays clear of the boundary between two levels.
            const float* mip = bank.mipFor(slot, 0.5f / static_cast<float>(cap) * 0.999f);
            // The tolerances are relative to the fundamental. A table without one would fail the
            // strict comparison below, since nothing is less than zero.
            const double fundamental = harmonicAmplitude(full, 1);
            EXPECT_NEAR(harmonicAmplitude(mip, 1), fundamental, 1e-4 * fundamental);
            EXPECT_NEAR(harmonicAmplitude(mip, cap), harmonicAmplitude(full, cap), 1e-4 * fundamental);
            for (int h : {cap + 1, 2 * cap - 1, 1024})
            {
                // For small caps the list can repeat the cap itself: cap 1 gives 2, 1 and 1024,
                // and the 1 must be kept rather than absent.
                if (h > cap)
                {
                    EXPECT_LT(harmonicAmplitude(mip, h), 1e-4 * fundamental) << "harmonic " << h;
                }
            }
        }
    }
}
