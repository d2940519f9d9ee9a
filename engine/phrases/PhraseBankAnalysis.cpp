/*
 * Sums up what a bank of phrases plays and measures how alike two phrases are. analyzePhraseBank
 * first finds each pad's onsets, because the weights depend on how many playing pads are selected.
 * It then adds every used pad to the cluster of its frame, derives confidence and backbeat per
 * cluster, and ends with the function weights and the median. phraseBankRedundancy and
 * isOnsetRowLoopClone compare two phrases directly, through the same onset lists and cell lookups,
 * and share no state.
 */
#include "engine/phrases/PhraseBankAnalysis.h"

#include "engine/phrases/PhraseProfile.h"
#include "engine/phrases/PhraseTerms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zavrin
{

namespace
{

constexpr std::int32_t kFullWeight = 10000;
constexpr std::int32_t kReplacedWeight = 3500;

const PhraseCell& cellAt(const Phrase& phrase, int row, int step) noexcept
{
    return phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
}

FrameKey frameOf(const Phrase& phrase) noexcept
{
    return FrameKey{static_cast<std::uint8_t>(phrase.subdivision), phrase.loopStart, phrase.loopEnd};
}

void insertionSort(std::array<int, kMaxPhraseLevels>& values, int count) noexcept
{
    for (int i = 1; i < count; ++i)
    {
        const int value = values[static_cast<std::size_t>(i)];
        int j = i - 1;
        while (j >= 0 && values[static_cast<std::size_t>(j)] > value)
        {
            values[static_cast<std::size_t>(j + 1)] = values[static_cast<std::size_t>(j)];
            --j;
        }
        values[static_cast<std::size_t>(j + 1)] = value;
    }
}

// Note length over room of the highest-numbered voice row that starts a note at `step`; 1 when none.
double sustainRatioAt(const Phrase& phrase, int step, PolyphonyCount voices) noexcept
{
    // The rows are asked from 5 down, so a chord of four voices is judged first by row 3, its
    // lowest voice, and a chord of six by row 5, its highest.
    for (int row = kPhraseRows - 1; row >= 0; --row)
    {
        if (!isVoiceRow(row, voices) || !cellAt(phrase, row, step).on)
            continue;
        // Without room the note counts as fully held, which also avoids a division by zero.
        const int room = onsetRoom(phrase, row, step);
        if (room <= 0)
            return 1.0;
        return static_cast<double>(cellAt(phrase, row, step).dur) / room;
    }
    return 1.0;
}

} // namespace

PhraseBankAnalysis analyzePhraseBank(const std::array<Phrase, kPhraseBankSize>& bank,
                                     const PadSelection<kPhraseBankSize>& selection,
                                     const PhraseSuggestionSession&, PolyphonyCount voices) noexcept
{
    return analyzePhraseBank(bank, selection, voices);
}

PhraseBankAnalysis analyzePhraseBank(const std::array<Phrase, kPhraseBankSize>& bank,
                                     const PadSelection<kPhraseBankSize>& selection,
                                     PolyphonyCount voices) noexcept
{
    PhraseBankAnalysis analysis;
    const int n = phraseVoiceCount(voices);
    const int levelVoices = std::max(n, 1);

    std::array<OnsetSteps, kPhraseBankSize> onsets{};
    int playing = 0;
    int playingSelected = 0;
    for (std::size_t pad = 0; pad < bank.size(); ++pad)
    {
        onsets[pad] = onsetSteps(bank[pad], voices);
        if (onsets[pad].empty())
            continue;
        ++playing;
        playingSelected += selection.selected[pad] ? 1 : 0;
    }
    // With three playing pads and one selected, that one weighs 3500 and the others 10000. With
    // all three selected no playing pad is kept to judge by, so they all weigh 10000.
    const bool fullWeights = playing > 0 && playingSelected == playing;
    auto weightOf = [&](std::size_t pad)
    { return fullWeights || !selection.selected[pad] ? kFullWeight : kReplacedWeight; };

    std::array<int, kMaxPhraseLevels> levels{};
    int levelCount = 0;
    for (std::size_t pad = 0; pad < bank.size(); ++pad)
    {
        const Phrase& phrase = bank[pad];
        if (isPhraseEmpty(phrase))
            continue;

        const FrameKey key = frameOf(phrase);
        int index = 0;
        // A linear search keeps the clusters in order of first appearance. Each pad adds at most
        // one, so the index stays within the sixteen slots.
        while (index < analysis.clusterCount &&
               !(analysis.clusters[static_cast<std::size_t>(index)].key == key))
            ++index;
        FrameCluster& cluster = analysis.clusters[static_cast<std::size_t>(index)];
        if (index == analysis.clusterCount)
        {
            ++analysis.clusterCount;
            cluster.key = key;
            cluster.length = phraseLoop(phrase).length();
        }

        const std::int32_t weight = weightOf(pad);
        if (onsets[pad].empty())
        {
            // A used but silent phrase leaves only a trace, 1000 at full weight or 350 at the
            // reduced one, and adds nothing to phraseCount.
            cluster.presenceWeight += weight / 10;
            continue;
        }
        ++cluster.phraseCount;
        ++analysis.phrasesWithOnsets;

        const int loopStart = phraseLoop(phrase).start;
        for (int i = 0; i < onsets[pad].count; ++i)
        {
            const int s = onsets[pad][i];
            const auto offset = static_cast<std::size_t>(s - loopStart);
            const int level = phraseVoiceLevel(phrase.velocities[static_cast<std::size_t>(s)], levelVoices);

            cluster.onsetWeight[offset] += weight;
            // Level 3 of 4 at full weight adds 7500, so chord sizes share one scale.
            cluster.levelWeight[offset] += level * weight / levelVoices;
            cluster.totalWeight += weight;
            cluster.presenceWeight += weight;
            cluster.maskWeight[soundingMask(phrase, s, voices) & 0x3Fu] += weight;
            // Strum directions, like the sustain sums below, are added without the pad's weight.
            cluster.strumSum[offset] += phrase.strumDirections[static_cast<std::size_t>(s)];

            // The lowest voice that starts a note here says how long the onset holds.
            for (int voice = 0; voice < n; ++voice)
            {
                const int row = voiceRow(voice);
                const PhraseCell& cell = cellAt(phrase, row, s);
                if (!cell.on)
                    continue;
                const int room = onsetRoom(phrase, row, s);
                if (room > 0)
                {
                    // A length of 2 in a room of 4 adds 5000; dividing the sum by sustainCount
                    // gives the mean.
                    cluster.sustainSum[offset] +=
                        static_cast<std::int32_t>(std::lround(cell.dur * 10000.0 / room));
                    ++cluster.sustainCount[offset];
                }
                break;
            }

            if (levelCount < kMaxPhraseLevels)
                levels[static_cast<std::size_t>(levelCount++)] = level;
        }
    }

    for (int c = 0; c < analysis.clusterCount; ++c)
    {
        FrameCluster& cluster = analysis.clusters[static_cast<std::size_t>(c)];
        // Each phrase with onsets adds a quarter, so four or more give 10000, and a cluster of
        // silent phrases gets 0.
        cluster.confidence = static_cast<std::uint16_t>(std::min(2500 * cluster.phraseCount, 10000));
        if (cluster.phraseCount <= 0 || cluster.length <= 0 || cluster.length % 4 != 0)
            continue;
        const int perWhole = stepsPerWhole(static_cast<Subdivision>(cluster.key.subdivision));
        std::int64_t all = 0;
        std::int64_t offBeats = 0;
        for (int offset = 0; offset < cluster.length; ++offset)
        {
            const std::int32_t level = cluster.levelWeight[static_cast<std::size_t>(offset)];
            all += level;
            // Positions are in 96ths of a whole note from the loop start, so a beat is 24. In
            // sixteenths, offsets 4 and 12 give 24 and 72, and both leave 24 modulo 48.
            if (offset * 96 / perWhole % 48 == 24)
                offBeats += level;
        }
        // Beats 2 and 4 must carry at least three tenths of the summed levels. The test on `all`
        // keeps a cluster whose levels are all 0 from passing as 0 >= 0.
        cluster.backbeat = all > 0 && 10 * offBeats >= 3 * all;
    }

    for (std::size_t pad = 0; pad < bank.size(); ++pad)
    {
        if (onsets[pad].empty())
            continue;
        const PhraseFunction function =
            inferPhraseFunction(profilePhrase(bank[pad], nullptr, voices), nullptr);
        analysis.functionWeight[static_cast<std::size_t>(function.rhythm)] += weightOf(pad);
    }

    if (levelCount > 0)
    {
        insertionSort(levels, levelCount);
        // An even count takes the upper of the two middle values: levels 2, 2, 3, 4 give index 2,
        // so level 3, which is 7500 for four voices. Pad weights play no part.
        analysis.medianLevel = static_cast<std::uint16_t>(
            basisPoints(static_cast<double>(levels[static_cast<std::size_t>(levelCount / 2)]) / levelVoices));
    }
    return analysis;
}

std::uint16_t phraseBankRedundancy(const Phrase& a, const Phrase& b, PolyphonyCount voices) noexcept
{
    const OnsetSteps onsetsA = onsetSteps(a, voices);
    const OnsetSteps onsetsB = onsetSteps(b, voices);
    if (onsetsA.empty() && onsetsB.empty())
        return 10000;
    if (onsetsA.empty() || onsetsB.empty())
        return 0;

    const int tolerance = std::min(stepLength96(a.subdivision), stepLength96(b.subdivision)) / 2;
    int i = 0;
    int j = 0;
    int matches = 0;
    double voiceSum = 0.0;
    double sustainSum = 0.0;
    while (i < onsetsA.count && j < onsetsB.count)
    {
        const int stepA = onsetsA[i];
        const int stepB = onsetsB[j];
        const int positionA = gridPosition(a, stepA);
        const int positionB = gridPosition(b, stepB);
        // The onsets are walked like two sorted lists: out of tolerance, the earlier one stays
        // unmatched and only its index moves on. A match uses up both, so each onset pairs at most
        // once.
        if (std::abs(positionA - positionB) > tolerance)
        {
            if (positionA < positionB)
                ++i;
            else
                ++j;
            continue;
        }

        const unsigned maskA = soundingMask(a, stepA, voices);
        const unsigned maskB = soundingMask(b, stepB, voices);
        const int both = popcount8(static_cast<std::uint8_t>(maskA & maskB));
        const int either = popcount8(static_cast<std::uint8_t>(maskA | maskB));
        // Voices shared over voices used: three voices against two of the same give 2 / 3.
        voiceSum += either == 0 ? 1.0 : static_cast<double>(both) / either;
        sustainSum += 1.0 - std::fabs(sustainRatioAt(a, stepA, voices) - sustainRatioAt(b, stepB, voices));
        ++matches;
        ++i;
        ++j;
    }

    const int larger = std::max(onsetsA.count, onsetsB.count);
    // Measured in 96ths, so 16 sixteenths and 8 eighths both come to 96 and count as equally long.
    const int lengthA = phraseLoop(a).length() * 96 / stepsPerWhole(a.subdivision);
    const int lengthB = phraseLoop(b).length() * 96 / stepsPerWhole(b.subdivision);
    const double loopDifference =
        std::min(static_cast<double>(std::abs(lengthA - lengthB)) / std::max({lengthA, lengthB, 1}), 1.0);
    const double meanVoices = matches > 0 ? voiceSum / matches : 0.0;
    const double meanSustain = matches > 0 ? sustainSum / matches : 0.0;
    // The factors add up to 1. Three matches out of four with the same voices, lengths and loop
    // give 0.3375 + 0.35 + 0.1 + 0.1 = 0.8875. Without any match only the loop term is left, at
    // most 0.1.
    const double score =
        0.45 * matches / larger + 0.35 * meanVoices + 0.1 * meanSustain + 0.1 * (1.0 - loopDifference);
    return static_cast<std::uint16_t>(basisPoints(score));
}

bool isOnsetRowLoopClone(const Phrase& a, const Phrase& b, PolyphonyCount voices) noexcept
{
    if (a.subdivision != b.subdivision || a.loopStart != b.loopStart || a.loopEnd != b.loopEnd)
        return false;
    const OnsetSteps onsetsA = onsetSteps(a, voices);
    const OnsetSteps onsetsB = onsetSteps(b, voices);
    // Two phrases without onsets are not clones, although phraseBankRedundancy rates them 10000.
    if (onsetsA.empty() || onsetsA.count != onsetsB.count)
        return false;
    for (int i = 0; i < onsetsA.count; ++i)
    {
        // The counts are equal, so matching every entry means the same onset steps, and looking up
        // both phrases at onsetsA[i] is enough.
        if (onsetsA[i] != onsetsB[i])
            return false;
        for (int row = 0; row < kPhraseRows; ++row)
            if (isVoiceRow(row, voices) && cellAt(a, row, onsetsA[i]).on != cellAt(b, row, onsetsA[i]).on)
                return false;
    }
    return true;
}

} // namespace zavrin
