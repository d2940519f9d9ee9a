/*
 * Makes edited copies of a phrase: rotated by a step, revoiced, with other note lengths, with
 * other accents, or with more or fewer onsets. The random edits first list the onsets or notes
 * they may touch, then draw from the caller's generator, so the order and number of draws is part
 * of the result. Voicing, duration and accent start again from the source when a draw changed
 * nothing, and return the source unchanged once their attempts run out. Edits that move, add or
 * remove notes end with clampDurations, which restores the rule that a note stops before the next
 * one of its row and at the loop end. Texture masks for onset patterns are worked out here as
 * well.
 */
#include "engine/phrases/PhraseTransforms.h"

#include "engine/phrases/PhraseTerms.h"
#include "engine/phrases/WeightedDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace zavrin
{

namespace
{

// How often a random edit is drawn before it gives up and returns its input.
constexpr int kAttempts = 8;
constexpr std::uint8_t kSilentVelocity = 10;

PhraseCell& cellAt(Phrase& phrase, int row, int step) noexcept
{
    return phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
}

const PhraseCell& cellAt(const Phrase& phrase, int row, int step) noexcept
{
    return phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
}

std::uint8_t& velocityAt(Phrase& phrase, int step) noexcept
{
    return phrase.velocities[static_cast<std::size_t>(step)];
}

int velocityAt(const Phrase& phrase, int step) noexcept
{
    return phrase.velocities[static_cast<std::size_t>(step)];
}

// Cuts every note of the loop's voice rows to its room, so no note runs into the next note of its row
// or past the loop end.
void clampDurations(Phrase& phrase, PolyphonyCount voices) noexcept
{
    const PhraseLoop loop = phraseLoop(phrase);
    for (int row = 0; row < kPhraseRows; ++row)
    {
        if (!isVoiceRow(row, voices))
            continue;
        // Inside the loop the room is at least 1, so the cut itself never brings a duration down
        // to 0.
        for (int s = loop.start; s < loop.end; ++s)
        {
            PhraseCell& cell = cellAt(phrase, row, s);
            if (cell.on)
                cell.dur = static_cast<std::uint8_t>(std::min<int>(cell.dur, onsetRoom(phrase, row, s)));
        }
    }
}

// Turns off the note at `step` of `row` and every cell it covered.
void clearNote(Phrase& phrase, int row, int step) noexcept
{
    // The lower limit of 1 clears the onset cell even if its duration is 0, and the upper limit
    // keeps a long note from running past the row's array.
    const int end = std::min(step + std::max<int>(cellAt(phrase, row, step).dur, 1), kPhraseSteps);
    for (int k = step; k < end; ++k)
        cellAt(phrase, row, k) = PhraseCell{};
}

// Goes from velocity to voice level to real tier and rounds to a whole tier, the form tierVelocity
// takes back.
int roundedTier(int velocity, PolyphonyCount voices) noexcept
{
    const int n = std::max(phraseVoiceCount(voices), 1);
    return static_cast<int>(std::lround(accentTier(phraseVoiceLevel(velocity, n), voices)));
}

} // namespace

// Gives the pattern for a four-voice chord, where bit 3 is the lowest voice and bit 0 the highest.
// Each pattern repeats over the onset index, not over the step, so rests do not advance it. A
// negative index counts as 0, and a mode outside the enum plays the full chord.
std::uint8_t textureMaskForOnsetBase(PhraseTextureMode mode, int onsetIndex) noexcept
{
    const int k = std::max(onsetIndex, 0);
    switch (mode)
    {
    case PhraseTextureMode::Full:
        return 15;
    case PhraseTextureMode::DropOne:
    {
        constexpr std::uint8_t masks[] = {14, 13, 11, 7};
        return masks[k % 4];
    }
    case PhraseTextureMode::PairWalk:
    {
        constexpr std::uint8_t masks[] = {12, 6, 3, 6};
        return masks[k % 4];
    }
    case PhraseTextureMode::AlternatingPairs:
        return k % 2 == 0 ? 10 : 5;
    case PhraseTextureMode::BassOnly:
        return 8;
    case PhraseTextureMode::TopOnly:
        return 1;
    case PhraseTextureMode::ChordAndWalk:
    {
        constexpr std::uint8_t masks[] = {8, 4, 2, 1, 2, 4};
        // Even onsets play the chord and odd ones take the next walk entry: onset 5 gives index (5
        // - 1) / 2 = 2, which is mask 2.
        return k % 2 == 0 ? 15 : masks[((k - 1) / 2) % 6];
    }
    case PhraseTextureMode::ChordAndPairs:
    {
        constexpr std::uint8_t masks[] = {12, 6, 3, 6};
        return k % 2 == 0 ? 15 : masks[((k - 1) / 2) % 4];
    }
    case PhraseTextureMode::BuildUp:
    {
        constexpr std::uint8_t masks[] = {4, 6, 7, 15};
        return masks[k % 4];
    }
    case PhraseTextureMode::BuildDown:
    {
        constexpr std::uint8_t masks[] = {15, 7, 6, 4};
        return masks[k % 4];
    }
    case PhraseTextureMode::BassPedalWalk:
    {
        constexpr std::uint8_t masks[] = {12, 10, 9, 10};
        return masks[k % 4];
    }
    case PhraseTextureMode::TopPedalWalk:
    {
        constexpr std::uint8_t masks[] = {3, 5, 9, 5};
        return masks[k % 4];
    }
    case PhraseTextureMode::WalkUp:
    {
        constexpr std::uint8_t masks[] = {8, 4, 2, 1};
        return masks[k % 4];
    }
    case PhraseTextureMode::WalkDown:
    {
        constexpr std::uint8_t masks[] = {1, 2, 4, 8};
        return masks[k % 4];
    }
    case PhraseTextureMode::WalkUpDown:
    {
        constexpr std::uint8_t masks[] = {8, 4, 2, 1, 2, 4};
        return masks[k % 6];
    }
    case PhraseTextureMode::Zigzag:
    {
        constexpr std::uint8_t masks[] = {8, 2, 4, 1, 4, 2};
        return masks[k % 6];
    }
    }
    return 15;
}

std::uint8_t textureMaskForOnset(PhraseTextureMode mode, int onsetIndex, PolyphonyCount voices) noexcept
{
    const unsigned base = textureMaskForOnsetBase(mode, onsetIndex);
    const int extra = std::max(phraseVoiceCount(voices) - 4, 0);
    // Shifting keeps the four base voices at the bottom of a larger chord, and the voices above
    // them follow the base's top voice. With six voices, base 8 becomes 32 (lowest voice alone),
    // while base 1 becomes 4 | 3 = 7 (the three highest). With four voices or fewer the base mask
    // stays as it is.
    unsigned mask = base << extra;
    if ((base & 1u) != 0)
        mask |= (1u << extra) - 1u;
    return static_cast<std::uint8_t>(mask);
}

// Draws a voicing that tends to differ from `mask` both in its number of voices and in its
// register. The result can still equal the input, so a caller that needs a change has to compare.
std::uint8_t drawContradictoryVoicing(std::uint8_t mask, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    const int n = phraseVoiceCount(voices);
    if (n <= 0)
        return mask;

    const int c = popcount8(static_cast<std::uint8_t>(mask & 0x3Fu));
    WeightedList sizes;
    // Sizes far from the present count weigh most: with one of four voices set, sizes 1 to 4 weigh
    // 1, 4, 7 and 10.
    for (int k = 1; k <= n; ++k)
        sizes.add(k, 3 * std::abs(k - c) + 1);
    const int f = sizes.draw(rng);
    // Whatever the draw returns, a negative value included, the target stays within 1..n.
    const int target = std::min(std::max(f, 0), n - 1) + 1;

    int setBits = 0;
    int positionSum = 0;
    for (int bit = 0; bit < n; ++bit)
    {
        if ((mask >> bit) & 1u)
        {
            ++setBits;
            positionSum += bit;
        }
    }
    const double centre = (n - 1) / 2.0;
    // An empty mask takes the centre as its mean, which avoids a division by zero and makes it
    // count as not upper.
    const double mean = setBits > 0 ? static_cast<double>(positionSum) / setBits : centre;
    // A mask in the upper voices (low bit positions) leans down, any other leans up.
    const bool upper = centre > mean;

    WeightedList positions;
    // For four voices the weights of bits 0 to 3 are 1, 4, 7, 10 after an upper mask, pulling
    // towards the lower voices, and 10, 7, 4, 1 otherwise.
    for (int k = 0; k < n; ++k)
        positions.add(k, upper ? 3 * k + 1 : 3 * (n - 1 - k) + 1);

    unsigned result = 0;
    for (int i = 0; i < target; ++i)
    {
        const int position = positions.take(rng);
        if (position < 0)
            break;
        result |= 1u << position;
    }
    return result == 0 ? mask : static_cast<std::uint8_t>(result);
}

// Rotates the loop by one step, later for a direction of zero or more and earlier for a negative
// one. Steps outside the loop and rows the chord does not play stay as they were. Shifting back
// need not restore the phrase, because durations may have been cut on the way.
Phrase shiftPhrase(const Phrase& phrase, int direction, PolyphonyCount voices) noexcept
{
    const PhraseLoop loop = phraseLoop(phrase);
    if (loop.length() < 2 || onsetSteps(phrase, voices).empty())
        return phrase;

    const int len = loop.length();
    Phrase result = phrase;
    for (int k = 0; k < len; ++k)
    {
        // Adding len keeps the left side of % from going negative: in a loop of 16, step 0 takes
        // its content from (0 - 1 + 16) % 16 = 15. Reading from `phrase` and writing to `result`
        // means no step is overwritten before it is read.
        const int from = loop.start + (direction >= 0 ? (k - 1 + len) % len : (k + 1) % len);
        const int to = loop.start + k;
        for (int row = 0; row < kPhraseRows; ++row)
            if (isVoiceRow(row, voices))
                cellAt(result, row, to) = cellAt(phrase, row, from);
        // Velocity and strum direction travel with the notes, so each onset keeps its accent and
        // stroke.
        velocityAt(result, to) = static_cast<std::uint8_t>(velocityAt(phrase, from));
        result.strumDirections[static_cast<std::size_t>(to)] =
            phrase.strumDirections[static_cast<std::size_t>(from)];
    }
    // A note moved later may no longer fit: in a loop of 16, a note of 4 steps at step 12 lands on
    // 13 and is cut to 3.
    clampDurations(result, voices);
    return result;
}

// Carries out the shift and compares, so a loop whose steps are all alike, or one without onsets,
// reports false.
bool canShiftPhrase(const Phrase& phrase, int direction, PolyphonyCount voices) noexcept
{
    if (phraseLoop(phrase).length() < 2)
        return false;
    return !(shiftPhrase(phrase, direction, voices) == phrase);
}

bool canApplyVoicing(const Phrase& phrase, PolyphonyCount voices) noexcept
{
    return phraseVoiceCount(voices) != 0 && !onsetSteps(phrase, voices).empty();
}

// Redraws which voices sound at some of the onsets. The onset steps, their velocities and their
// strum directions are kept, and at least one voice remains wherever a new mask is used.
Phrase applyVoicing(const Phrase& phrase, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    if (!canApplyVoicing(phrase, voices))
        return phrase;

    const int n = phraseVoiceCount(voices);
    const OnsetSteps onsets = onsetSteps(phrase, voices);
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        // The share of onsets to revoice is drawn anew per attempt, between 0.4 and 0.8.
        const double p = 0.4 + 0.4 * rng.nextFloat01();
        Phrase result = phrase;
        bool changed = false;
        for (int i = 0; i < onsets.count; ++i)
        {
            const int s = onsets[i];
            if (!(rng.nextFloat01() < p))
                continue;
            const std::uint8_t before = onsetMask(phrase, s, voices);
            const std::uint8_t after = drawContradictoryVoicing(before, rng, voices);
            if (after == before)
                continue;

            // The longest note at this step is measured before any is cleared, since clearing
            // resets durations. Voices that join take this length, while voices that stay keep
            // their own: if a lone bass of 4 steps becomes the two top voices, both last 4 steps.
            int held = 1;
            for (int bit = 0; bit < n; ++bit)
            {
                const PhraseCell& cell = cellAt(result, maskBitRow(bit, voices), s);
                if (cell.on)
                    held = std::max<int>(held, cell.dur);
            }
            for (int bit = 0; bit < n; ++bit)
            {
                const int row = maskBitRow(bit, voices);
                PhraseCell& cell = cellAt(result, row, s);
                if ((after >> bit) & 1u)
                {
                    if (!cell.on)
                        cell = PhraseCell{true, static_cast<std::uint8_t>(held)};
                }
                else if (cell.on)
                {
                    clearNote(result, row, s);
                }
            }
            changed = true;
        }
        if (changed)
        {
            // A joining voice may start inside an earlier note of its row or run into a later one,
            // so the lengths are cut only after all onsets are placed.
            clampDurations(result, voices);
            return result;
        }
    }
    return phrase;
}

