// The recordings decoded straight into the banks' storage against the general decoder followed by
// makeSampleRecording, which they replace: on the shipped material and on made-up streams, and the
// streams the direct path leaves to the general one.

#include "app/assets/EmbeddedAudio.h"
#include "app/assets/EngineAudioInstall.h"
#include "app/assets/FlacRecordings.h"
#include "engine/engine/Engine.h"
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/VoiceLibraries.h"
#include "resources/ZavrinSamplesData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace zavrin;

namespace
{

using Bytes = std::vector<char>;

// Encodes channels of floats as a FLAC stream in memory.
Bytes makeFlac(const std::vector<std::vector<float>>& channels, double sampleRate, int bits)
{
    // Declared outside the inner scope because the bytes are read only after the writer has gone.
    // Destroying the writer finishes the encoding and destroys the stream, which trims the block
    // to the size actually written.
    juce::MemoryBlock block;
    {
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(flac.createWriterFor(
            stream.get(), sampleRate, static_cast<unsigned int>(channels.size()), bits, {}, 5));
        // When no writer is made, the unique_ptr still owns the stream and frees it, and the
        // caller gets an empty vector.
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now
        // The first channel sets the length for all of them, so every other channel must hold at
        // least as many samples.
        const auto length = static_cast<int>(channels[0].size());
        juce::AudioBuffer<float> buffer(static_cast<int>(channels.size()), length);
        for (std::size_t c = 0; c < channels.size(); ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample(static_cast<int>(c), i, channels[c][static_cast<std::size_t>(i)]);
        writer->writeFromAudioSampleBuffer(buffer, 0, length);
    }
    const auto* begin = static_cast<const char*>(block.getData());
    return Bytes(begin, begin + block.getSize());
}

// Mono, 16 bits. The scope works as in makeFlac: the header is complete only once the writer is
// destroyed, so the block is copied after that.
Bytes makeWav(const std::vector<float>& samples, double sampleRate)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), sampleRate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        juce::AudioBuffer<float> buffer(1, static_cast<int>(samples.size()));
        for (std::size_t i = 0; i < samples.size(); ++i)
            buffer.setSample(0, static_cast<int>(i), samples[i]);
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    const auto* begin = static_cast<const char*>(block.getData());
    return Bytes(begin, begin + block.getSize());
}

// A plucked tone with an attack at `attackAt`, some noise and a decay.
std::vector<float> pluck(int length, int attackAt, float level, float hz, float rate, unsigned seed)
{
    std::vector<float> samples(static_cast<std::size_t>(length));
    unsigned state = seed;
    for (int i = 0; i < length; ++i)
    {
        // A linear congruential step that relies on unsigned wrap-around, so a seed gives the same
        // noise on each run. The top 24 bits divided by 2^24 lie in [0, 1), which makes the noise
        // run from -0.002 to just under 0.002.
        state = state * 1664525u + 1013904223u;
        const float noise = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.004f;
        // Negative before the attack, where the tone is held at zero, so the growing exponential
        // is never evaluated. After it the level falls by a factor of e every 0.2 s, which is 9600
        // samples at 48 kHz.
        const float t = static_cast<float>(i - attackAt) / rate;
        const float tone = i < attackAt ? 0.0f : level * std::exp(-t / 0.2f) * std::sin(6.2831855f * hz * t);
        samples[static_cast<std::size_t>(i)] = tone + noise;
    }
    return samples;
}

// The recording the general path makes of a stream: the general decoder, then makeSampleRecording.
std::shared_ptr<const SampleRecording> generalPath(const Bytes& stream, float gain, float highpassHz)
{
    std::vector<float> samples;
    double rate = 0.0;
    // A stream that even the general decoder refuses gives null, so callers assert on the result
    // before comparing with it.
    if (!decodeEmbeddedAudioMaybeMemoized(stream.data(), static_cast<int>(stream.size()), samples, rate))
        return nullptr;
    return makeSampleRecording(samples.data(), static_cast<int>(samples.size()), static_cast<float>(rate), gain,
                               highpassHz);
}

