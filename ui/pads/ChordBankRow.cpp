// The chord grid's bank row: the bank selector with its menu of user and factory banks, Save,
// "Save As" and Delete, and the switch to another bank or a blank one.

#include "ui/pads/BankRow.h"
#include "ui/pads/ChordPadGrid.h"

#include "ui/toolkit/Theme.h"

namespace
{
const std::string kCreateLabel = "Create Chord Bank";
}

void ChordPadGrid::buildBankRow()
{
    bankSelector.variant = zavrin::ui::Selector::Variant::Stepper;
    bankSelector.applyVariant();
    bankSelector.combo.onChange = [this] { handleBankSelectorChange(); };
    bankSelector.bindAnalytics(zavrin::ui::GestureSlot::Main,
                               zavrin::ui::analyticsBindingFor(zavrin::ControlId::ChordBankSelector));
    addAndMakeVisible(bankSelector);

    saveButton.icon = zavrin::ui::makeSavePath();
    saveButton.hasIcon = true;
    saveButton.iconOnly = true;
    saveButton.visualState = zavrin::ButtonVisualState::Selected;
    saveButton.setVisible(false);
    saveAsButton.setButtonText("Save As");
    deleteButton.icon = zavrin::ui::makeTrashPath();
    deleteButton.hasIcon = true;
    deleteButton.iconOnly = true;
    deleteButton.destructive = true;
    deleteButton.setVisible(false);
}

void ChordPadGrid::refreshBankSelector(bool modified, bool force)
{
    const bool moved = zavrin::ui::refreshBankRow({bankSelector, bankMenu, saveButton, saveAsButton, deleteButton},
                                                  processor.chordBanks, kCreateLabel, modified, force, editMode);
    if (moved)
        resized();
}

void ChordPadGrid::handleBankSelectorChange()
{
    const auto picked = zavrin::ui::pickedMenuEntry(bankSelector, bankMenu);
    if (!picked)
        return;
    // The selector shows the loaded bank again until the switch has been made.
    refreshBankSelector(bankModified(), true);
    auto proceed = [safe = juce::Component::SafePointer<ChordPadGrid>(this), entry = *picked] {
        if (safe != nullptr)
            safe->applyBankSwitch(entry.isAction, entry.owner, entry.id);
    };
    // The window may ask about unsaved changes first, and run the switch later or never.
    if (onBankSelected)
        onBankSelected(proceed);
    else
        proceed();
}

void ChordPadGrid::applyBankSwitch(bool create, zavrin::PresetOwner owner, const std::string& id)
{
    if (create)
    {
        processor.createBlankChordBank();
        releaseAllHeldPads();
        enterEditMode();
    }
    else
    {
        if (editMode)
        {
            editButton.setToggleState(false, juce::dontSendNotification);
            editButton.visualState = zavrin::ButtonVisualState::Normal;
            editButton.repaint();
            setEditMode(false);
        }
        // Another instance may have removed or replaced the bank since the menu was built.
        auto& family = processor.chordBanks;
        family.store.reread();
        if (const auto doc = family.store.find(owner, id))
        {
            // Repaired and realised before the lock, which covers only the store.
            const auto bank = zavrin::makeStoredChordBank(doc->chords);
            {
                const zavrin::EngineLockGuard guard(processor.engineLock);
                processor.resetChordPerformanceInput(false);
                processor.engine.storeChordBank(bank);
            }
            family.baseline = *doc;
            processor.engine.chordUndoHistory.clear();
            releaseAllHeldPads();
            if (processor.onReleaseHeldChordPads)
                processor.onReleaseHeldChordPads();
        }
        relabelAllPads();
        refreshTransformButtons();
        refreshUndoButton(!processor.engine.chordUndoHistory.empty());
    }
    refreshBankSelector(bankModified(), true);
}