namespace
{

// A note whose length can be varied, with its largest permitted duration in `room`.
struct DurationCandidate
{
    std::uint8_t row = 0;
    std::uint8_t step = 0;
    std::uint8_t room = 0;
};

// Notes of the voice rows that have room to grow or shrink, from the highest voice down and by step.
int durationCandidates(const Phrase& phrase, PolyphonyCount voices,
                       std::array<DurationCandidate, kPhraseRows * kPhraseSteps>& out) noexcept
{
    int count = 0;
    for (int voice = phraseVoiceCount(voices) - 1; voice >= 0; --voice)
    {
        const int row = voiceRow(voice);
        // Steps at or past the loop end have a room of zero or less and drop out by the test
        // below. A room of 1 drops out too, as it permits only one length.
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            if (!cellAt(phrase, row, s).on)
                continue;
            const int room = onsetRoom(phrase, row, s);
            if (room > 1)
                out[static_cast<std::size_t>(count++)] =
                    DurationCandidate{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(s),
                                      static_cast<std::uint8_t>(room)};
        }
    }
    return count;
}

} // namespace

bool canApplyDuration(const Phrase& phrase, PolyphonyCount voices) noexcept
{
    std::array<DurationCandidate, kPhraseRows * kPhraseSteps> candidates{};
    return phraseVoiceCount(voices) != 0 && durationCandidates(phrase, voices, candidates) > 0;
}

