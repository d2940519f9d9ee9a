#pragma once

#include "engine/core/FixedText.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zavrin
{

inline constexpr int kPhraseRows = 6;
inline constexpr int kPhraseSteps = 16;
inline constexpr int kPhraseBankSize = 16;

// Step length of a phrase. Any stored value of 8 or more is repaired to `sixteenth`.
enum class Subdivision : std::uint8_t
{
    thirtySecond = 0,
    sixteenthTriplet = 1,
    sixteenth = 2,
    eighthTriplet = 3,
    eighth = 4,
    quarterTriplet = 5,
    quarter = 6,
    half = 7,
};

inline constexpr int kSubdivisionCount = 8;
// The names written in documents, by Subdivision value.
inline constexpr std::array<std::string_view, kSubdivisionCount> kSubdivisionNames = {
    "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4T", "1/4", "1/2"};
inline constexpr std::array<int, kSubdivisionCount> kSubdivisionStepsPerWhole = {32, 24, 16, 12, 8, 6, 4, 2};

// Which default velocity pattern a phrase was created with. Profiles 1, 2 and 3 belong to the chord
// sizes 4, 5 and 6; any other stored value reads as profile 0.
inline constexpr int kVelocityProfileCount = 4;
inline constexpr std::array<std::string_view, kVelocityProfileCount> kVelocityProfileNames = {
    "legacy95", "alternating4v1", "alternating5v1", "alternating6v1"};

// The exact level velocities of four voices: level 0 (not played by the synth voices) to level 4.
inline constexpr std::array<std::uint8_t, 5> kVelocityTiers = {10, 39, 69, 98, 127};

// One step of one row.
struct PhraseCell
{
    bool on = false;      // a note starts at this step
    std::uint8_t dur = 1; // length of the note in steps, counted from this step
};

namespace detail
{
constexpr std::array<std::uint8_t, kPhraseSteps> filledVelocities(std::uint8_t velocity) noexcept
{
    std::array<std::uint8_t, kPhraseSteps> velocities{};
    velocities.fill(velocity);
    return velocities;
}

constexpr std::array<std::int8_t, kPhraseSteps> alternatingStrums() noexcept
{
    std::array<std::int8_t, kPhraseSteps> directions{};
    for (int s = 0; s < kPhraseSteps; ++s)
        directions[static_cast<std::size_t>(s)] = (s % 2 == 0) ? 1 : -1;
    return directions;
}
} // namespace detail

// The value of one phrase pad: six voice rows by sixteen steps, with a velocity per step that also
// says how many chord voices the step stands for, strum directions, a loop range, a step grid and a
// name. Plain fixed-size data, copied freely between threads.
//
// Rows are chord voices, voice 0 being the lowest note: voice v in 0..3 is row 3 - v, voices 4 and 5
// are rows 4 and 5. A chord of n voices plays rows 0..n-1; the other rows are kept but not played.
struct Phrase
{
    std::array<std::array<PhraseCell, kPhraseSteps>, kPhraseRows> rows{}; // [row][step]
    std::array<std::uint8_t, kPhraseSteps> velocities = detail::filledVelocities(95);
    std::uint8_t velocityDefaultProfile = 0;
    std::uint8_t loopStart = 0;
    std::uint8_t loopEnd = 16; // one past the last step of the loop
    Subdivision subdivision = Subdivision::sixteenth;
    bool loop = true;
    std::array<std::int8_t, kPhraseSteps> strumDirections = detail::alternatingStrums(); // +1 up, -1 down
    std::array<char, 32> name{};
};

// Every cell, velocity, setting and strum direction equal, and the names equal as text.
bool operator==(const Phrase& a, const Phrase& b) noexcept;

// Brings a loaded or edited phrase into its ranges: loop bounds, note lengths within the phrase,
// velocities 1..127 (a stored 0 becomes 10), the step grid, strum directions -1..1, and a name of
// whole UTF-8 characters that fits with its terminator.
void validatePhrase(Phrase& phrase) noexcept;

// True for a phrase that carries nothing a user made: no name, no notes, the default loop, grid,
// velocities of its profile, strum directions and loop flag. Note lengths do not count.
bool isPhraseEmpty(const Phrase& phrase) noexcept;

// The default velocity at a step for a velocity profile (unknown profiles read as profile 0).
std::uint8_t profileDefaultVelocity(std::uint8_t profile, int step) noexcept;

// The number of chord voices a step velocity stands for with `voices` voices: 0 below 11, up to
// `voices` (a count of 0 counts as 1).
int phraseVoiceLevel(int velocity, int voices) noexcept;

// The exact velocity of a voice level with `voices` voices; 10 for a level of 0 or less, and a
// level above `voices` counts as `voices`.
std::uint8_t phraseLevelVelocity(int level, int voices) noexcept;

} // namespace zavrin
