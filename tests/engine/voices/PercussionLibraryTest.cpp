/*
 * Checks the list of percussion sounds and the two functions that shape how a hit fades. The list
 * is compared with a table written out here, then the lookups by token, the menu layout, the
 * parameter's choices and the filter corner ranges are checked against it. Menu position and
 * sample slot are separate numberings: a sound is picked by its index in the menu, and its
 * recordings are found from its first slot. For the fade, one function turns the decay control
 * into a start and an end in source samples, and the other turns a position in that window into a
 * gain.
 */
#include "engine/voices/PercussionLibrary.h"

#include "engine/core/ParamRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zavrin;

// Brown noise counts twice in the title, as a noise and as a recording: the 16 entries are None,
// white noise, pink noise, click and twelve sampled sounds.
TEST(PercussionLibrary, HoldsNoneThreeNoisesAndTwelveRecordingsInMenuOrder)
{
    struct Row
    {
        const char* token;
        const char* name;
        bool sampled;
        PercussionSynthKind kind;
        bool noise;
        // Slot of the first take, or -1 for a sound that has no recording.
        int firstSlot;
    };
    // Slots run in the instruments' own order, not the menu's: bass_1 starts at 1 and bass_2 at 4,
    // though both guitars stand above them here. The distance to the next start is the number of
    // takes, three for bass_1.
    const Row rows[] = {
        {"none", "None", false, PercussionSynthKind::None, false, -1},
        {"white_noise", "White Noise", false, PercussionSynthKind::WhiteNoise, true, -1},
        {"pink_noise", "Pink Noise", false, PercussionSynthKind::PinkNoise, true, -1},
        {"brown_noise", "Brown Noise", true, PercussionSynthKind::None, true, 0},
        {"click", "Click", false, PercussionSynthKind::Click, false, -1},
        {"guitar_1", "Guitar 1", true, PercussionSynthKind::None, false, 8},
        {"guitar_2", "Guitar 2", true, PercussionSynthKind::None, false, 11},
        {"bass_1", "Bass 1", true, PercussionSynthKind::None, false, 1},
        {"bass_2", "Bass 2", true, PercussionSynthKind::None, false, 4},
        {"cutting_board", "Cutting Board", true, PercussionSynthKind::None, false, 15},
        {"ep_attack", "EP Attack", true, PercussionSynthKind::None, false, 18},
        {"pvc_pipe", "PVC Pipe", true, PercussionSynthKind::None, false, 29},
        {"prepared_piano", "Prepared Piano", true, PercussionSynthKind::None, false, 24},
        {"soda_bottle", "Soda Bottle", true, PercussionSynthKind::None, false, 34},
        {"stone", "Stone", true, PercussionSynthKind::None, false, 40},
        {"wood_click", "Wood Click", true, PercussionSynthKind::None, false, 45},
    };
    const auto& library = percussionLibrary();
    // Must stop the test on a mismatch, since the loop indexes rows by the library's size.
    ASSERT_EQ(library.size(), std::size(rows));
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        const Row& row = rows[i];
        const PercussionLibraryEntry& entry = library[i];
        SCOPED_TRACE(row.token);
        EXPECT_EQ(entry.token, row.token);
        EXPECT_EQ(entry.displayName, row.name);
        EXPECT_EQ(entry.sampled, row.sampled);
        EXPECT_EQ(entry.synthKind, row.kind);
        EXPECT_EQ(entry.noiseGroup, row.noise);
        EXPECT_EQ(entry.firstSampleSlot, row.firstSlot);
        EXPECT_FALSE(entry.marked);
        // The token has to lead back to the same position.
        EXPECT_EQ(percussionIndexForToken(row.token), static_cast<int>(i));
        if (row.sampled)
        {
            // An ASSERT, because the next lines read through the pointer.
            ASSERT_NE(entry.instrument, nullptr);
            EXPECT_STREQ(entry.instrument->token, row.token);
            EXPECT_EQ(entry.soundSeconds, entry.instrument->longestZoneSeconds);
        }
        else
        {
            EXPECT_EQ(entry.instrument, nullptr);
        }
    }
    // Synthesized sounds have fixed lengths: at 48 kHz the click's 0.06 s is 2880 samples and the
    // noises' 0.15 s is 7200.
    EXPECT_EQ(library[4].soundSeconds, 0.06f);
    EXPECT_EQ(library[1].soundSeconds, 0.15f);
    EXPECT_EQ(library[0].soundSeconds, 0.0f);
    EXPECT_NEAR(library[12].soundSeconds, 0.97f, 0.001f);

    // The last instrument starts at slot 45 and has two takes, which makes 47.
    EXPECT_EQ(percussionSampleSlotCount(), 47);
    // Lookup goes by token and minds the case: "None" is only the display name of "none", so it is
    // not found and gives -1.
    EXPECT_EQ(percussionIndexForToken("None"), -1);
    EXPECT_EQ(percussionIndexForToken(""), -1);
    EXPECT_EQ(percussionChoicesString(),
              "None,White Noise,Pink Noise,Brown Noise,Click,Guitar 1,Guitar 2,Bass 1,"
              "Bass 2,Cutting Board,EP Attack,PVC Pipe,Prepared Piano,Soda Bottle,Stone,"
              "Wood Click");
}

