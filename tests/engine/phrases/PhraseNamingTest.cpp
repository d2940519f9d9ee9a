/*
 * Checks how a pad gets its name: generatePhraseName turns a function and a profile into a
 * 32-byte, zero-filled name, and makeUniquePhraseName adds a number when another pad in the bank
 * already carries that name. The naming cases set function and profile by hand so that limits can
 * be hit exactly; only the empty phrase goes through profilePhrase and inferPhraseFunction first.
 * The uniqueness tests name every pad before they call, because the result depends on the whole
 * bank.
 */
#include "engine/phrases/PhraseNaming.h"

#include "engine/core/FixedText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace zavrin;

namespace
{

using Bank = std::array<Phrase, kPhraseBankSize>;
using Name = std::array<char, 32>;

Name nameOf(std::string_view text)
{
    // Starting from zeros makes the bytes after the text known, so a test can put stray ones there
    // on purpose.
    Name name{};
    copyFixedText(name, text);
    return name;
}

std::string text(const Name& name)
{
    return std::string(fixedTextView(name));
}

std::string lowered(std::string s)
{
    // The cast matters for bytes above 0x7F: tolower is undefined for a negative value other than
    // EOF, and a plain char may be signed.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A profile whose mean sounding voices relative to four is `thick4` basis points.
PhraseProfile profileOf(int thick4, int sustain = 0, int density = 5000, int stepwise = 0, int direction = 0)
{
    PhraseProfile p;
    p.hasOnsets = true;
    // With four voices, thickness and thickness relative to four are the same number, so a case
    // can state its limit directly.
    p.polyphony = 4;
    p.thickness = static_cast<std::uint16_t>(thick4);
    p.sustain = static_cast<std::uint16_t>(sustain);
    p.density = static_cast<std::uint16_t>(density);
    p.stepwiseShare = static_cast<std::uint16_t>(stepwise);
    // Positive means towards the bass: 2000 gives "Falling" below and -1500 gives "Rising".
    p.stepDirection = static_cast<std::int16_t>(direction);
    return p;
}

PhraseFunction functionOf(RhythmFunction rhythm, PhraseTexture texture = PhraseTexture::Shifting,
                          DynamicShape shape = DynamicShape::Flat)
{
    PhraseFunction f;
    f.rhythm = rhythm;
    f.texture = texture;
    f.shape = shape;
    return f;
}

} // namespace

TEST(GeneratePhraseName, QualifierAndRoleOrBaseWord)
{
    using R = RhythmFunction;
    using T = PhraseTexture;
    using S = DynamicShape;
    struct Case
    {
        const char* expected;
        PhraseFunction function;
        PhraseProfile profile;
    };
    // Neighbouring cases sit on both sides of a limit: 3999 gives Line and 4000 Dyads, 6799 Dyads
    // and 6800 Chords, and below 4000 a stepwise share of 4500 turns Line into Arp. Stabs, Fill
    // and Drive keep their word up to a sustain of 6999 and lose it at 7000, while Counter Pulse
    // keeps its own even at 9000. Drive also needs a density of 5000; at 4999 it falls back to the
    // base word.
    const Case cases[] = {
        {"Sparse Line", functionOf(R::Sparse), profileOf(0)},
        {"Counter Pulse", functionOf(R::CounterRhythm), profileOf(5000, 9000)},
        {"Falling Counter Pulse", functionOf(R::CounterRhythm), profileOf(2500, 0, 5000, 5000, 2000)},
        {"Swelling Counter Pulse", functionOf(R::CounterRhythm, T::BlockChords, S::Swelling),
         profileOf(8000)},
        {"Stabs", functionOf(R::Stabs), profileOf(4000, 6999)},
        {"Terminal Stabs", functionOf(R::Stabs, T::BlockChords, S::Terminal), profileOf(9000)},
        // Held stabs lose their role word and take the base of their sound.
        {"Chords", functionOf(R::Stabs, T::BlockChords), profileOf(6800, 7000)},
        {"Building Chords", functionOf(R::Stabs, T::BlockChords, S::Building), profileOf(6800, 7000)},
        {"Line", functionOf(R::Stabs), profileOf(3999, 0)},
        {"Fill", functionOf(R::Fill), profileOf(5000, 6999)},
        {"Building Fill", functionOf(R::Fill, T::Shifting, S::Building), profileOf(5000, 6999)},
        {"Rising Fill", functionOf(R::Fill, T::Melodic, S::Terminal), profileOf(2000, 0, 5000, 4500, -1500)},
        {"Building Dyads", functionOf(R::Fill, T::Shifting, S::Building), profileOf(5000, 7000)},
        {"Drive", functionOf(R::Drive), profileOf(5000, 6999, 5000)},
        {"Falling Drive", functionOf(R::Drive), profileOf(3000, 0, 8000, 4500, 1500)},
        {"Chords", functionOf(R::Drive, T::BlockChords), profileOf(6800, 0, 4999)},
        {"Dyads", functionOf(R::Drive), profileOf(6799, 7000, 9000)},
        {"Steady Dyads", functionOf(R::Steady), profileOf(4000)},
        {"Steady Arp", functionOf(R::Steady, T::Melodic), profileOf(3999, 0, 5000, 4500, -1499)},
        {"Steady Line", functionOf(R::Steady), profileOf(3999, 0, 5000, 4499, -9000)},
        {"Offbeat Alternating", functionOf(R::Offbeat, T::Alternating), profileOf(3000)},
        {"Anticipating Bass Pedal", functionOf(R::Anticipating, T::BassPedal), profileOf(2500)},
        {"Sparse Top Pedal", functionOf(R::Sparse, T::TopPedal), profileOf(2500)},
        {"Fading Dyads", functionOf(R::Steady, T::Shifting, S::Fading),
         profileOf(4000, 0, 5000, 9000, -5000)},
        // Thickness counts against four voices: 3400 of six is 5100 of four.
        {"Steady Dyads", functionOf(R::Steady),
         []
         {
             // Read without scaling, 3400 would fall below 4000 and give "Steady Line".
             PhraseProfile p = profileOf(3400);
             p.polyphony = 6;
             return p;
         }()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        const Name name = generatePhraseName(c.function, c.profile);
        EXPECT_EQ(text(name), c.expected);
        // The rest of the field is zero.
        for (std::size_t i = text(name).size(); i < name.size(); ++i)
            EXPECT_EQ(name[i], '\0');
    }
}

TEST(GeneratePhraseName, AnEmptyPhraseIsASparseTopPedal)
{
    // Without notes there are no onsets, which makes the rhythm Sparse; the measures left at their
    // defaults then read as a top pedal.
    const PhraseProfile profile = profilePhrase(Phrase{}, nullptr, 4);
    EXPECT_EQ(text(generatePhraseName(inferPhraseFunction(profile, nullptr), profile)), "Sparse Top Pedal");
}

TEST(MakeUniquePhraseName, NumbersANameThatAnotherPadCarries)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, const char*>> pads;
        // The pad whose own name is not compared. Neither -1 nor 99 is a pad, so with them the
        // whole bank counts.
        int excluded;
        const char* expected;
    };
    const Case cases[] = {
        {"Line", {{0, "Chords"}, {1, "Lines"}}, -1, "Line"},
        {"Line", {{4, "line"}}, -1, "Line 2"},
        {"Line", {{4, "line"}, {9, "LINE 2"}}, -1, "Line 3"},
        {"Line", {{4, "line"}, {9, "Line 3"}}, -1, "Line 2"},
        {"Line", {{4, "Line"}}, 4, "Line"},
        {"Line", {{4, "Line"}, {5, "line"}}, 4, "Line 2"},
        {"", {{0, ""}}, -1, " 2"}, // an unnamed pad carries the empty name
        {"Dyads", {{2, "Dyads"}}, 99, "Dyads 2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " -> " << c.expected);
        Bank bank{};
        // Filler names keep the other pads from carrying the empty name, so in the empty-name case
        // the clash can come only from pad 0.
        for (int pad = 0; pad < kPhraseBankSize; ++pad)
            copyFixedText(bank[pad].name, "Pad " + std::to_string(pad));
        for (const auto& [pad, name] : c.pads)
            copyFixedText(bank[pad].name, name);
        EXPECT_EQ(text(makeUniquePhraseName(bank, nameOf(c.name), c.excluded)), c.expected);
    }
}

TEST(MakeUniquePhraseName, BytesAfterTheTerminatorDoNotCount)
{
    Bank bank{};
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
        copyFixedText(bank[pad].name, "Pad " + std::to_string(pad));
    bank[3].name = nameOf("Arp");
    // "Arp" ends at byte 3, so this byte and the one at 7 below lie outside the text. A comparison
    // of all 32 bytes would see two different names and miss the clash.
    bank[3].name[5] = 'x';
    Name name = nameOf("Arp");
    name[7] = 'y';
    EXPECT_EQ(text(makeUniquePhraseName(bank, name, -1)), "Arp 2");

    // An unclashing name comes back exactly as given.
    const Name other = []
    {
        Name n = nameOf("Bass");
        n[9] = 'z';
        return n;
    }();
    // This compares whole arrays, so the stray byte at 9 has to survive too.
    EXPECT_EQ(makeUniquePhraseName(bank, other, -1), other);
}

TEST(MakeUniquePhraseName, ANameTooLongForItsNumberMakesRoomForIt)
{
    // 31 bytes: every numbered candidate is cut back to the name itself.
    const std::string full = "Sparse Anticipating Bass Pedals";
    ASSERT_EQ(full.size(), 31u);
    Bank bank{};
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
        copyFixedText(bank[pad].name, "Pad " + std::to_string(pad));
    bank[0].name = nameOf(lowered(full));
    // The " 2" needs two of the 31 bytes, which leaves 29 for the name and drops "ls".
    EXPECT_EQ(text(makeUniquePhraseName(bank, nameOf(full), -1)), "Sparse Anticipating Bass Peda 2");

    // The shortened name can clash as well, so it is checked against the bank in its turn and the
    // number moves on to 3.
    bank[1].name = nameOf("Sparse Anticipating Bass Peda 2");
    EXPECT_EQ(text(makeUniquePhraseName(bank, nameOf(full), -1)), "Sparse Anticipating Bass Peda 3");

    // A character is never split to make room: "é" takes bytes 29 and 30.
    const std::string accented = std::string(28, 'a') + "\xC3\xA9" + "b";
    ASSERT_EQ(accented.size(), 31u);
    bank[2].name = nameOf(accented);
    // Keeping 29 bytes would leave the first half of "é", so the cut goes back to 28 and the
    // result is 30 bytes long.
    EXPECT_EQ(text(makeUniquePhraseName(bank, nameOf(accented), -1)), std::string(28, 'a') + " 2");
}

TEST(MakeUniquePhraseName, TheResultNeverClashesWithAnotherPad)
{
    // For every name length, fill the other fifteen pads with the name and the first numbered
    // names it would get.
    const std::string base = "Offbeat Anticipating Alternating Top";
    // 31 is the longest text that leaves room for the terminator in a 32-byte field.
    for (std::size_t length = 1; length <= 31; ++length)
    {
        SCOPED_TRACE(length);
        const Name name = nameOf(base.substr(0, length));
        Bank bank{};
        bank[0].name = name;
        // Pads 1 to 14 take the numbers 2 to 15, so a short name has to go on to 16. A two-digit
        // number needs three bytes with its space, one more than the cut for a single digit
        // leaves.
        for (int pad = 1; pad < kPhraseBankSize - 1; ++pad)
            copyFixedText(bank[pad].name, base.substr(0, length) + " " + std::to_string(pad + 1));
        copyFixedText(bank[kPhraseBankSize - 1].name, "Mine");

        const Name unique = makeUniquePhraseName(bank, name, kPhraseBankSize - 1);
        const std::string result = text(unique);
        EXPECT_LE(result.size(), 31u);
        EXPECT_EQ(unique[31], '\0');
        // Both sides are lowered because names that differ only in case count as a clash.
        for (int pad = 0; pad < kPhraseBankSize - 1; ++pad)
            EXPECT_NE(lowered(result), lowered(text(bank[pad].name))) << "pad " << pad;
    }
}
