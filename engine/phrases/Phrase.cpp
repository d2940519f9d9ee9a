/*
 * Compares, repairs and classifies phrases, and converts between step velocities and voice levels.
 * The two conversions share one scale from 10 to 127, so the velocity made for a level reads back
 * as that level for chords of one to six voices. validatePhrase rewrites its argument in place;
 * the other functions only read.
 */
#include "engine/phrases/Phrase.h"

#include <algorithm>

namespace zavrin
{

bool operator==(const Phrase& a, const Phrase& b) noexcept
{
    for (int r = 0; r < kPhraseRows; ++r)
    {
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            const PhraseCell& x = a.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
            const PhraseCell& y = b.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
            // Length counts even for a cell that is off. validatePhrase sets such lengths to 1, so
            // repaired phrases do not differ by leftovers.
            if (x.on != y.on || x.dur != y.dur)
                return false;
        }
    }
    return a.velocities == b.velocities && a.velocityDefaultProfile == b.velocityDefaultProfile &&
           a.loopStart == b.loopStart && a.loopEnd == b.loopEnd && a.subdivision == b.subdivision &&
           a.loop == b.loop && a.strumDirections == b.strumDirections && fixedNameEquals(a.name, b.name);
}

void validatePhrase(Phrase& phrase) noexcept
{
    if (phrase.loopStart >= kPhraseSteps)
        phrase.loopStart = kPhraseSteps - 1;
    // loopStart is at most 15 by now, so loopStart + 1 fits. A loop from 5 to 3 becomes 5 to 6,
    // and an end of 40 becomes 16.
    if (phrase.loopEnd > kPhraseSteps || phrase.loopEnd <= phrase.loopStart)
        phrase.loopEnd = static_cast<std::uint8_t>(
            std::max<int>(std::min<int>(phrase.loopEnd, kPhraseSteps), phrase.loopStart + 1));

    for (auto& row : phrase.rows)
    {
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            PhraseCell& cell = row[static_cast<std::size_t>(s)];
            cell.dur =
                cell.on ? static_cast<std::uint8_t>(std::clamp<int>(cell.dur, 1, kPhraseSteps - s)) : 1;
        }
    }

    // A stored 0 stands for a silent step, whose exact velocity is 10.
    for (auto& velocity : phrase.velocities)
    {
        if (velocity == 0)
            velocity = 10;
        else if (velocity > 127)
            velocity = 127;
    }

    if (static_cast<std::uint8_t>(phrase.subdivision) >= kSubdivisionCount)
        phrase.subdivision = Subdivision::sixteenth;

    for (auto& direction : phrase.strumDirections)
        direction = std::clamp<std::int8_t>(direction, -1, 1);

    // Keep only whole UTF-8 characters that fit before the terminator: a name cut inside a character,
    // or holding bytes that are not text, could not be written back out as text.
    const std::array<char, 32> stored = phrase.name;
    // Reading from the copy keeps source and destination from overlapping.
    copyFixedText(phrase.name, fixedTextView(stored));
}

std::uint8_t profileDefaultVelocity(std::uint8_t profile, int step) noexcept
{
    // Profiles 1 to 3 hold exact level velocities, one level below the full chord on even steps
    // and two below on odd ones: for four voices 98 is level 3 and 69 is level 2.
    const bool even = step % 2 == 0;
    switch (profile)
    {
    case 1:
        return even ? 98 : 69;
    case 2:
        return even ? 104 : 80;
    case 3:
        return even ? 108 : 88;
    default:
        return 95;
    }
}

bool isPhraseEmpty(const Phrase& phrase) noexcept
{
    if (phrase.name[0] != '\0')
        return false;
    for (const auto& row : phrase.rows)
        for (const PhraseCell& cell : row)
            if (cell.on)
                return false;
    if (phrase.loopStart != 0 || phrase.loopEnd != kPhraseSteps ||
        phrase.subdivision != Subdivision::sixteenth)
        return false;
    for (int s = 0; s < kPhraseSteps; ++s)
        if (phrase.velocities[static_cast<std::size_t>(s)] !=
            profileDefaultVelocity(phrase.velocityDefaultProfile, s))
            return false;
    return phrase.strumDirections == Phrase{}.strumDirections && phrase.loop;
}

int phraseVoiceLevel(int velocity, int voices) noexcept
{
    const int n = std::max(voices, 1);
    if (velocity < 11)
        return 0;
    // Rounds (velocity - 10) * n / 117 to the nearest level: with four voices 24 gives 229 / 234 =
    // 0 and 25 gives 237 / 234 = 1, so level 0 reaches above 10.
    return std::min(((2 * velocity - 20) * n + 117) / 234, n);
}

std::uint8_t phraseLevelVelocity(int level, int voices) noexcept
{
    if (level <= 0)
        return 10;
    const int n = std::max(voices, 1);
    // The same scale backwards, rounded: level 2 of 4 gives 10 + 472 / 8 = 69.
    return static_cast<std::uint8_t>(10 + (234 * std::min(level, n) + n) / (2 * n));
}

} // namespace zavrin
