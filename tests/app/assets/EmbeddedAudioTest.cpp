/*
 * Checks the decoding of embedded audio: which resource name is tried, what counts as a usable
 * file, and what a failure leaves behind. Most inputs are wave files that makeWav encodes in
 * memory, put into the fakeResources map and found again through fakeLookup, which has the
 * signature of a generated lookup function; a few come from the real recordings. Because that map
 * is static and shared, a test sets the names it needs before decoding. Outputs start with marker
 * values, so an unwanted write after a failure shows.
 */
#include "app/assets/EmbeddedAudio.h"

#include "resources/ZavrinSamplesData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<char>;

// Encodes channels of floats as a PCM WAV file in memory.
Bytes makeWav(const std::vector<std::vector<float>>& channels, double sampleRate, int bits = 16)
{
    // Must outlive the stream and the writer, which both work on it from the inner scope below.
    juce::MemoryBlock block;
    {
        // The scope ends before the block is read: destroying the writer completes the wave header
        // and destroying its stream trims the block to the bytes written.
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            stream.get(), sampleRate, static_cast<unsigned int>(channels.size()), bits, {}, 0));
        if (writer == nullptr)
            return {};
        // Released only once a writer exists; had none been created, the unique_ptr would still
        // own the stream and free it on the early return.
        stream.release(); // the writer owns it now
        // The first channel sets the length for all, so the others must be at least as long.
        const auto length = static_cast<int>(channels.empty() ? 0 : channels[0].size());
        juce::AudioBuffer<float> buffer(static_cast<int>(channels.size()), length);
        for (size_t c = 0; c < channels.size(); ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample(static_cast<int>(c), i, channels[c][static_cast<size_t>(i)]);
        writer->writeFromAudioSampleBuffer(buffer, 0, length);
    }
    const auto* begin = static_cast<const char*>(block.getData());
    return Bytes(begin, begin + block.getSize());
}

// A sawtooth that repeats after 200 samples and runs from -scale to 0.99 * scale. With scale 0.5,
// sample 0 is -0.5, sample 100 is 0 and sample 199 is 0.495, so a scale up to 1 does not clip.
std::vector<float> ramp(int length, float scale)
{
    std::vector<float> samples(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        samples[static_cast<size_t>(i)] = scale * static_cast<float>(i % 200 - 100) / 100.0f;
    return samples;
}

// A resource namespace made up by a test.
std::map<std::string, Bytes>& fakeResources()
{
    static std::map<std::string, Bytes> resources;
    return resources;
}

const char* fakeLookup(const char* name, int& size)
{
    size = 0;
    // A null name is searched as an empty one, since building a string from a null pointer is
    // undefined.
    const auto found = fakeResources().find(name == nullptr ? "" : name);
    if (found == fakeResources().end())
        return nullptr;
    size = static_cast<int>(found->second.size());
    return found->second.data();
}

Bytes realRecording(const char* resourceName)
{
    int size = 0;
    const char* data = ZavrinSamplesData::getNamedResource(resourceName, size);
    return data == nullptr ? Bytes() : Bytes(data, data + size);
}

// An ASSERT in a helper leaves just the helper, but it stops at the first wrong sample instead of
// reporting thousands.
void expectSamplesNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

} // namespace