TEST(PercussionLibrary, SoundParameterOffersTheLibraryAsItsChoices)
{
    // The registry keeps its own copy of the menu text; it must name the library's entries.
    const ParamLayoutDescriptor& sound = paramLayoutDescriptors()[static_cast<std::size_t>(ParamID::percSound)];
    // The conversion to std::string compares the text itself. A sound added, renamed or moved in
    // the library needs the same change in the registry, or a menu choice would select another
    // sound.
    EXPECT_EQ(std::string(sound.choices), percussionChoicesString());
}

TEST(PercussionLibrary, MenuPutsNoneAndTheNoisesAboveADivider)
{
    EXPECT_EQ(percussionMenuLayout(), (std::vector<int>{0, 1, 2, 3, kPercussionMenuDivider, 4, 5, 6, 7, 8, 9,
                                                        10, 11, 12, 13, 14, 15}));

    // Without a noise group there is nothing to divide; a recording whose instrument is missing is
    // left out and the first slots still count the instruments in their own order.
    const PercussionMenuRow rows[] = {
        {"click", static_cast<std::int32_t>(PercussionSynthKind::Click), false},
        {"stone", kSampledPercussion, false},
        {"no_such_recording", kSampledPercussion, true},
        {"none", static_cast<std::int32_t>(PercussionSynthKind::None), false},
    };
    // The unknown recording is dropped, leaving click, stone and none at 0, 1 and 2. It was also
    // the only row marked as noise, so no noise group remains.
    const auto library = buildPercussionLibrary(rows, percussionSampleInstruments());
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[1].token, "stone");
    EXPECT_EQ(library[1].firstSampleSlot, 40);
    // None moves to the top although it came last in the rows; the others keep their order, and no
    // divider is added.
    EXPECT_EQ(buildPercussionMenuLayout(library), (std::vector<int>{2, 0, 1}));
}

TEST(PercussionLibrary, TakesAreChosenByTheCallerNotByNote)
{
    const auto& library = percussionLibrary();
    for (const float note : {0.0f, 60.0f, 127.0f})
    {
        SCOPED_TRACE(note);
        // Starts at a wrong value, so that a function that left the offset alone would be caught.
        float offset = 5.0f;
        EXPECT_EQ(percussionZoneForNote(library[0], note, offset), -1);
        EXPECT_EQ(offset, 0.0f);
        offset = 5.0f;
        EXPECT_EQ(percussionZoneForNote(library[10], note, offset), 0);
        EXPECT_EQ(offset, 0.0f);
    }
}

