/*
 * Exercises the getNamedResource functions of the sample, wavetable and impulse data. Queries go
 * in as C strings, and each test looks at the returned pointer, the size written through the
 * reference and the leading bytes. The expected names come from ExpectedRecordings.h, with the
 * suffix _flac or _wav added. Sets of block addresses show that different names lead to different
 * data.
 */
#include "resources/ExpectedRecordings.h"
#include "resources/ZavrinImpulsesData.h"
#include "resources/ZavrinSamplesData.h"
#include "resources/ZavrinWavetablesData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace
{

using Lookup = const char* (*)(const char*, int&);

struct Namespace
{
    const char* name;
    Lookup lookup;
};

const Namespace kNamespaces[] = {
    {"samples", &ZavrinSamplesData::getNamedResource},
    {"wavetables", &ZavrinWavetablesData::getNamedResource},
    {"impulses", &ZavrinImpulsesData::getNamedResource},
};

// Null data or a block shorter than the prefix gives false before memcmp can read past the end.
bool startsWith(const char* data, int size, const char* prefix)
{
    const auto length = static_cast<int>(std::strlen(prefix));
    return data != nullptr && size >= length && std::memcmp(data, prefix, static_cast<size_t>(length)) == 0;
}

// Computes h = 31 * h + c from 0, wrapping modulo 2^32. "Ab" gives 65 * 31 + 98 = 2113. The cast
// through signed char makes bytes above 127 count as negative on every platform, whatever the sign
// of plain char.
uint32_t nameHash(const std::string& name)
{
    uint32_t hash = 0;
    for (char c : name)
        hash = 31u * hash + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return hash;
}

} // namespace

TEST(EmbeddedLookup, FindsAResourceOnlyByItsExactNameInItsOwnNamespace)
{
    struct Case
    {
        const char* name;
        Lookup lookup;
        const char* query;
        const char* magic; // null: nothing is found
    };
    const Case cases[] = {
        {"a recording", &ZavrinSamplesData::getNamedResource, "Bells_A3_flac", "fLaC"},
        {"the file name with its dot", &ZavrinSamplesData::getNamedResource, "Bells_A3.flac", nullptr},
        {"the base name without suffix", &ZavrinSamplesData::getNamedResource, "Bells_A3", nullptr},
        {"another case", &ZavrinSamplesData::getNamedResource, "bells_A3_flac", nullptr},
        {"a trailing underscore", &ZavrinSamplesData::getNamedResource, "Bells_A3_flac_", nullptr},
        {"the other suffix", &ZavrinSamplesData::getNamedResource, "Bells_A3_wav", nullptr},
        {"a wavetable", &ZavrinWavetablesData::getNamedResource, "VS_035_WmBell_wav", "RIFF"},
        {"a wavetable among the recordings", &ZavrinSamplesData::getNamedResource, "VS_035_WmBell_wav",
         nullptr},
        {"a recording among the wavetables", &ZavrinWavetablesData::getNamedResource, "Bells_A3_flac",
         nullptr},
        {"the impulse", &ZavrinImpulsesData::getNamedResource, "Spring_verb_wav", "RIFF"},
        {"the impulse without suffix", &ZavrinImpulsesData::getNamedResource, "Spring_verb", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A size no lookup should return, so a miss that leaves the argument untouched fails the
        // check for 0.
        int size = -7;
        const char* data = c.lookup(c.query, size);
        if (c.magic == nullptr)
        {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0);
        }
        else
        {
            EXPECT_TRUE(startsWith(data, size, c.magic));
            // A plain PCM WAV header takes 44 bytes, so a wave file must hold more than its
            // header.
            EXPECT_GT(size, 44);
        }
    }
}

TEST(EmbeddedLookup, NullAndEmptyNamesFindNothing)
{
    for (const auto& space : kNamespaces)
    {
        SCOPED_TRACE(space.name);
        int size = 99;
        EXPECT_EQ(space.lookup(nullptr, size), nullptr);
        EXPECT_EQ(size, 0);
        // Set again because the lookup before has already written 0, which would hide a second one
        // that writes nothing.
        size = 99;
        EXPECT_EQ(space.lookup("", size), nullptr);
        EXPECT_EQ(size, 0);
    }
}

