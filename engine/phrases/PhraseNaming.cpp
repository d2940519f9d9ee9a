/*
 * Names a phrase from its measurements and its classified function, and keeps names distinct
 * within a bank. generatePhraseName chooses a base word first and then decides whether a qualifier
 * goes in front of it. makeUniquePhraseName tests a name against the other pads and adds rising
 * numbers until one is free. Nothing here keeps state between calls, and names travel as 32-byte
 * NUL-terminated fields.
 */
#include "engine/phrases/PhraseNaming.h"

#include "engine/core/FixedText.h"

#include <string>
#include <string_view>

namespace zavrin
{

namespace
{

using NameField = std::array<char, 32>;

// Bytes outside A to Z pass unchanged, so multi-byte UTF-8 characters stay intact and no locale is
// involved.
char lowerAscii(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal as text up to the terminator, ignoring the case of ASCII letters.
bool sameNameIgnoringCase(const NameField& a, const NameField& b) noexcept
{
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
        // The bytes were just found equal, so a terminator here ends both names; whatever follows
        // it in either field is ignored.
        if (a[i] == '\0')
            return true;
    }
    return true;
}

// An excludedPad outside the bank's range, such as -1, leaves no pad out of the comparison.
bool nameTaken(const std::array<Phrase, kPhraseBankSize>& bank, const NameField& name,
               int excludedPad) noexcept
{
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
        if (pad != excludedPad && sameNameIgnoringCase(bank[static_cast<std::size_t>(pad)].name, name))
            return true;
    return false;
}

// The longest run of whole UTF-8 characters at the start of `text` that fits in `limit` bytes.
std::string_view wholeCharactersWithin(std::string_view text, std::size_t limit) noexcept
{
    std::size_t used = 0;
    while (used < text.size())
    {
        const std::size_t len = utf8CharLength(text.substr(used));
        // A length of 0 has to end the loop, since `used` would no longer advance. A character
        // that would cross the limit is dropped whole: with 28 bytes used and a limit of 29, a
        // two-byte character leaves the result at 28.
        if (len == 0 || used + len > limit)
            break;
        used += len;
    }
    return text.substr(0, used);
}

// "text N" in a buffer long enough for a whole name field and any number up to 999.
struct NumberedName
{
    // At most 32 text bytes, one space and four digits are written, 37 in all, so the appends
    // below need no bounds check.
    std::array<char, 48> bytes{};
    std::size_t length = 0;

    std::string_view view() const noexcept { return {bytes.data(), length}; }
};

NumberedName numbered(std::string_view text, int number) noexcept
{
    NumberedName out;
    for (std::size_t i = 0; i < text.size() && out.length < 32; ++i)
        out.bytes[out.length++] = text[i];
    out.bytes[out.length++] = ' ';
    char digits[4] = {};
    int count = 0;
    // Digits come out lowest first and are copied back in reverse: 120 is collected as 0, 2, 1 and
    // written as "120".
    for (int value = number; value > 0 && count < 4; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0)
        out.bytes[out.length++] = digits[--count];
    return out;
}

} // namespace

std::array<char, 32> generatePhraseName(const PhraseFunction& function, const PhraseProfile& profile) noexcept
{
    const int thick4 = thicknessOfFour(profile);
    const int sustain = profile.sustain;

    const char* role = nullptr;
    switch (function.rhythm)
    {
    // A role word needs measurements that bear it out. Long notes or thin voicing leave `role`
    // null, and the base then comes from thickness, motion and texture instead.
    case RhythmFunction::Stabs:
        if (sustain <= 6999 && thick4 > 3999)
            role = "Stabs";
        break;
    case RhythmFunction::CounterRhythm:
        role = "Counter Pulse";
        break;
    case RhythmFunction::Fill:
        if (sustain < 7000)
            role = "Fill";
        break;
    case RhythmFunction::Drive:
        if (sustain <= 6999 && profile.density > 4999)
            role = "Drive";
        break;
    default:
        break;
    }

    const char* base = role;
    if (base == nullptr)
    {
        // On the four-voice scale one voice is 2500, two are 5000 and three are 7500, so a steady
        // two-voice phrase becomes "Dyads" and a three-voice one "Chords".
        if (thick4 > 6799)
            base = "Chords";
        else if (thick4 > 3999)
            base = "Dyads";
        else if (profile.stepwiseShare >= 4500)
            base = "Arp";
        else if (function.texture == PhraseTexture::Alternating)
            base = "Alternating";
        else if (function.texture == PhraseTexture::BassPedal)
            base = "Bass Pedal";
        else if (function.texture == PhraseTexture::TopPedal)
            base = "Top Pedal";
        else
            base = "Line";
    }

    // Order sets priority: the direction of a thin stepwise line beats its dynamic shape, and both
    // beat rhythm. A role word already tells the rhythm, so rhythm qualifiers are reached only
    // without one.
    const char* qualifier = nullptr;
    if (thick4 <= 3999 && profile.stepwiseShare >= 4500 && profile.stepDirection < -1499)
        qualifier = "Rising";
    else if (thick4 <= 3999 && profile.stepwiseShare >= 4500 && profile.stepDirection > 1499)
        qualifier = "Falling";
    else if (function.shape == DynamicShape::Building)
        qualifier = "Building";
    else if (function.shape == DynamicShape::Fading)
        qualifier = "Fading";
    else if (function.shape == DynamicShape::Swelling)
        qualifier = "Swelling";
    else if (function.shape == DynamicShape::Terminal)
        qualifier = "Terminal";
    else if (role != nullptr)
        qualifier = nullptr;
    else if (function.rhythm == RhythmFunction::Steady)
        qualifier = "Steady";
    else if (function.rhythm == RhythmFunction::Offbeat)
        qualifier = "Offbeat";
    else if (function.rhythm == RhythmFunction::Anticipating)
        qualifier = "Anticipating";
    else if (function.rhythm == RhythmFunction::Sparse)
        qualifier = "Sparse";

    std::string text;
    if (qualifier != nullptr)
    {
        text += qualifier;
        text += ' ';
    }
    text += base;

    NameField name{};
    copyFixedText(name, text);
    return name;
}

std::array<char, 32> makeUniquePhraseName(const std::array<Phrase, kPhraseBankSize>& bank,
                                          const std::array<char, 32>& name, int excludedPad) noexcept
{
    if (!nameTaken(bank, name, excludedPad))
        return name;

    const std::string_view text = fixedTextView(name);
    NameField candidate{};
    // Counting starts at 2 because the pad already carrying the plain name stands as the first.
    for (int number = 2; number <= 999; ++number)
    {
        copyFixedText(candidate, numbered(text, number).view());
        if (!nameTaken(bank, candidate, excludedPad))
            return candidate;
    }

    // Every numbered name was cut back to one already taken: the name is too long to take a number.
    // Keep as much of it as leaves room for the number, so the result differs from every other pad.
    const std::string_view whole = wholeCharactersWithin(text, candidate.size() - 1);
    for (int number = 2; number <= 999; ++number)
    {
        const NumberedName suffix = numbered({}, number);
        // One byte is kept for the terminator: " 2" leaves 32 - 1 - 2 = 29 bytes for the name, "
        // 10" leaves 28.
        const std::size_t room = candidate.size() - 1 - suffix.length;
        copyFixedText(candidate, numbered(wholeCharactersWithin(whole, room), number).view());
        if (!nameTaken(bank, candidate, excludedPad))
            return candidate;
    }
    return name;
}

} // namespace zavrin
