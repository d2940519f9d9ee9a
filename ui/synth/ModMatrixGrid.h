#pragma once

#include "engine/core/ModMatrix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace zavrin::ui
{

// The matrix of sources (columns) by destination rows, with one selected cell. Until cells can be
// edited it draws the amounts it was given and the selection.
class ModMatrixGrid : public juce::Component
{
public:
    struct DestRow
    {
        ModDest dest = ModDest::filterCutoff;
    };

    ModMatrixGrid();

    void paint(juce::Graphics& g) override;

    // Whether `dest` is one of the rows.
    bool listsDestination(ModDest dest) const;

    std::vector<DestRow> destRows;
    int selectedDestination = 0; // a ModDest
    int selectedSource = 0;      // a ModSource
    std::array<std::array<float, kModDestCount>, kModSourceCount> amounts{};
};

} // namespace zavrin::ui
