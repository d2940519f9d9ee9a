// The save, delete, unsaved-changes and synth-mode dialogs: what they show for a configuration and
// how each answer reaches the window's callbacks.

#include "SurfaceLog.h"
#include "support/ControlTestSupport.h"
#include "support/SyntheticMouse.h"

#include "ui/dialogs/PresetDeleteConfirmModal.h"
#include "ui/dialogs/SavePresetModal.h"
#include "ui/dialogs/SimplifiedModeMismatchModal.h"
#include "ui/dialogs/UnsavedChangesModal.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

using namespace zavrin::ui;

namespace
{

std::vector<zavrin::PresetNameRef> existing()
{
    return {{zavrin::PresetOwner::user, "u1", "Warm Pads", 0}, {zavrin::PresetOwner::global, "g1", "Factory One", 0}};
}

// A window-sized parent the dialogs fill.
struct Window
{
    Window() { window.setBounds(0, 0, 1524, 1082); }
    juce::Component window;
};

TEST(SavePresetModalTest, ShowsTheShareChoiceAndTheModeAsConfigured)
{
    struct Case
    {
        bool shareShown, shareDefault, overwrite;
        bool shareVisible, shareTicked, modeVisible;
        int selectedId;
    };
    for (const Case& c : {Case{false, true, false, false, false, false, 1}, Case{true, false, false, true, false, false, 1},
                          Case{true, true, true, true, true, true, 2}})
    {
        Window w;
        SavePresetModal modal;
        w.window.addChildComponent(modal);
        modal.open({"Save Chord Bank", "Mine", c.shareShown, c.shareDefault, c.overwrite, 0, "u1", existing()});
        EXPECT_TRUE(modal.isVisible());
        EXPECT_EQ(modal.getBounds(), w.window.getLocalBounds());
        EXPECT_EQ(modal.title, "Save Chord Bank");
        EXPECT_EQ(modal.nameField.editor.getText(), "Mine");
        EXPECT_EQ(modal.shareCheckbox.isVisible(), c.shareVisible);
        EXPECT_EQ(modal.shareCheckbox.getToggleState(), c.shareTicked);
        EXPECT_EQ(modal.modeChoice.isVisible(), c.modeVisible);
        EXPECT_EQ(modal.modeChoice.getSelectedId(), c.selectedId);
        EXPECT_EQ(modal.modeChoice.isItemEnabled(2), c.overwrite);
        EXPECT_EQ(modal.modeChoice.getItemText(0), "Create New Preset");
        EXPECT_EQ(modal.modeChoice.getItemText(1), "Overwrite Existing Preset");
    }
}

TEST(SavePresetModalTest, ValidatesTheTrimmedName)
{
    struct Case
    {
        const char* name;
        bool overwrite;
        bool valid;
    };
    for (const Case& c : {Case{"New One", false, true}, Case{"", false, false}, Case{"   ", false, false},
                          Case{"Mine*", false, false}, Case{" warm pads ", false, false}, Case{"Factory One", false, false},
                          Case{"Warm Pads", true, true}, Case{"Factory One", true, false}})
    {
        SCOPED_TRACE(c.name);
        SavePresetModal modal;
        modal.open({"Save", c.name, false, false, c.overwrite, 0, "u1", existing()});
        EXPECT_EQ(modal.nameIsValid(), c.valid);
        EXPECT_EQ(modal.saveButton.isEnabled(), c.valid);
    }
}

TEST(SavePresetModalTest, SaveHandsOverTheAnswerAndStaysOpenWhenTheSaveFails)
{
    SurfaceLog surfaces;
    Window w;
    SavePresetModal modal;
    w.window.addChildComponent(modal);
    std::vector<std::tuple<juce::String, bool, zavrin::PresetSaveMode>> saves;
    bool result = false;
    modal.onSave = [&](const juce::String& name, bool share, zavrin::PresetSaveMode mode)
    {
        saves.emplace_back(name, share, mode);
        return result;
    };
    int closed = 0;
    modal.onClosed = [&] { ++closed; };
    modal.open({"Save Synth Preset", "  Bright  ", true, true, true, 0, "u1", existing()});
    modal.save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], std::make_tuple(juce::String("Bright"), true, zavrin::PresetSaveMode::replaceCurrent));
    EXPECT_TRUE(modal.isVisible());
    EXPECT_EQ(modal.failureText, "Save failed. Please try again.");

    result = true;
    modal.shareCheckbox.setToggleState(false, juce::dontSendNotification);
    modal.modeChoice.setSelectedId(1);
    modal.save();
    EXPECT_EQ(saves.back(), std::make_tuple(juce::String("Bright"), false, zavrin::PresetSaveMode::saveAsNew));
    EXPECT_FALSE(modal.isVisible());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"enter 8 3", "exit 5"}));

    modal.open({"Save", "Other", false, false, false, 0, "", existing()});
    EXPECT_TRUE(modal.failureText.isEmpty());
    EXPECT_TRUE(modal.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(modal.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(saves.size(), 2u);
}

TEST(PresetDeleteConfirmModalTest, AsksWithTheNameAndAnswersConfirmOrCancel)
{
    SurfaceLog surfaces;
    Window w;
    PresetDeleteConfirmModal modal;
    w.window.addChildComponent(modal);
    modal.setBounds(w.window.getLocalBounds());
    int confirmed = 0;
    int cancelled = 0;
    modal.onConfirm = [&] { ++confirmed; };
    modal.onCancel = [&] { ++cancelled; };
    modal.open("Night Drive", "Performance");
    EXPECT_EQ(modal.titleLabel.getText(), "Delete Performance?");
    EXPECT_EQ(modal.messageLabel.getText(), "\"Night Drive\" will be permanently deleted. This can't be undone.");
    zavrin::test::clickWithMouse(modal.deleteButton);
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(modal.isVisible());
    modal.open("Night Drive", "Chord Bank");
    zavrin::test::MouseGesture(modal).press(5, 5); // outside the card
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"enter 9 3", "exit 5", "enter 9 3", "exit 4"}));
}

