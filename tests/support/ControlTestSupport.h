#pragma once

#include "online/registries/AnalyticsRecorderSlots.h"
#include "support/ImageChecks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

// What the control tests share: a recorder that keeps every reported gesture, clicks made of
// synthesised mouse events (components under test have no window), and the text colour read from a
// painted caption.

namespace zavrin::test
{

struct RecordedGesture
{
    std::int32_t controlId;
    std::int32_t kind;
    std::int32_t origin;
    std::int32_t value;
    bool operator==(const RecordedGesture&) const = default;
};

struct RecordingInteractionRecorder : ui::InteractionRecorder
{
    std::vector<RecordedGesture> gestures;
    void record(std::int32_t controlId, std::int32_t kind, std::int32_t origin, std::int32_t value) override
    {
        gestures.push_back({controlId, kind, origin, value});
    }
};

// Installs a recorder for one test and always removes it again.
struct ScopedInteractionRecorder
{
    explicit ScopedInteractionRecorder(ui::InteractionRecorder& recorder) { ui::setInteractionRecorder(&recorder); }
    ~ScopedInteractionRecorder() { ui::setInteractionRecorder(nullptr); }
    ScopedInteractionRecorder(const ScopedInteractionRecorder&) = delete;
    ScopedInteractionRecorder& operator=(const ScopedInteractionRecorder&) = delete;
};

// A left-button mouse event of the main mouse source at a point of the component.
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1,
                            false);
}

// A press and release at the component's centre; a visible, enabled button clicks on it.
inline void clickWithMouse(juce::Component& component)
{
    const juce::MouseEvent event = mouseEventAt(component, component.getLocalBounds().getCentre().toFloat());
    component.mouseDown(event);
    component.mouseUp(event);
}

// The pixel of the area whose colour lies farthest from the background (premultiplied channel
// differences summed, so faint fringes count little): where glyphs cover whole pixels, the text
// colour itself.
inline juce::Colour farthestColourFrom(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    const auto premultiplied = [](juce::Colour c) {
        const int a = c.getAlpha();
        return std::array<int, 4>{a, c.getRed() * a / 255, c.getGreen() * a / 255, c.getBlue() * a / 255};
    };
    const auto reference = premultiplied(background);
    juce::Colour best = background;
    int bestDistance = -1;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = std::max(0, area.getY()); y < std::min(image.getHeight(), area.getBottom()); ++y)
        for (int x = std::max(0, area.getX()); x < std::min(image.getWidth(), area.getRight()); ++x)
        {
            const juce::Colour c = pixels.getPixelColour(x, y);
            const auto channels = premultiplied(c);
            int distance = 0;
            for (size_t i = 0; i < channels.size(); ++i)
                distance += std::abs(channels[i] - reference[i]);
            if (distance > bestDistance)
            {
                bestDistance = distance;
                best = c;
            }
        }
    return best;
}

// Whether two colours agree in every channel within the tolerance.
inline bool sameColour(juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs(a.getAlpha() - b.getAlpha()) <= tolerance && std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// The box of every pixel inside `area` whose colour differs from `background` by more than the
// tolerance in some channel: where a glyph, chevron or mark was drawn over a plain fill.
inline juce::Rectangle<int> inkDifferingFrom(const juce::Image& image, juce::Rectangle<int> area,
                                             juce::Colour background, int tolerance = 24)
{
    juce::Image ink(juce::Image::ARGB, std::max(1, image.getWidth()), std::max(1, image.getHeight()), true);
    for (int y = std::max(0, area.getY()); y < std::min(image.getHeight(), area.getBottom()); ++y)
        for (int x = std::max(0, area.getX()); x < std::min(image.getWidth(), area.getRight()); ++x)
            if (!sameColour(image.getPixelAt(x, y), background, tolerance))
                ink.setPixelAt(x, y, juce::Colours::white);
    return inkBounds(ink);
}

// Whether two pictures are the same size with the same pixels.
inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

} // namespace zavrin::test
