#pragma once

#include "ui/toolkit/rules/QwertyKeyMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Three drawings the crash course shows: a tour of the main window with six numbered tiles, the four
// kinds of preset, and the computer keyboard coloured by what each key plays. They only explain: they
// take no clicks, lay themselves out from their width in every paint, and tell their owner the
// height they need.

// A picture of the main window with six captioned, numbered tiles over its regions.
class OrientationTourPanel : public juce::Component
{
public:
    struct Tile
    {
        int number;
        const char* title;
        const char* description;
        bool badgeBesideTitle; // beside the texts; else above them
        juce::Rectangle<float> area; // in the picture's pixels (1414 wide)
        int cornerMetric;
    };

    static const Tile kSynthTile;
    static const Tile kEditorsTile;
    static const Tile kModMatrixTile;
    static const Tile kChordsTile;
    static const Tile kPerformanceTile;
    static const Tile kPhrasesTile;
    static const std::array<const Tile*, 6> kTiles; // the painting order

    static constexpr int kImageWidth = 1414;

    OrientationTourPanel();

    void paint(juce::Graphics& g) override;

    // The height of a tile's badge and texts at a width.
    static int blockHeight(const Tile& tile, int width);
    // A tile's rectangle on a panel `panelWidth` wide.
    static juce::Rectangle<int> tileBounds(const Tile& tile, int panelWidth);

    juce::Image screenshot; // invalid when the embedded picture cannot be decoded
};

// The four kinds of preset: a performance, and under it a chord bank, a phrase bank and a synth preset.
class OrientationPresetsPanel : public juce::Component
{
public:
    struct Layout
    {
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> performance;
        juce::Rectangle<int> chordBank;
        juce::Rectangle<int> phraseBank;
        juce::Rectangle<int> synthPreset;
        int height = 0;
    };

    OrientationPresetsPanel();

    void paint(juce::Graphics& g) override;

    static Layout layoutFor(int width);
    static int preferredHeightForWidth(int width);
};

// A computer keyboard whose keys are coloured by what they play under the window's key map, with a
// legend under it. It needs round(W / 3 + 16) + 48 pixels of height at a width W.
class QwertyKeyboardIllustration : public juce::Component
{
public:
    struct Key
    {
        char character; // '\0' for keys that type nothing
        const char* label; // null: the character itself
        float width;
        zavrin::QwertyKeyRole fixedRole; // none: looked up in the key map
    };

    QwertyKeyboardIllustration();

    void paint(juce::Graphics& g) override;

    // The point size of the key labels at a width: 0.42 of a key's height, between 8 and 13.
    static float labelPointSize(int width);
    static int preferredHeightForWidth(int width);
    // What a drawn key does under a map.
    static zavrin::QwertyKeyRole roleOf(const Key& key, const zavrin::QwertyKeyMap& map);
    static juce::Colour fillOf(zavrin::QwertyKeyRole role);

    static const std::array<Key, 14> kRow0;
    static const std::array<Key, 14> kRow1;
    static const std::array<Key, 13> kRow2;
    static const std::array<Key, 13> kRow3;
    static const std::array<Key, 5> kRow4;

    zavrin::QwertyKeyMap keyMap; // assigned by the owner, who then repaints
};