TEST(EmbeddedAudioDecoding, LooksARecordingUpAsFlacFirstAndAsWaveOnlyWhenTheFlacIsAbsent)
{
    const auto probe = ramp(1000, 0.5f);
    const Bytes wave = makeWav({probe}, 44100.0);
    // A real FLAC at 48000 Hz against a wave at 44100 Hz: the reported rate alone tells which of
    // the two was read.
    const Bytes flac = realRecording("Bells_A3_flac");
    ASSERT_FALSE(wave.empty());
    ASSERT_FALSE(flac.empty());

    struct Case
    {
        const char* name;
        std::map<std::string, Bytes> resources;
        bool decodes;
        double sampleRate;
    };
    // The broken FLAC is the telling row. A FLAC name that exists settles the choice, even when
    // its bytes cannot be decoded and a good wave lies beside it.
    const Case cases[] = {
        {"only the wave name", {{"Probe_wav", wave}}, true, 44100.0},
        {"both names: the flac wins", {{"Probe_flac", flac}, {"Probe_wav", wave}}, true, 48000.0},
        {"only the bare name", {{"Probe", wave}}, false, 0.0},
        {"a broken flac hides the wave", {{"Probe_flac", Bytes(300, 'x')}, {"Probe_wav", wave}}, false, 0.0},
        {"nothing", {}, false, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fakeResources() = c.resources;
        std::vector<float> out;
        // An impossible rate as a marker: a failed decode must leave it at -1.
        double sampleRate = -1.0;
        ASSERT_EQ(zavrin::decodeSampleAsset(&fakeLookup, "Probe", out, sampleRate), c.decodes);
        if (!c.decodes)
        {
            EXPECT_EQ(sampleRate, -1.0);
            continue;
        }
        EXPECT_EQ(sampleRate, c.sampleRate);
        // The 44100 Hz case is the one made from the probe. The tolerance is one step of 16-bit
        // audio.
        if (c.sampleRate == 44100.0)
            expectSamplesNear(out, probe, 1.0f / 32767.0f);
    }
    fakeResources().clear();
}

TEST(EmbeddedAudioDecoding, NamesThatReachNoRecordingFail)
{
    // Callers give the bare recording name and the decoder adds the ending, so a full resource
    // name, a file name with a dot and a name in the wrong case all miss.
    const char* names[] = {nullptr, "", "Bells_A3_flac", "Bells_A3.flac", "bells_A3", "VS_035_WmBell"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name == nullptr ? "null" : name);
        std::vector<float> out;
        double sampleRate = -1.0;
        EXPECT_FALSE(zavrin::decodeSampleAsset(name, out, sampleRate));
        EXPECT_EQ(sampleRate, -1.0);
    }
    // The counterpart to the list above: the plain name is found, so those failures come from the
    // names and not from an absent recording.
    std::vector<float> out;
    double sampleRate = 0.0;
    EXPECT_TRUE(zavrin::decodeSampleAsset("Bells_A3", out, sampleRate));
    EXPECT_EQ(sampleRate, 48000.0);
}

TEST(EmbeddedAudioDecoding, KeepsTheLeftChannelOfAStereoFile)
{
    const auto left = ramp(500, 0.25f);
    // A constant right channel of another size makes a mix-down or a swap visible: at sample 100
    // the left is 0, while an average would give -0.25.
    const std::vector<float> right(500, -0.5f);
    const Bytes stereo = makeWav({left, right}, 48000.0, 24);
    std::vector<float> out;
    double sampleRate = 0.0;
    ASSERT_TRUE(zavrin::decodeEmbeddedAudioMaybeMemoized(stereo.data(), static_cast<int>(stereo.size()), out,
                                                         sampleRate));
    EXPECT_EQ(sampleRate, 48000.0);
    expectSamplesNear(out, left, 1.0f / 8388607.0f);
}

