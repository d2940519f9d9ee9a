#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where every control of the synth page goes, as numbers: the preset row with the PANNING and WIDTH
// knobs on top, then either the simplified page or the advanced page's three columns (each a sound
// source over a lower section) and the Effects column. Sizes never go below 0, so a panel too small
// for its content gets empty rectangles rather than negative ones.

namespace zavrin::ui
{

// The preferred widths of one column's controls; a width below 0 stands for a control the column
// does not have (the FILTER pill and THICKEN of Percussion).
struct SynthColumnWidths
{
    int vintage = 0;
    int filter = -1;
    int extra = 0;
    int thicken = -1;
    int volume = 0;
    std::array<int, 4> lowerKnobs{};
};

struct SynthColumnBounds
{
    juce::Rectangle<int> enableToggle, header, vintage, filter, source, extra, thicken, volume;
    juce::Rectangle<int> lowerHeader;
    std::array<juce::Rectangle<int>, 4> lowerKnobs;
};

struct SynthPageSizes
{
    int width = 0;
    int height = 0;
    bool simplified = false;
    int selector = 0; // the preset selector's content width
    bool saveVisible = false;
    bool deleteVisible = false;
    int panning = 0;
    int panningWidth = 0;
    int dialDiameter = 43; // of the page's knobs, whose dial sits centred at the top of the widget
    std::array<SynthColumnWidths, 3> columns; // Voice 1, Voice 2, Percussion
    int drive = 0, structureA = 0, structureB = 0;
    int sympathize = 0;
    std::array<int, 5> effectButtons{}; // by effect slot
};

struct SynthPageBounds
{
    juce::Rectangle<int> selector, save, saveAs, deleteButton, panning, panningWidth;
    juce::Rectangle<int> simplifiedBody;
    // Voice 1 over the Filter section, Voice 2 over the Filter Envelope, Percussion over the Amp
    // Envelope.
    std::array<SynthColumnBounds, 3> columns;
    juce::Rectangle<int> drive, structureA, structureB;
    juce::Rectangle<int> effectsHeader, sympathize;
    std::array<juce::Rectangle<int>, 5> effectPills, effectButtons; // by effect slot
    std::array<juce::Rectangle<int>, 3> effectKnobs;                 // control 1, control 2, dry / wet
};

// The title of a sound-source section starts this far in, after its on/off pill.
inline constexpr int kSynthSectionTitleIndent = 28;

SynthPageBounds layoutSynthPage(const SynthPageSizes& sizes);

} // namespace zavrin::ui
