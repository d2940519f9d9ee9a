#include "engine/phrases/PhraseTerms.h"
#include "engine/phrases/PhraseTransforms.h"

#include "PhraseGridText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace zavrin;
using zavrin::test::phraseFromGrid;

namespace
{

using Velocities = std::array<std::uint8_t, kPhraseSteps>;

Phrase oneNoteInRow(int row, int step, int dur = 1)
{
    Phrase phrase;
    phrase.rows[row][step] = PhraseCell{true, static_cast<std::uint8_t>(dur)};
    return phrase;
}

} // namespace

TEST(PhraseTerms, VoiceMaskBitsRunFromTheHighestVoiceDown)
{
    struct Case
    {
        int voices;
        int row;
        int expectedMask; // 0 when the row is not played
    };
    const Case cases[] = {
        // Four voices: bit i is row i, row 0 the top voice.
        {4, 0, 1},
        {4, 3, 8},
        {4, 4, 0},
        {4, 5, 0},
        // Five voices: row 4 is the top voice, the old top voice moves to bit 1, the bass to bit 4.
        {5, 4, 1},
        {5, 0, 2},
        {5, 3, 16},
        {5, 5, 0},
        // Six voices: rows 5 and 4 are the top two.
        {6, 5, 1},
        {6, 4, 2},
        {6, 0, 4},
        {6, 3, 32},
        // No voices play nothing.
        {0, 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.voices << " voices, row " << c.row);
        const Phrase phrase = oneNoteInRow(c.row, 5);
        EXPECT_EQ(onsetMask(phrase, 5, static_cast<PolyphonyCount>(c.voices)), c.expectedMask);
        EXPECT_EQ(isVoiceRow(c.row, static_cast<PolyphonyCount>(c.voices)), c.expectedMask != 0);
        if (c.expectedMask != 0)
        {
            const int bit = std::countr_zero(static_cast<unsigned>(c.expectedMask));
            EXPECT_EQ(maskBitRow(bit, static_cast<PolyphonyCount>(c.voices)), c.row);
            EXPECT_EQ(rowMaskBit(c.row, static_cast<PolyphonyCount>(c.voices)), bit);
        }
    }
}

TEST(PhraseTerms, SoundingMaskHoldsANoteForItsLengthOnly)
{
    // Row 3 (bass) holds from step 0 for 4 steps, row 0 (top) starts at 2 for one step; row 4 is not
    // played by four voices.
    const Phrase phrase = phraseFromGrid(
        {"..X.............", "................", "................", "4...............", "X2.............."},
        Velocities{});
    struct Case
    {
        int step;
        int onset;
        int sounding;
    };
    const Case cases[] = {{0, 8, 8}, {1, 0, 8}, {2, 1, 9}, {3, 0, 8}, {4, 0, 0}, {15, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(onsetMask(phrase, c.step, 4), c.onset);
        EXPECT_EQ(soundingMask(phrase, c.step, 4), c.sounding);
    }
    // The row's latest onset decides: a short note ends the hold of a long one before it.
    const Phrase cut = phraseFromGrid({"8.X............."}, Velocities{});
    EXPECT_EQ(soundingMask(cut, 1, 4), 1);
    EXPECT_EQ(soundingMask(cut, 2, 4), 1);
    EXPECT_EQ(soundingMask(cut, 3, 4), 0);
    EXPECT_EQ(soundingMask(cut, 5, 4), 0);
}

TEST(PhraseTerms, OnsetsRoomAndGridPositionFollowTheLoop)
{
    Phrase phrase = phraseFromGrid({"X...X.....X...X.", "..X............."}, Velocities{});
    phrase.loopStart = 2;
    phrase.loopEnd = 12;

    const OnsetSteps onsets = onsetSteps(phrase, 4);
    ASSERT_EQ(onsets.count, 3);
    EXPECT_EQ(onsets[0], 2);
    EXPECT_EQ(onsets[1], 4);
    EXPECT_EQ(onsets[2], 10);

    EXPECT_EQ(onsetRoom(phrase, 0, 4), 6);  // to the next note of the row
    EXPECT_EQ(onsetRoom(phrase, 0, 10), 2); // to the loop end: the note at 14 is outside
    EXPECT_EQ(onsetRoom(phrase, 1, 2), 10);
    EXPECT_EQ(onsetRoom(phrase, 0, 14), -2);
    EXPECT_EQ(onsetRoom(phrase, 0, 0), 4); // before the loop it still counts to the next note

    struct Case
    {
        Subdivision subdivision;
        int step;
        int position;
    };
    const Case cases[] = {{Subdivision::sixteenth, 6, 24},
                          {Subdivision::thirtySecond, 5, 9},
                          {Subdivision::sixteenthTriplet, 8, 24},
                          {Subdivision::eighth, 3, 12},
                          {Subdivision::half, 3, 48},
                          {static_cast<Subdivision>(9), 6, 24}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.subdivision));
        phrase.subdivision = c.subdivision;
        EXPECT_EQ(gridPosition(phrase, c.step), c.position);
    }
}

