/*
 * Pins down the phrase value on its own: its default state, its equality, the repair that brings
 * stored bytes back into range, the check for emptiness, and the conversion between velocities and
 * voice levels. Table-driven tests that edit a phrase start each case from a fresh one, change one
 * thing and compare with hand-written expectations, so cases do not depend on their order. The
 * repair is also fed generated bytes, where ranges are checked instead of exact results. The
 * phrase's layout as plain single bytes is asserted at compile time, and the byte comparison in
 * the generated test rests on it.
 */
#include "engine/phrases/Phrase.h"
#include "engine/core/PhraseRng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

using namespace zavrin;

static_assert(std::is_trivially_copyable_v<Phrase>, "phrases are copied as plain bytes between threads");
// With an alignment of one there is no padding inside a phrase, so memcmp over the whole struct
// compares field bytes only. A wider field would break that comparison as well as this line.
static_assert(alignof(Phrase) == 1, "every field of a phrase is one byte wide");

namespace
{

// Returns a reference, so a case can edit the cell in place. The indices are not checked: row must
// be below kPhraseRows and step below kPhraseSteps.
PhraseCell& cell(Phrase& phrase, int row, int step)
{
    return phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
}

// Copies the viewed text into a string of its own, so the result stays valid after the phrase is
// changed or gone.
std::string nameOf(const Phrase& phrase)
{
    return std::string(fixedTextView(phrase.name));
}

// Writes raw bytes into the name, as a document or a memory copy could leave them.
void setNameBytes(Phrase& phrase, const std::string& bytes)
{
    // The field is cleared first, so a short text is followed by zeros. A text as long as the
    // field overwrites all of them and leaves no terminator, which is the state the repair has to
    // cope with.
    phrase.name.fill('\0');
    std::memcpy(phrase.name.data(), bytes.data(), std::min(bytes.size(), phrase.name.size()));
}

} // namespace

TEST(Phrase, DefaultIsAnEmptyOneBarLoopOfSixteenths)
{
    const Phrase phrase;
    for (int r = 0; r < kPhraseRows; ++r)
    {
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            EXPECT_FALSE(phrase.rows[r][s].on);
            EXPECT_EQ(phrase.rows[r][s].dur, 1);
        }
    }
    for (int s = 0; s < kPhraseSteps; ++s)
    {
        EXPECT_EQ(phrase.velocities[s], 95);
        // Strums alternate by parity: 1 on even steps and -1 on odd ones.
        EXPECT_EQ(phrase.strumDirections[s], s % 2 == 0 ? 1 : -1) << "step " << s;
    }
    EXPECT_EQ(phrase.velocityDefaultProfile, 0);
    EXPECT_EQ(phrase.loopStart, 0);
    EXPECT_EQ(phrase.loopEnd, 16);
    EXPECT_EQ(phrase.subdivision, Subdivision::sixteenth);
    EXPECT_TRUE(phrase.loop);
    EXPECT_EQ(nameOf(phrase), "");
    // Ties the two definitions together: changing a default without changing the emptiness check
    // would make a new phrase count as content.
    EXPECT_TRUE(isPhraseEmpty(phrase));
}

TEST(Phrase, EqualityComparesEveryFieldAndTheNameAsText)
{
    struct Case
    {
        const char* name;
        std::function<void(Phrase&)> change;
        bool equal;
    };
    // "Groove" ends before index 20, so the first case changes a byte the text comparison does not
    // reach. An off cell's length does count here, although isPhraseEmpty ignores it. "Groove 2"
    // begins with the whole base name, which catches a comparison that stops at the end of the
    // shorter text.
    const Case cases[] = {
        {"bytes after the name's terminator", [](Phrase& p) { p.name[20] = 'z'; }, true},
        {"dur of an off cell", [](Phrase& p) { cell(p, 2, 3).dur = 4; }, false},
        {"a cell turned on", [](Phrase& p) { cell(p, 5, 15).on = true; }, false},
        {"a velocity", [](Phrase& p) { p.velocities[9] = 96; }, false},
        {"velocity profile", [](Phrase& p) { p.velocityDefaultProfile = 1; }, false},
        {"loop start", [](Phrase& p) { p.loopStart = 1; }, false},
        {"loop end", [](Phrase& p) { p.loopEnd = 15; }, false},
        {"subdivision", [](Phrase& p) { p.subdivision = Subdivision::eighth; }, false},
        {"loop flag", [](Phrase& p) { p.loop = false; }, false},
        {"a strum direction", [](Phrase& p) { p.strumDirections[15] = 0; }, false},
        {"the name", [](Phrase& p) { copyFixedText(p.name, "Ab"); }, false},
        {"a longer name", [](Phrase& p) { copyFixedText(p.name, "Groove 2"); }, false},
    };
    Phrase base;
    copyFixedText(base.name, "Groove");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase changed = base;
        c.change(changed);
        // Compared in both directions, because equality has to be symmetric.
        EXPECT_EQ(changed == base, c.equal);
        EXPECT_EQ(base == changed, c.equal);
    }
}