TEST(UnsavedChangesModalTest, ShowsTheMessageAndTheKindsSaveButton)
{
    UnsavedChangesModal modal;
    modal.open({"Chord Bank", "Jazz Set", false, false, false, 0, "", existing(), std::nullopt});
    EXPECT_EQ(modal.message, "\"Jazz Set\" has unsaved changes. Save them before switching to another Chord Bank?");
    EXPECT_EQ(modal.saveButton.getButtonText(), "Save Chord Bank");
    EXPECT_EQ(modal.kindLabel, "Chord Bank");
    EXPECT_EQ(modal.nameField.editor.getText(), "Jazz Set");
    EXPECT_FALSE(modal.shareCheckbox.isVisible());
    EXPECT_EQ(modal.modeChoice.getSelectedId(), 1);
    EXPECT_EQ(modal.dontShowAgainCheckbox.getButtonText(), "Don't show this again");

    modal.dontShowAgainCheckbox.setToggleState(true, juce::dontSendNotification);
    modal.open({"Synth Preset", "Lead", true, true, true, 0, "u1", existing(), juce::String("Switch anyway?")});
    EXPECT_EQ(modal.message, "Switch anyway?");
    EXPECT_EQ(modal.saveButton.getButtonText(), "Save Synth Preset");
    EXPECT_FALSE(modal.dontShowAgainCheckbox.getToggleState());
    EXPECT_TRUE(modal.shareCheckbox.getToggleState());
    EXPECT_EQ(modal.modeChoice.getSelectedId(), 2);
}

TEST(UnsavedChangesModalTest, EachAnswerReachesItsCallbackWithTheCheckboxState)
{
    UnsavedChangesModal modal;
    std::vector<std::string> answers;
    bool saveResult = false;
    modal.onSave = [&](const juce::String& name, bool share, zavrin::PresetSaveMode mode, bool dontShow)
    {
        answers.push_back("save " + name.toStdString() + " " + std::to_string(share) + " " +
                          std::to_string(static_cast<int>(mode)) + " " + std::to_string(dontShow));
        return saveResult;
    };
    modal.onDiscard = [&](bool dontShow) { answers.push_back("discard " + std::to_string(dontShow)); };
    modal.onCancel = [&] { answers.push_back("cancel"); };
    const UnsavedChangesModalConfig config{"Phrase Bank", "Grooves", true, false, true, 0, "u1", existing(), std::nullopt};

    modal.open(config);
    modal.dontShowAgainCheckbox.setToggleState(true, juce::dontSendNotification);
    modal.save();
    EXPECT_TRUE(modal.isVisible());
    EXPECT_EQ(modal.failureText, "Save failed. Please try again.");
    saveResult = true;
    modal.save();
    EXPECT_FALSE(modal.isVisible());
    modal.open(config);
    EXPECT_TRUE(modal.failureText.isEmpty());
    modal.dontShowAgainCheckbox.setToggleState(true, juce::dontSendNotification);
    modal.discard();
    modal.open(config);
    modal.cancel();
    modal.open(config);
    modal.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(answers, (std::vector<std::string>{"save Grooves 0 1 1", "save Grooves 0 1 1", "discard 1", "cancel", "cancel"}));
}

TEST(SimplifiedModeMismatchModalTest, ConfirmSwitchesAndEveryOtherWayOutCancels)
{
    SurfaceLog surfaces;
    SimplifiedModeMismatchModal modal;
    modal.setBounds(0, 0, 1524, 1082);
    EXPECT_EQ(modal.titleLabel.getText(), "Switch Synth Mode?");
    EXPECT_EQ(modal.cancelButton.getButtonText(), "Cancel");
    int confirmed = 0;
    int cancelled = 0;
    modal.onConfirm = [&] { ++confirmed; };
    modal.onCancel = [&] { ++cancelled; };
    for (auto* button : {&modal.confirmButton, &modal.cancelButton, &modal.closeButton})
    {
        modal.openFrame();
        zavrin::test::clickWithMouse(*button);
    }
    modal.openFrame();
    modal.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 3);
    EXPECT_FALSE(modal.isVisible());
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"enter 11 3", "exit 5", "enter 11 3", "exit 2", "enter 11 3",
                                                        "exit 2", "enter 11 3", "exit 3"}));
}

} // namespace