// Same samples, gain, rate and transient end, bit for bit.
::testing::AssertionResult sameRecording(const SampleRecording& made, const SampleRecording& expected)
{
    // Sizes are compared first, so the loop below can index both recordings with one counter. Only
    // the first difference is reported.
    if (made.pcm.size() != expected.pcm.size())
        return ::testing::AssertionFailure() << "length " << made.pcm.size() << " against " << expected.pcm.size();
    for (std::size_t i = 0; i < made.pcm.size(); ++i)
        if (made.pcm[i] != expected.pcm[i])
            return ::testing::AssertionFailure() << "sample " << i << ": " << made.pcm[i] << " against "
                                                 << expected.pcm[i];
    // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different,
    // and no rounding tolerance creeps in.
    if (std::bit_cast<std::uint32_t>(made.gain) != std::bit_cast<std::uint32_t>(expected.gain))
        return ::testing::AssertionFailure() << "gain " << made.gain << " against " << expected.gain;
    if (std::bit_cast<std::uint32_t>(made.assetSampleRate) != std::bit_cast<std::uint32_t>(expected.assetSampleRate))
        return ::testing::AssertionFailure() << "rate " << made.assetSampleRate << " against "
                                             << expected.assetSampleRate;
    if (made.transientEndSamples != expected.transientEndSamples)
        return ::testing::AssertionFailure() << "transient end " << made.transientEndSamples << " against "
                                             << expected.transientEndSamples;
    return ::testing::AssertionSuccess();
}

// Copies the stream, so tests can cut or alter it freely. An unknown name gives an empty vector.
Bytes shippedFlac(const char* sampleName)
{
    int size = 0;
    const char* data = ZavrinSamplesData::getNamedResource((std::string(sampleName) + "_flac").c_str(), size);
    return data != nullptr ? Bytes(data, data + size) : Bytes();
}

// A shipped recording served cut short, in place of its own stream, to an installer.
std::map<std::string, Bytes>& substitutes()
{
    // A function-local static, because the lookup below is handed over as a plain function pointer
    // and cannot capture a map of its own.
    static std::map<std::string, Bytes> streams;
    return streams;
}

const char* recordingsWithSubstitutes(const char* name, int& size)
{
    const auto found = substitutes().find(name);
    if (found == substitutes().end())
        return ZavrinSamplesData::getNamedResource(name, size);
    size = static_cast<int>(found->second.size());
    // Points into the map's own vector, so the entry must stay in place and unchanged for as long
    // as an installer may still read the stream.
    return found->second.data();
}

} // namespace

// Walks the voice 2 and percussion libraries zone by zone, rebuilds each recording through the
// general path and compares it with what the installer left in the matching slot.
TEST(FlacRecordings, EveryInstalledSlotIsTheGeneralPathsRecordingAndAllShareOneBlock)
{
    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->prepare(48000.0, 512);
    ASSERT_TRUE(installEmbeddedAudio(*engine).complete());

    // Raw addresses, not shared pointers: the set counts distinct blocks without keeping any
    // alive, which the expiry check at the end depends on.
    std::set<const void*> blocks;
    int checked = 0;
    // A failed ASSERT leaves only this lambda, and the loops go on to the next zone. That zone is
    // then missing from `checked`, so the count below fails as well.
    const auto check = [&](const SampleBank& bank, int slot, const SampleZone& zone, float highpassHz)
    {
        SCOPED_TRACE(zone.sampleName);
        const auto& installed = bank.recording(slot);
        ASSERT_NE(installed, nullptr);
        const auto expected = generalPath(shippedFlac(zone.sampleName), zone.gain, highpassHz);
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(sameRecording(*installed, *expected));
        blocks.insert(installed->storage.get());
        ++checked;
    };
    // Zone z of an instrument sits in slot firstSampleSlot + z. Entries that are not sampled have
    // no recordings to compare.
    for (const VoiceLibraryEntry& entry : voice2Library())
        if (entry.kind == VoiceSourceKind::Sampled && entry.instrument != nullptr)
            for (int z = 0; z < entry.instrument->zoneCount; ++z)
                check(engine->voice2Samples, entry.firstSampleSlot + z, entry.instrument->zones[z],
                      entry.instrument->highpassHz);
    for (const PercussionLibraryEntry& entry : percussionLibrary())
        if (entry.instrument != nullptr)
            for (int z = 0; z < entry.instrument->zoneCount; ++z)
                check(engine->percussionSamples, entry.firstSampleSlot + z, entry.instrument->zones[z], 0.0f);
    // Guards against the loops passing over slots silently: the zones visited must add up to the
    // slots of both banks.
    EXPECT_EQ(checked, voice2SampleSlotCount() + percussionSampleSlotCount());
    // Every one came the direct way, into the one block.
    EXPECT_EQ(blocks.size(), 1u);

    // The block goes with the last recording cut from it.
    const std::weak_ptr<const void> block = engine->voice2Samples.recording(0)->storage;
    // Destroying the engine drops its banks' references. The weak pointer does not hold the block,
    // so it expires only if nothing else kept a reference.
    engine.reset();
    EXPECT_TRUE(block.expired());
}

