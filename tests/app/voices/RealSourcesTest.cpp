// Every voice source with the instrument's own material installed: each one sounds, stays finite,
// the wavetables play at the note's pitch and layered recordings grow louder with velocity; the
// sampled instruments play as loud as the wavetables, their layers meet where the velocity switches
// them, and the sampled percussion as loud as the synthesised hits.

#include "app/assets/EmbeddedAudio.h"
#include "app/assets/EngineAudioInstall.h"
#include "engine/core/Fft.h"
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/SampleBank.h"
#include "engine/voices/SynthEngine.h"
#include "engine/voices/VoiceLibraries.h"
#include "engine/voices/WavetableBank.h"
#include "tools/SourceLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

using namespace zavrin;

namespace
{

// Renders the entries of both voice libraries and of the percussion library offline and measures
// the result. The material is decoded once into shared banks; paramsFor points a parameter set at
// those banks with one source audible, and renderNote plays a single note of it on a new engine.
// Level and pitch are then judged by rms and harmonicShare, or by the loudness helpers in levels,
// which take the same parameters. Loudness is compared with a median taken from the instrument's
// own sources, not with a fixed figure.
constexpr double kRate = 48000.0;

// VoiceParams refers to these banks by pointer, so they must outlive every render that uses them.
struct Material
{
    WavetableBank tables;
    SampleBank samples;
    SampleBank percussion;
};

// Decoded once for the whole suite, as the processor installs it.
const Material& material()
{
    // Built on the first call and kept until the process ends, so the pointers paramsFor hands out
    // stay valid across tests.
    static const std::unique_ptr<Material> installed = []
    {
        auto m = std::make_unique<Material>();
        m->tables.resizePreservingContent(voice1MultisampleBase() - 4);
        m->samples.resizePreservingContent(voice2SampleSlotCount());
        // Library entry i goes to table slot i - 4: entry 4 fills slot 0, and the first four
        // entries get no table here. The resize above uses the same offset.
        for (std::size_t i = 4; i < voice1Library().size(); ++i)
        {
            const VoiceLibraryEntry& entry = voice1Library()[i];
            std::array<float, 2048> table{};
            // An asset that does not decode is passed over without failing here; it can only show
            // in the measurements.
            if (decodeWavetableAsset(entry.assetName, table))
                m->tables.installTable(static_cast<int>(i) - 4, table.data(), 2048, entry.gainTrim);
        }
        std::vector<float> decoded;
        for (const VoiceLibraryEntry& entry : voice2Library())
        {
            // Entries without an instrument have no zones to install.
            if (entry.instrument == nullptr)
                continue;
            for (int z = 0; z < entry.instrument->zoneCount; ++z)
            {
                double rate = 0.0;
                // Zones take consecutive slots from the entry's first: with a first slot of 10,
                // zone 2 goes to slot 12. paramsFor passes the same first slot to the voice, so
                // both must agree on this layout.
                const SampleZone& zone = entry.instrument->zones[z];
                if (decodeSampleAsset(zone.sampleName, decoded, rate))
                    m->samples.installSample(entry.firstSampleSlot + z, decoded.data(),
                                             static_cast<int>(decoded.size()), static_cast<float>(rate),
                                             zone.gain, entry.instrument->highpassHz);
            }
        }
        m->percussion.resizePreservingContent(percussionSampleSlotCount());
        EmbeddedAudioInstallResult result;
        installPercussionRecordings(m->percussion, result);
        return m;
    }();
    return *installed;
}

// Makes one library entry the only audible voice by setting the other voice's volume to zero. Any
// voice other than 1 means voice 2, and the index is not checked, so it must lie inside that
// voice's library.
VoiceParams paramsFor(int voice, int index)
{
    VoiceParams p;
    // Full sustain holds the note at its level after the decay, so a late stretch still measures a
    // sounding note.
    p.ampEnvSustain = 1.0f;
    p.voice1Wavetables = &material().tables;
    p.voice2Samples = &material().samples;
    const auto& library = voice == 1 ? voice1Library() : voice2Library();
    const VoiceLibraryEntry& entry = library[static_cast<std::size_t>(index)];
    if (voice == 1)
    {
        p.voice1Shape = index;
        p.voice1Volume = 0.8f;
        p.voice2Volume = 0.0f;
    }
    else
    {
        p.voice1Volume = 0.0f;
        p.voice2Shape = index;
        p.voice2Volume = 0.8f;
        p.voice2Instrument = entry.instrument;
        p.voice2SampleSlot = entry.firstSampleSlot;
    }
    return p;
}

std::vector<float> renderNote(const VoiceParams& params, int note, float velocity, int samples)
{
    // A new engine for each note leaves no tail or voice state from an earlier render in the
    // measurement.
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare(kRate);
    engine->noteOn(note, velocity, 0, 0);
    std::vector<float> left(static_cast<std::size_t>(samples)), right(left.size());
    // The last block is cut to what is left: 100 samples render as 32, 32, 32 and 4.
    for (int start = 0; start < samples; start += 32)
        engine->render(left.data() + start, right.data() + start, std::min(32, samples - start), params,
                       nullptr, nullptr);
    // The right channel is rendered because the engine writes both, but the measurements here use
    // the left alone.
    return left;
}

// The samples before from are left out, for instance to skip an attack. It must be smaller than
// the signal's size, or the mean divides by zero.
double rms(const std::vector<float>& x, std::size_t from = 0)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// The share of a signal's energy that lies on the harmonics of a frequency.
double harmonicShare(const std::vector<float>& x, std::size_t from, double f0)
{
    // The signal must hold this many samples after from: a start of 4800 reads up to 21184 of the
    // 24000 rendered.
    constexpr int kLength = 16384;
    std::vector<float> re(kLength), im(kLength, 0.0f);
    for (int i = 0; i < kLength; ++i)
        re[static_cast<std::size_t>(i)] =
            static_cast<float>(x[from + static_cast<std::size_t>(i)] *
                               (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (kLength - 1))));
    fftForward(re.data(), im.data(), kLength);
    double harmonic = 0.0;
    double total = 0.0;
    // Bin 0 is the constant offset, and the upper half of a real signal's spectrum only mirrors
    // the lower, so both are left out.
    for (int k = 1; k < kLength / 2; ++k)
    {
        const double power =
            static_cast<double>(re[static_cast<std::size_t>(k)]) * re[static_cast<std::size_t>(k)] +
            static_cast<double>(im[static_cast<std::size_t>(k)]) * im[static_cast<std::size_t>(k)];
        const double hz = k * kRate / kLength;
        total += power;
        // A bin counts when it lies within four bins, about 11.7 Hz, of the nearest multiple of
        // f0. For 220 Hz, a bin near 445 Hz rounds to the second harmonic and is 5 Hz away, so it
        // counts. The second condition drops bins near 0 Hz, whose nearest multiple is zero.
        if (std::fabs(hz - f0 * std::round(hz / f0)) < 4.0 * kRate / kLength && hz > f0 * 0.5)
            harmonic += power;
    }
    // Pure silence gives 0/0, a NaN that fails a comparison in either direction.
    return harmonic / total;
}

} // namespace

