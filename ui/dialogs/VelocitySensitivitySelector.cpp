/*
 * Draws three small response curves above three buttons and keeps one button shown as selected.
 * Clicks and setSelection both end in select, which stores the index and restyles the whole row;
 * only a click notifies the owner. resized works out the curve boxes that paint later draws into,
 * so the drawings follow the latest layout.
 */
#include "ui/dialogs/VelocitySensitivitySelector.h"

#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{
namespace
{
// The top of the selector that holds the curves above the buttons.
constexpr int kCurveRow = 36;
constexpr int kColumnGap = 10;

// Scales unit points into the box and joins them with straight lines. The y axis is not flipped,
// so 0 is the top: (0.5, 0.5) in a 40 by 24 box at (10, 3) lands on (30, 15).
juce::Path unitPath(const std::vector<juce::Point<float>>& points, juce::Rectangle<float> box)
{
    juce::Path path;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const juce::Point<float> p{box.getX() + points[i].x * box.getWidth(), box.getY() + points[i].y * box.getHeight()};
        if (i == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}
} // namespace

VelocitySensitivitySelector::VelocitySensitivitySelector()
{
    for (int k = 0; k < kChoiceCount; ++k)
    {
        // k is captured by value, so each button keeps its own index after the loop ends.
        buttons[static_cast<std::size_t>(k)].onClick = [this, k] { select(k, true); };
        addAndMakeVisible(buttons[static_cast<std::size_t>(k)]);
    }
    select(selection, false);
}

void VelocitySensitivitySelector::setSelection(int index)
{
    select(index, false);
}

void VelocitySensitivitySelector::select(int index, bool notify)
{
    // Both -1 and 3 fall back to 1, which keeps the stored index valid for the arrays.
    selection = index >= 0 && index < kChoiceCount ? index : 1;
    for (int k = 0; k < kChoiceCount; ++k)
    {
        Button& button = buttons[static_cast<std::size_t>(k)];
        button.visualState = k == selection ? ButtonVisualState::Selected : ButtonVisualState::Normal;
        button.repaint();
    }
    // Called last, so getSelection already returns the new choice inside the callback.
    if (notify && onChange)
        onChange(selection);
}

std::array<juce::Point<float>, VelocitySensitivitySelector::kCurvePoints> VelocitySensitivitySelector::curvePoints(float exponent)
{
    std::array<juce::Point<float>, kCurvePoints> points;
    for (int i = 0; i < kCurvePoints; ++i)
    {
        // At i = 10, x is 0.5: an exponent of 2 gives y = 0.75, low in the box, and 0.5 gives
        // about 0.29, high in it.
        const float x = static_cast<float>(i) * 0.05f;
        points[static_cast<std::size_t>(i)] = {x, 1.0f - std::pow(x, exponent)};
    }
    return points;
}

void VelocitySensitivitySelector::resized()
{
    // Three columns and two gaps: a width of 320 leaves 300, so the columns are 100 wide and start
    // at 0, 110 and 220. The first curve box starts at 0 + 50 - 20 = 30, which centres its 40
    // units over the button.
    const int avail = getWidth() - 2 * kColumnGap;
    const int column = avail / 3;
    // A selector lower than the curve row gets buttons of height 0 rather than a negative height.
    const int buttonHeight = std::max(getHeight() - kCurveRow, 0);
    for (int k = 0; k < kChoiceCount; ++k)
    {
        const int x = k * (column + kColumnGap);
        buttons[static_cast<std::size_t>(k)].setBounds(x, kCurveRow, column, buttonHeight);
        curveBounds[static_cast<std::size_t>(k)] = {float(x + avail / 6 - 20), 3.0f, 40.0f, 24.0f};
    }
}

void VelocitySensitivitySelector::paint(juce::Graphics& g)
{
    const juce::Colour ink = theme().textSecondary;
    for (int k = 0; k < kChoiceCount; ++k)
    {
        const juce::Rectangle<float> box = curveBounds[static_cast<std::size_t>(k)];
        g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x54)));
        // The faint axes: down the left edge, then along the bottom. They are stroked first so the
        // curve lies over them.
        g.strokePath(unitPath({{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}, box), juce::PathStrokeType(1.0f));
        const auto points = curvePoints(kExponents[static_cast<std::size_t>(k)]);
        g.setColour(ink);
        g.strokePath(unitPath({points.begin(), points.end()}, box), juce::PathStrokeType(1.4f));
    }
}

} // namespace zavrin::ui
