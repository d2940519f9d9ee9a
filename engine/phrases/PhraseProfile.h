#pragma once

#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"

#include <cstdint>

namespace zavrin
{

struct PhraseBankAnalysis;

// What a phrase does musically, measured over the onsets of its loop. Ratios are basis points:
// 0..10000 for 0..1, and -10000..10000 for the signed fields. A phrase without onsets carries only its
// frame, `hasOnsets` false, `density` and `polyphony`; the rest stays 0.
struct PhraseProfile
{
    std::uint8_t subdivision = 0;
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;
    bool hasOnsets = false;
    std::uint16_t density = 0;       // onset steps per loop step
    std::uint16_t offbeatShare = 0;  // onsets off the quarter beats
    std::uint16_t onbeatShare = 0;   // onsets on a quarter beat
    std::uint16_t meanLevel = 0;     // mean voice level / voices
    std::uint16_t levelRange = 0;    // (loudest - quietest level) / voices
    std::uint16_t beatAccent = 0;    // how much louder the quarter beats are (correlation, >= 0)
    std::int16_t levelTrend = 0;     // second half against first half
    std::int16_t endingLift = 0;     // last onset against the mean
    std::uint16_t arch = 0;          // how much louder the middle is (correlation, >= 0)
    std::uint16_t registerDepth = 0; // 0 top voice .. 10000 lowest voice
    std::uint16_t span = 0;          // range of voices that sound, over the chord
    std::uint16_t thickness = 0;     // mean sounding voices / voices
    std::int32_t polyphony = 0;      // the voice count measured with
    std::uint16_t repeatShare = 0;   // onsets sounding the same voices as the previous one
    std::uint16_t stepwiseShare = 0; // single-voice moves to a neighbouring voice
    std::int16_t stepDirection = 0;  // mean of those moves: negative rises in pitch, positive falls
    std::uint16_t sustain = 0;       // mean note length over its room
};

enum class RhythmFunction : std::uint8_t
{
    Steady = 0,
    Offbeat = 1,
    Anticipating = 2,
    Stabs = 3,
    CounterRhythm = 4,
    Fill = 5,
    Sparse = 6,
    Drive = 7,
};

inline constexpr int kRhythmFunctionCount = 8;

enum class PhraseTexture : std::uint8_t
{
    BlockChords = 0,
    Shifting = 1,
    Alternating = 2,
    BassPedal = 3,
    TopPedal = 4,
    Melodic = 5,
};

enum class PhraseMotion : std::uint8_t
{
    Static = 0,
    Rising = 1,
    Falling = 2,
    Oscillating = 3,
    Roaming = 4,
    // Only the generators use these two, for block chords that gain or lose voices; the
    // classification never gives them.
    Thickening = 5,
    Thinning = 6,
};

enum class DynamicShape : std::uint8_t
{
    Flat = 0,
    Building = 1,
    Fading = 2,
    Swelling = 3,
    Terminal = 4,
};

// The musical role of a phrase, as the phrase tools classify it.
struct PhraseFunction
{
    RhythmFunction rhythm = RhythmFunction::Steady;
    PhraseTexture texture = PhraseTexture::BlockChords;
    PhraseMotion motion = PhraseMotion::Static;
    DynamicShape shape = DynamicShape::Flat;

    friend bool operator==(const PhraseFunction&, const PhraseFunction&) noexcept = default;
};

// Measures a phrase for a chord of `voices` voices. The analysis is accepted for symmetry with the
// other phrase tools and not read; callers pass null.
PhraseProfile profilePhrase(const Phrase& phrase, const PhraseBankAnalysis* analysis,
                            PolyphonyCount voices) noexcept;

// Classifies a measured phrase. When `confidence` is not null it receives how sure the rhythm
// decision is, in basis points.
PhraseFunction inferPhraseFunction(const PhraseProfile& profile, std::uint16_t* confidence) noexcept;

// The mean number of sounding voices relative to a four-voice chord, in basis points.
int thicknessOfFour(const PhraseProfile& profile) noexcept;

} // namespace zavrin
