#pragma once

#include <array>
#include <cstdint>

namespace zavrin
{

// The pitch-class collections keys are reasoned about with. Each has a template: a mask relative
// to the collection's reference tonic (bit 0), bits 0..11 for the twelve semitones above it.
enum class ScaleCollection : std::uint8_t
{
    Diatonic = 0,
    MelodicMinor = 1,
    HarmonicMinor = 2,
    HarmonicMajor = 3,
    Octatonic = 4, // two templates: the two modes that start on the reference pitch class
    WholeTone = 5,
    Hexatonic = 6,
};

inline constexpr int kScaleCollectionCount = 7;

inline constexpr std::uint16_t kDiatonicTemplate = 0xAB5;
inline constexpr std::uint16_t kMelodicMinorTemplate = 0xAAD;
inline constexpr std::uint16_t kHarmonicMinorTemplate = 0x9AD;
inline constexpr std::uint16_t kHarmonicMajorTemplate = 0x9B5;
inline constexpr std::uint16_t kOctatonicHalfWholeTemplate = 0x6DB;
inline constexpr std::uint16_t kOctatonicWholeHalfTemplate = 0xB6D;
inline constexpr std::uint16_t kWholeToneTemplate = 0x555;
inline constexpr std::uint16_t kHexatonicTemplate = 0x999;

// A key: one collection read from one reference tonic, named by its tonic and its mode.
enum class TonalMode : std::uint8_t
{
    Major = 0,
    Minor = 1,
    Dorian = 2,
    Mixolydian = 3,
    HarmonicMinor = 4,
    MelodicMinor = 5,
    HarmonicMajor = 6,
};

inline constexpr std::array<TonalMode, 7> kAllModes = {
    TonalMode::Major,         TonalMode::Minor,        TonalMode::Dorian,       TonalMode::Mixolydian,
    TonalMode::HarmonicMinor, TonalMode::MelodicMinor, TonalMode::HarmonicMajor};

// Remainder modulo 12 in 0..11, also for negative values.
constexpr int wrapPitchClass(long long value) noexcept
{
    return static_cast<int>(((value % 12) + 12) % 12);
}

// Bit p set when the shape rotated up by p semitones lies wholly inside the template. Bits 12..15
// of either argument are ignored, and of the result are 0.
std::uint16_t positionsWithinMask(std::uint16_t shape, std::uint16_t templateMask) noexcept;

// positionsWithinMask against the collection's template (both templates joined for the octatonic
// collection); 0 for a value that names no collection.
std::uint16_t compatiblePositions(std::uint16_t shape, ScaleCollection collection) noexcept;

// Whether a chord of this shape on `root` uses only notes of the collection at reference tonic `reference`.
bool fitsCollection(std::uint16_t shape, int root, ScaleCollection collection, int reference) noexcept;

// The collection a mode is read from; values above 6 read as Major.
ScaleCollection collectionOfMode(TonalMode mode) noexcept;

// The reference tonic of the mode's collection for a mode on `tonic`, 0..11.
int referenceTonicOfMode(TonalMode mode, int tonic) noexcept;

// Major, Mixolydian and HarmonicMajor; every other mode is minor-like (values above 6 read as Major).
bool isMajorLikeMode(TonalMode mode) noexcept;

// Whether a chord of this shape on `root` fits mode `mode` on `tonic`.
bool fitsMode(std::uint16_t shape, int root, TonalMode mode, int tonic) noexcept;

} // namespace zavrin