TEST(EmbeddedLookup, EveryRecordingIsEmbeddedAsItsOwnFlacFile)
{
    // Holds addresses, not contents: insert reports false when a second name returns a pointer
    // already seen.
    std::set<const char*> blocks;
    int voiceRecordings = 0;
    int percussionRecordings = 0;
    for (const auto& instrument : zavrin::test::expectedInstruments())
    {
        SCOPED_TRACE(instrument.name);
        EXPECT_EQ(static_cast<int>(instrument.zones.size()), instrument.recordings);
        for (const auto& zone : instrument.zones)
        {
            SCOPED_TRACE(zone.sampleName);
            int size = 0;
            const char* data =
                ZavrinSamplesData::getNamedResource((std::string(zone.sampleName) + "_flac").c_str(), size);
            ASSERT_TRUE(startsWith(data, size, "fLaC"));
            EXPECT_TRUE(blocks.insert(data).second) << "two names reach one block";
        }
        (instrument.pitched ? voiceRecordings : percussionRecordings) += instrument.recordings;
    }
    EXPECT_EQ(voiceRecordings, 767);
    EXPECT_EQ(percussionRecordings, 47);
    // 767 + 47 = 814, one distinct block for each recording.
    EXPECT_EQ(blocks.size(), 814u);
}

TEST(EmbeddedLookup, EveryWavetableIsA2048SampleWaveFile)
{
    std::set<const char*> blocks;
    for (const auto& [name, trim] : zavrin::test::kExpectedWavetables)
    {
        SCOPED_TRACE(name);
        int size = 0;
        const char* data = ZavrinWavetablesData::getNamedResource((std::string(name) + "_wav").c_str(), size);
        ASSERT_TRUE(startsWith(data, size, "RIFF"));
        // 44 header bytes + 2048 samples of 2 bytes = 4140.
        EXPECT_EQ(size, 4140);
        // In a RIFF file the form type follows the 4-byte tag and the 4-byte length, hence offset
        // 8.
        EXPECT_EQ(std::memcmp(data + 8, "WAVE", 4), 0);
        EXPECT_TRUE(blocks.insert(data).second);
    }
    EXPECT_EQ(blocks.size(), 24u);
}

TEST(EmbeddedLookup, TheSpringImpulseIsSixSecondsOfStereo24BitAudio)
{
    int size = 0;
    const char* data = ZavrinImpulsesData::getNamedResource("Spring_verb_wav", size);
    ASSERT_TRUE(startsWith(data, size, "RIFF"));
    // 44 header bytes + 6 s * 48000 frames * 2 channels * 3 bytes = 1728044.
    EXPECT_EQ(size, 1728044);
}

TEST(EmbeddedLookup, TheNameHashAloneSelectsTheResource)
{
    // Raising one character by one and lowering the next by 31 keeps h = h * 31 + c unchanged.
    struct Case
    {
        const char* name;
        Lookup lookup;
        std::string resource;
        // A different name with the same hash. "Sp" becomes "TQ": 83 * 31 + 112 = 2685 and 84 * 31
        // + 81 = 2685, so all later steps of the hash agree too.
        std::string twin;
    };
    const Case cases[] = {
        {"impulse", &ZavrinImpulsesData::getNamedResource, "Spring_verb_wav", "TQring_verb_wav"},
        {"recording", &ZavrinSamplesData::getNamedResource, "Marimba_C3_v1_flac", "Marimba_C3_v1_flbD"},
        {"wavetable", &ZavrinWavetablesData::getNamedResource, "VS_117_Sine_2Oct_wav",
         "VS_117_Sine_2Oct_wbW"},
    };
    // Ties the helper to a fixed value; the pairs below only show that two of its results are
    // equal.
    EXPECT_EQ(nameHash("Spring_verb_wav"), 0x2352659Eu);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.resource, c.twin);
        ASSERT_EQ(nameHash(c.resource), nameHash(c.twin));
        int size = 0;
        int twinSize = 0;
        const char* data = c.lookup(c.resource.c_str(), size);
        ASSERT_NE(data, nullptr);
        // A lookup that also compared the text would return null here. Two resource names with
        // equal hashes therefore could not be told apart.
        EXPECT_EQ(c.lookup(c.twin.c_str(), twinSize), data);
        EXPECT_EQ(twinSize, size);
    }
}
