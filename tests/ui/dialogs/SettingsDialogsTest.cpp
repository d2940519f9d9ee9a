// The crash course and the bank help: how they open and answer the window.

#include "SurfaceLog.h"
#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"

#include "ui/dialogs/BankOrientationModal.h"
#include "ui/dialogs/OrientationModal.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// Each test gets its own processor and a 1524 by 1082 parent component, to which the dialogs are
// added as children.
class SettingsDialogsTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        window.setBounds(0, 0, 1524, 1082);
    }
    void TearDown() override
    {
        // The processor goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        processor.reset();
        ProcessorTest::TearDown();
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    juce::Component window;
};

TEST_F(SettingsDialogsTest, CrashCourseTellsTheWindowTheOtherModeOnlyAfterClosing)
{
    SurfaceLog surfaces;
    struct Case
    {
        const char* name;
        bool engineSimplified;
        // Empty means neither mode button is pressed, so closing must report no mode.
        std::optional<bool> answer; // pressed on step 2: true Simplified, false Advanced
        bool firstLaunch;
        std::vector<std::string> expected;
    };
    // A mode is expected only when the answer differs from the engine's. In the third row the
    // engine is Simplified and Advanced is pressed, giving "mode 0 0": the first digit is the
    // chosen mode, the second the first-launch flag.
    const Case cases[] = {
        {"first launch, the other mode", false, true, true, {"closed", "mode 1 1"}},
        {"reopened, the same mode", false, false, false, {"closed"}},
        {"reopened, the other mode", true, false, false, {"closed", "mode 0 0"}},
        {"first launch, no answer", true, std::nullopt, true, {"closed"}},
        {"reopened, answer left as read", true, std::nullopt, false, {"closed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor->engine.simplifiedMode = c.engineSimplified;
        OrientationModal course(*processor);
        window.addChildComponent(course);
        course.setBounds(window.getLocalBounds());
        std::vector<std::string> got;
        course.onClosed = [&] { got.push_back("closed"); };
        course.onSynthModeChosen = [&](bool simplified, bool firstLaunch)
        { got.push_back("mode " + std::to_string(simplified) + " " + std::to_string(firstLaunch)); };
        course.open(c.firstLaunch);
        EXPECT_TRUE(course.isVisible());
        // Jumps straight to the step that takes the answer instead of paging there.
        course.step = 2;
        course.applyStep();
        if (c.answer.has_value())
            zavrin::test::clickWithMouse(*c.answer ? course.simplifiedButton : course.advancedButton);
        // Pressing a mode button alone must not call either callback; the report waits for the
        // close button, and "closed" comes first.
        EXPECT_TRUE(got.empty());
        zavrin::test::clickWithMouse(course.closeButton);
        EXPECT_FALSE(course.isVisible());
        EXPECT_EQ(got, c.expected);
    }
    // The first case opens as a first launch and logs "enter 0 0"; the second is a reopening and
    // logs "enter 0 1", with one line between them.
    EXPECT_EQ(surfaces.lines.front(), "enter 0 0");
    EXPECT_EQ(surfaces.lines[2], "enter 0 1");

    OrientationModal course(*processor);
    std::vector<bool> tempo;
    course.onTempoSyncChanged = [&](bool on) { tempo.push_back(on); };
    // This course is never opened, so the toggle is given visibility and bounds by hand before it
    // is clicked.
    course.hostTempoToggle.setVisible(true);
    course.hostTempoToggle.setBounds(0, 0, 200, 22);
    zavrin::test::clickWithMouse(course.hostTempoToggle);
    zavrin::test::clickWithMouse(course.hostTempoToggle);
    EXPECT_EQ(tempo, (std::vector<bool>{true, false}));
}

TEST_F(SettingsDialogsTest, BankHelpOpensAtTheFirstPageOfItsKind)
{
    SurfaceLog surfaces;
    BankOrientationModal help;
    window.addChildComponent(help);
    int closed = 0;
    help.onClosed = [&] { ++closed; };
    // A leftover page, so that the check for page 0 proves that open resets it.
    help.page = 3;
    help.open(BankOrientationKind::PhraseBanks);
    EXPECT_EQ(help.kind, BankOrientationKind::PhraseBanks);
    EXPECT_EQ(help.page, 0);
    EXPECT_TRUE(help.isVisible());
    help.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(help.isVisible());
    help.open(BankOrientationKind::ChordBanks);
    // The second open is still showing here, so the log ends on its "enter" with no matching
    // "exit".
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"enter 6 3", "exit 3", "enter 5 3"}));
}

} // namespace
