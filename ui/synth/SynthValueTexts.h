#pragma once

#include "engine/core/DelayTime.h"
#include "engine/core/TickRecords.h"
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

// ---- The Effects column's texts, of the control value 0..1 -------------------------------------------
juce::String percentOf01(float value);                 // 0.125 -> "12%"
juce::String compAttackMsFormatter(float value);       // "1 ms" .. "150 ms"
juce::String compReleaseDivisionFormatter(float value); // six note divisions, "1/32 Note" .. "1/4 Note"
juce::String saturationTightFormatter(float value);    // "OFF", else "1 Hz" .. "600 Hz"
juce::String saturationHarmonicsFormatter(float value); // "ODD 100%" .. "BALANCED" .. "EVEN 100%"
juce::String crushBitsFormatter(float value);          // "16.0 bits" .. "6.0 bits"
juce::String crushRateFormatter(float value);          // "48.0 kHz" .. "500 Hz"
juce::String delayTimeFormatterFallback(float value);  // the delay time at 120 bpm
juce::String reverbSpaceFormatter(float value);        // "SPRING", "PLATE", "ROOM 0.9 s" .. "CLOUD 14 s"
juce::String reverbToneFormatter(float value);         // "DARK" .. "CLEAR"
juce::String formatDelayTime(const DelayTimeTarget& target); // "1/8.", "1/64", "8.00 s MAX", "250 ms"
juce::String delayMsText(float ms);                    // "1.0 ms", "250 ms", "8.00 s"
juce::String reverbSecondsText(float seconds);         // "0.9 s", "14 s"
// CONTROL 2 of the reverb: the decay time of a spring or plate, the tone words in a room.
juce::String reverbMiddleText(ReverbFamily family, float value);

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
