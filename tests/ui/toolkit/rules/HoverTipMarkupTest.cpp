/*
 * Follows a hover tip from its markup to its place beside an anchor. Markup is parsed into runs of
 * equally styled text, and the layout breaks these into segments with a line, an x and a width,
 * using a measure function passed in by the test. The describe overloads turn runs and segments
 * into short strings, so the tables can state whole results and a failure prints readably. The
 * placement tests need no markup: they only move a box of given size around an anchor.
 */
#include "ui/toolkit/rules/HoverTipMarkup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

using namespace std::string_literals;

// A run as "text/weight" followed by i, u, s and t for italic, underline, strike-through and title.
std::string describe(const HoverTipRun& run)
{
    // The weight is written for every run, plain text included, which is why unstyled text reads
    // "/400" in the tables.
    std::string out = run.text + "/" + std::to_string(run.weight);
    if (run.italic)
        out += "i";
    if (run.underline)
        out += "u";
    if (run.strikethrough)
        out += "s";
    if (run.title)
        out += "t";
    return out;
}

std::vector<std::string> describe(const std::vector<HoverTipRun>& runs)
{
    // Keeps the order and number of runs, so comparing the lists also catches a run that was split
    // or merged wrongly.
    std::vector<std::string> out;
    for (const auto& run : runs)
        out.push_back(describe(run));
    return out;
}

// A segment as "text@line+offset x,width" with its style after a slash.
std::string describe(const HoverTipSegment& segment)
{
    char numbers[96];
    // %g drops trailing zeros, so a line offset of 1 prints as "o1" and one and a half lines as
    // "o1.5". The expected strings depend on that form.
    std::snprintf(numbers, sizeof numbers, "@%d o%g x%g w%g", segment.line, static_cast<double>(segment.lineOffset),
                  static_cast<double>(segment.x), static_cast<double>(segment.width));
    // A segment keeps its text outside its style, whose own text stays empty. Filling a copy lets
    // the overload for runs do the formatting and leaves the segment untouched.
    HoverTipRun style = segment.style;
    style.text = segment.text;
    return describe(style) + numbers;
}

// Every byte is 10 px wide, whatever its style: the fixed measure the tables below are worked with.
float tenPerByte(std::string_view text, const HoverTipRun&)
{
    // Bytes, not characters, are counted, and the style is ignored, so a bold word is as wide as a
    // plain one and a width in the tables is simply length times 10.
    return 10.0f * static_cast<float>(text.size());
}

TEST(HoverTipMarkup, ParsesTagsEntitiesAndLiteralText)
{
    struct Case
    {
        const char* name;
        std::string markup;
        std::vector<std::string> runs;
    };
    // The tag opened last decides the weight, and a closing tag removes the innermost open tag of
    // its name, even from under others. In "<b>a<i>b</b>c</i>" the bold ends while the italic
    // stays open, so c is 400i. A title's 600 applies only when no weight tag is open, inside or
    // outside it. Neighbours that end up with the same style become one run. Whatever is not an
    // exact known tag or entity stays as text. The s suffix keeps the NUL, at which a plain
    // literal would end.
    const Case cases[] = {
        {"title then body", "<title>Hi</title>there", {"Hi/600t", "there/400"}},
        {"weight inside a title", "<title><regular>A</regular></title>", {"A/400t"}},
        {"title inside a weight", "<b><title>A</title></b>", {"A/700t"}},
        {"innermost weight wins", "<b>x<medium>y</medium></b>", {"x/700", "y/500"}},
        {"later weight over earlier", "<semibold><b>x</semibold>y</b>", {"xy/700"}},
        {"closing a non-innermost tag removes only it", "<b>a<i>b</b>c</i>", {"a/700", "b/700i", "c/400i"}},
        {"nested equal tags", "<b><b>x</b>y</b>z", {"xy/700", "z/400"}},
        {"closing removes the innermost of equal tags", "<b><medium><b>x</b>y", {"x/700", "y/500"}},
        {"empty tag pair merges neighbours", "a<i></i>b", {"ab/400"}},
        {"all flags", "<u>u<s>s</s></u><i>i</i>", {"u/400u", "s/400us", "i/400i"}},
        {"closing tag never opened", "</b>x", {"</b>x/400"}},
        {"upper case name", "<B>x</B>", {"<B>x</B>/400"}},
        {"unknown tag", "<br>", {"<br>/400"}},
        {"no closing bracket", "<b", {"<b/400"}},
        {"less-than in prose", "a < b", {"a < b/400"}},
        {"space inside a tag", "<b >x", {"<b >x/400"}},
        {"self-closing form", "<br/>x<b/>", {"<br/>x<b/>/400"}},
        {"doubled slash", "<b>x<//b>", {"x<//b>/700"}},
        {"bracket before a tag", "<<b>x", {"</400", "x/700"}},
        {"entities decode to text, not tags", "&lt;b&gt;", {"<b>/400"}},
        {"ampersand entity", "a&amp;b", {"a&b/400"}},
        {"other entities stay", "&quot;&LT;&lt", {"&quot;&LT;&lt/400"}},
        {"lone ampersand at the end", "x&", {"x&/400"}},
        {"lone less-than at the end", "x<", {"x</400"}},
        {"unclosed italic runs to the end", "a<i>b c", {"a/400", "b c/400i"}},
        {"greater-than alone is text", "a>b", {"a>b/400"}},
        {"NUL and invalid UTF-8 bytes kept", "a\0\xff<b>\xc3"s, {"a\0\xff/400"s, "\xc3/700"}},
        {"empty markup", "", {}},
        {"only tags", "<b><i></i></b>", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(parseHoverTipMarkup(c.markup)), c.runs);
    }
}

