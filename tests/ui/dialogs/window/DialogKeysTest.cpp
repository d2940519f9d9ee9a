// The delete dialog over the main window on the virtual display, answered with real key presses: the
// keys go from the X server through JUCE's window to the dialog, as when a person types. Skipped
// without a display or without xdotool (scripts/setup installs it; scripts/test lends the display).

#include "ui/main/window/RealKeysFixture.h"

#include "app/platform/StorageRoots.h"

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
    dialog.onCancel = [&]
    {
        ++cancels;
        windowCancel();
    };

    // Each step waits for what the last one should have done, then types. The keys go to the X window
    // that has the focus, without focusing it again: a focus change reported while the dialog shows
    // would hand JUCE's focus back to the window itself.
    zavrin::test::RecordingInteractionRecorder gestures;
    const zavrin::test::ScopedInteractionRecorder installed(gestures);
    bool playedUnderTheDialog = false;
    const auto walk = zavrin::test::walkWindow(
        {
            // The window has the keyboard focus as a person's click would give it; the performance
            // header's delete button opens the dialog, which takes the focus.
            {"the window focused", [&] { return windowFocused(windowId); },
             [&]
             {
                 editor->deletePerformanceButton.onClick();
                 return true;
             }},
            // A pad key first, then Escape: X delivers them in this order.
            {"the dialog with the keys", [&] { return dialog.isVisible() && dialog.hasKeyboardFocus(true); },
             [&]
             {
                 gestures.gestures.clear();
                 return xdotool("keydown q keyup q key Escape");
             }},
            {"the dialog closed", [&] { return !dialog.isVisible(); },
             [&]
             {
                 playedUnderTheDialog = zavrin::test::chordPadKeyPresses(gestures, 4) > 0;
                 return true;
             }},
            // The window has the keys again: the same pad key now plays.
            {"the keys back on the window", [&] { return editor->hasKeyboardFocus(false); },
             [&] { return xdotool("keydown q"); }},
            {"the pad played", [&] { return zavrin::test::chordPadKeyPresses(gestures, 4) > 0; },
             [&] { return xdotool("keyup q"); }},
        },
        20000);
    EXPECT_TRUE(walk.finished()) << walk;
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
    const auto walk = zavrin::test::walkWindow(
        {
            {"the window focused", [&] { return windowFocused(windowId); },
             [&]
             {
                 editor->handleSaveAsRequest(ZavrinAudioProcessorEditor::PresetModalTarget::Performance);
                 return true;
             }},
            // The field's editor has the focus with its text selected: typing replaces it.
            {"the name field with the keys",
             [&] { return dialog.isVisible() && dialog.nameField.editor().hasKeyboardFocus(false); },
             [&] { return xdotool("type --delay 20 'Night Run'"); }},
            {"the typed name", [&] { return dialog.nameField.editor().getText() == "Night Run"; },
             [&] { return xdotool("key Return"); }},
            {"the dialog closed", [&] { return !dialog.isVisible(); }},
            // The focus returns to the window.
            {"the keys back on the window", [&]
             { return editor->hasKeyboardFocus(true) && !dialog.nameField.editor().hasKeyboardFocus(false); }},
        },
        20000);
    EXPECT_TRUE(walk.finished()) << walk;
    EXPECT_EQ(processor->performances.baseline.name, "Night Run");
    bool written = false;
    for (const auto& file : zavrin::ui::storageRoots()
                                .userDataDir()
                                .getChildFile("user-performances")
                                .findChildFiles(juce::File::findFiles, false, "*.zavrinpreset"))
        written = written || file.loadFileAsString().contains("\"Night Run\"");
    EXPECT_TRUE(written) << "no performance file holds the typed name";
}

} // namespace
