/*
 * Creates phrases from a random generator and varies existing ones. randomizePhrase fills the
 * template steps of a style first, then gives ghost notes to some steps still silent;
 * defaultPhraseBank runs it with one fixed seed per pad. improvisePhrase changes a copy step by
 * step and looks up held notes in the untouched source, so its own changes do not alter what
 * counts as held. Results depend on the order of the random draws: adding, dropping or moving one
 * changes them for a given seed, the default bank included.
 */
#include "engine/phrases/PhraseGenerator.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

namespace
{

constexpr std::uint8_t kSilentVelocity = 10;
constexpr std::uint8_t kGhostVelocity = 39;

PhraseCell& cellAt(Phrase& phrase, int row, int step) noexcept
{
    return phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
}

const PhraseCell& cellAt(const Phrase& phrase, int row, int step) noexcept
{
    return phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
}

const TierWeights& weightsForStep(int step) noexcept
{
    if (step % 4 == 0)
        return kStrongWeights;
    if (step % 2 == 0)
        return kWeakWeights;
    return kOffWeights;
}

// Turns on `count` distinct rows of rows 0..3 at `step`, giving up after 100 draws.
void pickRows(Phrase& phrase, int step, int count, PhraseRng& rng) noexcept
{
    bool picked[4] = {false, false, false, false};
    int placed = 0;
    for (int draw = 0; draw < 100 && placed < count; ++draw)
    {
        const auto row = static_cast<int>(rng.nextU32() & 3u);
        if (picked[row])
            continue;
        picked[row] = true;
        cellAt(phrase, row, step) = PhraseCell{true, 1};
        ++placed;
    }
}

int noteCountFor(float f) noexcept
{
    // For a uniform f, one and two notes come up in a tenth of cases each, three and four in four
    // tenths each.
    if (f < 0.1f)
        return 1;
    if (f < 0.2f)
        return 2;
    if (f < 0.6f)
        return 3;
    return 4;
}

// The velocity the improviser snaps to: the nearest of 45, the level-1 velocity of the chord size,
// 70, 95 and 127. A tie between 45 and level 1 goes to level 1; later members need to be nearer.
int nearestSnapVelocity(float x, int levelOneVelocity) noexcept
{
    const int snaps[5] = {45, levelOneVelocity, 70, 95, 127};
    int best = snaps[0];
    float bestDistance = std::fabs(x - static_cast<float>(snaps[0]));
    for (int i = 1; i < 5; ++i)
    {
        const float distance = std::fabs(x - static_cast<float>(snaps[i]));
        // For three voices level 1 is 49, so x = 47 lies 2 from both 45 and 49 and becomes 49.
        if (distance < bestDistance || (i == 1 && distance == bestDistance))
        {
            best = snaps[i];
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

std::uint8_t weightedVelocity(const TierWeights& weights, PhraseRng& rng) noexcept
{
    std::int64_t total = 0;
    for (const int w : weights)
        total += w;
    std::int64_t m = 0;
    if (total > 0)
        m = rng.nextU32() % static_cast<std::uint64_t>(total);
    std::int64_t upTo = 0;
    for (std::size_t k = 0; k < weights.size(); ++k)
    {
        // Weights 1, 3, 0, 0, 0 give a total of 4: m = 0 picks tier 0, and 1 to 3 pick tier 1. If
        // all weights are 0, upTo never exceeds m and the result is 127.
        upTo += weights[k];
        if (m < upTo)
            return kVelocityTiers[k];
    }
    return 127;
}

void randomizePhrase(Phrase& phrase, PhraseRng& rng, int style) noexcept
{
    // Only rows 0 to 3 are cleared and refilled; rows 4 and 5, the loop, the name and the other
    // settings stay.
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < kPhraseSteps; ++s)
            cellAt(phrase, r, s) = PhraseCell{};
    phrase.velocities.fill(kSilentVelocity);

    const std::uint32_t chosen = style < 0 ? rng.nextU32() : static_cast<std::uint32_t>(style);
    for (const std::uint8_t position : kTemplates[chosen % kPhraseStyleCount])
    {
        const int step = position;
        const std::uint8_t velocity = weightedVelocity(weightsForStep(step), rng);
        phrase.velocities[position] = velocity;
        // A step drawn silent gets no notes here, but can still become a ghost step below.
        if (velocity == kSilentVelocity)
            continue;
        pickRows(phrase, step, noteCountFor(rng.nextFloat01()), rng);
    }

    // Ghost notes: some of the steps left silent get one or two quiet notes.
    for (int s = 0; s < kPhraseSteps; ++s)
    {
        if (phrase.velocities[static_cast<std::size_t>(s)] != kSilentVelocity)
            continue;
        if (rng.nextFloat01() < 0.2f)
        {
            phrase.velocities[static_cast<std::size_t>(s)] = kGhostVelocity;
            pickRows(phrase, s, rng.nextFloat01() < 0.7f ? 1 : 2, rng);
        }
    }
}

std::array<Phrase, kPhraseBankSize> defaultPhraseBank() noexcept
{
    std::array<Phrase, kPhraseBankSize> bank{};
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
    {
        // A fresh generator per pad makes the bank the same on each call.
        PhraseRng rng(0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(pad));
        randomizePhrase(bank[static_cast<std::size_t>(pad)], rng, pad % kPhraseStyleCount);
    }
    return bank;
}

Phrase improvisePhrase(const Phrase& source, float amount, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    const float a = std::clamp(amount, 0.0f, 1.0f);
    // Returns before any draw, so an amount of 0 leaves the generator where it was.
    if (a == 0.0f)
        return source;

    const int n = voices;
    const int rowCount = std::min(n, kPhraseRows); // a count above six still plays only six rows
    const int levelOneVelocity = phraseLevelVelocity(1, n);
    constexpr int kLiftVelocities[3] = {70, 95, 127};

    // The lowest and the highest voice are protected: their notes drop out half as often.
    const int lowestRow = 3;
    const int highestVoice = std::max(n, 1) - 1;
    // Follows the row order of Phrase: with three voices the highest, voice 2, is in row 1; with
    // five, voice 4 is in row 4.
    const int highestRow = highestVoice < 4 ? 3 - highestVoice : highestVoice;
    auto protection = [&](int row) { return (row == lowestRow || row == highestRow) ? 0.5f : 1.0f; };

    Phrase result = source;
    for (int s = 0; s < kPhraseSteps; ++s)
    {
        bool held[kPhraseRows] = {};
        bool anyOn = false;
        for (int r = 0; r < rowCount; ++r)
        {
            anyOn = anyOn || cellAt(source, r, s).on;
            // The nearest note start at or before s decides. A note at step 4 with length 3 holds
            // steps 4 to 6, its own start included, so long notes are neither dropped nor written
            // over.
            for (int k = s; k >= 0; --k)
            {
                const PhraseCell& start = cellAt(source, r, k);
                if (!start.on)
                    continue;
                held[r] = start.dur >= 2 && s < k + start.dur;
                break;
            }
        }

        const int v = source.velocities[static_cast<std::size_t>(s)];
        int t = v;
        if (rng.nextFloat01() < a)
        {
            // Shifts by up to 60 * a either way: with four voices, velocity 95, a = 0.5 and a draw
            // of 0, x is 65 and snaps to 70.
            const float x = static_cast<float>(v) + (rng.nextFloat01() - 0.5f) * 120.0f * a;
            t = nearestSnapVelocity(x, levelOneVelocity);
        }

        // Quiet steps lose notes more readily: at a = 1 the base is 0.1 for velocity 127 and 1.0
        // for 0. After the factor 0.7 below, a protected voice on a 127 step drops out with a
        // chance of 0.035.
        const float removeBase = ((1.0f - static_cast<float>(v) / 127.0f) * 0.9f + 0.1f) * a;
        for (int r = 0; r < rowCount; ++r)
        {
            if (held[r])
                continue;
            PhraseCell& cell = cellAt(result, r, s);
            if (cell.on)
            {
                if (rng.nextFloat01() < removeBase * protection(r) * 0.7f)
                    cell.on = false;
            }
            else if (rng.nextFloat01() < 0.4f * a)
            {
                cell = PhraseCell{true, 1};
            }
        }

        bool resultOn = false;
        for (int r = 0; r < rowCount; ++r)
            resultOn = resultOn || cellAt(result, r, s).on;

        if (resultOn)
        {
            // A step that gained notes must be loud enough for them to sound.
            if (!anyOn && phraseVoiceLevel(t, n) == 0)
                t = kLiftVelocities[rng.nextBelow(3)];
        }
        else if (anyOn)
        {
            // Every note of the step dropped out: bring one back so no onset is lost.
            int candidates[kPhraseRows] = {};
            int count = 0;
            for (int r = 0; r < rowCount; ++r)
                if (cellAt(source, r, s).on)
                    candidates[count++] = r;
            // count is at least 1 here, because anyOn looked at the same rows. The original
            // velocity comes back with the note.
            const int row = candidates[rng.nextBelow(count)];
            cellAt(result, row, s) = cellAt(source, row, s);
            t = v;
        }

        result.velocities[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(std::clamp(t, 0, 127));
    }
    return result;
}

} // namespace zavrin