TEST(HoverTipMarkup, EscapedTextParsesBackToItself)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string escaped;
    };
    // The ampersand has to be escaped as well. The label "&lt;" becomes "&amp;lt;", which decodes
    // once to "&lt;"; left alone it would come back as "<".
    const Case cases[] = {
        {"markup characters", "a<b>&c", "a&lt;b&gt;&amp;c"},
        {"an entity typed as a label", "&lt;", "&amp;lt;"},
        {"a tag typed as a label", "<title>x</title>", "&lt;title&gt;x&lt;/title&gt;"},
        {"plain", "Pad 7", "Pad 7"},
        {"bytes kept", "\0\xfe\x01"s, "\0\xfe\x01"s},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeHoverTipMarkup(c.text), c.escaped);
        // Parses the escaped text from the table and not the function's result, so a wrong escape
        // and a wrong parse show up as separate failures.
        const auto runs = parseHoverTipMarkup(c.escaped);
        // Empty text parses to no runs at all, so there is no first run to look at.
        if (c.text.empty())
        {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        // A hard stop, since the lines below read the first run. Exactly one run also proves that
        // nothing in the label was taken for a tag.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].text, c.text);
        EXPECT_EQ(describe(runs[0]), c.text + "/400");
    }
}

TEST(HoverTipMarkup, LaysOutMarkupWithAFixedMeasure)
{
    struct Case
    {
        const char* name;
        std::string markup;
        float maxWidth;
        std::vector<std::string> segments;
        int lineCount;
        // Line count plus half a line when text follows the last title. With two titles the half
        // is added once: in the case "A", "b", "C", "d" the b sits at offset 1, d at 2.5, and the
        // height is 3.5.
        float heightInLines;
        float width;
    };
    // Lines are 100 wide, ten bytes. "aaaa bbbb" takes 90, and " cccc" would make 140, so the word
    // moves down and the space before it is dropped. A word counts as a whole even across a style
    // change: 60 + 10 + 40 is 110, so both halves of "bbbb" go to the next line. A title ends its
    // own line, so the first break after it adds nothing and the second leaves a blank line. Tabs
    // come out as spaces; a carriage return ends a word but takes no room.
    const Case cases[] = {
        {"wraps before the word that does not fit",
         "aaaa bbbb cccc",
         100.0f,
         {"aaaa bbbb/400@0 o0 x0 w90", "cccc/400@1 o1 x0 w40"},
         2,
         2.0f,
         90.0f},
        {"a word exactly filling the line stays", "aaaa bbbbb", 100.0f, {"aaaa bbbbb/400@0 o0 x0 w100"}, 1, 1.0f, 100.0f},
        {"a long first word overflows on its own line",
         "aaaaaaaaaaaa bb",
         100.0f,
         {"aaaaaaaaaaaa/400@0 o0 x0 w120", "bb/400@1 o1 x0 w20"},
         2,
         2.0f,
         120.0f},
        {"blank lines count", "a\n\nb", 100.0f, {"a/400@0 o0 x0 w10", "b/400@2 o2 x0 w10"}, 3, 3.0f, 10.0f},
        {"a break after a title is absorbed",
         "<title>T</title>\nBody",
         100.0f,
         {"T/600t@0 o0 x0 w10", "Body/400@1 o1.5 x0 w40"},
         2,
         2.5f,
         40.0f},
        {"only a title adds no half line", "<title>Tip title</title>", 100.0f, {"Tip title/600t@0 o0 x0 w90"}, 1, 1.0f, 90.0f},
        {"a second break after a title makes a blank line",
         "<title>T</title>\n\nB",
         100.0f,
         {"T/600t@0 o0 x0 w10", "B/400@2 o2.5 x0 w10"},
         3,
         3.5f,
         10.0f},
        {"the last title sets the gap",
         "<title>A</title>b<title>C</title>d",
         100.0f,
         {"A/600t@0 o0 x0 w10", "b/400@1 o1 x0 w10", "C/600t@1 o1 x10 w10", "d/400@2 o2.5 x0 w10"},
         3,
         3.5f,
         20.0f},
        {"trailing and leading spaces never reach a segment",
         "  a  \n b   ",
         100.0f,
         {"a/400@0 o0 x0 w10", "b/400@1 o1 x0 w10"},
         2,
         2.0f,
         10.0f},
        {"spaces between words count", "a \t b", 100.0f, {"a   b/400@0 o0 x0 w50"}, 1, 1.0f, 50.0f},
        {"line breaks after the last word do not count", "a\n\n\n", 100.0f, {"a/400@0 o0 x0 w10"}, 1, 1.0f, 10.0f},
        {"carriage returns end words but add nothing", "a\r\nb\rc", 100.0f, {"a/400@0 o0 x0 w10", "bc/400@1 o1 x0 w20"}, 2, 2.0f, 20.0f},
        {"a word across runs is never split",
         "aaaaaa bb<b>bb</b>",
         100.0f,
         {"aaaaaa/400@0 o0 x0 w60", "bb/400@1 o1 x0 w20", "bb/700@1 o1 x20 w20"},
         2,
         2.0f,
         60.0f},
        {"style changes make new segments on a line",
         "a <i>b</i> c",
         100.0f,
         {"a /400@0 o0 x0 w20", "b/400i@0 o0 x20 w10", " c/400@0 o0 x30 w20"},
         1,
         1.0f,
         50.0f},
        {"an italic space is kept in its own style", "a<i> </i>b", 100.0f, {"a/400@0 o0 x0 w10", " /400i@0 o0 x10 w10", "b/400@0 o0 x20 w10"}, 1, 1.0f, 30.0f},
        {"empty markup", "", 100.0f, {}, 0, 0.0f, 0.0f},
        {"only whitespace", " \n ", 100.0f, {}, 0, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HoverTipLayout layout = layoutHoverTip(parseHoverTipMarkup(c.markup), c.maxWidth, tenPerByte);
        std::vector<std::string> segments;
        for (const auto& segment : layout.segments)
        {
            // describe overwrites this field in its copy, so text left here would not show in the
            // compared strings. It needs a check of its own.
            EXPECT_TRUE(segment.style.text.empty());
            segments.push_back(describe(segment));
        }
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(layout.lineCount, c.lineCount);
        EXPECT_FLOAT_EQ(layout.heightInLines, c.heightInLines);
        EXPECT_FLOAT_EQ(layout.width, c.width);
    }
}

TEST(HoverTipMarkup, MeasuresWholeSegmentsAgainAsTheyGrow)
{
    // A kerning measure: a segment's width is less than the sum of its pieces, and the layout must
    // take the segment's own measured width, not the sum.
    std::vector<std::string> measured;
    // Records every call in order, so the test can check what was measured and how often, not just
    // the resulting width.
    const auto kerning = [&](std::string_view text, const HoverTipRun&) {
        measured.emplace_back(text);
        return text.size() <= 1 ? 10.0f * static_cast<float>(text.size()) : 10.0f * static_cast<float>(text.size()) - 5.0f;
    };
    const HoverTipLayout layout = layoutHoverTip(parseHoverTipMarkup("ab cd"), 240.0f, kerning);
    ASSERT_EQ(layout.segments.size(), 1u);
    // "ab cd" measured whole is 5 * 10 - 5 = 45, while its pieces add up to 15 + 10 + 15 = 40.
    // Only a measurement of the whole text gives 45.
    EXPECT_FLOAT_EQ(layout.segments[0].width, 45.0f);
    EXPECT_FLOAT_EQ(layout.width, 45.0f);
    // The word, the space and the next word are measured first to decide whether they fit. Then
    // the segment is measured again after each piece it gains. The list is exact, so an extra,
    // missing or reordered call fails the test.
    EXPECT_EQ(measured, (std::vector<std::string>{"ab", " ", "cd", "ab ", "ab cd"}));
}

TEST(HoverTipMarkup, SizeClassesHaveTheirMetrics)
{
    const HoverTipSizeSpec compact = hoverTipSizeSpec(HoverTipSize::Compact);
    EXPECT_EQ(compact.insetX, 10);
    EXPECT_EQ(compact.insetY, 10);
    EXPECT_FLOAT_EQ(compact.fontPt, 11.0f);
    EXPECT_EQ(compact.cornerStyle, 0);
    EXPECT_EQ(compact.maxTextWidth, 180);
    EXPECT_FLOAT_EQ(compact.lineHeightFactor, 1.35f);
    EXPECT_EQ(compact.anchorGap, 24);

    const HoverTipSizeSpec standard = hoverTipSizeSpec(HoverTipSize::Standard);
    EXPECT_EQ(standard.insetX, 16);
    EXPECT_EQ(standard.insetY, 16);
    EXPECT_FLOAT_EQ(standard.fontPt, 13.0f);
    EXPECT_EQ(standard.cornerStyle, 1);
    EXPECT_EQ(standard.maxTextWidth, 240);
    EXPECT_FLOAT_EQ(standard.lineHeightFactor, 1.4f);
    EXPECT_EQ(standard.anchorGap, 24);

    // A value outside the enumeration gives zeros, except for the line height factor, which is 1
    // and so leaves a height multiplied by it unchanged.
    const HoverTipSizeSpec other = hoverTipSizeSpec(static_cast<HoverTipSize>(7));
    EXPECT_EQ(other.insetX, 0);
    EXPECT_EQ(other.insetY, 0);
    EXPECT_FLOAT_EQ(other.fontPt, 0.0f);
    EXPECT_EQ(other.cornerStyle, 0);
    EXPECT_EQ(other.maxTextWidth, 0);
    EXPECT_FLOAT_EQ(other.lineHeightFactor, 1.0f);
    EXPECT_EQ(other.anchorGap, 0);
}

// Below, y is 100 + 20 + 24 = 144 and x centres the tip: 100 + 20 - 60 = 60. The tip then ends at
// 179, which just fits an area 183 high with its margin of 4; at 182 it flips to 100 - 24 - 35 =
// 41. With no room on either side it keeps the requested side and may run past the edge.
TEST(HoverTipPlacement, FlipsOnlyWhenTheOppositeSideHasRoomAndClampsTheCentredAxis)
{
    struct Case
    {
        const char* name;
        int ax, ay, aw, ah;
        int areaW, areaH;
        int tw, th;
        HoverTipSide side;
        int x, y;
        // The side really taken, which differs from the requested one after a flip. An unknown
        // side is handed back as it came.
        HoverTipSide used;
    };
    // Gap 24 and margin 4 throughout, as the popups use them.
    const Case cases[] = {
        {"below with room", 100, 100, 40, 20, 800, 600, 120, 35, HoverTipSide::Below, 60, 144, HoverTipSide::Below},
        {"below at the bottom edge flips above", 100, 560, 40, 20, 800, 600, 120, 35, HoverTipSide::Below, 60, 501, HoverTipSide::Above},
        {"below with room nowhere stays below", 100, 10, 40, 20, 800, 60, 120, 35, HoverTipSide::Below, 60, 54, HoverTipSide::Below},
        {"below exactly fitting stays", 100, 100, 40, 20, 800, 183, 120, 35, HoverTipSide::Below, 60, 144, HoverTipSide::Below},
        {"below one pixel short flips", 100, 100, 40, 20, 800, 182, 120, 35, HoverTipSide::Below, 60, 41, HoverTipSide::Above},
        {"above with room", 100, 100, 40, 20, 800, 600, 120, 35, HoverTipSide::Above, 60, 41, HoverTipSide::Above},
        {"above at the top flips below", 100, 20, 40, 20, 800, 600, 120, 35, HoverTipSide::Above, 60, 64, HoverTipSide::Below},
        {"left at the left edge flips right", 10, 100, 40, 20, 800, 600, 120, 35, HoverTipSide::Left, 74, 93, HoverTipSide::Right},
        {"left with room", 300, 100, 40, 20, 800, 600, 120, 35, HoverTipSide::Left, 156, 93, HoverTipSide::Left},
        {"right at the right edge flips left", 700, 100, 40, 20, 800, 600, 120, 35, HoverTipSide::Right, 556, 93, HoverTipSide::Left},
        {"right with room nowhere stays right", 100, 100, 40, 20, 200, 600, 120, 35, HoverTipSide::Right, 164, 93, HoverTipSide::Right},
        {"centred x clamped to the left margin", 0, 100, 20, 20, 800, 600, 120, 35, HoverTipSide::Below, 4, 144, HoverTipSide::Below},
        {"centred x clamped to the right margin", 790, 100, 10, 20, 800, 600, 120, 35, HoverTipSide::Below, 676, 144, HoverTipSide::Below},
        {"centred y clamped to the top margin", 300, 0, 40, 10, 800, 600, 120, 35, HoverTipSide::Right, 364, 4, HoverTipSide::Right},
        {"a tip wider than the area sits at the margin", 50, 100, 40, 20, 100, 600, 300, 35, HoverTipSide::Below, 4, 144, HoverTipSide::Below},
        {"odd halves truncate", 101, 100, 41, 21, 800, 600, 121, 35, HoverTipSide::Below, 61, 145, HoverTipSide::Below},
        {"odd halves truncate towards zero when negative", 300, 100, 40, -3, 800, 600, 120, 35, HoverTipSide::Right, 364, 82, HoverTipSide::Right},
        {"unknown side", 100, 100, 40, 20, 800, 600, 120, 35, static_cast<HoverTipSide>(9), 0, 4, static_cast<HoverTipSide>(9)},
    };
    // Only the centred axis is clamped: at anchor x 790 the centred 735 becomes 800 - 4 - 120 =
    // 676. If the tip is wider than the area, the left margin wins. Halves are cut towards zero,
    // so a height of -3 counts as -1 and y is 100 - 1 - 17 = 82.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HoverTipPlacementInput in;
        in.anchorX = c.ax;
        in.anchorY = c.ay;
        in.anchorWidth = c.aw;
        in.anchorHeight = c.ah;
        in.areaWidth = c.areaW;
        in.areaHeight = c.areaH;
        in.tipWidth = c.tw;
        in.tipHeight = c.th;
        in.gap = 24;
        in.margin = 4;
        in.side = c.side;
        const HoverTipPlacement placement = computeHoverTipPlacement(in);
        EXPECT_EQ(placement.position.x, c.x);
        EXPECT_EQ(placement.position.y, c.y);
        EXPECT_EQ(placement.side, c.used);
    }
}

