#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace zavrin::ui
{

// A lamp that lights while MIDI input arrives: it polls an activity counter while its dialog shows
// and stays lit for a moment after the count last changed. Clicks fall through it.
class MidiActivityLamp : public juce::Component, public juce::Timer
{
public:
    MidiActivityLamp();
    ~MidiActivityLamp() override;

    // Where the lamp reads the activity count (the processor's count of MIDI messages received);
    // only changes of the value matter, so a wrapped counter still lights it. Empty reads as 0.
    std::function<std::int32_t()> counterSource;

    // When the dialog opens: input that arrived before does not light the lamp.
    void start();
    // Whenever the dialog closes: idle look, no timer.
    void stop();

    void paint(juce::Graphics& g) override;
    // One poll of the counter; the timer calls it every 33 ms.
    void timerCallback() override;

    bool isLit() const { return lit; }

    // The width both captions fit in.
    static int preferredWidth();

    static constexpr int kTickMs = 33;
    // The countdown assumes 30 ticks a second while the timer runs every 33 ms, so the 1.2 s hold
    // lasts 36 ticks, about 1.19 s: the hold is a feel, not a measurement, and stays as it is.
    static constexpr float kTickSeconds = 1.0f / 30.0f;

private:
    std::int32_t readCount() const { return counterSource ? counterSource() : 0; }

    float holdSeconds = 1.2f;
    float remaining = 0.0f;
    std::int32_t lastCount = 0;
    bool lit = false;
};

} // namespace zavrin::ui
