#pragma once

#include "app/processor/ZavrinAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <vector>

// Sounds a chord briefly, as a preview of an edit: the chord is pressed in the engine at full
// velocity and let go again 350 ms later by this object's own timer. Owned by the component that
// auditions; whatever is still pressed when it goes is let go at once, so no chord outlives its
// owner (a delayed call holding the processor would outlive a closed plug-in).
class AuditionPress : private juce::Timer
{
public:
    static constexpr double kLengthMs = 350.0;

    explicit AuditionPress(ZavrinAudioProcessor& processor);
    ~AuditionPress() override;

    AuditionPress(const AuditionPress&) = delete;
    AuditionPress& operator=(const AuditionPress&) = delete;

    // Presses the chord now; its release falls due kLengthMs later. An earlier audition still sounding
    // is replaced in the engine and its own release later finds nothing to let go.
    void play(const zavrin::Chord& chord);
    // Lets go of every press whose time is up at `nowMs`; the timer calls it with the clock.
    void releaseDue(double nowMs);
    // Presses not yet let go.
    std::size_t pendingCount() const { return pending.size(); }

    // Milliseconds on a steady clock; tests move time themselves.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    struct Pending
    {
        std::uint32_t pressId = 0;
        double dueMs = 0.0;
    };

    void timerCallback() override;
    void scheduleNext();
    void release(std::uint32_t pressId);

    ZavrinAudioProcessor& processor;
    std::vector<Pending> pending;
};
