// The delete dialog over the main window on the virtual display, answered with real key presses: the
// keys go from the X server through JUCE's window to the dialog, as when a person types. Skipped
// without a display or without xdotool (scripts/setup installs it; scripts/test lends the display).

#include "ui/main/window/RealKeysFixture.h"

#include "app/platform/StorageRoots.h"

#include <algorithm>

namespace
{

using zavrin::test::xdotool;

using DialogKeys = zavrin::test::RealKeysTest;

TEST_F(DialogKeys, TheDeleteDialogHoldsTheKeysUntilEscapeGivesThemBack)
{
    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());
    auto& dialog = editor->presetDeleteModal;
    const std::string before = processor->performances.baseline.id;
    int cancels = 0;
    const auto windowCancel = dialog.onCancel;
    dialog.onCancel = [&] {
        ++cancels;
        windowCancel();
    };

    // Each stage waits for what the last step should have done, then types. The keys go to the X
    // window that has the focus, without focusing it again: a focus change reported while the dialog
    // shows would hand JUCE's focus back to the window itself.
    const auto type = [&](const char* keys) { return xdotool(keys); };
    zavrin::test::RecordingInteractionRecorder gestures;
    const zavrin::test::ScopedInteractionRecorder installed(gestures);
    int stage = 0;
    bool typed = true;
    bool playedUnderTheDialog = false;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (stage)
            {
            case 0:
                // The window has the keyboard focus as a person's click would give it.
                if (!windowFocused(windowId))
                    return false;
                // The performance header's delete button opens the dialog, which takes the focus.
                editor->deletePerformanceButton.onClick();
                stage = 1;
                return false;
            case 1:
                if (!dialog.isVisible() || !dialog.hasKeyboardFocus(true))
                    return false;
                gestures.gestures.clear();
                // A pad key first, then Escape: X delivers them in this order.
                typed = type("keydown q keyup q key Escape");
                stage = 2;
                return !typed;
            case 2:
                if (dialog.isVisible())
                    return false;
                playedUnderTheDialog = zavrin::test::chordPadKeyPresses(gestures, 4) > 0;
                stage = 3;
                return false;
            case 3:
                // The window has the keys again: the same pad key now plays.
                if (!editor->hasKeyboardFocus(false))
                    return false;
                typed = type("keydown q");
                stage = 4;
                return !typed;
            case 4:
                if (zavrin::test::chordPadKeyPresses(gestures, 4) == 0)
                    return false;
                typed = type("keyup q");
                stage = 5;
                return true;
            default:
                return true;
            }
        },
        20000);
    EXPECT_TRUE(typed) << "xdotool failed at stage " << stage;
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet)
        << "stopped at stage " << stage << " with the focus on "
        << zavrin::test::focusedComponentName();
    EXPECT_FALSE(playedUnderTheDialog) << "a pad played while the dialog held the keys";
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(processor->performances.baseline.id, before) << "Escape deleted the performance";
    EXPECT_EQ(zavrin::test::chordPadKeyPresses(gestures, 4), 1);
}

// Its own fixture name: the process runs one message loop, so this test runs in a process of its own.
using SaveDialogKeys = zavrin::test::RealKeysTest;

TEST_F(SaveDialogKeys, ANameTypedIntoTheSaveDialogIsSavedByReturn)
{
    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());
    auto& dialog = editor->savePresetModal;
    int stage = 0;
    bool typed = true;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (stage)
            {
            case 0:
                if (!windowFocused(windowId))
                    return false;
                editor->handleSaveAsRequest(ZavrinAudioProcessorEditor::PresetModalTarget::Performance);
                stage = 1;
                return false;
            case 1:
                // The field's editor has the focus with its text selected: typing replaces it.
                if (!dialog.isVisible() || !dialog.nameField.editor().hasKeyboardFocus(false))
                    return false;
                typed = xdotool("type --delay 20 'Night Run'");
                stage = 2;
                return !typed;
            case 2:
                if (dialog.nameField.editor().getText() != "Night Run")
                    return false;
                typed = xdotool("key Return");
                stage = 3;
                return !typed;
            case 3:
                if (dialog.isVisible())
                    return false;
                stage = 4;
                return false;
            case 4:
                // The focus returns to the window.
                return editor->hasKeyboardFocus(true) && !dialog.nameField.editor().hasKeyboardFocus(false);
            default:
                return true;
            }
        },
        20000);
    EXPECT_TRUE(typed) << "xdotool failed at stage " << stage;
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet) << "stopped at stage " << stage;
    EXPECT_EQ(processor->performances.baseline.name, "Night Run");
    bool written = false;
    for (const auto& file : zavrin::ui::storageRoots().userDataDir().getChildFile("user-performances")
                                .findChildFiles(juce::File::findFiles, false, "*.zavrinpreset"))
        written = written || file.loadFileAsString().contains("\"Night Run\"");
    EXPECT_TRUE(written) << "no performance file holds the typed name";
}

} // namespace
