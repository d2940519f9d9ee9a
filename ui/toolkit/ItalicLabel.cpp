/*
 * Lays out and draws a wrapped body of upright glyphs leaned by a shear, under an optional
 * heading. The height query and paint share one line counter and one heading font, so a component
 * given its preferred height and the same width has room for what paint draws. The text, fonts and
 * colour are plain fields read at paint time, so whoever changes them must also resize and
 * repaint.
 */
#include "ui/toolkit/ItalicLabel.h"

#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{
namespace
{

constexpr int kHeadingGap = 4;

juce::Font headingFontFor(const juce::Font& body)
{
    return sansFont(body.getHeight(), 700);
}

int nearest(float value)
{
    return juce::roundToInt(value);
}

} // namespace

int wrappedLineCount(const juce::Font& font, const juce::String& text, int width)
{
    juce::GlyphArrangement arrangement;
    arrangement.addJustifiedText(font, text, 0.0f, 0.0f, static_cast<float>(width), juce::Justification::left);
    int lines = 0;
    float lineBaseline = 0.0f;
    for (const auto& glyph : arrangement)
    {
        // A baseline more than half a pixel below the last counted one starts a line; the
        // tolerance keeps tiny rounding differences within one line from counting twice.
        if (lines == 0 || glyph.getBaselineY() > lineBaseline + 0.5f)
        {
            ++lines;
            lineBaseline = glyph.getBaselineY();
        }
    }
    return std::max(1, lines);
}

ItalicLabel::ItalicLabel() : font(sansFontPt(13.0f, 400))
{
    setInterceptsMouseClicks(false, false);
}

ItalicLabel::~ItalicLabel() = default;

int ItalicLabel::preferredHeightForWidth(int width) const
{
    // Rounds the product, not each line: three lines of 17.3 px give 51.9, so 52, where rounding
    // first would give 51.
    const int body = text.isEmpty() ? 0 : nearest(float(wrappedLineCount(font, text, width)) * font.getHeight());
    if (heading.isEmpty())
        return body;
    return body + nearest(headingFontFor(font).getHeight()) + kHeadingGap;
}

void ItalicLabel::paint(juce::Graphics& g)
{
    if (text.isEmpty() && heading.isEmpty())
        return;
    const int w = getWidth();
    const int h = getHeight();

    int bodyTop = 0;
    int bodyHeight = h;
    if (heading.isNotEmpty())
    {
        const juce::Font headingFont = headingFontFor(font);
        const int headingHeight = std::min(h, nearest(headingFont.getHeight()));
        g.setColour(colour);
        g.setFont(headingFont);
        g.drawText(heading, 0, 0, w, headingHeight, juce::Justification::centredLeft, true);
        // In a low component the gap shrinks first: with 20 px of height and an 18 px heading it
        // is 2 px and the body gets 0, never a negative height.
        const int gap = std::min(h - headingHeight, kHeadingGap);
        if (text.isEmpty())
            return;
        bodyTop = headingHeight + gap;
        bodyHeight = h - headingHeight - gap;
    }

    const int lines = wrappedLineCount(font, text, w);
    // The block is centred in what the heading leaves. With 60 px free for two 20 px lines, 20 px
    // remain, so the block starts 10 px down; at an ascent of 15 and a descent of 5 the first
    // baseline lies 15 px below that. Text too tall for the space starts at the top and overflows
    // downwards.
    const int freeSpace = bodyHeight - nearest(font.getHeight() * float(lines));
    const float ascent = font.getAscent();
    const float descent = font.getDescent();
    const float baselineShare = ascent + descent > 0.0f ? ascent / (ascent + descent) : 1.0f;
    const float firstBaseline =
        float(bodyTop) + std::floor(float(std::max(0, freeSpace)) / 2.0f) + font.getHeight() * baselineShare;

    juce::GlyphArrangement arrangement;
    arrangement.addJustifiedText(font, text, 0.0f, firstBaseline, float(w), justification);
    g.setColour(colour);
    for (const auto& glyph : arrangement)
    {
        if (glyph.isWhitespace())
            continue;
        // Shears about the glyph's own baseline, so every line keeps its place and only leans.
        const float baseline = glyph.getBaselineY();
        // The third term cancels the shear at the baseline: a point 10 px above it moves 1.6 px
        // right, a point on it stays.
        glyph.draw(g, juce::AffineTransform(1.0f, -kShear, kShear * baseline, 0.0f, 1.0f, 0.0f));
    }
}

} // namespace zavrin::ui
