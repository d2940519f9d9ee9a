#include "ui/toolkit/HoverTip.h"

#include "ui/toolkit/Theme.h"

#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace zavrin::ui
{
namespace
{

using test::paintComponent;
using test::pixelAt;

constexpr int kMargin = kHoverTipShadowMargin;

// A popup laid out and sized the way a target shows it.
std::unique_ptr<HoverTip> popupFor(const juce::String& markup, HoverTipOptions options = {})
{
    auto tip = std::make_unique<HoverTip>();
    tip->options = options;
    tip->markup = markup;
    tip->relayout();
    const juce::Rectangle<int> card = hoverTipCardSize(tip->width, tip->heightInLines, options.size);
    tip->setSize(card.getWidth() + 2 * kMargin, card.getHeight() + 2 * kMargin);
    return tip;
}

HoverTipOptions optionsOf(HoverTipSize size, std::optional<juce::Colour> background = {}, float opacity = 1.0f)
{
    HoverTipOptions options;
    options.size = size;
    options.background = background;
    options.opacity = opacity;
    return options;
}

juce::Rectangle<int> cardOf(const HoverTip& tip)
{
    return tip.getLocalBounds().reduced(kMargin);
}

int distance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
           + std::abs(a.getBlue() - b.getBlue()) + std::abs(a.getAlpha() - b.getAlpha());
}

// The pixel in the rows that differs most from the card's fill: the middle of a glyph stroke.
juce::Colour strongestInk(const juce::Image& image, juce::Rectangle<int> area, juce::Colour fill)
{
    juce::Colour best = fill;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (distance(pixelAt(image, x, y), fill) > distance(best, fill))
                best = pixelAt(image, x, y);
    return best;
}

TEST(HoverTip, CardSizeIsTheTextPlusInsetsRoundedUp)
{
    struct Case
    {
        const char* name;
        float width;
        float heightInLines;
        HoverTipSize size;
        int cardWidth;
        int cardHeight;
    };
    const Case cases[] = {
        {"one compact line of 100 px", 100.0f, 1.0f, HoverTipSize::Compact, 120, 35},
        {"a fraction of a pixel rounds up", 100.2f, 1.0f, HoverTipSize::Compact, 121, 35},
        {"standard with a title gap", 240.0f, 2.5f, HoverTipSize::Standard, 272, 78},
        {"empty standard", 0.0f, 0.0f, HoverTipSize::Standard, 32, 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::Rectangle<int> card = hoverTipCardSize(c.width, c.heightInLines, c.size);
        EXPECT_EQ(card.getWidth(), c.cardWidth);
        EXPECT_EQ(card.getHeight(), c.cardHeight);
    }
    // The popup around a 120 x 35 card leaves 12 px for the shadow on every side.
    const juce::Rectangle<int> card = hoverTipCardSize(100.0f, 1.0f, HoverTipSize::Compact);
    EXPECT_EQ(card.expanded(kMargin).getWidth(), 144);
    EXPECT_EQ(card.expanded(kMargin).getHeight(), 59);
}

TEST(HoverTip, LaysOutWithTheSizeClassesFontsAndWidths)
{
    const juce::String sentence = "Enable filtering of Voice 1 to shape and modulate its tone over time, so that "
                                  "the sound opens up as a phrase goes on and closes again at its end.";
    auto compact = popupFor(sentence, optionsOf(HoverTipSize::Compact));
    auto standard = popupFor(sentence, optionsOf(HoverTipSize::Standard));
    EXPECT_GT(compact->lineCount, standard->lineCount);
    EXPECT_LE(compact->width, 180.0f);
    EXPECT_LE(standard->width, 240.0f);
    EXPECT_GT(compact->width, 120.0f);
    // Bold text is wider than regular text of the same characters.
    auto regular = popupFor("Filter", optionsOf(HoverTipSize::Compact));
    auto bold = popupFor("<b>Filter</b>", optionsOf(HoverTipSize::Compact));
    EXPECT_GT(bold->width, regular->width);
    // The layout is stored as a whole and replaced on the next relayout.
    regular->markup = {};
    regular->relayout();
    EXPECT_TRUE(regular->segments.empty());
    EXPECT_EQ(regular->lineCount, 0);
    EXPECT_FLOAT_EQ(regular->width, 0.0f);
}

TEST(HoverTip, PaintsFillAndOutlineOnTheCardAndTheShadowOnlyOutsideIt)
{
    struct Case
    {
        const char* name;
        HoverTipOptions options;
        juce::Colour fill; // before opacity
    };
    const Theme& t = theme();
    const Case cases[] = {
        {"theme fill", optionsOf(HoverTipSize::Compact), t.tipFill},
        {"own background at half opacity", optionsOf(HoverTipSize::Standard, juce::Colour(0xff2040a0), 0.5f), juce::Colour(0xff2040a0)},
        {"opacity above one counts as one", optionsOf(HoverTipSize::Compact, {}, 3.0f), t.tipFill},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto tip = popupFor("x", c.options);
        const juce::Image image = paintComponent(*tip, 1.0f);
        const juce::Rectangle<int> card = cardOf(*tip);
        const float o = juce::jlimit(0.0f, 1.0f, c.options.opacity);
        const auto expectedFill = c.fill.withAlpha(static_cast<juce::uint8>(juce::roundToInt(c.fill.getAlpha() * o)));

        // Inside the card, clear of the text and the rounded corners: exactly the fill, no shadow.
        const juce::Point<int> inside(card.getRight() - 4, card.getCentreY());
        EXPECT_LE(distance(pixelAt(image, inside.x, inside.y), expectedFill), 4)
            << pixelAt(image, inside.x, inside.y).toDisplayString(true);

        // The 1 px outline along the card's left edge, over the fill.
        const juce::Colour edge = pixelAt(image, card.getX(), card.getCentreY());
        if (o >= 1.0f)
            EXPECT_LE(distance(edge, t.borderStrong), 4) << edge.toDisplayString(true);
        else
            EXPECT_GT(distance(edge, expectedFill), 10) << "no outline: " << edge.toDisplayString(true);

        // The shadow lies outside the card, darker below it (offset down by 2 px) than above.
        const juce::Colour below = pixelAt(image, card.getCentreX(), card.getBottom() + 2);
        const juce::Colour above = pixelAt(image, card.getCentreX(), card.getY() - 3);
        EXPECT_GT(below.getAlpha(), 0);
        EXPECT_GT(below.getAlpha(), above.getAlpha());
        EXPECT_LE(below.getAlpha(), juce::roundToInt(0.3f * o * 255.0f));
        EXPECT_LT(below.getBrightness(), 0.25f) << below.toDisplayString(true);
        // Nothing outside the reach of the blur.
        EXPECT_EQ(pixelAt(image, 0, 0).getAlpha(), 0);
    }
}

TEST(HoverTip, CornerRadiusFollowsTheSizeClass)
{
    // The pixels of the card's top-left 6 x 6 block cut away by the rounding: about 2 for the
    // compact radius of 3, about 5 for the standard radius of 5.
    const auto cutPixels = [](HoverTipSize size) {
        auto tip = popupFor("x", optionsOf(size));
        const juce::Image image = paintComponent(*tip, 1.0f);
        int cut = 0;
        for (int y = kMargin; y < kMargin + 6; ++y)
            for (int x = kMargin; x < kMargin + 6; ++x)
                if (pixelAt(image, x, y).getAlpha() < 128)
                    ++cut;
        return cut;
    };
    const int compact = cutPixels(HoverTipSize::Compact);
    const int standard = cutPixels(HoverTipSize::Standard);
    EXPECT_GE(compact, 1);
    EXPECT_GT(standard, compact + 1);
}

TEST(HoverTip, TitleAndBodyTextUseTheirColours)
{
    const Theme& t = theme();
    auto tip = popupFor("<title>HHHH</title>\nHHHH", optionsOf(HoverTipSize::Standard));
    const juce::Image image = paintComponent(*tip, 2.0f);
    ASSERT_EQ(tip->segments.size(), 2u);
    const HoverTipSizeSpec s = hoverTipSizeSpec(HoverTipSize::Standard);
    const float lineHeight = s.fontPt * s.lineHeightFactor;
    const auto rowsOf = [&](const HoverTipSegment& segment) {
        const float top = static_cast<float>(kMargin + s.insetY) + segment.lineOffset * lineHeight;
        const float left = static_cast<float>(kMargin + s.insetX) + segment.x;
        return (juce::Rectangle<float>(left, top, segment.width, lineHeight) * 2.0f).toNearestInt();
    };
    const juce::Colour title = strongestInk(image, rowsOf(tip->segments[0]), t.tipFill);
    const juce::Colour body = strongestInk(image, rowsOf(tip->segments[1]), t.tipFill);
    EXPECT_LE(distance(title, t.tipTitleText), 12) << title.toDisplayString(true);
    EXPECT_LE(distance(body, t.tipBodyText), 12) << body.toDisplayString(true);
    // Half a line more between title and body than between two body lines.
    EXPECT_FLOAT_EQ(tip->segments[1].lineOffset, 1.5f);
}

// The horizontal centre of the ink in a band of rows, at 2x for finer steps.
float inkCentre(const juce::Image& image, int fromRow, int toRow, juce::Colour fill)
{
    double sum = 0.0;
    double weight = 0.0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const int d = distance(pixelAt(image, x, y), fill);
            if (d > 60)
            {
                sum += static_cast<double>(x) * d;
                weight += d;
            }
        }
    return weight > 0.0 ? static_cast<float>(sum / weight) : -1.0f;
}

TEST(HoverTip, ItalicInkLeansRightAndLinesFollowTheirSegments)
{
    const juce::Colour fill = theme().tipFill;
    const auto lean = [&](const juce::String& markup) {
        auto tip = popupFor(markup, optionsOf(HoverTipSize::Standard));
        const juce::Image image = paintComponent(*tip, 2.0f);
        // The band of cap height: from the top of the text line to its baseline.
        const HoverTipSizeSpec s = hoverTipSizeSpec(HoverTipSize::Standard);
        const float lineHeight = s.fontPt * s.lineHeightFactor;
        const int top = juce::roundToInt(2.0f * (kMargin + s.insetY));
        const int bottom = juce::roundToInt(2.0f * (kMargin + s.insetY + lineHeight));
        const int third = (bottom - top) / 3;
        // Clip the image to the card's inside so the outline does not count.
        const juce::Image inner = image.getClippedImage(
            juce::Rectangle<int>(2 * (kMargin + 2), 0, image.getWidth() - 4 * (kMargin + 2), image.getHeight()));
        return inkCentre(inner, top, top + third + 2, fill) - inkCentre(inner, bottom - third - 4, bottom, fill);
    };
    const float upright = lean("IIII");
    const float italic = lean("<i>IIII</i>");
    // About 0.16 of the height between the two bands (some 12 px at 2x) for the italic run.
    EXPECT_LT(std::abs(upright), 0.5f) << upright;
    EXPECT_GT(italic, 1.4f) << italic;
}

TEST(HoverTip, UnderlineSitsBelowTheBaselineAndStrikeThroughAboveIt)
{
    const juce::Colour fill = theme().tipFill;
    // The longest horizontal run of ink in any row, and the row it is in.
    const auto longestRun = [&](const juce::String& markup, int& rowOut) {
        auto tip = popupFor(markup, optionsOf(HoverTipSize::Standard));
        const juce::Image image = paintComponent(*tip, 1.0f);
        const juce::Rectangle<int> inside = cardOf(*tip).reduced(2);
        int best = 0;
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
        {
            int run = 0;
            for (int x = inside.getX(); x < inside.getRight(); ++x)
            {
                run = distance(pixelAt(image, x, y), fill) > 80 ? run + 1 : 0;
                if (run > best)
                {
                    best = run;
                    rowOut = y;
                }
            }
        }
        return std::pair(best, tip->segments.empty() ? 0.0f : tip->segments[0].width);
    };
    int plainRow = 0;
    int underRow = 0;
    int strikeRow = 0;
    const auto [plain, plainWidth] = longestRun(". . . .", plainRow);
    const auto [under, underWidth] = longestRun("<u>. . . .</u>", underRow);
    const auto [strike, strikeWidth] = longestRun("<s>. . . .</s>", strikeRow);
    EXPECT_LT(plain, plainWidth / 2.0f);
    EXPECT_GE(under, static_cast<int>(underWidth) - 1);
    EXPECT_GE(strike, static_cast<int>(strikeWidth) - 1);
    EXPECT_GT(underRow, strikeRow + 3);
}

} // namespace
} // namespace zavrin::ui
