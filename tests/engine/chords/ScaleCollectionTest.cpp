/*
 * Checks how chord shapes fit scale collections and modes, with pitch-class sets held as 12-bit
 * masks. Bit n of a shape stands for n semitones above its root; bit p of a result means that the
 * shape moved up by p lies wholly inside the scale. Positions are compared with a slow set-based
 * search and with fixed masks. The mode tests add a step: a mode and its tonic become a collection
 * and a reference tonic, from which the chord's position is measured.
 */
#include "engine/chords/ScaleCollection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

using namespace zavrin;

namespace
{

constexpr std::uint16_t kMajorTriad = 0x091;      // 0 4 7
constexpr std::uint16_t kMinorTriad = 0x089;      // 0 3 7
constexpr std::uint16_t kDominantSeventh = 0x491; // 0 4 7 10

// Reads bits 0 to 11 and drops anything above, as the code under test must do too.
std::set<int> pitchClasses(std::uint16_t mask)
{
    std::set<int> result;
    for (int pc = 0; pc < 12; ++pc)
        if ((mask >> pc) & 1u)
            result.insert(pc);
    return result;
}

// Positions found the slow way: transpose every pitch class of the shape and look it up in the template.
std::uint16_t positionsBySets(std::uint16_t shape, std::uint16_t templateMask)
{
    const std::set<int> scale = pitchClasses(templateMask);
    std::uint16_t positions = 0;
    for (int p = 0; p < 12; ++p)
    {
        // Stays true for an empty shape, which therefore fits at all twelve positions and gives
        // 0x0FFF.
        bool inside = true;
        // Take the major triad in 0xAB5, which holds 0 2 4 5 7 9 11. At p = 5 it becomes 5, 9 and
        // 12 modulo 12 = 0, all in the scale, so bit 5 is set. At p = 2 it needs 6, which is
        // missing.
        for (const int pc : pitchClasses(shape))
            inside = inside && scale.count((pc + p) % 12) == 1;
        if (inside)
            positions = static_cast<std::uint16_t>(positions | (1u << p));
    }
    return positions;
}

} // namespace

TEST(ScaleCollection, PositionsAgreeWithTransposingPitchClassSets)
{
    const std::uint16_t templates[] = {0xAB5, 0xAAD, 0x9AD, 0x9B5, 0x6DB, 0xB6D, 0x555, 0x999};
    // The step of 7 is odd, so the shapes run through all patterns of the low bits while only 586
    // of the 4096 masks are tried per template.
    for (const std::uint16_t t : templates)
        for (unsigned shape = 0; shape < 0x1000; shape += 7)
        {
            SCOPED_TRACE(testing::Message() << "template " << t << " shape " << shape);
            ASSERT_EQ(positionsWithinMask(static_cast<std::uint16_t>(shape), t),
                      positionsBySets(static_cast<std::uint16_t>(shape), t));
        }
}

TEST(ScaleCollection, HighBitsOfShapeAndTemplateAreIgnored)
{
    // 0x0A1 has bits 0, 5 and 7, the three places where a major triad fits a major scale. 0xF000
    // has nothing in its low twelve bits, so it counts as an empty shape and fits even an empty
    // template.
    EXPECT_EQ(positionsWithinMask(0xF091, 0xAB5), 0x0A1);
    EXPECT_EQ(positionsWithinMask(0x091, 0xFAB5), 0x0A1);
    EXPECT_EQ(positionsWithinMask(0xF000, 0x0000), 0x0FFF);
    EXPECT_EQ(compatiblePositions(0xF091, ScaleCollection::Diatonic), 0x0A1);
}

TEST(ScaleCollection, CompatiblePositionsOfCommonShapes)
{
    struct Case
    {
        const char* name;
        std::uint16_t shape;
        ScaleCollection collection;
        std::uint16_t expected;
    };
    // The octatonic result joins two searches: the triad fits 0x6DB at 0, 3, 6 and 9 (0x249) and
    // 0xB6D at 2, 5, 8 and 11 (0x924). Together that is 0xB6D, a set of positions that happens to
    // equal the second template. Whole tone gives 0 because its notes lie an even number of
    // semitones apart, while the triad contains a 7.
    const Case cases[] = {
        {"major triad, diatonic", kMajorTriad, ScaleCollection::Diatonic, 0x0A1},
        {"major triad, melodic minor", kMajorTriad, ScaleCollection::MelodicMinor, 0x0A0},
        {"major triad, harmonic minor", kMajorTriad, ScaleCollection::HarmonicMinor, 0x180},
        {"major triad, harmonic major", kMajorTriad, ScaleCollection::HarmonicMajor, 0x091},
        {"major triad, octatonic joins both templates", kMajorTriad, ScaleCollection::Octatonic, 0xB6D},
        {"major triad, whole tone", kMajorTriad, ScaleCollection::WholeTone, 0x000},
        {"major triad, hexatonic", kMajorTriad, ScaleCollection::Hexatonic, 0x111},
        {"minor triad, diatonic", kMinorTriad, ScaleCollection::Diatonic, 0x214},
        {"minor triad, melodic minor", kMinorTriad, ScaleCollection::MelodicMinor, 0x005},
        {"dominant seventh, diatonic", kDominantSeventh, ScaleCollection::Diatonic, 0x080},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compatiblePositions(c.shape, c.collection), c.expected);
    }
}

