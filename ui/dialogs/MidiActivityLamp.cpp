/*
 * Turns changes of a counter into a light that goes out by itself. Each timer tick compares the
 * count with the last one seen, refills a countdown when they differ and then runs it down towards
 * zero. start() takes the current count as its baseline before the timer runs, and paint() picks
 * its colours and caption from `lit` alone.
 */
#include "ui/dialogs/MidiActivityLamp.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{
namespace
{
const char* const kLitCaption = "MIDI INPUT SIGNAL DETECTED";
const char* const kIdleCaption = "WAITING FOR MIDI INPUT";

juce::Font captionFont()
{
    return sansFontPt(10.5f, 600);
}
} // namespace

MidiActivityLamp::MidiActivityLamp()
{
    setInterceptsMouseClicks(false, false);
}

MidiActivityLamp::~MidiActivityLamp()
{
    stopTimer();
}

void MidiActivityLamp::start()
{
    remaining = 0.0f;
    lit = false;
    lastCount = readCount();
    repaint();
    startTimer(kTickMs);
}

void MidiActivityLamp::stop()
{
    stopTimer();
    remaining = 0.0f;
    lit = false;
    repaint();
}

void MidiActivityLamp::timerCallback()
{
    const std::int32_t count = readCount();
    if (count != lastCount)
    {
        lastCount = count;
        remaining = holdSeconds;
    }
    if (remaining > 0.0f)
        remaining = std::max(remaining - kTickSeconds, 0.0f);
    // Repaints just when the lamp changes state, so steady input refills the countdown without
    // redrawing on each tick.
    if ((remaining > 0.0f) != lit)
    {
        lit = remaining > 0.0f;
        repaint();
    }
}

void MidiActivityLamp::paint(juce::Graphics& g)
{
    const Theme& t = theme();
    const int w = getWidth();
    const int h = getHeight();
    const float radius = t.radiusControl;
    const juce::Colour accent = t.accentAmber;

    g.setColour(lit ? accent.withAlpha(static_cast<juce::uint8>(0x29)) : t.sunkenFill);
    g.fillRoundedRectangle(0.0f, 0.0f, float(w), float(h), radius);
    g.setColour(lit ? accent : t.border);
    // The half-pixel inset keeps the one-pixel stroke inside the bounds.
    g.drawRoundedRectangle(0.5f, 0.5f, float(std::max(w - 1, 0)), float(std::max(h - 1, 0)), radius, 1.0f);

    const int dot = std::min(std::max(w - 24, 0), 8);
    g.setColour(lit ? accent : t.border);
    g.fillEllipse(float(12 - (8 - dot) / 2), float((h - 8) / 2), 8.0f, 8.0f);

    const int gap = std::max(std::min(w - 24 - dot, 10), 0);
    g.setColour(lit ? accent : t.textMuted);
    g.setFont(captionFont());
    g.drawText(lit ? kLitCaption : kIdleCaption, juce::Rectangle<int>(12 + dot + gap, 0, std::max(w - 24 - dot - gap, 0), h),
               juce::Justification::centredLeft, true);
}

int MidiActivityLamp::preferredWidth()
{
    // The 42 is paint()'s fixed part: 12 margin, 8 dot, 10 gap, 12 margin.
    return static_cast<int>(std::ceil(captionFont().getStringWidthFloat(kLitCaption))) + 42;
}

} // namespace zavrin::ui
