/*
 * Sizes, places and draws a one-line notice. layoutFor stores the message and shows the card;
 * paint later draws that stored text with the same font that measured it.
 */
#include "ui/toolkit/ToastComponent.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{
namespace
{
juce::Font messageFont()
{
    return sansFontPt(13.0f, 600);
}
} // namespace

ToastComponent::ToastComponent()
{
    setVisible(false);
    setInterceptsMouseClicks(false, false);
}

ToastComponent::~ToastComponent() = default;

void ToastComponent::layoutFor(const juce::String& newMessage)
{
    message = newMessage;
    // Undoes a fade still in progress; elapsedSeconds and held are left as they are.
    setAlpha(1.0f);

    // Rounded up so the text is not cut short, plus 16 px on each side: 100.3 becomes 133.
    const int width = static_cast<int>(std::ceil(messageFont().getStringWidthFloat(message))) + 32;
    int x = getX();
    int y = getY();
    // The anchor is in the parent's coordinates. With neither anchor nor parent the toast keeps
    // its position.
    if (anchorArea.getWidth() > 0 && anchorArea.getHeight() > 0)
    {
        x = anchorArea.getX() + anchorArea.getWidth() / 2 - width / 2;
        y = anchorArea.getY() + anchorArea.getHeight() / 2 - kHeight / 2;
    }
    else if (const juce::Component* parent = getParentComponent())
    {
        x = parent->getWidth() / 2 - width / 2;
        // This sets the top edge: in a parent 600 high the card spans 484 to 520.
        y = parent->getHeight() - kDistanceFromBottom;
    }
    setBounds(x, y, width, kHeight);

    setVisible(true);
    // False leaves the keyboard focus where it is.
    toFront(false);
    // A new message of equal width leaves the bounds unchanged, so the redraw is requested
    // explicitly.
    repaint();
}

void ToastComponent::paint(juce::Graphics& g)
{
    const Theme& t = theme();
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(t.cardFill);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), t.radiusPanel);
    g.setColour(t.border);
    g.drawRoundedRectangle(0.5f, 0.5f, float(std::max(0, w - 1)), float(std::max(0, h - 1)), t.radiusPanel, 1.0f);
    g.setColour(t.textPrimary);
    g.setFont(messageFont());
    g.drawText(message, getLocalBounds(), juce::Justification::centred, true);
}

} // namespace zavrin::ui
