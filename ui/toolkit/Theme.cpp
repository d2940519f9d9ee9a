/*
 * Builds the dark palette and holds the drawing rules of the glowing highlight. The palette is
 * made once inside mutableTheme and handed out read-only by theme(), from which highlightDeepFor
 * takes the accent pairs. A highlight starts in paintHighlightFill, which scales alphas through
 * withScaledAlpha, asks highlightDeepFor for the edge colour and lays halo, body and outline over
 * one another. Because the halo leaves the component's bounds, repaintHighlightHalo has to
 * invalidate the parent rather than the component alone.
 */
#include "ui/toolkit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zavrin::ui
{
namespace
{

// A function-local static is initialised on first use, under a lock the language provides, so
// theme() already works while other files' globals are being set up; the references in the modal
// namespace of the header depend on that. The object never moves, so such references stay valid.
// makeDarkTheme must not call theme(), as that would re-enter this initialisation.
Theme& mutableTheme()
{
    static Theme instance = makeDarkTheme();
    return instance;
}

juce::Colour argb(std::uint32_t value)
{
    return juce::Colour(static_cast<juce::uint32>(value));
}

// The array size is part of the type, so a scale with more than eleven values does not compile;
// order is kept, lightest first.
std::array<juce::Colour, 11> ramp(const std::array<std::uint32_t, 11>& values)
{
    std::array<juce::Colour, 11> colours;
    std::transform(values.begin(), values.end(), colours.begin(), argb);
    return colours;
}

// A byte taken to the nearest integer, halves to even, and capped at 255.
juce::uint8 nearestByte(float value)
{
    // Written as a negated comparison so NaN also ends here as 0; converting NaN or a negative
    // float to a byte would be undefined.
    if (!(value > 0.0f))
        return 0;
    return static_cast<juce::uint8>(std::min(255.0f, std::nearbyint(value)));
}

// Negative sizes collapse to 0 before they reach the path. A radius beyond half a side is limited
// by JUCE itself, so callers can pass a large one.
juce::Path roundedShape(juce::Rectangle<float> area, float radius, RoundedCorners corners)
{
    juce::Path path;
    const float width = std::max(0.0f, area.getWidth());
    const float height = std::max(0.0f, area.getHeight());
    path.addRoundedRectangle(area.getX(), area.getY(), width, height, radius, radius, corners.topLeft,
                             corners.topRight, corners.bottomLeft, corners.bottomRight);
    return path;
}

bool finite(juce::Rectangle<float> r)
{
    return std::isfinite(r.getX()) && std::isfinite(r.getY()) && std::isfinite(r.getWidth()) &&
           std::isfinite(r.getHeight());
}

} // namespace

// The byte overload of withAlpha replaces the alpha, so the colour's own alpha has to be
// multiplied in here: alpha 166 with factor 0.5 gives 83, and alpha 200 with factor 2 is capped at
// 255.
juce::Colour withScaledAlpha(juce::Colour colour, float factor)
{
    return colour.withAlpha(nearestByte(static_cast<float>(colour.getAlpha()) * factor));
}

// At factor 0.45 the result is 255 * 0.45 = 114.75, so alpha 115, even for a colour that came in
// translucent.
juce::Colour opaqueWithScaledAlpha(juce::Colour colour, float factor)
{
    return withScaledAlpha(colour.withAlpha(juce::uint8(255)), factor);
}

// Values are written as alpha, red, green, blue. Entries 4 and 6 of each scale repeat the accent
// and its deep partner, so a change to accentAmber, accentAmberDeep or the teal pair needs the
// same change in its scale, and in stepOn or stepAccent where these repeat the accent.
Theme makeDarkTheme()
{
    Theme t;
    t.name = "Dark";
    t.windowBackground = argb(0xFF0D0D0C);
    t.panelFill = argb(0xA61A1A19);
    t.cardFill = argb(0xFF1A1A19);
    t.raisedFill = argb(0xFF353331);
    t.sunkenFill = argb(0xFF0D0D0C);
    t.scrim = argb(0xCC0D0D0C);
    t.scrimLight = argb(0x330D0D0C);
    t.shadow = argb(0xFF0D0D0C);
    t.border = argb(0xFF4F4D4A);
    t.borderStrong = argb(0xFF696763);
    t.borderBright = argb(0xFF9C9A96);
    t.divider = argb(0xFF353331);
    t.hairline = argb(0x14F3F2F2);
    t.textPrimary = argb(0xFFF3F2F2);
    t.textSecondary = argb(0xFFB5B3B0);
    t.textTertiary = argb(0xFF9C9A96);
    t.textMuted = argb(0xFF83807C);
    t.textOnAccent = argb(0xFF1A1A19);
    t.accentAmber = argb(0xFFFFA933);
    t.accentAmberDeep = argb(0xFFCC7600);
    t.amberScale = ramp({0xFFFFF4E5, 0xFFFFE9CC, 0xFFFFD499, 0xFFFFBE66, 0xFFFFA933, 0xFFFF9300, 0xFFCC7600,
                         0xFF995900, 0xFF663B00, 0xFF331E00, 0xFF1A0F00});
    t.accentTeal = argb(0xFF5DD5BB);
    t.accentTealDeep = argb(0xFF2AA288);
    t.tealScale = ramp({0xFFEBFAF6, 0xFFD7F4EE, 0xFFAEEADD, 0xFF85DFCC, 0xFF5DD5BB, 0xFF34CBAA, 0xFF2AA288,
                        0xFF1F7A66, 0xFF155144, 0xFF0A2922, 0xFF051411});
    t.danger = argb(0xFFDC2626);
    t.accentRose = argb(0xFFD6455F);
    t.radiusSmall = 2.0f;
    t.radiusControl = 3.0f;
    t.radiusPanel = 5.0f;
    t.radiusCard = 9.0f;
    t.buttonFill = argb(0xFF4F4D4A);
    t.buttonFillOn = argb(0xFF83807C);
    t.buttonText = argb(0xFF9C9A96);
    t.buttonTextOn = argb(0xFFF3F2F2);
    t.indicatorOff = argb(0xFF4F4D4A);
    t.fieldFill = argb(0xFFFFFFFF);
    t.fieldBorder = argb(0xFF696763);
    t.fieldText = argb(0xFF353331);
    t.fieldCaption = argb(0xFF83807C);
    t.glyph = argb(0xFFB5B3B0);
    t.checkboxTick = argb(0xFF0D0D0C);
    t.selectorFill = argb(0xFF1A1A19);
    t.selectorBorder = argb(0xFF4F4D4A);
    t.selectorText = argb(0xFFF3F2F2);
    t.selectorCaption = argb(0xFF83807C);
    t.selectorChevron = argb(0xFFE6E6E5);
    t.selectorBadgeFill = argb(0xFF4F4D4A);
    t.selectorBadgeText = argb(0xFFCECCCA);
    t.knobTrack = argb(0xFF353331);
    t.knobTrackShadow = argb(0xFF1A1A19);
    t.knobCapFar = argb(0xFF83807C);
    t.knobCapNear = argb(0xFF696763);
    t.knobRimNear = argb(0xFF4F4D4A);
    t.knobRimFar = argb(0xFF353331);
    t.knobPointer = argb(0xFFF3F2F2);
    t.knobShadow = argb(0xFF1A1A19);
    t.knobDetentDot = argb(0xFF4F4D4A);
    t.knobDetentShadow = argb(0xFF1A1A19);
    t.meterTrack = argb(0xFF696763);
    t.meterLow = argb(0xFF8CFF3A);
    t.meterHigh = argb(0xFFFFFF38);
    t.meterThumb = argb(0xFF83807C);
    t.padFill = argb(0xFF4F4D4A);
    t.padFillAlt = argb(0xFF696763);
    t.padText = argb(0xFFB5B3B0);
    t.padSheen = argb(0xFFFFFFFF);
    t.joystickWell = argb(0xFF1A1A19);
    t.joystickPuck = argb(0xFFF3F2F2);
    t.joystickPuckRimTop = argb(0xFFCECCCA);
    t.joystickPuckRimBottom = argb(0xFF9C9A96);
    t.joystickArrow = argb(0xFF83807C);
    t.tipFill = argb(0xFF1A1A19);
    t.tipTitleText = argb(0xFFF3F2F2);
    t.tipBodyText = argb(0xFFCECCCA);
    t.stepGridLine = argb(0xFF353331);
    t.stepOn = argb(0xFF5DD5BB);
    t.stepAccent = argb(0xFFFFA933);
    t.stepOutline = argb(0xFFF3F2F2);
    t.stepHighlight = argb(0xFF5AC8FA);
    t.stepGlyph = argb(0xFFF3F2F2);
    return t;
}

const Theme& theme()
{
    return mutableTheme();
}

juce::Colour highlightDeepFor(juce::Colour colour)
{
    // The accents are recognised by value, not by palette member, so stepOn and stepAccent also
    // get the palette's partners. An accent whose alpha was changed no longer matches and takes
    // the computed path.
    const Theme& t = theme();
    if (colour.getARGB() == t.accentAmber.getARGB())
        return t.accentAmberDeep;
    if (colour.getARGB() == t.accentTeal.getARGB())
        return t.accentTealDeep;

    // For 0xFF5AC8FA the saturation rises from 0.64 to 0.8, which keeps the highest channel at 250
    // and lowers the lowest from 90 to about 50; the 0.8 below then brings the peak down to about
    // 200.
    const juce::Colour saturated = colour.withMultipliedSaturation(1.25f);
    const int red = saturated.getRed();
    const int green = saturated.getGreen();
    const int blue = saturated.getBlue();
    const int high = std::max({red, green, blue});
    const int low = std::min({red, green, blue});
    // Black has no highest channel to divide by, so it leaves before the saturation is computed
    // and keeps just its alpha.
    if (high == 0)
        return juce::Colour(juce::uint8(0), juce::uint8(0), juce::uint8(0), saturated.getAlpha());

    const float range = static_cast<float>(high - low);
    const float saturation = range / static_cast<float>(high);
    float hue = 0.0f;
    // Greys have no range and keep hue 0, which does not show because their saturation is 0 too.
    if (range > 0.0f)
    {
        // Hexcone hue, in sixths of a turn from the channel that holds the maximum.
        if (high == red)
            hue = static_cast<float>(green - blue) / range;
        else if (high == green)
            hue = 2.0f + static_cast<float>(blue - red) / range;
        else
            hue = 4.0f + static_cast<float>(red - green) / range;
        hue /= 6.0f;
        // Red as the maximum with more blue than green gives a negative turn: red 200, green 0,
        // blue 100 yields -0.5 / 6 = -0.083, wrapped to 0.917.
        if (hue < 0.0f)
            hue += 1.0f;
    }
    const float brightness = std::min(1.0f, static_cast<float>(high) / 255.0f * 0.8f);
    return juce::Colour(hue, saturation, brightness, saturated.getAlpha());
}

void paintHighlightFill(juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                        juce::Colour colour, float intensity, RoundedCorners corners)
{
    // NaN fails every comparison below, so a NaN size or intensity paints nothing as well.
    if (!finite(bounds) || !(bounds.getWidth() > 0.0f) || !(bounds.getHeight() > 0.0f) || !(intensity > 0.0f))
        return;
    intensity = std::min(intensity, 1.0f);
    const float radius = std::isfinite(cornerRadius) ? std::max(0.0f, cornerRadius) : 0.0f;

    const juce::Colour fillColour = withScaledAlpha(colour, intensity);
    const juce::Colour deepColour = withScaledAlpha(highlightDeepFor(colour), intensity);

    // The halo's strength depends on intensity alone, not on the colour's own alpha. At intensity
    // 0.5 the level is 38.25, taken to 38, and the rings get alphas 1, 2, 4 and 6 from the
    // outermost in.
    const float haloLevel = static_cast<float>(nearestByte(255.0f * (0.3f * intensity)));
    struct Ring
    {
        float expansion;
        float alphaShare;
    };
    // Largest first: each ring is a filled shape covering all smaller ones, so the alphas add up
    // towards the body. The 8 px here is what haloRepaintArea must cover.
    static constexpr Ring rings[] = {{8.0f, 0.022f}, {6.0f, 0.047f}, {4.0f, 0.093f}, {2.0f, 0.163f}};
    for (const Ring& ring : rings)
    {
        g.setColour(colour.withAlpha(nearestByte(ring.alphaShare * haloLevel)));
        g.fillPath(roundedShape(bounds.expanded(ring.expansion), radius + ring.expansion, corners));
    }

    const float x = bounds.getX();
    const float y = bounds.getY();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();
    // The gradient is laid out as a circle of radius 0.6772 of the width; the transform below
    // turns it into an ellipse. The division by w relies on the size check at the top.
    const juce::Point<float> centre(x + 0.5f * w, y + 0.5063f * h);
    juce::FillType body(juce::ColourGradient(fillColour, centre, deepColour,
                                             centre.translated(0.6772f * w, 0.0f), true));
    // Squashed about the centre so the gradient reaches 0.6772 of the height along y.
    body.transform = juce::AffineTransform::scale(1.0f, h / w, centre.x, centre.y);
    g.setFillType(body);
    g.fillPath(roundedShape(bounds, radius, corners));

    g.setColour(fillColour);
    // Inset by half a pixel so the 1 px stroke falls inside the bounds instead of straddling their
    // edge.
    const juce::Rectangle<float> outline(x + 0.5f, y + 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f));
    g.strokePath(roundedShape(outline, radius, corners), juce::PathStrokeType(1.0f));
}

namespace detail
{
// Nine is one pixel more than the widest ring's reach, so a larger ring needs a larger number
// here. A child at (20, 20) sized 40 by 20 gives (11, 11) sized 58 by 38.
juce::Rectangle<int> haloRepaintArea(juce::Rectangle<int> boundsInParent, juce::Rectangle<int> parentArea)
{
    return boundsInParent.expanded(9).getIntersection(parentArea);
}
} // namespace detail

void repaintHighlightHalo(juce::Component& component)
{
    juce::Component* parent = component.getParentComponent();
    // Without a parent there is nothing around the component to clear, so its own area has to do.
    if (parent == nullptr)
    {
        component.repaint();
        return;
    }
    // getBoundsInParent already covers the component's transform, if it has one.
    const auto area = detail::haloRepaintArea(component.getBoundsInParent(), parent->getLocalBounds());
    if (!area.isEmpty())
        parent->repaint(area);
}

} // namespace zavrin::ui
