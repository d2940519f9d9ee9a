#pragma once

#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/ColumnPaintGesture.h"
#include "engine/phrases/Phrase.h"
#include "ui/pads/rules/StepGridCells.h"
#include "ui/pads/rules/StepGridGeometry.h"
#include "ui/toolkit/AuditableTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

// The phrase editor's step grid: sixteen steps across and one row per chord voice, showing one
// phrase pad's phrase as notes, as velocity bars or as strum arrows, with its loop, the playing step
// and, while the pad plays, where the variant actually playing differs from what was written. It edits
// its own copy of the phrase and hands every change to its owner through onEdit; it never touches the
// engine.
class StepGridComponent : public juce::Component, public zavrin::ui::AuditableTarget
{
public:
    enum class Mode : std::int32_t
    {
        Steps = 0,
        Velocity = 1,
        Strum = 2,
    };

    using CellFlags = zavrin::StepCellFlags;

    StepGridComponent();
    ~StepGridComponent() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    std::vector<zavrin::ui::GestureSlot> auditableSlots() const override;

    // Shows another phrase; neither ends a gesture nor counts as an edit.
    void setPhrase(const zavrin::Phrase& phrase);
    void setMode(Mode newMode);
    void setPolyphony(zavrin::PolyphonyCount count);

    // The visual row (0 at the top) and step under a point; false outside the grid.
    bool cellAt(juce::Point<int> point, int& row, int& step) const;

    // Finishes one change of shownPhrase, made in place after `before` was copied from it.
    void commitEdit(const zavrin::Phrase& before);

    // Ends the gesture in progress as a release does, and drops a note-range anchor.
    void resetGesture();

    zavrin::StepGridGeometry geometry() const;

    // Called after every change of shownPhrase; true for the first change of a gesture, so that the
    // changes of one gesture make one undo step.
    std::function<void(bool startsNewEdit)> onEdit;
    Mode mode = Mode::Steps;
    zavrin::PolyphonyCount polyphony = 4;
    zavrin::Phrase shownPhrase;
    zavrin::StepGridFlags cellFlags = zavrin::computeStepGridFlags(zavrin::Phrase{});
    int playheadStep = -1;
    bool hasLivePhrase = false;
    zavrin::Phrase livePhrase; // the variant the sequencer plays, written by the owner's refresh
    bool toggleDragActive = false;
    std::array<std::array<bool, zavrin::kPhraseSteps>, zavrin::kPhraseRows> visitedCells{};
    zavrin::ColumnPaintGesture paintGesture;
    bool gesturePending = false;
    bool rangeAnchorSet = false;
    int rangeAnchorLane = 0;
    int rangeAnchorStep = 0;

private:
    int shownRows() const { return zavrin::shownRowCount(polyphony); }
    bool hitCell(juce::Point<float> point, zavrin::StepGridCell& cell) const;
    void pressSteps(const juce::MouseEvent& event);
    void pressPaint(juce::Point<float> point);
    void toggleUnvisited(int lane, int step);
    void finishGesture();
    void paintCells(juce::Graphics& g, const zavrin::StepGridGeometry& geo) const;
};
