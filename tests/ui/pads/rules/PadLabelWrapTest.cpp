/*
 * Checks how a pad label is broken into at most two lines and when an ellipsis marks dropped
 * words. The measuring function is passed in, so the fixed ten pixels per byte make each expected
 * break countable by hand.
 */
#include "ui/pads/rules/PadLabelWrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// Every byte is 10 px wide, so a box 100 px wide holds ten characters; "…" (three bytes) is 30.
float tenPerByte(std::string_view text)
{
    return 10.0f * static_cast<float>(text.size());
}

using Lines = std::vector<std::string>;

// A line may fill the box exactly: "Cmaj7 add9" is 10 bytes, 100 px, and stays whole. In the
// fourth case "over E bass" would be 110 px, so "bass" is dropped and "over E" with its ellipsis
// takes 90. At zero width the ellipsis remains although it does not fit.
TEST(PadLabelWrap, FillsTwoLinesGreedilyAndMarksADroppedRest)
{
    struct Case
    {
        const char* name;
        std::string label;
        float width;
        Lines lines;
        bool truncated;
    };
    const std::string longWord(200, 'x');
    const Case cases[] = {
        {"one line", "Cmaj7", 100, {"Cmaj7"}, false},
        {"two words fit one line", "Am7 add9", 100, {"Am7 add9"}, false},
        {"two lines", "Cmaj7 add9 over", 100, {"Cmaj7 add9", "over"}, false},
        {"a third line is dropped", "Cmaj7 add9 over E bass", 100, {"Cmaj7 add9", "over E\xE2\x80\xA6"}, true},
        {"the second line shortened for the ellipsis", "aaaa bbbbbbb cccccc d", 100,
         {"aaaa", "bbbbbbb\xE2\x80\xA6"}, true},
        {"runs of spaces count as one break", "  C   major  ", 100, {"C major"}, false},
        {"spaces only", "     ", 100, {}, false},
        {"empty", "", 100, {}, false},
        {"tabs alone are no word", "C \t E", 100, {"C E"}, false},
        {"one long word is never measured", longWord, 100, {longWord}, false},
        {"a zero-width box puts one word per line", "a b c", 0, {"a", "\xE2\x80\xA6"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PadLabelWrap wrap = wrapPadLabel(c.label, c.width, tenPerByte);
        EXPECT_EQ(wrap.lines, c.lines);
        EXPECT_EQ(wrap.truncated, c.truncated);
    }
}

TEST(PadLabelWrap, ShorteningDropsWholeCodePoints)
{
    // "é" is two bytes: the ellipsis loop must never cut one in half.
    const PadLabelWrap wrap = wrapPadLabel("ab \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 zz", 100, tenPerByte);
    ASSERT_TRUE(wrap.truncated);
    ASSERT_EQ(wrap.lines.size(), 2u);
    EXPECT_EQ(wrap.lines[1], "\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6");
}

TEST(PadLabelWrap, AHugeLabelMeasuresAtMostOnceAWordPlusTheEllipsisLoop)
{
    std::string label;
    for (int i = 0; i < 1000; ++i)
        label += "word ";
    int measured = 0;
    const PadLabelWrap wrap = wrapPadLabel(label, 100, [&](std::string_view text) {
        ++measured;
        return tenPerByte(text);
    });
    EXPECT_TRUE(wrap.truncated);
    // The second line starts as "word word", 120 px with the ellipsis, and loses two characters to
    // reach 100.
    EXPECT_EQ(wrap.lines, (Lines{"word word", "word wo\xE2\x80\xA6"}));
    EXPECT_LT(measured, 10) << "the words after the second line are not looked at";
}

} // namespace
} // namespace zavrin