TEST(FlacRecordings, MadeUpStreamsGiveTheGeneralPathsRecording)
{
    const std::vector<float> tone = pluck(30000, 900, 0.9f, 330.0f, 48000.0f, 1);
    const std::vector<float> other = pluck(30000, 50, 0.5f, 110.0f, 48000.0f, 2);
    const std::vector<float> loud = pluck(20000, 10, 1.0f, 3000.0f, 44100.0f, 3);
    struct Case
    {
        const char* name;
        Bytes stream;
        float gain;
        float highpassHz;
    };
    // In the stereo case `other` comes first and is therefore the left channel. It differs from
    // `tone` in pitch, level and attack, so taking the right channel or a mix would show up in the
    // comparison.
    const Case cases[] = {
        {"mono 16 bits", makeFlac({tone}, 48000.0, 16), 2.0f, 0.0f},
        {"stereo keeps the left channel", makeFlac({other, tone}, 48000.0, 16), 1.0f, 0.0f},
        {"24 bits", makeFlac({tone}, 48000.0, 24), 0.8f, 0.0f},
        {"44.1 kHz with a high-pass", makeFlac({loud}, 44100.0, 16), 1.5f, 150.0f},
        {"24 bits with a high-pass", makeFlac({tone}, 96000.0, 24), 1.0f, 2000.0f},
    };
    FlacRecordingDecoder decoder; // one decoder for all, as a decoding thread uses it
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The direct path needs a length in the header; a stream without one is refused, as the
        // next test shows.
        ASSERT_GT(flacDeclaredLength(c.stream.data(), static_cast<int>(c.stream.size())), 0);
        const auto expected = generalPath(c.stream, c.gain, c.highpassHz);
        ASSERT_NE(expected, nullptr);
        // Each stream is decoded twice, into a block given by the caller and with none. Both must
        // give the same recording, and the first must also keep the given block as its storage.
        for (bool inBlock : {true, false})
        {
            const auto block = inBlock ? SampleStorageBlock::make(40000) : nullptr;
            const auto made =
                decoder.decode(c.stream.data(), static_cast<int>(c.stream.size()), c.gain, c.highpassHz, block);
            ASSERT_NE(made, nullptr);
            EXPECT_TRUE(sameRecording(*made, *expected));
            if (inBlock)
            {
                EXPECT_EQ(made->storage, block);
            }
        }
    }
}

