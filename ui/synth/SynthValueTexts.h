#pragma once

#include "ui/toolkit/KnobWithLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class ZavrinAudioProcessor;

// The value texts of the synth page's knobs: what a knob's caption line reads while it is dragged.
// The text functions take the value to show; the formatter factories wrap them for a knob, turning its
// position 0..1 into the parameter's own value first where the text is of that value. A rounding to a
// whole number goes to the nearest, halves to the even neighbour, unless a text says otherwise;
// products such as seconds x 1000 are formed in float, as the parameters hold them. A value that is
// not a number reads as 0, so no text ever shows "nan" or "inf".

namespace zavrin::ui
{

using ValueFormatter = KnobWithLabel::Formatter;

// ---- Texts ---------------------------------------------------------------------------------------
juce::String percentText(float value);        // 0.1 -> "10%"
juce::String bipolarPercentText(float value); // 0 -> "+0%", -1 -> "-100%"
juce::String envTimeText(float seconds);      // 0.005 -> "5 ms", 1.5 -> "1.50 s"
juce::String hzText(float hz);                // 440 -> "440 Hz", 9000 -> "9.0 kHz"
juce::String octaveText(float octave);        // -1 / +1 -> "-1 OCTAVE" / "+1 OCTAVE", else "DEFAULT"
juce::String filterTypeText(float type);      // the filter type's panel caption ("LP" ... "DUAL")
juce::String phaseFeedbackText(float resonance); // the phaser feedback as a signed percent, "+0%"
juce::String filterVowelText(float position); // "A", "A-E", ... "U"
juce::String filterTuneText(float position);  // -24.0 ST .. +24.0 ST, never "-0.0 ST"
juce::String panningText(float position);     // the PANNING pattern's name
juce::String panWidthText(float position);    // 0° .. 180°, halves away from zero
juce::String decayEndText(float seconds);     // "999 ms", "1.00 s"

// ---- Formatters of a parameter's own value --------------------------------------------------------
// A null parameter shows the position itself.
ValueFormatter percentFormatter(const juce::RangedAudioParameter* parameter);
ValueFormatter bipolarPercentFormatter(const juce::RangedAudioParameter* parameter);
ValueFormatter envTimeFormatter(const juce::RangedAudioParameter* parameter);
ValueFormatter hzFormatter(const juce::RangedAudioParameter* parameter);
ValueFormatter octaveFormatter(const juce::RangedAudioParameter* parameter);
ValueFormatter filterTypeFormatter(const juce::RangedAudioParameter* parameter);
ValueFormatter phaseFeedbackFormatter(const juce::RangedAudioParameter* parameter);

// ---- Formatters of the knob position -------------------------------------------------------------
ValueFormatter visualPercentFormatter();
ValueFormatter panningFormatter();
ValueFormatter panWidthFormatter();
ValueFormatter filterVowelFormatter();
ValueFormatter filterTuneFormatter();

// How long a hit of the current percussion sound rings at a DECAY position. Reads the sound from
// "perc_sound"'s live value (null: sound 0) and asks the engine under its lock, as a preparation
// replaces the engine's sample rate and banks.
ValueFormatter percussionDecayFormatter(ZavrinAudioProcessor& processor, const std::atomic<float>* percussionSound);

} // namespace zavrin::ui