TEST(EmbeddedAudioDecoding, BlocksNoFormatCanReadLeaveTheOutputAlone)
{
    const Bytes noise(4000, static_cast<char>(0x5a));
    // One channel of length zero gives a file with a header and no samples, which has to count as
    // a failure too.
    const Bytes empty = makeWav({{}}, 44100.0);
    const Bytes wave = makeWav({ramp(100, 1.0f)}, 44100.0);
    // Twenty bytes end inside the header, before any sample data.
    const Bytes truncatedHeader(wave.begin(), wave.begin() + 20);
    struct Case
    {
        const char* name;
        const char* data;
        int size;
    };
    const Case cases[] = {
        {"null", nullptr, 100},
        {"no bytes", wave.data(), 0},
        {"negative size", wave.data(), -5},
        {"noise", noise.data(), static_cast<int>(noise.size())},
        {"a wave file without samples", empty.data(), static_cast<int>(empty.size())},
        {"a wave header cut short", truncatedHeader.data(), static_cast<int>(truncatedHeader.size())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two markers show that a failure neither clears nor resizes the vector.
        std::vector<float> out = {7.0f, 8.0f};
        double sampleRate = -1.0;
        EXPECT_FALSE(zavrin::decodeEmbeddedAudioMaybeMemoized(c.data, c.size, out, sampleRate));
        EXPECT_EQ(out, (std::vector<float>{7.0f, 8.0f}));
        EXPECT_EQ(sampleRate, -1.0);
    }
}

TEST(EmbeddedAudioDecoding, ATableIsCopiedOnlyWhenItHoldsExactly2048Samples)
{
    const auto exact = ramp(2048, 0.75f);
    // Short misses one sample and Long holds twice the length, so neither padding nor cutting is
    // accepted. Bare lacks the wave ending. Broken has 4140 bytes, as many as 2048 16-bit samples
    // with a 44-byte header take, but no header.
    fakeResources() = {
        {"Exact_wav", makeWav({exact}, 44100.0)},
        {"Short_wav", makeWav({ramp(2047, 0.75f)}, 44100.0)},
        {"Long_wav", makeWav({ramp(4096, 0.75f)}, 44100.0)},
        {"Bare", makeWav({exact}, 44100.0)},
        {"Broken_wav", Bytes(4140, 'x')},
    };
    struct Case
    {
        const char* name;
        bool decodes;
    };
    const Case cases[] = {{"Exact", true}, {"Short", false},  {"Long", false},
                          {"Bare", false}, {"Broken", false}, {"Absent", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<float, 2048> table;
        // 3 lies outside the ramp's range of -0.75 to 0.75, so one overwritten entry already
        // lowers the count below 2048.
        table.fill(3.0f);
        ASSERT_EQ(zavrin::decodeWavetableAsset(&fakeLookup, c.name, table), c.decodes);
        if (c.decodes)
            expectSamplesNear(std::vector<float>(table.begin(), table.end()), exact, 1.0f / 32767.0f);
        else
            EXPECT_EQ(std::count(table.begin(), table.end(), 3.0f), 2048);
    }
    fakeResources().clear();
}

TEST(EmbeddedAudioDecoding, OneSharedFormatManagerReadsWaveAndFlac)
{
    auto& formats = zavrin::sharedAudioFormatManager();
    // Equal addresses show that both calls return the same manager.
    EXPECT_EQ(&formats, &zavrin::sharedAudioFormatManager());
    EXPECT_NE(formats.findFormatForFileExtension(".wav"), nullptr);
    EXPECT_NE(formats.findFormatForFileExtension(".flac"), nullptr);
}

TEST(EmbeddedAudioDecoding, AStereoResourceKeepsBothChannelsAndAMonoOneFillsBoth)
{
    const std::vector<float> left = ramp(900, 0.5f);
    const std::vector<float> right = ramp(900, -0.25f);
    // Unlike decodeSampleAsset, the stereo decoder takes the full resource name and adds no
    // ending.
    fakeResources()["two_channels_wav"] = makeWav({left, right}, 32000.0);
    fakeResources()["one_channel_wav"] = makeWav({left}, 44100.0);

    std::vector<float> outLeft;
    std::vector<float> outRight;
    double rate = 0.0;
    ASSERT_TRUE(zavrin::decodeStereoAsset(&fakeLookup, "two_channels_wav", outLeft, outRight, rate));
    EXPECT_DOUBLE_EQ(rate, 32000.0);
    expectSamplesNear(outLeft, left, 1e-4f);
    expectSamplesNear(outRight, right, 1e-4f);

    // The outputs still hold the stereo result here, so the right channel must really be
    // overwritten with a copy of the left.
    ASSERT_TRUE(zavrin::decodeStereoAsset(&fakeLookup, "one_channel_wav", outLeft, outRight, rate));
    EXPECT_DOUBLE_EQ(rate, 44100.0);
    expectSamplesNear(outLeft, left, 1e-4f);
    EXPECT_EQ(outRight, outLeft);

    // An absent name leaves everything as it was.
    EXPECT_FALSE(zavrin::decodeStereoAsset(&fakeLookup, "no_such_wav", outLeft, outRight, rate));
    // The rate of the mono file from the call before, not a reset value.
    EXPECT_DOUBLE_EQ(rate, 44100.0);
    EXPECT_EQ(outLeft.size(), left.size());
}