TEST(HoverTipPlacement, ExtremeSizesDoNotOverflow)
{
    // Anchor, width and gap add up to 6,000,000,000, far beyond an int, so the sum needs a wider
    // type and the result has to stop at the largest int. The left side would start at
    // -2,000,000,000 and has no room either, so the side stays Right.
    HoverTipPlacementInput in;
    in.anchorX = 2'000'000'000;
    in.anchorWidth = 2'000'000'000;
    in.areaWidth = 100;
    in.areaHeight = 100;
    in.tipWidth = 2'000'000'000;
    in.gap = 2'000'000'000;
    in.side = HoverTipSide::Right;
    const HoverTipPlacement placement = computeHoverTipPlacement(in);
    EXPECT_EQ(placement.side, HoverTipSide::Right);
    EXPECT_EQ(placement.position.x, 2'147'483'647);
}

// Hostile texts parse and lay out, and every byte of every word reaches a segment. (Their speed is
// watched by the fuzz target's time-out.)
TEST(HoverTipMarkup, HostileTextsParseAndLayOutKeepingEveryWord)
{
    struct Case
    {
        const char* name;
        std::string markup;
    };
    // Bold and italic open in turn and are never closed, so the number of open tags grows with
    // every letter.
    std::string unclosed;
    for (int i = 0; i < 20000; ++i)
        unclosed += (i % 2 == 0) ? "<b>x" : "<i>y";
    // Opens 20,000 tags first and then closes them one by one, with a letter before each closing
    // tag.
    std::string closers;
    for (int i = 0; i < 20000; ++i)
        closers += "<b>";
    for (int i = 0; i < 20000; ++i)
        closers += "z</b>";
    // No italic is ever open here, so each closer is literal text, and each lone bracket stands
    // directly before another one.
    std::string stray;
    for (int i = 0; i < 30000; ++i)
        stray += "</i><";
    // 131 is odd, so each stretch of 256 steps yields every byte value exactly once, including
    // NUL, brackets and ampersands. The largest product is about 13.4 million and fits in an int.
    std::string bytes;
    for (int i = 0; i < 100 * 1024; ++i)
        bytes.push_back(static_cast<char>((i * 131 + 7) & 0xff));
    const Case cases[] = {
        {"100 KB of one word", std::string(100 * 1024, 'w')},
        {"100 KB of short words", [] {
             // Built in place by a lambda called at once. The text ends on a whole "ab ", so it is
             // slightly longer than 100 KB.
             std::string s;
             while (s.size() < 100 * 1024)
                 s += "ab ";
             return s;
         }()},
        {"100 KB of line breaks", std::string(100 * 1024, '\n')},
        {"thousands of unclosed tags", unclosed},
        {"thousands of nested tags closed from the inside", closers},
        {"thousands of stray closers and brackets", stray},
        {"every byte value", bytes},
        {"ampersands", std::string(100 * 1024, '&')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto runs = parseHoverTipMarkup(c.markup);
        const HoverTipLayout layout = layoutHoverTip(runs, 240.0f, tenPerByte);
        // The comparison starts from the runs and not from the markup, because recognised tags and
        // entities are no longer in the text at this point.
        std::string runText;
        for (const auto& run : runs)
            runText += run.text;
        std::string wordBytes;
        // Spaces, tabs and line ends are left out, since the layout may drop or replace them. What
        // remains are the bytes of the words.
        for (const char ch : runText)
            if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
                wordBytes.push_back(ch);
        // Only spaces need removing here: the layout turns tabs into spaces and lets no line end
        // into a segment. Both strings must then agree in content, order and length.
        std::string segmentBytes;
        for (const auto& segment : layout.segments)
            for (const char ch : segment.text)
                if (ch != ' ')
                    segmentBytes.push_back(ch);
        EXPECT_EQ(segmentBytes, wordBytes);
    }
}

TEST(HoverTipMarkup, UnclosedTagsKeepTheirNesting)
{
    // Closing the outer of two equal tags keeps the inner one open.
    std::string markup;
    for (int i = 0; i < 5000; ++i)
        markup += "<b><i>";
    markup += "x</b>y";
    // Closes all 5000 italics, while 4999 bold tags are still open after the single closer above.
    // So y keeps the style of x and joins its run, and z is bold without italic.
    for (int i = 0; i < 5000; ++i)
        markup += "</i>";
    markup += "z";
    EXPECT_EQ(describe(parseHoverTipMarkup(markup)), (std::vector<std::string>{"xy/700i", "z/700"}));
}

} // namespace
} // namespace zavrin