TEST(PhraseTerms, ALoopOutsideTheStepsIsReadWithinThem)
{
    Phrase phrase = oneNoteInRow(0, 15);
    phrase.loopStart = 10;
    phrase.loopEnd = 200;
    EXPECT_EQ(phraseLoop(phrase).end, kPhraseSteps);
    EXPECT_EQ(onsetSteps(phrase, 4).count, 1);
    EXPECT_EQ(onsetRoom(phrase, 0, 15), 1);

    phrase.loopStart = 40;
    EXPECT_EQ(phraseLoop(phrase).length(), 0);
    EXPECT_TRUE(onsetSteps(phrase, 4).empty());
}

TEST(PhraseTerms, TierVelocitiesAndAccentTiersMatchTheVoiceLevels)
{
    struct Case
    {
        int voices;
        std::array<int, 5> velocities; // tiers 0..4
    };
    const Case cases[] = {
        {4, {10, 39, 69, 98, 127}},
        {5, {10, 33, 57, 104, 127}},
        {6, {10, 30, 69, 88, 127}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.voices);
        const auto n = static_cast<PolyphonyCount>(c.voices);
        for (int tier = 0; tier <= 4; ++tier)
        {
            EXPECT_EQ(tierVelocity(tier, n), c.velocities[tier]) << "tier " << tier;
            // The tier of the written velocity's level is the tier, rounded.
            const double back = accentTier(phraseVoiceLevel(c.velocities[tier], c.voices), n);
            EXPECT_EQ(std::lround(back), tier) << "tier " << tier;
        }
    }
    EXPECT_DOUBLE_EQ(accentTier(2, 5), 1.75);
    EXPECT_DOUBLE_EQ(accentTier(0, 5), 0.0);
}

TEST(TextureMask, BandPatternsFollowTheOnsetIndex)
{
    struct Case
    {
        PhraseTextureMode mode;
        std::array<int, 8> masks; // onsets 0..7
    };
    const Case cases[] = {
        {PhraseTextureMode::Full, {15, 15, 15, 15, 15, 15, 15, 15}},
        {PhraseTextureMode::DropOne, {14, 13, 11, 7, 14, 13, 11, 7}},
        {PhraseTextureMode::AlternatingPairs, {10, 5, 10, 5, 10, 5, 10, 5}},
        {PhraseTextureMode::ChordAndWalk, {15, 8, 15, 4, 15, 2, 15, 1}},
        {PhraseTextureMode::ChordAndPairs, {15, 12, 15, 6, 15, 3, 15, 6}},
        {PhraseTextureMode::BuildDown, {15, 7, 6, 4, 15, 7, 6, 4}},
        {PhraseTextureMode::WalkUpDown, {8, 4, 2, 1, 2, 4, 8, 4}},
        {PhraseTextureMode::Zigzag, {8, 2, 4, 1, 4, 2, 8, 2}},
        {static_cast<PhraseTextureMode>(16), {15, 15, 15, 15, 15, 15, 15, 15}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(textureMaskForOnsetBase(c.mode, k), c.masks[k]) << "onset " << k;
    }
    // ChordAndWalk walks on through its six steps on the odd onsets 9 and 11 and wraps at 13.
    EXPECT_EQ(textureMaskForOnsetBase(PhraseTextureMode::ChordAndWalk, 9), 2);
    EXPECT_EQ(textureMaskForOnsetBase(PhraseTextureMode::ChordAndWalk, 11), 4);
    EXPECT_EQ(textureMaskForOnsetBase(PhraseTextureMode::ChordAndWalk, 13), 8);
    EXPECT_EQ(textureMaskForOnsetBase(PhraseTextureMode::WalkUp, -5), 8);
}

TEST(TextureMask, TheTopBandCoversTheExtraTopVoices)
{
    struct Case
    {
        PhraseTextureMode mode;
        int voices;
        int mask;
    };
    const Case cases[] = {
        {PhraseTextureMode::TopOnly, 4, 0b1},       {PhraseTextureMode::TopOnly, 5, 0b11},
        {PhraseTextureMode::TopOnly, 6, 0b111},     {PhraseTextureMode::BassOnly, 5, 0b10000},
        {PhraseTextureMode::BassOnly, 6, 0b100000}, {PhraseTextureMode::Full, 6, 0b111111},
        {PhraseTextureMode::PairWalk, 6, 0b110000}, // onset 0: bass pair, no top band
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " with " << c.voices);
        EXPECT_EQ(textureMaskForOnset(c.mode, 0, static_cast<PolyphonyCount>(c.voices)), c.mask);
    }
}
