/*
 * Lays out and paints the card of a tip. relayout() parses the markup, measures it with the real
 * fonts and stores the resulting segments, and paint() draws from those, so relayout() must follow
 * a change of markup or size class. hoverTipCardSize() gives the card in pixels; the component
 * itself must be larger by the shadow margin on every side, because paint() insets the card by
 * that much.
 */
#include "ui/toolkit/HoverTip.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{

namespace
{

// Sideways shift per pixel of height: a point 10 px above the baseline moves 1.6 px to the right.
constexpr float kItalicShear = 0.16f;

juce::String toJuceString(std::string_view text)
{
    // A string_view need not end in a null, so its length in bytes is passed along.
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

juce::Colour withAlphaScaled(juce::Colour colour, float opacity)
{
    // Rounded, not cut: alpha 255 at opacity 0.5 is 127.5 and becomes 128. The clamp keeps the
    // cast within a byte.
    const float alpha = std::round(static_cast<float>(colour.getAlpha()) * opacity);
    return colour.withAlpha(static_cast<juce::uint8>(std::clamp(alpha, 0.0f, 255.0f)));
}

} // namespace

// The text is rounded up before the insets are added: with an inset of 8, a layout 100.2 wide
// gives 101 + 16 = 117.
juce::Rectangle<int> hoverTipCardSize(float layoutWidth, float heightInLines, HoverTipSize size)
{
    const HoverTipSizeSpec s = hoverTipSizeSpec(size);
    const int w = static_cast<int>(std::ceil(layoutWidth)) + 2 * s.insetX;
    const int h = static_cast<int>(std::ceil(heightInLines * s.fontPt * s.lineHeightFactor)) + 2 * s.insetY;
    return {0, 0, w, h};
}

HoverTip::HoverTip()
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
}

HoverTip::~HoverTip() = default;

void HoverTip::relayout()
{
    const HoverTipSizeSpec s = hoverTipSizeSpec(options.size);
    const auto runs = parseHoverTipMarkup(markup.toStdString());
    // Must choose the same font as paint(), or the stored positions and widths would not fit the
    // drawn text.
    const auto measure = [&s](std::string_view text, const HoverTipRun& run) {
        // Italic, underline and title do not change the width: the shear draws over the same advance.
        return sansFontPt(s.fontPt, run.weight).getStringWidthFloat(toJuceString(text));
    };
    HoverTipLayout layout = layoutHoverTip(runs, static_cast<float>(s.maxTextWidth), measure);
    segments = std::move(layout.segments);
    lineCount = layout.lineCount;
    heightInLines = layout.heightInLines;
    width = layout.width;
    repaint();
}

void HoverTip::paint(juce::Graphics& g)
{
    const Theme& t = theme();
    const HoverTipSizeSpec s = hoverTipSizeSpec(options.size);
    const float opacity = std::clamp(options.opacity, 0.0f, 1.0f);
    constexpr int m = kHoverTipShadowMargin;

    // A component narrower than both margins, say 20 px, would give 20 - 24 = -4, so the size
    // stops at zero.
    const juce::Rectangle<int> cardArea(m, m, std::max(0, getWidth() - 2 * m), std::max(0, getHeight() - 2 * m));
    const juce::Rectangle<float> card = cardArea.toFloat();
    const float radius = s.cornerStyle == 1 ? t.radiusPanel : t.radiusControl;

    juce::Path cardShape;
    cardShape.addRoundedRectangle(card, radius);
    {
        // The shadow only darkens what lies around the card, never the card itself, so a
        // translucent card shows what is under it and not its own shadow.
        juce::Graphics::ScopedSaveState state(g);
        g.excludeClipRegion(cardArea);
        // Blur radius 8 plus the offset of 2 reaches about 10 px below the card, within the margin
        // of 12.
        juce::DropShadow(t.shadow.withAlpha(0.3f * opacity), 8, {0, 2}).drawForPath(g, cardShape);
    }

    g.setColour(withAlphaScaled(options.background.value_or(t.tipFill), opacity));
    g.fillRoundedRectangle(card, radius);

    g.setColour(withAlphaScaled(t.borderStrong, opacity));
    // The half-pixel inset puts the 1 px stroke on whole pixels: for a card from 12 to 112 the
    // line runs at 12.5 and 111.5.
    g.drawRoundedRectangle(card.getX() + 0.5f, card.getY() + 0.5f, card.getWidth() - 1.0f, card.getHeight() - 1.0f,
                           radius, 1.0f);

    const float lineHeight = s.fontPt * s.lineHeightFactor;
    for (const HoverTipSegment& segment : segments)
    {
        const juce::Font font = sansFontPt(s.fontPt, segment.style.weight);
        const juce::Colour colour = segment.style.title ? t.tipTitleText : t.tipBodyText;
        const float left = static_cast<float>(m + s.insetX) + segment.x;
        // Centres the font in its line, then goes down to the baseline: with a line of 20, a font
        // height of 16 and an ascent of 12, that is 2 + 12 = 14 px below the line's top.
        const float baseline = static_cast<float>(m + s.insetY) + segment.lineOffset * lineHeight
                               + (lineHeight - font.getHeight()) / 2.0f + font.getAscent();
        const juce::String text = toJuceString(segment.text);
        g.setColour(colour);
        g.setFont(font);
        if (!segment.style.italic)
        {
            g.drawSingleLineText(text, juce::roundToInt(left), juce::roundToInt(baseline));
        }
        else
        {
            // Geist has no italic face: each glyph leans right about the baseline.
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText(font, text, left, baseline);
            // Gives x + shear * (baseline - y): points on the baseline stay put, those above move
            // right and descenders move left.
            const auto shear = juce::AffineTransform(1.0f, -kItalicShear, kItalicShear * baseline, 0.0f, 1.0f, 0.0f);
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            {
                const juce::PositionedGlyph& glyph = glyphs.getGlyph(i);
                if (!glyph.isWhitespace())
                    glyph.draw(g, shear);
            }
        }
        if (segment.style.underline)
            g.fillRect(juce::Rectangle<float>(left, baseline + 1.5f, segment.width, 1.0f));
        if (segment.style.strikethrough)
            g.fillRect(juce::Rectangle<float>(left, baseline - 0.34f * font.getAscent(), segment.width, 1.0f));
    }
}

} // namespace zavrin::ui
