#pragma once

#include <juce_events/juce_events.h>

#include <memory>

class ZavrinAudioProcessor;
class ZavrinAudioProcessorEditor;

// The pad-feedback scene of the window pictures: a chord pad lit by a MIDI press, a phrase pad lit and
// another breathing as its switch waits for the phrase-quantize line, the output meter near -6 dB and
// a notice toast. It is staged the way the processor reaches the window: pad notifications through
// the processor's drain, sequencer state the poll reads, and the output peak the audio thread would
// raise, fed by the returned timer for as long as it lives.
std::unique_ptr<juce::Timer> stagePadFeedbackScene(ZavrinAudioProcessor& processor, ZavrinAudioProcessorEditor& editor);
