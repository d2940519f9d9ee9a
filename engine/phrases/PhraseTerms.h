#pragma once

#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// The words every phrase tool (transforms, profiling, bank analysis, naming, suggestion) measures a
// phrase in.
//
// A chord of n voices plays voices 0..n-1, voice 0 the lowest note; voice v is row 3 - v for v in
// 0..3 and row v for 4 and 5. Rows a chord does not play are never read or written by the tools.
//
// A voice mask is an 8-bit set of voices in which bit i stands for voice n-1-i: bit 0 is the highest
// voice and bit n-1 the lowest, so for four voices bit i is row i.

// The number of voices a chord size plays, at most the six rows a phrase has.
int phraseVoiceCount(PolyphonyCount voices) noexcept;

// The row that plays a voice.
int voiceRow(int voice) noexcept;

// The voice a row plays.
int rowVoice(int row) noexcept;

// True when `row` is one of the rows a chord of `voices` voices plays.
bool isVoiceRow(int row, PolyphonyCount voices) noexcept;

// The row of bit `bit` of a voice mask for `voices` voices (bit 0 is the highest voice).
int maskBitRow(int bit, PolyphonyCount voices) noexcept;

// The mask bit of a voice row for `voices` voices.
int rowMaskBit(int row, PolyphonyCount voices) noexcept;

// Steps per whole note of a step grid: 32 for 1/32 down to 2 for 1/2, and 16 for an unknown value.
int stepsPerWhole(Subdivision subdivision) noexcept;

// Length of one step in 96ths of a whole note.
int stepLength96(Subdivision subdivision) noexcept;

// The loop range of a phrase as steps that exist: both ends within 0..16, the start never past the end.
struct PhraseLoop
{
    int start = 0;
    int end = kPhraseSteps; // one past the last step

    int length() const noexcept { return end - start; }
    bool contains(int step) const noexcept { return step >= start && step < end; }
};

PhraseLoop phraseLoop(const Phrase& phrase) noexcept;

// Position of a step in 96ths of a whole note from the loop start: a multiple of 48 is a half-note
// beat, of 24 a quarter beat, of 12 an eighth.
int gridPosition(const Phrase& phrase, int step) noexcept;

// How many steps a note started at `step` in `row` may last: up to the next note of the row inside
// the loop, or up to the loop end. Zero or less for a step at or past the loop end.
int onsetRoom(const Phrase& phrase, int row, int step) noexcept;

// The voices whose row has a note starting at `step`.
std::uint8_t onsetMask(const Phrase& phrase, int step, PolyphonyCount voices) noexcept;

// The voices sounding at `step`: a note starts there, or the row's latest note at or before it still
// holds (onset + dur > step).
std::uint8_t soundingMask(const Phrase& phrase, int step, PolyphonyCount voices) noexcept;

// The steps of the loop at which some voice row starts a note, ascending.
struct OnsetSteps
{
    std::array<std::uint8_t, kPhraseSteps> steps{};
    int count = 0;

    bool empty() const noexcept { return count == 0; }
    int operator[](int i) const noexcept { return steps[static_cast<std::size_t>(i)]; }
};

OnsetSteps onsetSteps(const Phrase& phrase, PolyphonyCount voices) noexcept;

// The accent tier of a voice level: 0 for level 0, otherwise (level - 1) * 3 / (n - 1) + 1 as a real
// number in 1..4.
double accentTier(int level, PolyphonyCount voices) noexcept;

// The velocity that writes back an integral tier 0..4 for `voices` voices: the level velocity of the
// voice count the tier stands for, and 10 (silent) for tier 0.
std::uint8_t tierVelocity(int tier, PolyphonyCount voices) noexcept;

int popcount8(std::uint8_t mask) noexcept;

// Basis points of a ratio: lround(clamp(x, lo, hi) * 10000).
int basisPoints(double x, double lo = 0.0, double hi = 1.0) noexcept;

} // namespace zavrin