// Redraws the lengths of some notes. The candidates are found once and hold for all attempts,
// because onsets do not move and a note's room depends only on onsets and the loop.
Phrase applyDuration(const Phrase& phrase, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    std::array<DurationCandidate, kPhraseRows * kPhraseSteps> candidates{};
    const int count = durationCandidates(phrase, voices, candidates);
    if (count == 0)
        return phrase;

    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const double p = 0.3 + 0.4 * rng.nextFloat01();
        Phrase result = phrase;
        bool changed = false;
        for (int i = 0; i < count; ++i)
        {
            const DurationCandidate& c = candidates[static_cast<std::size_t>(i)];
            if (!(rng.nextFloat01() < p))
                continue;
            // Taking the smaller of two draws favours short notes: with a room of 4, lengths 1 to
            // 4 come up 7, 5, 3 and 1 times in 16. The length stays within 1..room, so a redrawn
            // note needs no clamping afterwards.
            const int a = rng.nextBelow(c.room);
            const int b = rng.nextBelow(c.room);
            PhraseCell& cell = cellAt(result, c.row, c.step);
            const auto dur = static_cast<std::uint8_t>(std::min(a, b) + 1);
            // A redrawn length can equal the old one, so only a real difference counts as a
            // change.
            changed = changed || dur != cell.dur;
            cell.dur = dur;
        }
        if (changed)
            return result;
    }
    return phrase;
}

