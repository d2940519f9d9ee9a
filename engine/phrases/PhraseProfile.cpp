/*
 * Reduces a phrase to a set of ratios and sorts those ratios into rhythm, texture, motion and
 * shape. profilePhrase gathers the onset steps once, stores level, beat and voice mask per onset,
 * and derives its figures from those arrays, apart from note length, which it reads from the
 * cells. inferPhraseFunction sees only the finished profile, so its thresholds are in basis points
 * and do not depend on the loop length. Voice positions count downwards from 0 at the top, which
 * is why a positive direction means falling pitch.
 */
#include "engine/phrases/PhraseProfile.h"

#include "engine/phrases/PhraseTerms.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin
{

namespace
{

// Pearson correlation of two series; 0 when either does not vary.
double correlation(const double* x, const double* y, int count) noexcept
{
    if (count < 2)
        return 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
    for (int i = 0; i < count; ++i)
    {
        meanX += x[i];
        meanY += y[i];
    }
    meanX /= count;
    meanY /= count;
    double covariance = 0.0;
    double varianceX = 0.0;
    double varianceY = 0.0;
    for (int i = 0; i < count; ++i)
    {
        covariance += (x[i] - meanX) * (y[i] - meanY);
        varianceX += (x[i] - meanX) * (x[i] - meanX);
        varianceY += (y[i] - meanY) * (y[i] - meanY);
    }
    constexpr double kNoVariance = 1e-12;
    // The floor avoids a division by zero and keeps rounding noise in a practically constant
    // series from passing for a real correlation.
    if (varianceX <= kNoVariance || varianceY <= kNoVariance)
        return 0.0;
    return covariance / std::sqrt(varianceX * varianceY);
}

std::uint16_t unsignedPoints(double x) noexcept
{
    return static_cast<std::uint16_t>(basisPoints(x));
}

// The explicit bounds of -1 and 1 keep the sign, giving -10000..10000, which fits a 16-bit signed
// field.
std::int16_t signedPoints(double x) noexcept
{
    return static_cast<std::int16_t>(basisPoints(x, -1.0, 1.0));
}

} // namespace

PhraseProfile profilePhrase(const Phrase& phrase, const PhraseBankAnalysis*, PolyphonyCount voices) noexcept
{
    PhraseProfile profile;
    profile.subdivision = static_cast<std::uint8_t>(phrase.subdivision);
    profile.loopStart = phrase.loopStart;
    profile.loopEnd = phrase.loopEnd;

    const int n = phraseVoiceCount(voices);
    profile.polyphony = n;

    const PhraseLoop loop = phraseLoop(phrase);
    const OnsetSteps onsets = onsetSteps(phrase, voices);
    const int count = onsets.count;
    if (loop.length() > 0)
        profile.density = unsignedPoints(static_cast<double>(count) / loop.length());
    // Everything below divides by `count`, so a phrase without onsets has to leave here with only
    // the fields set so far.
    if (count == 0)
        return profile;
    profile.hasOnsets = true;

    // Both divisors are held at 1 or more. With a single voice, n - 1 would be 0 and the register
    // and span ratios would divide by it.
    const int levelVoices = std::max(n, 1);
    const double voiceCount = levelVoices;
    const double lowestPosition = std::max(n - 1, 1);

    // These arrays are indexed by onset number, not by step, and only the first `count` entries
    // hold data.
    std::array<double, kPhraseSteps> levels{};
    std::array<double, kPhraseSteps> onBeat{};
    std::array<std::uint8_t, kPhraseSteps> masks{};
    double levelSum = 0.0;
    int onBeatCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        const int s = onsets[i];
        levels[index] = phraseVoiceLevel(phrase.velocities[static_cast<std::size_t>(s)], levelVoices);
        // A quarter beat is 24 grid positions, so an onset at 48 counts as on the beat and one at
        // 36 does not.
        onBeat[index] = gridPosition(phrase, s) % 24 == 0 ? 1.0 : 0.0;
        masks[index] = soundingMask(phrase, s, voices);
        levelSum += levels[index];
        onBeatCount += onBeat[index] > 0.0 ? 1 : 0;
    }
    const double meanLevel = levelSum / count;
    // The range stops at `count`, because the unused entries are 0 and would otherwise pass as the
    // quietest onset.
    const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.begin() + count);

    profile.onbeatShare = unsignedPoints(static_cast<double>(onBeatCount) / count);
    // Taken as the complement rather than rounded by itself, so the two shares add up to exactly
    // 10000.
    profile.offbeatShare = static_cast<std::uint16_t>(10000 - profile.onbeatShare);
    profile.meanLevel = unsignedPoints(meanLevel / voiceCount);
    profile.levelRange = unsignedPoints((*loudest - *quietest) / voiceCount);
    profile.beatAccent = unsignedPoints(correlation(onBeat.data(), levels.data(), count));
    profile.endingLift = signedPoints((levels[static_cast<std::size_t>(count - 1)] - meanLevel) / voiceCount);

    if (count >= 2)
    {
        // With an odd number of onsets the middle one belongs to neither half: five onsets compare
        // 0 and 1 with 3 and 4.
        const int half = count / 2;
        double first = 0.0;
        double last = 0.0;
        for (int i = 0; i < half; ++i)
        {
            first += levels[static_cast<std::size_t>(i)];
            last += levels[static_cast<std::size_t>(count - half + i)];
        }
        profile.levelTrend = signedPoints((last - first) / half / voiceCount);

        double centre = (count - 1) / 2.0;
        if (centre == 0.0)
            centre = 1.0;
        // The tent rises to 1 at the middle onset and falls to 0 at both ends: 0, 0.5, 1, 0.5, 0
        // for five onsets. Two onsets give 0, 0, which does not vary, so their arch is 0.
        std::array<double, kPhraseSteps> tent{};
        for (int i = 0; i < count; ++i)
            tent[static_cast<std::size_t>(i)] = 1.0 - std::fabs(i - centre) / centre;
        profile.arch = unsignedPoints(correlation(tent.data(), levels.data(), count));
    }

    // Register, span and thickness over the voices that sound at each onset.
    double depthSum = 0.0;
    double thicknessSum = 0.0;
    // The extremes start at the opposite ends, so the first sounding voice replaces both. They run
    // over the whole loop: in a four-voice chord, voice 0 at one onset and voice 3 at another give
    // the full span.
    int highest = n - 1;
    int lowest = 0;
    for (int i = 0; i < count; ++i)
    {
        const std::uint8_t mask = masks[static_cast<std::size_t>(i)];
        int bits = 0;
        int positionSum = 0;
        for (int bit = 0; bit < n; ++bit)
        {
            if (((mask >> bit) & 1u) == 0)
                continue;
            ++bits;
            positionSum += bit;
            highest = std::min(highest, bit);
            lowest = std::max(lowest, bit);
        }
        // The positions are averaged within the onset first, so a thick chord weighs no more than
        // a single note. Voices 2 and 3 of four average 2.5, which over a lowest position of 3 is
        // a depth of about 0.83.
        depthSum += bits > 0 ? static_cast<double>(positionSum) / bits : 0.0;
        thicknessSum += bits;
    }
    profile.registerDepth = unsignedPoints(depthSum / count / lowestPosition);
    profile.span = unsignedPoints((lowest - highest) / lowestPosition);
    profile.thickness = unsignedPoints(thicknessSum / count / voiceCount);

    int repeats = 0;
    for (int i = 1; i < count; ++i)
        repeats += masks[static_cast<std::size_t>(i)] == masks[static_cast<std::size_t>(i - 1)] ? 1 : 0;
    if (count >= 2)
        profile.repeatShare = unsignedPoints(static_cast<double>(repeats) / (count - 1));

    // Motion of a single voice: each single-voice onset against the previous one, skipping chords.
    int previous = -1;
    int pairs = 0;
    int steps = 0;
    int stepSum = 0;
    for (int i = 0; i < count; ++i)
    {
        const std::uint8_t mask = masks[static_cast<std::size_t>(i)];
        // `previous` is left as it is, so single notes on either side of a chord are still
        // compared with each other.
        if (popcount8(mask) != 1)
            continue;
        int position = 0;
        while (((mask >> position) & 1u) == 0)
            ++position;
        if (previous >= 0)
        {
            ++pairs;
            const int move = position - previous;
            if (move == 1 || move == -1)
            {
                ++steps;
                stepSum += move;
            }
        }
        previous = position;
    }
    // Positions 0, 1, 2, 0 make three pairs with moves +1, +1 and -2: two of three are stepwise,
    // and their mean of +1 marks a fully falling direction.
    if (pairs > 0)
        profile.stepwiseShare = unsignedPoints(static_cast<double>(steps) / pairs);
    if (steps > 0)
        profile.stepDirection = signedPoints(static_cast<double>(stepSum) / steps);

    // Sustain is averaged over notes, not onsets, so each voice of a chord counts. A note of
    // length 2 with room for 4 adds 0.5; cells without room are skipped, as they would divide by
    // zero.
    double sustainSum = 0.0;
    int sustainCount = 0;
    for (int voice = n - 1; voice >= 0; --voice)
    {
        const int row = voiceRow(voice);
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            const PhraseCell& cell = phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(s)];
            if (!cell.on)
                continue;
            const int room = onsetRoom(phrase, row, s);
            if (room <= 0)
                continue;
            sustainSum += static_cast<double>(cell.dur) / room;
            ++sustainCount;
        }
    }
    if (sustainCount > 0)
        profile.sustain = unsignedPoints(sustainSum / sustainCount);

    return profile;
}

