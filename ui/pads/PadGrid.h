#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/PadSelection.h"
#include "ui/pads/GridDragController.h"
#include "ui/pads/PadButton.h"
#include "ui/pads/rules/GridGeometry.h"
#include "ui/pads/rules/HeldPressOrder.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/rules/ZavrinAnimator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the chord and phrase grids share: sixteen labelled pads with the glow the window drives, laid
// out on one cell geometry, the bank tools (EDIT, UNDO, SAVE, SAVE AS, DELETE), the selection, the
// drag controller that reorders pads in edit mode. Each grid builds its own bank tools on these.
class PadGrid : public juce::Component
{
public:
    PadGrid(ZavrinAudioProcessor& processor, juce::Colour accent);
    ~PadGrid() override;

    // Lays the pads out at their homes, visible, and starts the settle glide a drop left behind.
    void resized() override;
    // The window paints the card behind the grid; the grid paints the marker of a drag.
    void paint(juce::Graphics& g) override;

    // The cells for the grid's current size: 16 px inside its edges, 4 by 4 cells 68 px high on a
    // pitch of 76, 8 px apart, below a band of up to 44 px for the tools.
    zavrin::GridGeometry gridGeometry() const;
    // The home cell of a slot.
    juce::Rectangle<float> slotBounds(int slot) const;

    std::function<void()> onSaveBank;
    std::function<void()> onSaveBankAs;
    std::function<void()> onDeleteBank;
    // The bank switch to run, which the window may hold back behind the unsaved-changes dialog.
    std::function<void(std::function<void()>)> onBankSelected;

    virtual void pressPad(int pad, const juce::ModifierKeys& modifiers, zavrin::ui::InputOrigin origin) = 0;
    virtual void releasePad(int pad) = 0;
    virtual void setEditMode(bool on) = 0;
    virtual void enterEditMode();
    void relabelPad(int pad);
    void relabelAllPads();
    virtual void refreshTransformButtons();
    virtual void refreshBankSelector(bool dirty, bool force);
    virtual bool undoLastEdit(zavrin::ui::InputOrigin origin);
    virtual void deleteSelectedPads();
    // UNDO shows only in edit mode with a step to undo, is enabled while there is one, and the tools
    // row makes room for it when it appears or goes.
    void refreshUndoButton(bool historyHasEntries);

    ZavrinAudioProcessor& processor;
    bool editMode = false;
    zavrin::ui::Button editButton{"EDIT", zavrin::ButtonSize::Small};
    zavrin::ui::Button undoButton{"UNDO", zavrin::ButtonSize::Small};
    zavrin::ui::Button saveButton{"SAVE", zavrin::ButtonSize::Small};
    zavrin::ui::Button saveAsButton{"SAVE AS", zavrin::ButtonSize::Small};
    zavrin::ui::Button deleteButton{"DELETE", zavrin::ButtonSize::Small};
    zavrin::PadSelection<16> selection;
    // The last drag reorder (from slot, to slot), so that undoing it selects the pad where it was;
    // any other change of the bank through the grid clears it.
    std::optional<std::pair<int, int>> lastMove;
    // The order in which the held pads were pressed, for handing the sound back on release.
    zavrin::HeldPressOrder<16> heldPadOrder;
    GridDragController dragController{*this};

    std::array<std::unique_ptr<PadButton>, 16> pads;
    int litPad = -1;
    int queuedPad = -1;
    int waitingPad = -1;
    int heldPad = -1;
    int queuedToken = 0;
    zavrin::ZavrinAnimator queuedGlow;
    zavrin::ZavrinAnimator waitingGlow;

    // The marquee of edit mode: a rectangle dragged on the grid's background selects the pads it
    // touches, added to the selection it started from when Shift was held.
    bool marqueeActive = false;
    juce::Point<float> marqueeAnchor;
    juce::Rectangle<float> marqueeRect;
    bool marqueeAdditive = false;
    zavrin::PadSelection<16> marqueeSnapshot;

protected:
    // The pad's text, read from the live bank under the engine lock.
    virtual juce::String padLabel(int pad) const = 0;
    // Every pad's text at once; by default padLabel for each. The window relabels every pad on each
    // poll, so a grid whose labels need the engine lock reads them all under one lock.
    virtual std::array<juce::String, 16> padLabels() const;
    // Whether the pad's slot holds nothing, so that it shows as an empty slot in edit mode.
    virtual bool padEmpty(int) const { return false; }

    // The drag's end, from a pad's mouse-up or the grid's release path: when a drag landed, the
    // pads are laid out again so that the displaced ones glide home. Returns the landing slot or -1.
    int releaseDrag();
    // What a drag does to the bank. Until the grids reorder their banks, a move only relabels.
    virtual void dragStarted(int slot);
    virtual void padMoved(int from, int to);
    virtual void padLanded(int slot);

    void beginMarquee(const juce::MouseEvent& event);
    // The marquee's rectangle while it is active, tinted and dashed in the accent.
    void paintMarquee(juce::Graphics& g) const;
    void dragMarquee(const juce::MouseEvent& event);
    // The selection the marquee makes now: the slots its rectangle touches, from its snapshot.
    zavrin::PadSelection<16> marqueeSelection() const;
    // The header: room for a bank selector (placed there when given) at the left, EDIT at the right,
    // UNDO against it, then SAVE, SAVE AS and DELETE after the selector.
    void layoutBankRow(juce::Component* selector);
    // The row 16 px below the pads: a pair of wide buttons while playing, six edits in edit mode.
    void layoutBottomRow(const std::array<juce::Component*, 2>& pair, const std::array<juce::Component*, 6>& edits);
    PadButton& pad(int index) { return *pads[static_cast<std::size_t>(index)]; }
    // The pad becomes the queued one, breathing from the start of its glow.
    void showQueued(int index, int token);
    // The queued pad is cleared and the lit one moves to the pad.
    void showLit(int index);
    // No pad lit or queued, every glow at 0, no pad held.
    void clearGlow();
    void selectOnly(int index);
    // Buttons laid out after the shared tools in the top row.
    std::vector<juce::Component*> extraTools;
    // The pads' glow colour, also the colour of a dragged pad's card.
    const juce::Colour accent;

private:
    void wirePad(int index);
    void wireDragController();
};

// Every pad of a grid, as one selection.
zavrin::PadSelection<16> allPadsSelection();
