/*
 * Tests chord shapes against scale templates by rotating twelve-bit masks. A mode is reduced to a
 * collection and a reference tonic, the chord's root is measured from that tonic, and the answer
 * is read as one bit of the set of fitting positions. The functions keep no state, so calls may
 * come in any order.
 */
#include "engine/chords/ScaleCollection.h"

namespace zavrin
{

namespace
{

constexpr std::uint16_t kTwelveBits = 0x0FFF;

// Bits pushed past 11 come back at the bottom: 0x091 moved up 5 gives 0x1220, and folding bit 12
// down makes it 0x221. One fold is enough for shifts of 0..11.
std::uint16_t rotateUp(std::uint16_t mask, int semitones) noexcept
{
    const unsigned low = mask & kTwelveBits;
    const unsigned wide = low << semitones;
    return static_cast<std::uint16_t>((wide | (wide >> 12)) & kTwelveBits);
}

int modeValue(TonalMode mode) noexcept
{
    const int value = static_cast<int>(mode);
    return value <= 6 ? value : 0;
}

} // namespace

// A position fits when no rotated bit lands outside the template. The major triad 0x091 against
// 0xAB5 fits at 0, 5 and 7, giving 0x0A1; an empty shape fits at all twelve positions.
std::uint16_t positionsWithinMask(std::uint16_t shape, std::uint16_t templateMask) noexcept
{
    const auto outside = static_cast<std::uint16_t>(~templateMask & kTwelveBits);
    std::uint16_t positions = 0;
    for (int p = 0; p < 12; ++p)
        if ((rotateUp(shape, p) & outside) == 0)
            positions = static_cast<std::uint16_t>(positions | (1u << p));
    return positions;
}

std::uint16_t compatiblePositions(std::uint16_t shape, ScaleCollection collection) noexcept
{
    switch (collection)
    {
    case ScaleCollection::Diatonic:
        return positionsWithinMask(shape, kDiatonicTemplate);
    case ScaleCollection::MelodicMinor:
        return positionsWithinMask(shape, kMelodicMinorTemplate);
    case ScaleCollection::HarmonicMinor:
        return positionsWithinMask(shape, kHarmonicMinorTemplate);
    case ScaleCollection::HarmonicMajor:
        return positionsWithinMask(shape, kHarmonicMajorTemplate);
    case ScaleCollection::Octatonic:
        // The results are joined, not the templates: the two masks together cover all twelve bits,
        // so a merged template would accept any shape.
        return static_cast<std::uint16_t>(positionsWithinMask(shape, kOctatonicHalfWholeTemplate) |
                                          positionsWithinMask(shape, kOctatonicWholeHalfTemplate));
    case ScaleCollection::WholeTone:
        return positionsWithinMask(shape, kWholeToneTemplate);
    case ScaleCollection::Hexatonic:
        return positionsWithinMask(shape, kHexatonicTemplate);
    }
    return 0;
}

bool fitsCollection(std::uint16_t shape, int root, ScaleCollection collection, int reference) noexcept
{
    // Root 2 against reference 9 gives -7, which wraps to 5.
    const int position = wrapPitchClass(static_cast<long long>(root) - reference);
    return (compatiblePositions(shape, collection) & (1u << position)) != 0;
}

ScaleCollection collectionOfMode(TonalMode mode) noexcept
{
    switch (static_cast<TonalMode>(modeValue(mode)))
    {
    case TonalMode::HarmonicMinor:
        return ScaleCollection::HarmonicMinor;
    case TonalMode::MelodicMinor:
        return ScaleCollection::MelodicMinor;
    case TonalMode::HarmonicMajor:
        return ScaleCollection::HarmonicMajor;
    default:
        return ScaleCollection::Diatonic;
    }
}

int referenceTonicOfMode(TonalMode mode, int tonic) noexcept
{
    // The diatonic modes sit on degrees of one major-scale collection: minor on its sixth degree,
    // dorian on its second, mixolydian on its fifth.
    switch (static_cast<TonalMode>(modeValue(mode)))
    {
    // Minor on 9, dorian on 2 and mixolydian on 7 all add up to 12 and wrap to reference tonic 0.
    case TonalMode::Minor:
        return wrapPitchClass(tonic + 3);
    case TonalMode::Dorian:
        return wrapPitchClass(tonic + 10);
    case TonalMode::Mixolydian:
        return wrapPitchClass(tonic + 5);
    default:
        return wrapPitchClass(tonic);
    }
}

bool isMajorLikeMode(TonalMode mode) noexcept
{
    // 0x49 has bits 0, 3 and 6 set, and modeValue keeps the shift within 0..6.
    return ((0x49u >> modeValue(mode)) & 1u) != 0;
}

bool fitsMode(std::uint16_t shape, int root, TonalMode mode, int tonic) noexcept
{
    return fitsCollection(shape, root, collectionOfMode(mode), referenceTonicOfMode(mode, tonic));
}

} // namespace zavrin
