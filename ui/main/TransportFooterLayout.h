#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the transport footer's controls go: a pure function of the footer's size, whether SYNC or the
// metronome is shown, and the preferred widths the controls measured for their captions.

struct TransportFooterLayoutInput
{
    int width = 0;
    int height = 0;
    bool hosted = false;
    int midiLearnWidth = 0; // preferred widths of the two switches and of the metronome checkbox
    int pianoModeWidth = 0;
    int metronomeWidth = 0;
};

struct TransportFooterLayout
{
    juce::Rectangle<int> transport;
    juce::Rectangle<int> sync; // empty when standalone
    juce::Rectangle<int> midiLearn;
    juce::Rectangle<int> pianoMode;
    juce::Rectangle<int> tempo;
    juce::Rectangle<int> tap;
    juce::Rectangle<int> chordQuantize;
    juce::Rectangle<int> phraseQuantize;
    juce::Rectangle<int> metronome; // empty when hosted
    juce::Rectangle<int> outputLabel;
    juce::Rectangle<int> fader;
    juce::Rectangle<int> dbReadout;
};

// One row of 28 px high controls, centred in the footer between 4 px margins: the left group from
// x 16, the OUTPUT group at the right edge and the centre group centred but never over PIANO MODE.
// Widths are limited to what remains of their group and are never negative.
TransportFooterLayout layoutTransportFooter(const TransportFooterLayoutInput& input);