TEST(RealSources, EveryVoice1SourceSoundsAtTheNotesPitch)
{
    // Note 57 is an octave below A 440, so f0 is 220 Hz.
    const double f0 = 440.0 * std::pow(2.0, (57.0 - 69.0) / 12.0);
    for (std::size_t i = 0; i < voice1Library().size(); ++i)
    {
        SCOPED_TRACE(voice1Library()[i].token);
        const std::vector<float> out = renderNote(paramsFor(1, static_cast<int>(i)), 57, 0.8f, 24000);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
        // Skips the first 0.1 s of the half second, so the attack does not lower the level.
        const double level = rms(out, 4800);
        EXPECT_GT(level, 0.05);
        EXPECT_LT(level, 1.0);
        // Periodic at the note, and not at the octave above it (a table read twice per cycle would be).
        EXPECT_GT(harmonicShare(out, 4800, f0), 0.99);
        // The check above would also accept a tone at 440 Hz, since its harmonics are all
        // multiples of 220. This one demands that over a tenth of the energy lies off the
        // multiples of 440, as on 220 or 660 Hz.
        EXPECT_LT(harmonicShare(out, 4800, 2.0 * f0), 0.9);
    }
}

TEST(RealSources, EveryVoice2SourceSoundsAndLayersFollowVelocity)
{
    for (std::size_t i = 0; i < voice2Library().size(); ++i)
    {
        const VoiceLibraryEntry& entry = voice2Library()[i];
        SCOPED_TRACE(entry.token);
        const VoiceParams params = paramsFor(2, static_cast<int>(i));
        const std::vector<float> loud = renderNote(params, 60, 1.0f, 24000);
        EXPECT_TRUE(std::all_of(loud.begin(), loud.end(), [](float v) { return std::isfinite(v); }));
        EXPECT_GT(rms(loud), 0.005);
        EXPECT_LT(rms(loud), 1.0);
        // Sources without recordings and instruments with a single layer have no layers to
        // compare.
        if (entry.instrument != nullptr && entry.instrument->velocityLayerCount >= 2)
        {
            const std::vector<float> soft = renderNote(params, 60, 0.3f, 24000);
            // A factor of 1.5 is about 3.5 dB, between full velocity and roughly 38 of 127.
            EXPECT_GT(rms(loud), 1.5 * rms(soft));
        }
    }
}

