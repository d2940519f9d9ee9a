// The crash course in the standalone application's window on the virtual display: a first start opens
// it with the keyboard focus; real mouse clicks (Next, Yes, Next, Advanced, Next, "Start playing!")
// take it through and close it; the settings file then holds the answers; a restart shows no course,
// and the header's "?" reopens it with both answers preselected. Skipped without a display or xdotool.

#include "ui/main/window/RealKeysFixture.h"

#include "app/standalone/ZavrinStandaloneWindow.h"
#include "documents/GlobalSettingsFile.h"
#include "ui/main/MainWindowEditorFactory.h"

namespace
{

using zavrin::test::xdotool;

class CrashCourseFirstStart : public ProcessorTest
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no display (scripts/test lends one)";
        if (!zavrin::test::haveXdotool())
            GTEST_SKIP() << "no xdotool (scripts/setup installs it)";
        if (!zavrin::test::messageLoopAvailable())
            GTEST_SKIP() << "the message loop already ran in this process";
        ProcessorTest::SetUp();
        // No JACK server of the machine's: the window starts without an audio device.
        ::setenv("JACK_DEFAULT_SERVER", "zavrin-no-such-server", 1);
        zavrin::ui::useMainWindowAsEditor();
    }

    void TearDown() override
    {
        window.reset();
        ZavrinAudioProcessor::setEditorFactory(nullptr);
        ProcessorTest::TearDown();
    }

    // The standalone application's window, shown at the top left, as a start of the application.
    ZavrinAudioProcessorEditor* start()
    {
        window.reset();
        window = std::make_unique<ZavrinStandaloneWindow>("Zavrin", juce::Colours::black, &windowSettings);
        window->setTopLeftPosition(0, 0);
        window->setVisible(true);
        return dynamic_cast<ZavrinAudioProcessorEditor*>(window->getAudioProcessor()->getActiveEditor());
    }

    zavrin::GlobalSettingsDoc settingsOnDisk(ZavrinAudioProcessorEditor& editor) const
    {
        zavrin::ui::GlobalSettingsFile reader(editor.processor.globalSettingsFile.file);
        EXPECT_EQ(reader.loadAtStart(), zavrin::ui::GlobalSettingsLoad::loaded);
        return reader.current;
    }

    juce::PropertySet windowSettings;
    std::unique_ptr<ZavrinStandaloneWindow> window;
};

TEST_F(CrashCourseFirstStart, RealClicksAnswerItAndTheAnswersOutliveARestart)
{
    userData().getChildFile("global-settings.json").deleteFile();
    ZavrinAudioProcessorEditor* editor = start();
    ASSERT_NE(editor, nullptr);
    auto& course = editor->orientationModal;
    EXPECT_TRUE(course.isVisible());
    EXPECT_TRUE(course.firstLaunch);

    // Each step waits for what the last click did, then clicks once more.
    using Answer = OrientationModal::ControllerAnswer;
    using SynthAnswer = OrientationModal::SynthModeAnswer;
    const auto click = [](juce::Component& button)
    { return [&button] { return zavrin::test::clickOn(button); }; };
    const auto walk = zavrin::test::walkWindow(
        {
            {"opened with the focus", [&] { return course.isShowing() && course.hasKeyboardFocus(true); },
             click(course.nextButton)},
            {"step 1", [&] { return course.step == 1 && !course.nextButton.isEnabled(); },
             click(course.yesButton)},
            {"answered Yes",
             [&] { return course.controllerAnswer == Answer::Yes && course.nextButton.isEnabled(); },
             click(course.nextButton)},
            {"step 2", [&] { return course.step == 2 && !course.nextButton.isEnabled(); },
             click(course.advancedButton)},
            {"answered Advanced", [&] { return course.synthModeAnswer == SynthAnswer::Advanced; },
             click(course.nextButton)},
            {"step 3",
             [&] { return course.step == 3 && course.nextButton.getButtonText() == "Start playing!"; },
             click(course.nextButton)},
            {"closed", [&] { return !course.isVisible(); }},
        },
        30000);
    ASSERT_TRUE(walk.finished()) << walk;

    const zavrin::GlobalSettingsDoc saved = settingsOnDisk(*editor);
    EXPECT_TRUE(saved.hasCompletedOrientation);
    EXPECT_TRUE(saved.usesMidiController);
    EXPECT_TRUE(saved.controllerQuestionAnswered);

    // A restart: no course; the "?" button brings it back with the answers given.
    editor = start();
    ASSERT_NE(editor, nullptr);
    auto& again = editor->orientationModal;
    EXPECT_FALSE(again.isVisible());
    const auto second = zavrin::test::walkWindow(
        {
            {"the help button", [&] { return editor->helpButton.isShowing(); }, click(editor->helpButton)},
            {"the course again", [&] { return again.isShowing(); }},
        },
        20000);
    ASSERT_TRUE(second.finished()) << second;
    EXPECT_FALSE(again.firstLaunch);
    EXPECT_EQ(again.controllerAnswer, Answer::Yes);
    EXPECT_EQ(again.synthModeAnswer, SynthAnswer::Advanced);
}

} // namespace
