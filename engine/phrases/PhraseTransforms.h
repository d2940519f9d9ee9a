#pragma once

#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"
#include "engine/core/PhraseRng.h"

#include <cstdint>

namespace zavrin
{

struct PhraseBankAnalysis;

// Sixteen patterns of chord bands for the successive onsets of a phrase. A band mask has bit 0 for
// the top band, bits 1 and 2 for the inner bands and bit 3 for the bass band.
enum class PhraseTextureMode : std::uint8_t
{
    Full = 0,
    DropOne = 1,
    PairWalk = 2,
    AlternatingPairs = 3,
    BassOnly = 4,
    TopOnly = 5,
    ChordAndWalk = 6,
    ChordAndPairs = 7,
    BuildUp = 8,
    BuildDown = 9,
    BassPedalWalk = 10,
    TopPedalWalk = 11,
    WalkUp = 12,
    WalkDown = 13,
    WalkUpDown = 14,
    Zigzag = 15,
};

// The band mask of onset `onsetIndex` (a negative index counts as 0; an unknown mode as Full).
std::uint8_t textureMaskForOnsetBase(PhraseTextureMode mode, int onsetIndex) noexcept;

// The band mask as a voice mask for `voices` voices: with five or six voices the bands move up by the
// extra voices and the top band covers all the extra top voices.
std::uint8_t textureMaskForOnset(PhraseTextureMode mode, int onsetIndex, PolyphonyCount voices) noexcept;

// The transforms below are pure functions of their arguments and the generator they draw from. None
// touches the name, loop range, step grid, loop flag or velocity profile, and none reads or writes a
// row the chord size does not play. Each predicate says whether its transform can change the phrase.

// Rotates the loop's notes, velocities and strum directions one step later (direction >= 0) or
// earlier (direction < 0), then cuts notes that would run into the next note or past the loop end.
Phrase shiftPhrase(const Phrase& phrase, int direction, PolyphonyCount voices) noexcept;
bool canShiftPhrase(const Phrase& phrase, int direction, PolyphonyCount voices) noexcept;

// Revoices some onsets with a voice set that leans away from the one they have in size and register.
Phrase applyVoicing(const Phrase& phrase, PhraseRng& rng, PolyphonyCount voices) noexcept;
bool canApplyVoicing(const Phrase& phrase, PolyphonyCount voices) noexcept;

// Draws new lengths for some notes, short ones likelier than long ones, none longer than its room.
Phrase applyDuration(const Phrase& phrase, PhraseRng& rng, PolyphonyCount voices) noexcept;
bool canApplyDuration(const Phrase& phrase, PolyphonyCount voices) noexcept;

// Writes a new accent pattern into the onset velocities around their mean tier. The analysis may be
// null and does not change the result.
Phrase applyAccent(const Phrase& phrase, PhraseRng& rng, const PhraseBankAnalysis* analysis,
                   PolyphonyCount voices) noexcept;
bool canApplyAccent(const Phrase& phrase, const PhraseBankAnalysis* analysis, PolyphonyCount voices) noexcept;

// Removes onsets (direction < 0), quiet and off-beat ones first, or adds onsets in step with the
// phrase's spacing (direction >= 0). A sparse phrase asked to thin out may gain notes instead. The
// analysis may be null and does not change the result.
Phrase applyDensity(const Phrase& phrase, int direction, PhraseRng& rng, const PhraseBankAnalysis* analysis,
                    PolyphonyCount voices) noexcept;
bool canApplyDensity(const Phrase& phrase, int direction, PolyphonyCount voices) noexcept;

// A voice mask that differs from `mask` in size and register: sizes far from its size and voices on
// the other side of the chord are likelier. Returns `mask` when nothing can be drawn.
std::uint8_t drawContradictoryVoicing(std::uint8_t mask, PhraseRng& rng, PolyphonyCount voices) noexcept;

} // namespace zavrin