// The median keeps a few unusually loud or quiet wavetables from moving the reference. With a
// reference of -20 LUFS, an instrument passes from -23 to -17.
TEST(RealSources, EverySampledInstrumentsChordIsWithin3DbOfTheWavetableMedian)
{
    std::vector<double> wavetables;
    for (std::size_t i = 0; i < voice1Library().size(); ++i)
        if (voice1Library()[i].kind == VoiceSourceKind::Wavetable)
            wavetables.push_back(levels::chordLufs(paramsFor(1, static_cast<int>(i))));
    // The exact count also guards the median against an empty list; a change to the library's
    // wavetables has to be matched here.
    ASSERT_EQ(wavetables.size(), 24u);
    const double reference = levels::median(wavetables);
    std::printf("wavetable median %.1f LUFS\n", reference);
    int sampled = 0;
    for (std::size_t i = 0; i < voice2Library().size(); ++i)
    {
        const VoiceLibraryEntry& entry = voice2Library()[i];
        if (entry.instrument == nullptr)
            continue;
        ++sampled;
        const double lufs = levels::chordLufs(paramsFor(2, static_cast<int>(i)));
        std::printf("%-20s %6.1f LUFS (%+.1f)\n", entry.token.c_str(), lufs, lufs - reference);
        EXPECT_NEAR(lufs, reference, 3.0) << entry.token;
    }
    // Without this count, a library that lost its instruments would skip every check in the loop
    // and still pass.
    EXPECT_EQ(sampled, 22);
}

TEST(RealSources, LayersGrowWithVelocityAndMeetWhereTheySwitch)
{
    for (std::size_t i = 0; i < voice2Library().size(); ++i)
    {
        const VoiceLibraryEntry& entry = voice2Library()[i];
        if (entry.instrument == nullptr || entry.instrument->velocityLayerCount < 2)
            continue;
        SCOPED_TRACE(entry.token);
        const VoiceParams params = paramsFor(2, static_cast<int>(i));
        // Inside a layer a step of one velocity adds well under 1 dB; a layer switch may add at
        // most 2 dB and never take any away.
        double previous = levels::noteLufs(params, 60, 20.0f / 127.0f);
        // Velocity 20 is the starting level, so the first comparison is 20 to 21 and each
        // instrument gets 107 of them.
        for (int v = 21; v <= 127; ++v)
        {
            const double level = levels::noteLufs(params, 60, static_cast<float>(v) / 127.0f);
            // A fall of up to 0.5 dB between neighbouring velocities is tolerated.
            EXPECT_GE(level - previous, -0.5) << "velocity " << v;
            EXPECT_LE(level - previous, 2.0) << "velocity " << v;
            // Each level is compared with its neighbour, so a failure names the velocity where the
            // jump lies.
            previous = level;
        }
    }
}

TEST(RealSources, SampledPercussionIsWithin6DbOfTheSynthesisedHits)
{
    // Both voices are muted, so the peaks come from the percussion alone. The same parameter set
    // serves all hits, with only percSound changing.
    VoiceParams params;
    params.voice1Volume = 0.0f;
    params.voice2Volume = 0.0f;
    params.percussionSamples = &material().percussion;
    const auto& library = percussionLibrary();
    std::vector<double> synthesised;
    // Leaves out the recordings, which are what is being judged, and the entries that have no
    // synthesis at all.
    for (std::size_t i = 0; i < library.size(); ++i)
        if (!library[i].sampled && library[i].synthKind != PercussionSynthKind::None)
        {
            params.percSound = static_cast<std::int32_t>(i);
            synthesised.push_back(levels::percussionPeaksDb(params, 1).front());
        }
    ASSERT_EQ(synthesised.size(), 3u);
    // With three hits the median is the middle one: peaks of -12, -9 and -8 would give -9.
    const double reference = levels::median(synthesised);
    std::printf("synthesised percussion median peak %.1f dBFS\n", reference);
    int sampled = 0;
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        if (!library[i].sampled)
            continue;
        ++sampled;
        params.percSound = static_cast<std::int32_t>(i);
        // Every returned peak is checked by itself, so a quiet one cannot hide behind louder ones
        // of the same instrument.
        for (double peak : levels::percussionPeaksDb(params, library[i].instrument->zoneCount))
        {
            std::printf("%-20s %6.1f dBFS\n", library[i].token.c_str(), peak);
            // Six decibels is about a factor of two in amplitude, so a peak may be half to twice
            // the reference.
            EXPECT_NEAR(peak, reference, 6.0) << library[i].token;
        }
    }
    EXPECT_EQ(sampled, 12);
}