TEST(ScaleCollection, AnEmptyShapeFitsEverywhereAndUnknownCollectionsNowhere)
{
    for (int c = 0; c < kScaleCollectionCount; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(compatiblePositions(0, static_cast<ScaleCollection>(c)), 0x0FFF);
    }
    EXPECT_EQ(positionsWithinMask(0, 0), 0x0FFF);
    // Numbers past the last collection give 0 even for the empty shape, so a bad value never looks
    // like a fit.
    for (const int c : {7, 8, 255})
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(compatiblePositions(0, static_cast<ScaleCollection>(c)), 0);
        EXPECT_EQ(compatiblePositions(kMajorTriad, static_cast<ScaleCollection>(c)), 0);
    }
}

TEST(ScaleCollection, ModesReadTheirCollectionFromAReferenceTonic)
{
    struct Case
    {
        int mode;
        ScaleCollection collection;
        int referenceOnD; // reference tonic for a mode on D (2)
        bool majorLike;
    };
    // Some modes share the notes of a major scale on another tonic: on D, mode 1 goes up 3 to 5,
    // mode 2 down 2 to 0 and mode 3 up 5 to 7. The values 7 and 200 get the same answers as mode
    // 0.
    const Case cases[] = {
        {0, ScaleCollection::Diatonic, 2, true},       {1, ScaleCollection::Diatonic, 5, false},
        {2, ScaleCollection::Diatonic, 0, false},      {3, ScaleCollection::Diatonic, 7, true},
        {4, ScaleCollection::HarmonicMinor, 2, false}, {5, ScaleCollection::MelodicMinor, 2, false},
        {6, ScaleCollection::HarmonicMajor, 2, true},  {7, ScaleCollection::Diatonic, 2, true},
        {200, ScaleCollection::Diatonic, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const auto mode = static_cast<TonalMode>(c.mode);
        EXPECT_EQ(collectionOfMode(mode), c.collection);
        EXPECT_EQ(referenceTonicOfMode(mode, 2), c.referenceOnD);
        EXPECT_EQ(isMajorLikeMode(mode), c.majorLike);
    }
    EXPECT_EQ(referenceTonicOfMode(TonalMode::Dorian, 11), 9);
    // A tonic below 0 wraps around, so the result stays within 0 to 11.
    EXPECT_EQ(referenceTonicOfMode(TonalMode::Major, -1), 11);
}

TEST(ScaleCollection, ChordsFitModesThroughTheirReferenceTonic)
{
    struct Case
    {
        const char* name;
        std::uint16_t shape;
        int root;
        TonalMode mode;
        int tonic;
        bool fits;
    };
    // A minor reads the diatonic set from 9 + 3 = 12, which is 0, so the C triad sits at position
    // 0, a bit of 0x0A1. C minor reads it from 3, which puts the same triad at 0 - 3 + 12 = 9, a
    // bit that is missing. G7 in C minor lands on 4, outside its only position 7.
    const Case cases[] = {
        {"C major in A minor", kMajorTriad, 0, TonalMode::Minor, 9, true},
        {"C major in C minor", kMajorTriad, 0, TonalMode::Minor, 0, false},
        {"C major in C major", kMajorTriad, 0, TonalMode::Major, 0, true},
        {"C major in C mixolydian", kMajorTriad, 0, TonalMode::Mixolydian, 0, true},
        {"C major in C dorian", kMajorTriad, 0, TonalMode::Dorian, 0, false},
        {"G7 in C major", kDominantSeventh, 7, TonalMode::Major, 0, true},
        {"G7 in C harmonic minor", kDominantSeventh, 7, TonalMode::HarmonicMinor, 0, true},
        {"G7 in C minor", kDominantSeventh, 7, TonalMode::Minor, 0, false},
        {"D major in C dorian", kMajorTriad, 2, TonalMode::Dorian, 0, false},
        {"C minor in C dorian", kMinorTriad, 0, TonalMode::Dorian, 0, true},
        {"F minor in C harmonic major", kMinorTriad, 5, TonalMode::HarmonicMajor, 0, true},
        {"F minor in C major", kMinorTriad, 5, TonalMode::Major, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitsMode(c.shape, c.root, c.mode, c.tonic), c.fits);
    }
}
