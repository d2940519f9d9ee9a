/*
 * Holds the measured zone rows against the typed-in table and against the note names inside the
 * sample names. The first test walks each instrument's zones in order, carrying the previous layer
 * and root along; the others look at lengths and roots zone by zone. Nothing here opens the audio
 * data.
 */
#include "resources/ExpectedRecordings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

using zavrin::test::expectedInstruments;

// "Marimba_C3_v1" of the instrument "Marimba" -> 48; -1 when the name holds no note.
int keyOfSampleName(const std::string& instrument, const std::string& sampleName)
{
    // Semitones above C, indexed from A because the letters run A to G: A is 9, B is 11, C starts
    // again at 0.
    static const int kLetterPitch[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    // Leaves room for the underscore, the letter and one more character, so the reads up to the
    // sharp test stay inside the name.
    if (sampleName.size() < instrument.size() + 3)
        return -1;
    size_t i = instrument.size() + 1;
    const char letter = sampleName[i++];
    if (letter < 'A' || letter > 'G')
        return -1;
    int pitch = kLetterPitch[letter - 'A'];
    // An 's' after the letter means sharp: "Cs3" is one semitone above "C3".
    if (sampleName[i] == 's')
    {
        ++pitch;
        ++i;
    }
    // Skipping the 's' may have reached the end of the name, so the bound is checked again.
    if (i >= sampleName.size() || sampleName[i] < '0' || sampleName[i] > '9')
        return -1;
    // MIDI octaves start at -1, hence the + 1: C3 is 0 + 12 * 4 = 48 and A0 is 9 + 12 = 21. Only a
    // single octave digit is read.
    return pitch + 12 * (sampleName[i] - '0' + 1);
}

} // namespace

TEST(SampleMeasurements, InstrumentsHaveTheirRecordingsLayersAndLongestLength)
{
    ASSERT_EQ(expectedInstruments().size(), 34u);
    for (const auto& instrument : expectedInstruments())
    {
        SCOPED_TRACE(instrument.name);
        ASSERT_EQ(static_cast<int>(instrument.zones.size()), instrument.recordings);
        float longest = 0.0f;
        int previousLayer = 0;
        // Below every real root, so the first zone of a layer passes the strict comparison.
        float previousRoot = -1.0f;
        for (const auto& zone : instrument.zones)
        {
            SCOPED_TRACE(zone.sampleName);
            const std::string name = zone.sampleName;
            // The underscore in the prefix keeps a name such as "Bass_10" from passing as
            // "Bass_1".
            EXPECT_TRUE(name == instrument.name || name.rfind(std::string(instrument.name) + "_", 0) == 0);
            // Zones are grouped by layer, softest first, and rise by root inside a layer.
            EXPECT_GE(zone.velocityLayer, previousLayer);
            EXPECT_LT(zone.velocityLayer, instrument.layers);
            if (zone.velocityLayer != previousLayer)
                previousRoot = -1.0f;
            if (instrument.pitched)
            {
                // Strictly greater, so two zones of one layer cannot share a root.
                EXPECT_GT(zone.rootNote, previousRoot);
            }
            previousRoot = zone.rootNote;
            previousLayer = zone.velocityLayer;
            EXPECT_TRUE(std::isfinite(zone.gain));
            EXPECT_GT(zone.gain, 0.0f);
            longest = std::max(longest, zone.lengthSeconds);
        }
        // After the loop this is the last zone's layer, which must be the top one.
        EXPECT_EQ(previousLayer, instrument.layers - 1);
        EXPECT_FLOAT_EQ(longest, instrument.longestSeconds);
    }
}

TEST(SampleMeasurements, LengthsRunFromATenthOfASecondToFortyThreeSeconds)
{
    float shortest = 1e9f;
    float longest = 0.0f;
    for (const auto& instrument : expectedInstruments())
        for (const auto& zone : instrument.zones)
        {
            shortest = std::min(shortest, zone.lengthSeconds);
            longest = std::max(longest, zone.lengthSeconds);
            // Rounded to 0.1 ms.
            EXPECT_NEAR(zone.lengthSeconds * 10000.0f, std::round(zone.lengthSeconds * 10000.0f), 0.01f)
                << zone.sampleName;
        }
    EXPECT_FLOAT_EQ(shortest, 0.1008f); // 4839 samples at 48 kHz
    EXPECT_FLOAT_EQ(longest, 43.3346f); // 2080063 samples
}

TEST(SampleMeasurements, RootsLieWithinHalfASemitoneOfTheNamedKey)
{
    for (const auto& instrument : expectedInstruments())
        for (const auto& zone : instrument.zones)
        {
            SCOPED_TRACE(zone.sampleName);
            if (!instrument.pitched)
            {
                EXPECT_EQ(zone.rootNote, 0.0f);
                continue;
            }
            const int key = keyOfSampleName(instrument.name, zone.sampleName);
            // 21 is A0, the lowest piano key; the bound also catches the -1 of a name that holds
            // no note.
            ASSERT_GE(key, 21);
            EXPECT_LE(std::fabs(zone.rootNote - static_cast<float>(key)), 0.5f);
        }
}