TEST(ValidatePhrase, RepairsTheLoopRange)
{
    struct Case
    {
        int start, end, expectedStart, expectedEnd;
    };
    // The start is limited to 15 first, then the end is brought between start + 1 and 16. For
    // 20..3 the start becomes 15 and the end, now too low, becomes 16; for 7..2 the start stays
    // and the end becomes 8. The result is a loop of at least one step.
    const Case cases[] = {
        {20, 3, 15, 16}, {5, 5, 5, 6},     {0, 0, 0, 1},       {0, 200, 0, 16}, {16, 16, 15, 16},
        {3, 9, 3, 9},    {15, 16, 15, 16}, {255, 255, 15, 16}, {7, 2, 7, 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        Phrase phrase;
        phrase.loopStart = static_cast<std::uint8_t>(c.start);
        phrase.loopEnd = static_cast<std::uint8_t>(c.end);
        validatePhrase(phrase);
        EXPECT_EQ(phrase.loopStart, c.expectedStart);
        EXPECT_EQ(phrase.loopEnd, c.expectedEnd);
    }
}

TEST(ValidatePhrase, KeepsNotesInsideThePhrase)
{
    struct Case
    {
        const char* name;
        bool on;
        int step, dur, expectedDur;
    };
    // A sounding note keeps between 1 and 16 - step steps: at step 12 a length of 9 becomes 4, and
    // a length of 0 becomes 1. A silent cell goes back to length 1 wherever it is, which matters
    // because equality compares the lengths of silent cells too.
    const Case cases[] = {
        {"off cell loses its length", false, 3, 7, 1}, {"note cut at the phrase end", true, 12, 9, 4},
        {"note of length 0", true, 2, 0, 1},           {"last step is one step", true, 15, 3, 1},
        {"note that fits is kept", true, 4, 12, 12},   {"whole-phrase note", true, 0, 16, 16},
        {"huge length at step 0", true, 0, 255, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase phrase;
        cell(phrase, 4, c.step) = PhraseCell{c.on, static_cast<std::uint8_t>(c.dur)};
        validatePhrase(phrase);
        EXPECT_EQ(cell(phrase, 4, c.step).on, c.on);
        EXPECT_EQ(cell(phrase, 4, c.step).dur, c.expectedDur);
    }
}

TEST(ValidatePhrase, RepairsVelocitiesStrumsAndGrid)
{
    struct ByteCase
    {
        int stored, expected;
    };
    // Zero is the odd one out: it becomes 10, while 1 to 9 are kept as they are. Values above 127
    // become 127.
    const ByteCase velocities[] = {{0, 10},    {1, 1},     {5, 5},     {10, 10},
                                   {127, 127}, {128, 127}, {200, 127}, {255, 127}};
    for (const auto& c : velocities)
    {
        SCOPED_TRACE("velocity " + std::to_string(c.stored));
        Phrase phrase;
        phrase.velocities[6] = static_cast<std::uint8_t>(c.stored);
        validatePhrase(phrase);
        EXPECT_EQ(phrase.velocities[6], c.expected);
    }

    // Only the sign survives: positive becomes 1, negative becomes -1 and zero stays zero. Both
    // ends of the signed byte are included.
    const ByteCase strums[] = {{5, 1}, {-7, -1}, {0, 0}, {1, 1}, {-1, -1}, {127, 1}, {-128, -1}};
    for (const auto& c : strums)
    {
        SCOPED_TRACE("strum " + std::to_string(c.stored));
        Phrase phrase;
        phrase.strumDirections[11] = static_cast<std::int8_t>(c.stored);
        validatePhrase(phrase);
        EXPECT_EQ(phrase.strumDirections[11], c.expected);
    }

    // A value past the last known grid falls back to 2 and is not clamped to the nearest one: 7 is
    // kept, 8 already becomes 2.
    const ByteCase grids[] = {{9, 2}, {8, 2}, {255, 2}, {7, 7}, {0, 0}, {4, 4}};
    for (const auto& c : grids)
    {
        SCOPED_TRACE("subdivision " + std::to_string(c.stored));
        Phrase phrase;
        phrase.subdivision = static_cast<Subdivision>(c.stored);
        validatePhrase(phrase);
        EXPECT_EQ(static_cast<int>(phrase.subdivision), c.expected);
    }
}

TEST(ValidatePhrase, CutsTheNameAtAWholeCharacter)
{
    const std::string ascii31(31, 'a');
    struct Case
    {
        const char* name;
        std::string stored;
        std::string expected;
    };
    // The field keeps at most 31 bytes of text and a terminator. Thirty letters plus a two-byte
    // character need 32 bytes, so the whole character goes; with 29 letters it ends exactly at
    // byte 31 and stays, and only the "b" after it is lost. The literals holding \xFF and \x80 are
    // split because a hex escape takes in every hex digit that follows, so "ab" or "ff" would
    // otherwise become part of the escape.
    const Case cases[] = {
        {"32 characters keep their first 31", std::string(32, 'a'), ascii31},
        {"31 characters fit", ascii31, ascii31},
        {"two-byte character across the end is dropped", std::string(30, 'a') + "\xC3\xA9",
         std::string(30, 'a')},
        {"two-byte character ending at byte 31 is kept", std::string(29, 'a') + "\xC3\xA9" + "b",
         std::string(29, 'a') + "\xC3\xA9"},
        {"three-byte character across the end is dropped", std::string(29, 'a') + "\xE2\x82\xAC",
         std::string(29, 'a')},
        {"four-byte character across the end is dropped", std::string(28, 'a') + "\xF0\x9F\x8E\xB9",
         std::string(28, 'a')},
        {"text ends at a byte that is not UTF-8",
         "Riff\xFF"
         "ab",
         "Riff"},
        {"a stray continuation byte ends the text",
         "Ri\x80"
         "ff",
         "Ri"},
        {"whole multi-byte names stay", "Ба́с ♪", "Ба́с ♪"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase phrase;
        setNameBytes(phrase, c.stored);
        validatePhrase(phrase);
        EXPECT_EQ(nameOf(phrase), c.expected);
        // The last byte has to be the terminator even when the text fills the rest of the field.
        EXPECT_EQ(phrase.name.back(), '\0');
    }
}

TEST(ValidatePhrase, LeavesProfileLoopFlagAndValidPhrasesAlone)
{
    Phrase phrase;
    // The repair leaves a profile number alone even when it is unusual. The other values set here
    // are unusual but valid: a note that starts before the loop and runs into it, a strum of 0 and
    // a velocity of 1.
    phrase.velocityDefaultProfile = 9;
    phrase.loop = false;
    phrase.loopStart = 4;
    phrase.loopEnd = 12;
    cell(phrase, 0, 2) = PhraseCell{true, 5};
    phrase.strumDirections[3] = 0;
    phrase.velocities[1] = 1;
    copyFixedText(phrase.name, "Clave ♪");
    const Phrase before = phrase;
    validatePhrase(phrase);
    EXPECT_EQ(phrase, before);
    EXPECT_EQ(phrase.velocityDefaultProfile, 9);
    EXPECT_FALSE(phrase.loop);
}

// Any bytes at all come out of the repair inside every range, and a second repair changes nothing.
TEST(ValidatePhrase, AnyStoredBytesComeOutInRange)
{
    // The fixed seed makes each run generate the same 300 phrases, so a failing round number can
    // be replayed.
    PhraseRng rng(0xC0FFEE);
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        Phrase phrase;
        // The flag is made from a single bit, since a bool holding any byte other than 0 or 1
        // would be undefined behaviour. The length takes any byte.
        for (auto& row : phrase.rows)
            for (auto& c : row)
                c = PhraseCell{(rng.nextU32() & 1u) != 0, static_cast<std::uint8_t>(rng.nextU32())};
        for (auto& v : phrase.velocities)
            v = static_cast<std::uint8_t>(rng.nextU32());
        // Even rounds draw from a small range so that valid and slightly wrong loops are common;
        // odd rounds cover the whole byte.
        phrase.loopStart = static_cast<std::uint8_t>(rng.nextBelow(round % 2 == 0 ? 20 : 256));
        phrase.loopEnd = static_cast<std::uint8_t>(rng.nextBelow(round % 2 == 0 ? 20 : 256));
        phrase.subdivision = static_cast<Subdivision>(rng.nextBelow(12));
        for (auto& d : phrase.strumDirections)
            d = static_cast<std::int8_t>(rng.nextU32());
        // About a quarter of the bytes are 0xC3, which starts a two-byte character. The byte after
        // it is a letter or another 0xC3, never a continuation byte, so the text is broken there.
        // No zero is written either, so the field reaches the repair without a terminator.
        for (auto& ch : phrase.name)
            ch = static_cast<char>(rng.nextBelow(4) == 0 ? 0xC3 : 'a' + rng.nextBelow(26));

        validatePhrase(phrase);

        EXPECT_LE(phrase.loopStart, 15);
        EXPECT_GT(phrase.loopEnd, phrase.loopStart);
        EXPECT_LE(phrase.loopEnd, 16);
        EXPECT_LT(static_cast<int>(phrase.subdivision), kSubdivisionCount);
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            EXPECT_GE(phrase.velocities[s], 1);
            EXPECT_LE(phrase.velocities[s], 127);
            EXPECT_GE(phrase.strumDirections[s], -1);
            EXPECT_LE(phrase.strumDirections[s], 1);
            for (int r = 0; r < kPhraseRows; ++r)
            {
                const PhraseCell& c = phrase.rows[r][s];
                EXPECT_GE(c.dur, 1);
                // A note may last to the phrase end at most: at step 12 that is 4 steps. A silent
                // cell may only have length 1.
                EXPECT_LE(c.dur, c.on ? kPhraseSteps - s : 1);
            }
        }
        const std::string_view name = fixedTextView(phrase.name);
        EXPECT_LT(name.size(), phrase.name.size());
        // The index moves by the length of each character, so a length of 0 would loop forever.
        // ASSERT leaves the test in that case, where EXPECT would carry on.
        for (std::size_t i = 0; i < name.size();)
        {
            const std::size_t len = utf8CharLength(name.substr(i));
            ASSERT_GT(len, 0u) << "byte " << i;
            i += len;
        }

        // Repairing twice must give the same bytes. memcmp is stricter than operator== here,
        // because it also sees the bytes after the name's terminator.
        const Phrase once = phrase;
        validatePhrase(phrase);
        EXPECT_EQ(std::memcmp(&once, &phrase, sizeof(Phrase)), 0);
    }
}

TEST(IsPhraseEmpty, OnlyAPhraseWithoutContentIsEmpty)
{
    struct Case
    {
        const char* name;
        std::function<void(Phrase&)> change;
        bool empty;
    };
    // Gives the phrase a profile number and a two-value velocity pattern, even steps first. The
    // table passes matching and mismatched pairs to show that the velocities are judged against
    // the profile stored beside them.
    const auto alternating = [](Phrase& p, int profile, int even, int odd)
    {
        p.velocityDefaultProfile = static_cast<std::uint8_t>(profile);
        for (int s = 0; s < kPhraseSteps; ++s)
            p.velocities[s] = static_cast<std::uint8_t>(s % 2 == 0 ? even : odd);
    };
    // Empty means that everything a user could have set is at its default, with the velocities
    // expected by the phrase's own profile. Profile 1 expects 98 and 69 in turn, so the default
    // 95s under profile 1 count as content. Profile 7 is unknown and is held to the velocities of
    // profile 0, which the default phrase has.
    const Case cases[] = {
        {"default phrase", [](Phrase&) {}, true},
        {"profile 1 with its own velocities", [&](Phrase& p) { alternating(p, 1, 98, 69); }, true},
        {"profile 2 with its own velocities", [&](Phrase& p) { alternating(p, 2, 104, 80); }, true},
        {"profile 3 with its own velocities", [&](Phrase& p) { alternating(p, 3, 108, 88); }, true},
        {"profile 0 with profile 1 velocities", [&](Phrase& p) { alternating(p, 0, 98, 69); }, false},
        {"profile 1 with profile 0 velocities", [](Phrase& p) { p.velocityDefaultProfile = 1; }, false},
        {"unknown profile reads as profile 0", [](Phrase& p) { p.velocityDefaultProfile = 7; }, true},
        {"off cell with a length", [](Phrase& p) { cell(p, 1, 4).dur = 3; }, true},
        {"loop off", [](Phrase& p) { p.loop = false; }, false},
        {"named", [](Phrase& p) { copyFixedText(p.name, "x"); }, false},
        {"a note in row 5", [](Phrase& p) { cell(p, 5, 15).on = true; }, false},
        {"loop start moved", [](Phrase& p) { p.loopStart = 1; }, false},
        {"loop end moved", [](Phrase& p) { p.loopEnd = 8; }, false},
        {"other grid", [](Phrase& p) { p.subdivision = Subdivision::eighthTriplet; }, false},
        {"one velocity changed", [](Phrase& p) { p.velocities[15] = 94; }, false},
        {"one strum changed", [](Phrase& p) { p.strumDirections[0] = -1; }, false},
        {"strum 0 where -1 is expected", [](Phrase& p) { p.strumDirections[1] = 0; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase phrase;
        c.change(phrase);
        EXPECT_EQ(isPhraseEmpty(phrase), c.empty);
    }
}

TEST(PhraseVoiceLevel, LevelVelocitiesOfEachChordSizeReadBackAsTheirLevel)
{
    struct Case
    {
        int voices;
        std::vector<int> velocities; // levels 0..voices
    };
    // The values follow 10 + 117 * level / voices, rounded. Level 1 of four voices is 39.25 and
    // gives 39; level 1 of six is 29.5 and gives 30.
    const Case cases[] = {
        {4, {10, 39, 69, 98, 127}},
        {5, {10, 33, 57, 80, 104, 127}},
        {6, {10, 30, 49, 69, 88, 108, 127}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.voices);
        for (int level = 0; level <= c.voices; ++level)
        {
            EXPECT_EQ(phraseLevelVelocity(level, c.voices), c.velocities[level]) << "level " << level;
            EXPECT_EQ(phraseVoiceLevel(c.velocities[level], c.voices), level) << "level " << level;
        }
        // Levels outside 0..voices are limited to the ends of the range.
        EXPECT_EQ(phraseLevelVelocity(c.voices + 3, c.voices), 127);
        EXPECT_EQ(phraseLevelVelocity(-2, c.voices), 10);
    }
    // The velocity tiers are the four-voice levels, so the two tables have to change together.
    for (std::size_t tier = 0; tier < kVelocityTiers.size(); ++tier)
        EXPECT_EQ(phraseLevelVelocity(static_cast<int>(tier), 4), kVelocityTiers[tier]);
}

TEST(PhraseVoiceLevel, VelocitiesRoundToTheNearestLevel)
{
    struct Case
    {
        int velocity, voices, level;
    };
    // The level is (velocity - 10) * voices / 117, rounded. For four voices 24 gives 0.48 and
    // level 0, while 25 gives 0.51 and level 1; 112 and 113 sit either side of 3.5 in the same
    // way. Velocities below 10 read as level 0. A count of no voices is treated as one, so 127
    // gives level 1 and nothing is divided by zero.
    const Case cases[] = {
        {1, 4, 0},   {10, 4, 0},  {11, 4, 0},  {24, 4, 0}, {25, 4, 1}, {95, 4, 3},
        {112, 4, 3}, {113, 4, 4}, {127, 6, 6}, {19, 6, 0}, {20, 6, 1}, {127, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.velocity) + " for " + std::to_string(c.voices));
        EXPECT_EQ(phraseVoiceLevel(c.velocity, c.voices), c.level);
    }
}