bool canApplyAccent(const Phrase& phrase, const PhraseBankAnalysis*, PolyphonyCount voices) noexcept
{
    return phraseLoop(phrase).length() > 0 && phraseVoiceCount(voices) != 0 &&
           !onsetSteps(phrase, voices).empty();
}

// Writes a new accent pattern onto the velocities of the onset steps and leaves notes, lengths and
// strums alone. The pattern is centred near the phrase's present mean tier, so a soft phrase tends
// to stay soft.
Phrase applyAccent(const Phrase& phrase, PhraseRng& rng, const PhraseBankAnalysis*,
                   PolyphonyCount voices) noexcept
{
    const OnsetSteps onsets = onsetSteps(phrase, voices);
    if (onsets.empty())
        return phrase;

    const int n = std::max(phraseVoiceCount(voices), 1);
    const int count = onsets.count;
    double tierSum = 0.0;
    for (int i = 0; i < count; ++i)
        tierSum += accentTier(phraseVoiceLevel(velocityAt(phrase, onsets[i]), n), voices);
    const double mean = tierSum / count;

    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        // The value picks a pattern family by range: 0-3 stress the beats, 4-5 the off-beat
        // quarters, 6-8 every few onsets, 9-10 the positions off the eighth grid, 11 is a ramp and
        // 12 stresses quarters and drops some other onsets. The width of a range is the family's
        // weight in 13.
        const int kind = rng.nextBelow(13);
        const int depth = rng.nextBelow(2) + 2;
        const double half = depth / 2.0;

        // The tier window is `depth` wide and slides back into 1..4 instead of shrinking. A mean
        // of 1.5 with depth 3 gives 0..3, which moves to 1..4. A mean of 3.5 with depth 2 gives
        // 2.5..4.5, where low moves to 2 and the clamp brings high to 4.
        double low = mean - half;
        double high = mean + half;
        if (low < 1.0)
        {
            high += 1.0 - low;
            low = 1.0;
        }
        if (high > 4.0)
            low -= high - 4.0;
        low = std::clamp(low, 1.0, 4.0);
        high = std::clamp(high, 1.0, 4.0);
        const double mid = (low + high) / 2.0;

        // Pattern parameters, drawn once per attempt in this order.
        int period = 1;
        // A slot of -1 matches no onset, since i % period is never negative.
        int slotA = -1;
        int slotB = -1;
        int rampOrientation = 0;
        if (kind >= 6 && kind <= 8)
        {
            const int o = rng.nextBelow(3);
            period = o + 2;
            slotA = rng.nextBelow(period);
            // A period of 2 gets no second slot. If both slots fall on the same place the high
            // accent wins, because it is tested first.
            if (o >= 1)
                slotB = rng.nextBelow(period);
        }
        else if (kind == 11)
        {
            rampOrientation = rng.nextBelow(3);
        }
        else if (kind == 12)
        {
            const int o = rng.nextBelow(3);
            period = o + 2;
            slotA = rng.nextBelow(period); // the dropped slot
        }

        std::array<std::uint8_t, kPhraseSteps> written{};
        for (int i = 0; i < count; ++i)
        {
            const int g = gridPosition(phrase, onsets[i]);
            double x = low;
            bool drop = false;
            if (kind <= 3)
            {
                // With a window of 1..4 and depth 3, half beats get 4, quarters 3.01, eighths 1.99
                // and the rest 1, which round to tiers 4, 3, 2 and 1.
                if (g % 48 == 0)
                    x = high;
                else if (g % 24 == 0)
                    x = mid + 0.34 * half;
                else if (g % 12 == 0)
                    x = mid - 0.34 * half;
            }
            else if (kind <= 5)
            {
                if (g % 48 == 24)
                    x = high;
                else if (g % 48 == 0)
                    x = mid;
            }
            else if (kind <= 8)
            {
                if (i % period == slotA)
                    x = high;
                else if (i % period == slotB)
                    x = mid;
            }
            else if (kind <= 10)
            {
                if (g % 12 != 0)
                    x = high;
            }
            else if (kind == 11)
            {
                // A single onset has no direction to ramp in and sits in the middle of the window.
                double f = 0.5;
                if (count > 1)
                {
                    const double last = count - 1;
                    if (rampOrientation == 0)
                        f = i / last;
                    else if (rampOrientation == 1)
                        f = (last - i) / last;
                    else
                    {
                        double h = last / 2.0;
                        if (h == 0.0)
                            h = 1.0;
                        // An arch that peaks at the middle onset: five onsets give f = 0, 0.5, 1,
                        // 0.5, 0.
                        f = 1.0 - std::fabs(i - h) / h;
                    }
                }
                x = low + f * depth;
            }
            else
            {
                // Quarter beats are tested first and so are never dropped. The slot counts all
                // onsets, beats included, so a slot that falls on a beat drops nothing.
                if (g % 24 == 0)
                    x = high;
                else if (i % period == slotA)
                    drop = true;
                else
                    x = mid;
            }

            if (drop)
                written[static_cast<std::size_t>(i)] = kSilentVelocity;
            else
                written[static_cast<std::size_t>(i)] =
                    tierVelocity(std::clamp(static_cast<int>(std::lround(x)), 1, 4), voices);
        }

        bool uniform = true;
        bool differs = false;
        for (int i = 0; i < count; ++i)
        {
            uniform = uniform && written[static_cast<std::size_t>(i)] == written[0];
            differs = differs || written[static_cast<std::size_t>(i)] != velocityAt(phrase, onsets[i]);
        }
        // A flat result over two or more onsets carries no accent, and one equal to the present
        // velocities changes nothing. Either way another pattern is drawn.
        if (count >= 2 && uniform)
            continue;
        if (!differs)
            continue;

        Phrase result = phrase;
        for (int i = 0; i < count; ++i)
            velocityAt(result, onsets[i]) = written[static_cast<std::size_t>(i)];
        return result;
    }
    return phrase;
}

