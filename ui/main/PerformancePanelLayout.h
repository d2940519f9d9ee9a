#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the performance side panel and its knob card put their children, as pure functions of the
// panel's size. Every width is clamped at 0, so a panel narrower than its columns need lays its
// children out empty instead of with negative sizes.

// The side panel: the knob card on top, below it the two hold buttons either side of the joystick,
// and, while MIDI learn is on, the two LEARN buttons above the joystick's disc.
struct ChordPerformanceLayout
{
    juce::Rectangle<int> upperCard;
    juce::Rectangle<int> lowerCard;
    juce::Rectangle<int> phrasePanel;
    juce::Rectangle<int> joystick;
    juce::Rectangle<int> leftColumn;
    juce::Rectangle<int> rightColumn;
    juce::Rectangle<int> learnX; // empty unless the LEARN buttons show
    juce::Rectangle<int> learnY;
};

ChordPerformanceLayout layoutChordPerformancePanel(int width, int height, bool learnButtonsVisible);

// The knob card: six knobs in two rows of three columns, and the BEAT button beside the first knob.
struct PhrasePerformanceLayout
{
    std::array<juce::Rectangle<int>, 6> knobs; // in build order: timing, dynamics, improv, glide, gate, strum
    juce::Rectangle<int> beatButton;
};

// `knobHeight` is a knob's full height with its caption; `preferredWidths` each knob's own minimum
// width; `beatButtonSize` the BEAT button's preferred size.
PhrasePerformanceLayout layoutPhrasePerformancePanel(int width, int height, int knobHeight,
                                                     const std::array<int, 6>& preferredWidths,
                                                     juce::Point<int> beatButtonSize);