TEST(FlacRecordings, StreamsTheDirectPathDoesNotTakeAreLeftToTheGeneralOne)
{
    const Bytes whole = makeFlac({pluck(30000, 100, 0.7f, 220.0f, 48000.0f, 4)}, 48000.0, 16);
    // Makes sure the stream is long enough for the edits below: its midpoint then lies beyond byte
    // 1000, well clear of the length field in bytes 21 to 25.
    ASSERT_GT(whole.size(), 2000u);
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    Bytes noLength = whole;
    // The 36 bits start in the low half of byte 21 and end with byte 25. The high half of byte 21
    // belongs to the bits-per-sample field, so the mask keeps it and only the length becomes zero,
    // which in FLAC means unknown.
    for (int i = 21; i < 26; ++i) // the header's 36-bit length
        noLength[static_cast<std::size_t>(i)] = static_cast<char>(i == 21 ? noLength[21] & 0xf0 : 0);
    Bytes longer = whole;
    // Byte 25 is the lowest byte of the length. 30000 is 0x7530, so it goes from 0x30 to 0x31
    // here, and to 0x2f for the shorter one, with no carry into the byte before.
    longer[25] = static_cast<char>(static_cast<unsigned char>(longer[25]) + 1); // one sample more than it holds
    Bytes shorter = whole;
    shorter[25] = static_cast<char>(static_cast<unsigned char>(shorter[25]) - 1); // one sample fewer
    Bytes damaged = whole;
    // The length stays right and only the content is wrong. FLAC frames carry checksums, so such
    // damage can be detected even though the stream is whole in size.
    damaged[whole.size() / 2] = static_cast<char>(damaged[whole.size() / 2] ^ 0x5a);
    const Bytes wav = makeWav(pluck(3000, 100, 0.7f, 220.0f, 48000.0f, 5), 48000.0);

    struct Case
    {
        const char* name;
        const Bytes* stream;
    };
    const Case cases[] = {{"cut short", &cut},       {"no length in its header", &noLength},
                          {"a longer header length", &longer}, {"a shorter header length", &shorter},
                          {"a damaged frame", &damaged},  {"not FLAC", &wav}};
    // One decoder takes all the refused streams in turn and then a good one, so state left behind
    // by a failure would spoil the last comparison.
    FlacRecordingDecoder decoder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoder.decode(c.stream->data(), static_cast<int>(c.stream->size()), 1.0f, 0.0f, nullptr), nullptr);
    }
    // The decoder is none the worse for them.
    const auto again = decoder.decode(whole.data(), static_cast<int>(whole.size()), 1.0f, 0.0f, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(sameRecording(*again, *generalPath(whole, 1.0f, 0.0f)));
}

// Serves the installer a cut stream for one zone and checks three things: the install still counts
// as complete, the slot holds the general path's recording, and the next slot is unaffected.
TEST(FlacRecordings, AnInstallerGivesAStreamTheDirectPathRefusesToTheGeneralOne)
{
    // The upright piano's first zone, cut short: the general decoder fills up the rest with silence.
    const VoiceLibraryEntry* piano = nullptr;
    for (const VoiceLibraryEntry& entry : voice2Library())
        if (entry.instrument != nullptr && std::string(entry.instrument->token) == "upright_piano")
            piano = &entry;
    ASSERT_NE(piano, nullptr);
    const SampleZone& zone = piano->instrument->zones[0];
    const Bytes whole = shippedFlac(zone.sampleName);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    // The key carries the _flac ending because the lookup receives the full resource name. This
    // must be in place before decodePending asks for the stream.
    substitutes()[std::string(zone.sampleName) + "_flac"] = cut;
    const auto expected = generalPath(cut, zone.gain, piano->instrument->highpassHz);
    ASSERT_NE(expected, nullptr);

    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->prepare(48000.0, 512);
    // Only the recordings' lookup is replaced; every name without a substitute still reaches the
    // shipped data.
    EmbeddedAudioInstaller installer(EmbeddedAudioSources{&recordingsWithSubstitutes, nullptr, nullptr});
    // Decoding and installing are separate steps, in this order, and the engine is prepared
    // beforehand because its banks have no slots until then.
    installer.decodePending(*engine);
    EXPECT_TRUE(installer.installDecoded(*engine).complete());
    const auto& installed = engine->voice2Samples.recording(piano->firstSampleSlot);
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(sameRecording(*installed, *expected));
    // Its neighbour came the direct way, whole.
    const auto& next = engine->voice2Samples.recording(piano->firstSampleSlot + 1);
    ASSERT_NE(next, nullptr);
    // Different storage shows that the cut recording was made outside the block its neighbour was
    // decoded into.
    EXPECT_NE(next->storage, installed->storage);
    // The map lives as long as the process, so an entry left in it would be served to any later
    // installer using this lookup.
    substitutes().clear();
}
