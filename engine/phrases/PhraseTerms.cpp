/*
 * Converts between the voices of a chord, the rows of a phrase and the bits of a voice mask, and
 * measures steps, onsets and accents in those terms. Mask work goes from bit to voice to row and
 * stops at the chord's voice count, which leaves unplayed rows out. Loop measures take their
 * bounds from phraseLoop, so the raw loop fields are limited in one place. Nothing here changes a
 * phrase or keeps state between calls.
 */
#include "engine/phrases/PhraseTerms.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zavrin
{

namespace
{

const PhraseCell& cellAt(const Phrase& phrase, int row, int step) noexcept
{
    return phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
}

} // namespace

int phraseVoiceCount(PolyphonyCount voices) noexcept
{
    return std::min<int>(voices, kPhraseRows);
}

int voiceRow(int voice) noexcept
{
    return voice < 4 ? 3 - voice : voice;
}

// The formula is its own inverse, so it has to change together with voiceRow.
int rowVoice(int row) noexcept
{
    return row < 4 ? 3 - row : row;
}

bool isVoiceRow(int row, PolyphonyCount voices) noexcept
{
    return row >= 0 && row < kPhraseRows && rowVoice(row) < phraseVoiceCount(voices);
}

// With six voices, bit 0 is voice 5 on row 5, bit 2 is voice 3 on row 0 and bit 5 is voice 0 on
// row 3.
int maskBitRow(int bit, PolyphonyCount voices) noexcept
{
    return voiceRow(phraseVoiceCount(voices) - 1 - bit);
}

int rowMaskBit(int row, PolyphonyCount voices) noexcept
{
    return phraseVoiceCount(voices) - 1 - rowVoice(row);
}

int stepsPerWhole(Subdivision subdivision) noexcept
{
    const auto index = static_cast<std::size_t>(subdivision);
    return index < kSubdivisionStepsPerWhole.size() ? kSubdivisionStepsPerWhole[index] : 16;
}

int stepLength96(Subdivision subdivision) noexcept
{
    return 96 / stepsPerWhole(subdivision);
}

PhraseLoop phraseLoop(const Phrase& phrase) noexcept
{
    PhraseLoop loop;
    // The start is capped first because std::clamp needs a lower bound that does not exceed the
    // upper one.
    loop.start = std::min<int>(phrase.loopStart, kPhraseSteps);
    loop.end = std::clamp<int>(phrase.loopEnd, loop.start, kPhraseSteps);
    return loop;
}

int gridPosition(const Phrase& phrase, int step) noexcept
{
    return (step - phraseLoop(phrase).start) * 96 / stepsPerWhole(phrase.subdivision);
}

int onsetRoom(const Phrase& phrase, int row, int step) noexcept
{
    const PhraseLoop loop = phraseLoop(phrase);
    for (int k = step + 1; k < loop.end; ++k)
        if (cellAt(phrase, row, k).on)
            return k - step;
    return loop.end - step;
}

std::uint8_t onsetMask(const Phrase& phrase, int step, PolyphonyCount voices) noexcept
{
    const int n = phraseVoiceCount(voices);
    unsigned mask = 0;
    for (int bit = 0; bit < n; ++bit)
        if (cellAt(phrase, maskBitRow(bit, voices), step).on)
            mask |= 1u << bit;
    return static_cast<std::uint8_t>(mask);
}

std::uint8_t soundingMask(const Phrase& phrase, int step, PolyphonyCount voices) noexcept
{
    const int n = phraseVoiceCount(voices);
    unsigned mask = 0;
    for (int bit = 0; bit < n; ++bit)
    {
        const int row = maskBitRow(bit, voices);
        // The search goes back to step 0, not to the loop start, and ends at the nearest note: a
        // later note cuts off an earlier one of its row, however long that was.
        for (int k = step; k >= 0; --k)
        {
            const PhraseCell& cell = cellAt(phrase, row, k);
            if (!cell.on)
                continue;
            if (k + cell.dur > step)
                mask |= 1u << bit;
            break;
        }
    }
    return static_cast<std::uint8_t>(mask);
}

OnsetSteps onsetSteps(const Phrase& phrase, PolyphonyCount voices) noexcept
{
    OnsetSteps onsets;
    const PhraseLoop loop = phraseLoop(phrase);
    for (int s = loop.start; s < loop.end; ++s)
        if (onsetMask(phrase, s, voices) != 0)
            onsets.steps[static_cast<std::size_t>(onsets.count++)] = static_cast<std::uint8_t>(s);
    return onsets;
}

double accentTier(int level, PolyphonyCount voices) noexcept
{
    if (level <= 0)
        return 0.0;
    const int n = std::max(phraseVoiceCount(voices), 1);
    // A single voice has only one level, the loudest.
    if (n == 1)
        return 4.0;
    return static_cast<double>(level - 1) * 3.0 / static_cast<double>(n - 1) + 1.0;
}

std::uint8_t tierVelocity(int tier, PolyphonyCount voices) noexcept
{
    if (tier <= 0)
        return 10;
    const int n = std::max(phraseVoiceCount(voices), 1);
    const int t = std::min(tier, 4);
    // With six voices tier 2 becomes lround(1 * 5 / 3.0) + 1 = level 3, which accentTier reads
    // back as 2.2 and so rounds to tier 2 again.
    const int level = std::min(static_cast<int>(std::lround((t - 1) * (n - 1) / 3.0)) + 1, n);
    return phraseLevelVelocity(level, n);
}

int popcount8(std::uint8_t mask) noexcept
{
    return std::popcount(static_cast<unsigned>(mask));
}

int basisPoints(double x, double lo, double hi) noexcept
{
    // NaN would pass through std::clamp and leave lround without a defined result.
    if (std::isnan(x))
        return 0;
    return static_cast<int>(std::lround(std::clamp(x, lo, hi) * 10000.0));
}

} // namespace zavrin