bool canApplyDensity(const Phrase& phrase, int direction, PolyphonyCount voices) noexcept
{
    const PhraseLoop loop = phraseLoop(phrase);
    if (loop.length() <= 0 || phraseVoiceCount(voices) == 0)
        return false;
    const int j = onsetSteps(phrase, voices).count;
    if (j == 0)
        return false;
    // Thinning needs a second onset so that one can remain, and filling needs a free step in the
    // loop. The clamps in removeOnsets and addOnsets rely on this for a valid range.
    return direction < 0 ? j > 1 : j < loop.length();
}

namespace
{

// The most frequent gap between cyclically consecutive onsets; a tie goes to the smaller gap.
int onsetSpacing(const OnsetSteps& onsets, int loopLength) noexcept
{
    std::array<int, kPhraseSteps + 1> frequency{};
    for (int i = 0; i < onsets.count; ++i)
    {
        // The last onset is paired with the first one of the next pass: onsets 0, 4, 8 and 12 in a
        // loop of 16 give 0 + 16 - 12 = 4 as the closing gap.
        const int next = i + 1 < onsets.count ? onsets[i + 1] : onsets[0] + loopLength;
        const int gap = std::clamp(next - onsets[i], 0, kPhraseSteps);
        ++frequency[static_cast<std::size_t>(gap)];
    }
    // Starting at 1 keeps the result positive, which addOnsets needs because it divides by it.
    int best = 1;
    for (int gap = 1; gap <= kPhraseSteps; ++gap)
        if (frequency[static_cast<std::size_t>(gap)] > frequency[static_cast<std::size_t>(best)])
            best = gap;
    return best;
}

// Silences 15 to 35 percent of the onsets, at least one and at most all but one. It needs two or
// more onsets. The velocities and strum directions of emptied steps are left in place.
void removeOnsets(Phrase& result, const OnsetSteps& onsets, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    const int j = onsets.count;
    const int n = std::max(phraseVoiceCount(voices), 1);
    const int k = std::clamp(static_cast<int>(std::lround((0.15 + 0.2 * rng.nextFloat01()) * j)), 1, j - 1);

    WeightedList steps;
    for (int i = 0; i < j; ++i)
    {
        const int s = onsets[i];
        const double tier = accentTier(phraseVoiceLevel(velocityAt(result, s), n), voices);
        // Soft onsets go first: tier 4 weighs 5 and tier 1 weighs 95, and a place off the quarter
        // beat adds 40.
        int weight = 5 + static_cast<int>(std::lround(30.0 * (4.0 - tier)));
        if (gridPosition(result, s) % 24 != 0)
            weight += 40;
        steps.add(s, weight);
    }

    for (int d = 0; d < k; ++d)
    {
        const int s = steps.take(rng);
        if (s < 0)
            break;
        for (int row = 0; row < kPhraseRows; ++row)
            if (isVoiceRow(row, voices) && cellAt(result, row, s).on)
                clearNote(result, row, s);
    }
}

// Fills free loop steps with new onsets modelled on their neighbours, 15 to 35 percent of the
// present number and at least one. Model onsets and velocities come from the source's onsets, so
// one new onset does not shape the next.
void addOnsets(Phrase& result, const Phrase& source, const OnsetSteps& onsets, PhraseRng& rng,
               PolyphonyCount voices) noexcept
{
    const PhraseLoop loop = phraseLoop(source);
    const int len = loop.length();
    const int j = onsets.count;
    const int n = phraseVoiceCount(voices);
    const int k = std::clamp(static_cast<int>(std::lround((0.15 + 0.2 * rng.nextFloat01()) * j)), 1, len - j);

    WeightedList candidates;
    const int spacing = j >= 2 ? onsetSpacing(onsets, len) : 0;
    for (int c = loop.start; c < loop.end; ++c)
    {
        if (onsetMask(source, c, voices) != 0)
            continue;
        int weight = 0;
        if (j >= 2)
        {
            // e is the distance from c to the nearest point of a grid laid through any onset at
            // the usual spacing. With onsets 0, 4 and 12 in a loop of 16 the spacing is 4: step 8
            // has e = 0 and weight 9, step 6 has e = 2 and weight 7.
            int e = spacing;
            for (int i = 0; i < j; ++i)
            {
                // The second % is needed because c may lie before the onset, which makes the first
                // remainder negative.
                const int x = ((c - onsets[i]) % spacing + spacing) % spacing;
                e = std::min(e, std::min(x, spacing - x));
            }
            weight = spacing - e + 5;
        }
        else
        {
            // One onset gives no spacing to follow, so steps far from it are preferred.
            weight = 5 + std::abs(c - onsets[0]);
        }
        candidates.add(c, weight);
    }

    for (int d = 0; d < k; ++d)
    {
        const int c = candidates.take(rng);
        if (c < 0)
            break;

        int nearest = onsets[0];
        // Onsets ascend and the test is strict, so a tie keeps the earlier one. Distance is not
        // measured around the loop.
        for (int i = 1; i < j; ++i)
            if (std::abs(onsets[i] - c) < std::abs(nearest - c))
                nearest = onsets[i];

        std::uint8_t mask = onsetMask(result, nearest, voices);
        if (rng.nextFloat01() < 0.6f)
            mask = drawContradictoryVoicing(mask, rng, voices);
        for (int bit = 0; bit < n; ++bit)
        {
            if (((mask >> bit) & 1u) == 0)
                continue;
            const int row = maskBitRow(bit, voices);
            const PhraseCell& model = cellAt(result, row, nearest);
            // A voice the model onset also plays copies its length, and any other voice lasts one
            // step. The caller's clampDurations then fits these lengths and cuts older notes that
            // would sound across the new onset.
            cellAt(result, row, c) = PhraseCell{true, model.on ? model.dur : std::uint8_t{1}};
        }

        int before = -1;
        int after = -1;
        for (int i = 0; i < j; ++i)
        {
            if (onsets[i] < c)
                before = onsets[i];
            else if (onsets[i] > c && after < 0)
                after = onsets[i];
        }
        int velocity = velocityAt(source, nearest);
        if (before >= 0 && after >= 0)
        {
            const double from = velocityAt(source, before);
            const double to = velocityAt(source, after);
            // Between two onsets the velocity is interpolated: 100 at step 4 and 60 at step 8 give
            // 90 at step 5. Before the first or after the last onset the nearest velocity is used.
            velocity = static_cast<int>(std::lround(from + (to - from) * (c - before) / (after - before)));
        }
        int tier = roundedTier(velocity, voices);
        // The tier drops by one with probability 0.3, rises by one with 0.25 and otherwise stays.
        // The clamp below keeps a new onset out of the silent tier.
        const float u = rng.nextFloat01();
        if (u < 0.3f)
            tier -= 1;
        else if (u < 0.55f)
            tier += 1;
        velocityAt(result, c) = tierVelocity(std::clamp(tier, 1, 4), voices);

        const std::int8_t strum = source.strumDirections[static_cast<std::size_t>(nearest)];
        // Without a stroke to copy, odd steps get -1 and even steps 1, counted from the phrase
        // start and not from the loop start.
        result.strumDirections[static_cast<std::size_t>(c)] =
            strum != 0 ? strum : static_cast<std::int8_t>(c % 2 != 0 ? -1 : 1);
    }
}

} // namespace

