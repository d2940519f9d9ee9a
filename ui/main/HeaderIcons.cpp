/*
 * Builds the header's icons as vector paths: the gear from angles, the question mark from a font
 * glyph and the arrow from stroked lines. Each uses its own coordinates and leaves the fitting to
 * its user.
 */
#include "ui/main/HeaderIcons.h"

#include "ui/toolkit/Button.h"
#include "ui/toolkit/Fonts.h"

#include <cmath>

namespace zavrin::ui
{

namespace
{

constexpr float kGearCentre = 50.0f;
constexpr float kGearRootRadius = 34.0f;
constexpr float kGearTipRadius = 46.0f;
// Teeth stand 45 degrees apart; a root spans 28.8 of them, which leaves a valley of 16.2, as wide
// as a tip.
constexpr float kGearRootHalfAngleDeg = 14.4f;
constexpr float kGearTipHalfAngleDeg = 8.1f;
constexpr int kGearTeeth = 8;
constexpr float kGearHoleDiameter = 32.0f;
constexpr int kBoldWeight = 700;

// With y pointing down, angles grow clockwise: radius 46 at 0 degrees gives (96, 50), and at 90
// degrees (50, 96).
juce::Point<float> polar(float radius, float degrees)
{
    const float radians = juce::degreesToRadians(degrees);
    return {kGearCentre + radius * std::cos(radians), kGearCentre + radius * std::sin(radians)};
}

} // namespace

juce::Path makeGearPath()
{
    juce::Path path;
    for (int tooth = 0; tooth < kGearTeeth; ++tooth)
    {
        const float angle = 360.0f * static_cast<float>(tooth) / static_cast<float>(kGearTeeth);
        const juce::Point<float> points[] = {
            polar(kGearRootRadius, angle - kGearRootHalfAngleDeg),
            polar(kGearTipRadius, angle - kGearTipHalfAngleDeg),
            polar(kGearTipRadius, angle + kGearTipHalfAngleDeg),
            polar(kGearRootRadius, angle + kGearRootHalfAngleDeg),
        };
        for (std::size_t i = 0; i < std::size(points); ++i)
        {
            // Only the very first point starts a subpath, so the line from one tooth's last root
            // point to the next tooth's first forms the valley between them.
            if (tooth == 0 && i == 0)
                path.startNewSubPath(points[i]);
            else
                path.lineTo(points[i]);
        }
    }
    path.closeSubPath();
    const float holeOrigin = kGearCentre - kGearHoleDiameter / 2.0f;
    path.addEllipse(holeOrigin, holeOrigin, kGearHoleDiameter, kGearHoleDiameter);
    path.setUsingNonZeroWinding(false); // the circle cuts a hole through the teeth
    return path;
}

juce::Path makeQuestionMarkPath()
{
    juce::GlyphArrangement glyphs;
    // The baseline lies at y = 0, so the glyph sits mostly at negative y.
    glyphs.addLineOfText(sansFont(100.0f, kBoldWeight), "?", 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    path.setUsingNonZeroWinding(true);
    return path;
}

juce::Path makeRightArrowPath()
{
    juce::Path strokes;
    strokes.startNewSubPath(12.0f, 50.0f);
    // The shaft stops 6 short of the tip at 88, so its round end stays inside the arrow head.
    strokes.lineTo(82.0f, 50.0f);
    strokes.startNewSubPath(56.0f, 24.0f);
    strokes.lineTo(88.0f, 50.0f);
    strokes.lineTo(56.0f, 76.0f);
    return strokedIconOutline(strokes);
}

} // namespace zavrin::ui
