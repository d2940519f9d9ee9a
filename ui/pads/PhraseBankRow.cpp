// The row above the phrase pads: the bank selector and Save, Save As and Delete.
#include "presets/PresetBaselines.h"
#include "ui/pads/PhrasePadGrid.h"
#include "ui/toolkit/PresetSelectorMenu.h"

#include <memory>

bool PhrasePadGrid::bankModified()
{
    return zavrin::phraseBankDiffers(processor.livePhrases(), processor.phraseBanks.baseline);
}

void PhrasePadGrid::refreshBankSelector(bool modified, bool force)
{
    const zavrin::PhraseBankDoc& baseline = processor.phraseBanks.baseline;
    const bool hasId = !baseline.id.empty();
    const zavrin::ui::PresetSelectorState menu = zavrin::ui::buildPresetSelectorState(
        processor.phraseBanks.store, baseline.name, "Create Phrase Bank", modified, hasId, baseline.owner, baseline.id,
        zavrin::ui::ShowEveryPreset{});
    const bool ownBank = hasId && baseline.owner == zavrin::PresetOwner::user;
    const zavrin::ui::PresetRowUpdate row =
        zavrin::ui::decidePresetRow(menu, bankMenu, bankSelector.combo.getSelectedId(), force, modified, ownBank);
    if (row.pushMenu)
    {
        zavrin::ui::applyPresetSelectorState(bankSelector, menu);
        bankMenu = menu;
    }

    const bool saveWasVisible = saveButton.isVisible();
    const bool deleteWasVisible = deleteButton.isVisible();
    saveButton.setVisible(row.saveVisible);
    // Deleting the bank being edited is kept for outside edit mode.
    deleteButton.setVisible(row.deleteVisible && !editMode);
    const auto saveAsState = row.saveAsEmphasised ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal;
    if (saveAsButton.visualState != saveAsState)
    {
        saveAsButton.visualState = saveAsState;
        saveAsButton.repaint();
    }
    if (saveWasVisible != saveButton.isVisible() || deleteWasVisible != deleteButton.isVisible())
        resized();
}

void PhrasePadGrid::handleBankSelectorChange()
{
    const int itemId = bankSelector.combo.getSelectedId();
    if (itemId < 1 || itemId > static_cast<int>(bankMenu.entries.size()))
        return;
    const zavrin::ui::PresetMenuEntry chosen = bankMenu.entries[static_cast<std::size_t>(itemId - 1)];

    // The selector shows the loaded bank again until the switch has happened.
    refreshBankSelector(bankModified(), true);

    // The window may run the switch now, after its question or never; it runs at most once, and not
    // after the grid has gone.
    auto ran = std::make_shared<bool>(false);
    auto run = [grid = juce::Component::SafePointer<PhrasePadGrid>(this), chosen, ran]
    {
        if (*ran || grid == nullptr)
            return;
        *ran = true;
        grid->applyBankSwitch(chosen.isAction, chosen.owner, chosen.id);
    };
    if (onBankSelected)
        onBankSelected(std::move(run));
    else
        run();
}

void PhrasePadGrid::applyBankSwitch(bool createBlank, zavrin::PresetOwner owner, const std::string& id)
{
    if (createBlank)
    {
        // Resets the session and raises the generation itself.
        processor.createBlankPhraseBank();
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
        auto& family = processor.phraseBanks;
        family.store.reread();
        if (const std::optional<zavrin::PhraseBankDoc> doc = family.store.find(owner, id))
        {
            {
                const zavrin::EngineLockGuard guard(processor.engineLock);
                processor.resetPhrasePerformanceInput(false);
                for (int i = 0; i < 16; ++i)
                    processor.engine.setPhrase(i, doc->phrases[static_cast<std::size_t>(i)]);
            }
            family.baseline = *doc;
            processor.engine.phraseUndoHistory.clear();
            processor.resetPhraseSuggestions(true);
            if (processor.onReleaseHeldPhrasePads)
                processor.onReleaseHeldPhrasePads();
        }
        relabelAllPads();
        refreshUndoButton(!processor.engine.phraseUndoHistory.empty());
        notifyPadsChanged(allPadsSelection());
    }
    refreshTransformButtons();
    refreshBankSelector(bankModified(), true);
}