TEST(PercussionLibrary, VintageCornerRangesFollowEachSoundsBody)
{
    struct Case
    {
        const char* token;
        float low;
        float high;
    };
    // A token that is not in the library gets 1000 to 3000 Hz, the same range as white noise.
    const Case cases[] = {
        {"bass_2", 100.0f, 300.0f},       {"brown_noise", 150.0f, 800.0f},   {"pink_noise", 500.0f, 2000.0f},
        {"wood_click", 2300.0f, 5900.0f}, {"white_noise", 1000.0f, 3000.0f}, {"nonsense", 1000.0f, 3000.0f},
        {"", 1000.0f, 3000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.token);
        const auto [low, high] = percussionVintageCornerRange(c.token);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST(PercussionDecayWindow, DecayMovesAThirtyMillisecondFadeThenStretchesItToTheEnd)
{
    // 48 kHz: the fade is 1440 samples; a 48000-sample recording with its transient end at 3000.
    struct Case
    {
        const char* name;
        int transientEnd;
        int length;
        float decay;
        float rate;
        int start;
        int end;
    };
    // At 0.15 or above the fade starts at the transient end; below, the start shrinks in
    // proportion, so 0.075 gives 3000 * 0.5 = 1500. The start is also held back to leave room for
    // the fade: 48000 - 1440 = 46560 for the late transient. At 44100 Hz the 30 ms are 1323
    // samples, and a recording shorter than the fade is faded over its whole length.
    const Case cases[] = {
        {"decay 1 reaches the end", 3000, 48000, 1.0f, 48000.0f, 3000, 48000},
        {"decay 0 cuts from the start", 3000, 48000, 0.0f, 48000.0f, 0, 1440},
        {"decay 0.15 cuts at the transient end", 3000, 48000, 0.15f, 48000.0f, 3000, 4440},
        {"below 0.15 the cut moves", 3000, 48000, 0.075f, 48000.0f, 1500, 2940},
        {"decay above 1 counts as 1", 3000, 48000, 7.0f, 48000.0f, 3000, 48000},
        {"negative decay counts as 0", 3000, 48000, -1.0f, 48000.0f, 0, 1440},
        {"a late transient end keeps room for the fade", 47000, 48000, 1.0f, 48000.0f, 46560, 48000},
        {"the fade is in source samples", 0, 48000, 0.0f, 44100.0f, 0, 1323},
        {"a recording shorter than the fade", 10, 1000, 0.5f, 48000.0f, 0, 1000},
        {"a recording exactly the fade", 0, 1440, 1.0f, 48000.0f, 0, 1440},
        {"no recording", 0, 0, 1.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PercussionDecayWindow w = percussionDecayWindow(c.transientEnd, c.length, c.decay, c.rate);
        EXPECT_EQ(w.fadeStart, c.start);
        EXPECT_EQ(w.fadeEnd, c.end);
    }
    // Halfway up from 0.15 the fade covers half of what follows the transient.
    const PercussionDecayWindow half = percussionDecayWindow(3000, 48000, 0.575f, 48000.0f);
    EXPECT_EQ(half.fadeStart, 3000);
    // The shortest fade ends at 4440, which leaves 43560 samples; (0.575 - 0.15) / 0.85 is one
    // half, so 21780 are added. One sample either way allows for rounding.
    EXPECT_NEAR(half.fadeEnd, 4440 + 21780, 1);
}

TEST(PercussionDecayWindow, GainFallsFromExactlyOneToExactlyZero)
{
    const PercussionDecayWindow w{1000, 2440};
    EXPECT_EQ(percussionDecayGain(0, w), 1.0f);
    EXPECT_EQ(percussionDecayGain(1000, w), 1.0f);
    EXPECT_EQ(percussionDecayGain(2440, w), 0.0f);
    EXPECT_EQ(percussionDecayGain(90000, w), 0.0f);
    // Halfway through the window the exponent is half of -2.5. Subtracting exp(-2.5) and dividing
    // by 1 - exp(-2.5) makes the curve end at exactly zero; here it gives 0.2044 / 0.9179 =
    // 0.2227.
    EXPECT_NEAR(percussionDecayGain(1720, w), (std::exp(-1.25) - std::exp(-2.5)) / (1.0 - std::exp(-2.5)),
                1e-5);
    float previous = 1.0f;
    for (int p = 1001; p < 2440; ++p)
    {
        const float g = percussionDecayGain(p, w);
        ASSERT_LT(g, previous) << p;
        // Close to the end two nearly equal numbers are subtracted, so a rounding error just below
        // zero is let through.
        ASSERT_GE(g, -1e-6f) << p;
        previous = g;
    }
    EXPECT_LT(previous, 1e-3f);
    // An empty window is a step.
    EXPECT_EQ(percussionDecayGain(5, {5, 5}), 1.0f);
    // Position 5 is both start and end, and the start wins with a gain of 1; silence begins at 6.
    EXPECT_EQ(percussionDecayGain(6, {5, 5}), 0.0f);
}