// Rescales the share of sounding voices to a four-voice chord: a full three-voice chord gives
// 10000 * 3 / 4 = 7500. The division truncates, and the result is not capped at 10000.
int thicknessOfFour(const PhraseProfile& profile) noexcept
{
    return profile.thickness * profile.polyphony / 4;
}

// Rhythm is settled first by a chain in which the first match wins, so moving a test changes the
// class of phrases that meet several. Texture follows, then motion is fitted to the texture, and
// shape is picked last because it depends on whether the rhythm is a fill.
PhraseFunction inferPhraseFunction(const PhraseProfile& profile, std::uint16_t* confidence) noexcept
{
    const int thick4 = thicknessOfFour(profile);
    PhraseFunction function;

    RhythmFunction rhythm = RhythmFunction::Steady;
    std::uint16_t sure = 0;
    if (!profile.hasOnsets)
    {
        rhythm = RhythmFunction::Sparse;
        sure = 10000;
    }
    else if (profile.density < 2000)
    {
        rhythm = RhythmFunction::Sparse;
        sure = 8000;
    }
    else if (profile.offbeatShare > 6500)
    {
        rhythm = RhythmFunction::Offbeat;
        sure = 7500;
    }
    else if (profile.density <= 4999 && thick4 > 7000)
    {
        rhythm = RhythmFunction::Stabs;
        sure = 7000;
    }
    else if (profile.endingLift > 3000 || profile.arch > 6500)
    {
        rhythm = RhythmFunction::Fill;
        sure = 6500;
    }
    else if (profile.span > 6500)
    {
        rhythm = RhythmFunction::CounterRhythm;
        sure = 6500;
    }
    else if (profile.density >= 7501 && profile.offbeatShare < 3500)
    {
        rhythm = RhythmFunction::Drive;
        sure = 8500;
    }
    else if (profile.offbeatShare < 3500)
    {
        rhythm = RhythmFunction::Steady;
        sure = 6000;
    }
    else
    {
        // Reached with an offbeat share of 3500 to 6500, where neither the beat nor the offbeat
        // clearly leads; this carries the lowest confidence.
        rhythm = RhythmFunction::Anticipating;
        sure = 5500;
    }
    function.rhythm = rhythm;
    if (confidence != nullptr)
        *confidence = sure;

    // Three sounding voices of four measure exactly 7500 and so are not block chords. In a
    // four-voice chord neighbouring voices lie about 3333 apart, so a span under 3000 means the
    // same single voice at every onset.
    if (thick4 > 7500)
        function.texture = PhraseTexture::BlockChords;
    else if (profile.registerDepth >= 7001 && profile.span < 3000)
        function.texture = PhraseTexture::BassPedal;
    else if (profile.span < 3000 && profile.registerDepth < 3000)
        function.texture = PhraseTexture::TopPedal;
    else if (thick4 <= 2999 && profile.stepwiseShare > 5000)
        function.texture = PhraseTexture::Melodic;
    else if (profile.repeatShare < 6001)
        function.texture = PhraseTexture::Shifting;
    else
        function.texture = PhraseTexture::Alternating;

    PhraseMotion motion = PhraseMotion::Static;
    if (profile.stepwiseShare < 2000)
        motion = PhraseMotion::Static;
    else if (profile.stepDirection > 3000)
        motion = PhraseMotion::Falling;
    else if (profile.stepDirection < -3000)
        motion = PhraseMotion::Rising;
    else if (profile.span < 6001)
        motion = PhraseMotion::Oscillating;
    else
        motion = PhraseMotion::Roaming;

    // Corrects the motion where it would contradict the texture: block chords are always static,
    // alternating phrases keep only oscillating or roaming, and pedals keep only oscillating.
    switch (function.texture)
    {
    case PhraseTexture::BlockChords:
        motion = PhraseMotion::Static;
        break;
    case PhraseTexture::Shifting:
        break;
    case PhraseTexture::Alternating:
        if (motion != PhraseMotion::Oscillating && motion != PhraseMotion::Roaming)
            motion = PhraseMotion::Static;
        break;
    case PhraseTexture::BassPedal:
    case PhraseTexture::TopPedal:
        if (motion != PhraseMotion::Oscillating)
            motion = PhraseMotion::Static;
        break;
    case PhraseTexture::Melodic:
        if (motion == PhraseMotion::Static)
            motion = PhraseMotion::Rising;
        break;
    }
    function.motion = motion;

    // A fill is either terminal or building. One found through its arch, say 7000 with an ending
    // lift of 0, becomes building, whereas the same arch under another rhythm gives swelling.
    if (rhythm == RhythmFunction::Fill)
        function.shape = profile.endingLift > 3000 ? DynamicShape::Terminal : DynamicShape::Building;
    else if (profile.endingLift > 3000)
        function.shape = DynamicShape::Terminal;
    else if (profile.arch > 6500)
        function.shape = DynamicShape::Swelling;
    else if (profile.levelTrend > 2000)
        function.shape = DynamicShape::Building;
    else if (profile.levelTrend < -2000)
        function.shape = DynamicShape::Fading;
    else
        function.shape = DynamicShape::Flat;

    return function;
}

} // namespace zavrin
