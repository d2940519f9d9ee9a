#pragma once

#include "engine/chords/Chord.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// The broad kind of a chord form, as the tonal analysis and suggestion weigh it.
enum class FormCategory : std::uint8_t
{
    major = 0,
    majorSeventh = 1,
    dominant = 2,
    minor = 3,
    minorSeventh = 4,
    minorMajorSeventh = 5,
    halfDiminished = 6,
    diminished = 7,
    augmented = 8,
    suspended = 9,
    fragment = 10, // fewer than three pitch classes
};

// Features of one catalogue form, computed once from its intervals and family.
struct FormDescriptor
{
    std::uint16_t pitchClassMask = 0; // the form's interval mask
    FormCategory category = FormCategory::major;
    bool seventh = false;      // interval 10 or 11
    bool majorSeventh = false; // interval 11
    bool sixth = false;        // interval 9
    bool suspended = false;    // 2 or 5, with neither 3 nor 4
    bool ninth = false;        // 14
    bool eleventh = false;     // 17
    bool thirteenth = false;   // 21
    bool addedTone = false;    // 2, 14, 17 or 18 on a form neither suspended nor with a seventh
    bool alteredDominant = false;
    bool symmetricFamily = false; // half-diminished, diminished or augmented family
    std::int32_t pitchClassCount = 0;
};

inline constexpr int kFormDescriptorCount = 64;
inline constexpr FormDescriptor kEmptyDescriptor{};

// One descriptor per form id 0..63; ids beyond the catalogue stay all zero. Built once, on first use.
const std::array<FormDescriptor, kFormDescriptorCount>& formDescriptors();

// The descriptor of a form, or kEmptyDescriptor for an id outside 0..63.
const FormDescriptor& descriptorFor(std::int16_t formId);

// Whether the descriptor is of a plain triad: three pitch classes, major, minor or diminished.
bool isPlainTriad(const FormDescriptor& descriptor) noexcept;

// The set of pitch classes among a chord's notes, bit i for pitch class i.
std::uint16_t chordPitchClassMask(const Chord& chord) noexcept;

// The set of (interval mod 12) over a form's intervals; 0 for an id outside the catalogue.
std::uint16_t formIntervalMask(std::int16_t formId);

// Whether a pad's root and form still describe its notes: the chord they build, with the pad's
// own rootless flag and note count, has the same pitch classes as the pad.
bool hasTrustedChordIdentity(const Chord& chord);

// Whether some non-empty pad holds exactly this root and form, trusted or not.
bool workingBankHasExactId(const std::array<Chord, 16>& bank, ChordId id) noexcept;

} // namespace zavrin