// Adds or removes onsets in a single pass without retries, since both helpers handle at least one
// onset. A negative direction is a preference and may still add.
Phrase applyDensity(const Phrase& phrase, int direction, PhraseRng& rng, const PhraseBankAnalysis*,
                    PolyphonyCount voices) noexcept
{
    if (!canApplyDensity(phrase, direction, voices))
        return phrase;

    const OnsetSteps onsets = onsetSteps(phrase, voices);
    const int len = phraseLoop(phrase).length();
    const int j = onsets.count;

    bool add = direction >= 0;
    if (!add && j < len)
    {
        // A phrase filled to half its loop or more always thins out; a sparser one may fill in.
        const double keep = std::max(std::min(2.0 * j / std::max(len, 1), 1.0), 0.15);
        // Two onsets in a loop of 16 give keep = 0.25, so about three calls in four add. A full
        // loop skips this draw and is always thinned, as it has no free step.
        add = rng.nextFloat01() >= keep;
    }

    Phrase result = phrase;
    // The untouched phrase goes along as the source, because `result` changes while onsets are
    // being added.
    if (add)
        addOnsets(result, phrase, onsets, rng, voices);
    else
        removeOnsets(result, onsets, rng, voices);
    clampDurations(result, voices);
    return result;
}

} // namespace zavrin
