// The settings dialog's General tab: each row through its own control, what it changes in the live
// state, what it saves (read back from the file) and how the rows follow changes made elsewhere.

#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"

#include "documents/GlobalSettingsDoc.h"
#include "documents/GlobalSettingsFile.h"
#include "ui/dialogs/SettingsModal.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Drives the real dialog over a real processor in a bare window component. A test calls open(),
// acts on a control and then compares three places: processor->globalSettings or the engine for
// the live state, saved() for the file, and events for what the dialog asked of its window.
class SettingsGeneral : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        window.setBounds(0, 0, 1524, 1082);
    }
    // The dialog was built over the processor, so it goes first, and both are gone before the base
    // fixture tears down.
    void TearDown() override
    {
        dialog.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // A processor (standalone unless said otherwise) and its dialog, opened as the window opens it.
    SettingsModal& open(bool standalone = true)
    {
        // An existing processor is kept. A test can therefore make one itself and preset its state
        // before the dialog first reads it, or call open() again to see the same state through a
        // new dialog.
        if (processor == nullptr)
            processor = std::make_unique<ZavrinAudioProcessor>();
        // Set before the dialog is built, so its constructor and open() see the same value.
        processor->runsStandalone.store(standalone);
        // A second call replaces the dialog: the new one is built first, then the old one is
        // destroyed and leaves the window.
        dialog = std::make_unique<SettingsModal>(*processor);
        // The lambda reads the fixture's member at each call, so a test may change display while
        // the dialog is open. It is set before open(), which already labels the scales with it.
        dialog->displaySize = [this] { return display; };
        dialog->onWindowScaleChanged = [this] { events.push_back("scale"); };
        dialog->onLayoutSettingChanged = [this] { events.push_back("layout"); };
        dialog->onSynthModeRequested = [this](bool simplified) { events.push_back(simplified ? "simplified" : "advanced"); };
        // Added hidden; open() is what shows it.
        window.addChildComponent(*dialog);
        dialog->setBounds(window.getLocalBounds());
        dialog->open();
        return *dialog;
    }

    // What the settings file holds now; nothing when it was never written.
    std::optional<zavrin::GlobalSettingsDoc> saved() const
    {
        // A new reader each time, so the values come from the disk and not from what the processor
        // holds in memory. A load result other than loaded gives nothing, so has_value() also
        // proves that the file can be read.
        zavrin::ui::GlobalSettingsFile reader(processor->globalSettingsFile.file);
        if (reader.loadAtStart() != zavrin::ui::GlobalSettingsLoad::loaded)
            return std::nullopt;
        return reader.current;
    }

    static void choose(zavrin::ui::Selector& selector, int itemId)
    {
        // Sent synchronously: the row's handler has run by the time this returns, so the checks
        // can follow at once. A combo box sends nothing when the id is already selected and its
        // text is unchanged.
        selector.combo.setSelectedId(itemId, juce::sendNotificationSync);
    }

    bool parameterOn(const char* id) const
    {
        // Parameter values are normalised to 0..1, so a bool is on from one half up. The id must
        // exist, as the pointer is not checked.
        return processor->valueTreeState.getParameter(id)->getValue() >= 0.5f;
    }

    // Declared before the dialog, so the parent outlives its child even without TearDown.
    juce::Component window;
    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<SettingsModal> dialog;
    // Empty stands for a display of unknown size.
    std::optional<zavrin::ui::DisplaySize> display;
    // What the dialog asked of its window, in call order. Tests clear it before a step and compare
    // the whole vector, so an extra or repeated call fails too.
    std::vector<std::string> events;
};

// The stored number is not the place in the list: 130% stands right below Auto but is stored as 7,
// and 70% stands last but is stored as 4. The items are therefore looked up by their text.
TEST_F(SettingsGeneral, WindowScaleStoresItsChoiceAndTellsTheWindow)
{
    struct Case
    {
        const char* text;
        int stored;
    };
    auto& d = open();
    // Each case differs from the one before it, since choosing the selected item again would send
    // no change.
    for (const Case& c : {Case{"130%", 7}, Case{"Auto (100%)", 0}, Case{"70%", 4}, Case{"90%", 2}})
    {
        SCOPED_TRACE(c.text);
        events.clear();
        // 0 is the combo box's "nothing selected" and no item may have it, so a 0 left after the
        // loop means the text was not found.
        int itemId = 0;
        for (int i = 0; i < d.windowScaleSelector.combo.getNumItems(); ++i)
            if (d.windowScaleSelector.combo.getItemText(i) == c.text)
                itemId = d.windowScaleSelector.combo.getItemId(i);
        ASSERT_NE(itemId, 0);
        choose(d.windowScaleSelector, itemId);
        EXPECT_EQ(processor->globalSettings.uiScale, c.stored);
        ASSERT_TRUE(saved().has_value());
        EXPECT_EQ(saved()->uiScale, c.stored);
        EXPECT_EQ(events, std::vector<std::string>{"scale"});
    }
}

// On this display 97% is the largest scale that fits: 100% and above carry the suffix, 90% and
// below stay plain. Only the texts change; the stored 5 stays.
TEST_F(SettingsGeneral, WindowScaleTextsFollowTheDisplayAndKeepTheChoice)
{
    // Made here and not in open(), so that the scale is in place when the dialog first selects its
    // item.
    processor = std::make_unique<ZavrinAudioProcessor>();
    processor->globalSettings.uiScale = 5; // 110%
    display = zavrin::ui::DisplaySize{1920, 1080};
    auto& d = open();
    juce::StringArray texts;
    for (int i = 0; i < d.windowScaleSelector.combo.getNumItems(); ++i)
        texts.add(d.windowScaleSelector.combo.getItemText(i));
    EXPECT_EQ(texts.joinIntoString("|"), "Auto (93%)|130% (fit 97%)|120% (fit 97%)|110% (fit 97%)|100% (fit 97%)|90%|80%|70%");
    // The item id is the stored value plus one: 5 gives id 6. Auto, stored as 0, gets id 1.
    EXPECT_EQ(d.windowScaleSelector.combo.getSelectedId(), 6);
    EXPECT_EQ(d.windowScaleSelector.combo.getText(), "110% (fit 97%)");

    // Without a display: Auto at 100 and no suffix.
    display.reset();
    // Changing display does nothing by itself; the relabelling asks the callback again.
    d.refreshWindowScaleAutoLabel();
    EXPECT_EQ(d.windowScaleSelector.combo.getItemText(0), "Auto (100%)");
    // Index 3 is the 110% row, after Auto, 130% and 120%.
    EXPECT_EQ(d.windowScaleSelector.combo.getItemText(3), "110%");
    EXPECT_EQ(processor->globalSettings.uiScale, 5);
    EXPECT_FALSE(saved().has_value()) << "relabelling saves nothing";
}

// The four cases pair each engine mode with a click on each button. A click on the mode already in
// use asks for nothing, one on the other mode sends a single request, and neither touches the
// engine's flag.
TEST_F(SettingsGeneral, SynthModeButtonsOnlyAskForTheOtherMode)
{
    struct Case
    {
        bool engineSimplified;
        bool clickSimplified;
        std::vector<std::string> events;
    };
    for (const Case& c : {Case{true, true, {}}, Case{true, false, {"advanced"}}, Case{false, false, {}},
                          Case{false, true, {"simplified"}}})
    {
        SCOPED_TRACE(std::to_string(c.engineSimplified) + std::to_string(c.clickSimplified));
        // Cleared before the dialog opens, so a request sent by the opening itself would show up
        // as well.
        events.clear();
        if (processor == nullptr)
            processor = std::make_unique<ZavrinAudioProcessor>();
        // Set before open(), so that the new dialog starts out showing this mode on its buttons.
        processor->engine.simplifiedMode = c.engineSimplified;
        auto& d = open();
        EXPECT_EQ(d.simplifiedButton.visualState,
                  c.engineSimplified ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal);
        EXPECT_EQ(d.advancedButton.visualState,
                  c.engineSimplified ? zavrin::ButtonVisualState::Normal : zavrin::ButtonVisualState::On);
        zavrin::test::clickWithMouse(c.clickSimplified ? d.simplifiedButton : d.advancedButton);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(processor->engine.simplifiedMode, c.engineSimplified) << "the window makes the change";
    }
}

// The first case has all prompts on and no help seen, so there is nothing to restore. Each of the
// other six changes exactly one flag from that, which shows that any one of them alone is enough
// to enable the button.
TEST_F(SettingsGeneral, RestoreIsOfferedOnceAPromptIsOffOrAHelpWasSeenAndTurnsItselfOff)
{
    struct Case
    {
        // The prompts and the helps count in opposite directions: a prompt needs restoring when
        // its flag is false, a help when its flag is true.
        bool unsavedPrompts, clearAllPrompts, mappingPrompts, orientation, chordHelp, phraseHelp;
        bool enabled;
    };
    processor = std::make_unique<ZavrinAudioProcessor>();
    for (const Case& c : {Case{true, true, true, false, false, false, false}, Case{false, true, true, false, false, false, true},
                          Case{true, false, true, false, false, false, true}, Case{true, true, false, false, false, false, true},
                          Case{true, true, true, true, false, false, true}, Case{true, true, true, false, true, false, true},
                          Case{true, true, true, false, false, true, true}})
    {
        auto& s = processor->globalSettings;
        s.showUnsavedChangesPrompts = c.unsavedPrompts;
        s.showModMatrixClearAllPrompts = c.clearAllPrompts;
        s.showControllerMappingApplyPrompts = c.mappingPrompts;
        s.hasCompletedOrientation = c.orientation;
        s.hasSeenChordBankOrientation = c.chordHelp;
        s.hasSeenPhraseBankOrientation = c.phraseHelp;
        // Opened anew for each case, because the button's state is settled on opening and the
        // one-second refresh does not enable it, as the end of this test shows.
        auto& d = open();
        EXPECT_EQ(d.restoreButton.isEnabled(), c.enabled);
    }

    // The last case: the phrase help was seen. Restore brings every prompt and help back, saves and
    // turns itself off; the once-a-second refresh does not turn it on again.
    zavrin::test::clickWithMouse(dialog->restoreButton);
    const auto& s = processor->globalSettings;
    EXPECT_TRUE(s.showUnsavedChangesPrompts && s.showModMatrixClearAllPrompts && s.showControllerMappingApplyPrompts);
    EXPECT_FALSE(s.hasCompletedOrientation || s.hasSeenChordBankOrientation || s.hasSeenPhraseBankOrientation);
    EXPECT_FALSE(dialog->restoreButton.isEnabled());
    ASSERT_TRUE(saved().has_value());
    // The phrase help is the one flag that was out of place before the click, so it is the one
    // whose saved value proves the restore.
    EXPECT_FALSE(saved()->hasSeenPhraseBankOrientation);
    // By the table above this flag would enable the button in a newly opened dialog. The timer's
    // callback is called by hand, which gives one tick without a wait.
    processor->globalSettings.hasCompletedOrientation = true;
    dialog->onlineServicesTimer.timerCallback();
    EXPECT_FALSE(dialog->restoreButton.isEnabled());
}

// Both rows write the file during the click, with no Done or close needed.
TEST_F(SettingsGeneral, ModAmountsAndGridLayoutSaveAtOnce)
{
    auto& d = open();
    EXPECT_EQ(d.modAmountsToggle.getButtonText(), "ON");
    zavrin::test::clickWithMouse(d.modAmountsToggle);
    EXPECT_FALSE(processor->globalSettings.showModAmountsInMatrix);
    EXPECT_EQ(d.modAmountsToggle.getButtonText(), "OFF");
    ASSERT_TRUE(saved().has_value());
    EXPECT_FALSE(saved()->showModAmountsInMatrix);

    // Choosing a side again does everything again.
    for (const int side : {1, 1, 0})
    {
        SCOPED_TRACE(side);
        events.clear();
        zavrin::test::clickWithMouse(d.gridLayoutButtons[static_cast<std::size_t>(side)]);
        // Button 1 stands for gridLayout true, button 0 for false, and just one of them is lit at
        // a time.
        EXPECT_EQ(processor->globalSettings.gridLayout, side == 1);
        EXPECT_EQ(saved()->gridLayout, side == 1);
        EXPECT_EQ(d.gridLayoutButtons[1].visualState,
                  side == 1 ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal);
        EXPECT_EQ(d.gridLayoutButtons[0].visualState,
                  side == 0 ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal);
        EXPECT_EQ(events, std::vector<std::string>{"layout"});
    }
}

// The item ids 1, 2 and 3 stand for 4, 5 and 6 voices. A change through this row reaches the
// engine, the processor's atomic copy, the revision counter and the file, while other saves leave
// the file's polyphony alone.
TEST_F(SettingsGeneral, PolyphonyChangesTheEngineAndIsTheOneSaveThatWritesIt)
{
    auto& d = open();
    // Changed behind the dialog's back, so the row has to be refreshed before it shows 6 as id 3.
    processor->changePolyphony(6, true);
    d.refreshLiveControls();
    EXPECT_EQ(d.polyphonySelector.combo.getSelectedId(), 3);
    const auto revision = processor->polyphonyRevision.load();

    // The same size: nothing changes, nothing is saved or told.
    choose(d.polyphonySelector, 1);
    choose(d.polyphonySelector, 3);
    events.clear();
    // With the file gone, a save by the next step would show as a file that exists again.
    juce::File(processor->globalSettingsFile.file.string()).deleteFile();
    const auto before = processor->polyphonyRevision.load();
    // The combo box would not report an id that is already selected, so the handler is called
    // directly. It then has to notice by itself that 6 voices are already in use.
    d.polyphonySelector.combo.setSelectedId(3, juce::dontSendNotification);
    d.polyphonySelector.combo.onChange();
    EXPECT_EQ(processor->polyphonyRevision.load(), before);
    EXPECT_FALSE(saved().has_value());
    EXPECT_TRUE(events.empty());
    EXPECT_GT(before, revision);

    // An ordinary save keeps the file's size, whatever the engine's: the file says 6 here.
    processor->saveGlobalSettings();
    ASSERT_TRUE(saved().has_value());
    ASSERT_EQ(saved()->polyphony, 6);
    choose(d.polyphonySelector, 2);
    {
        // The engine's own field is read under the engine lock, and the inner scope gives the lock
        // back before the steps below. The processor's copy is atomic and needs none.
        const zavrin::EngineLockGuard guard(processor->engineLock);
        EXPECT_EQ(processor->engine.polyphony, 5);
    }
    EXPECT_EQ(processor->polyphony.load(), 5);
    // One choice raises the revision by exactly one, counted from the repeated choice above, which
    // left it unchanged.
    EXPECT_EQ(processor->polyphonyRevision.load(), before + 1);
    EXPECT_EQ(events, std::vector<std::string>{"layout"});
    ASSERT_TRUE(saved().has_value());
    EXPECT_EQ(saved()->polyphony, 5);

    // Another instance that still thinks 6 saves its window scale: the 5 stays.
    zavrin::ui::GlobalSettingsFile other(processor->globalSettingsFile.file);
    ASSERT_EQ(other.loadAtStart(), zavrin::ui::GlobalSettingsLoad::loaded);
    zavrin::GlobalSettingsDoc theirs = other.current;
    theirs.polyphony = 6;
    theirs.uiScale = 3;
    ASSERT_TRUE(other.saveCarryingPolyphonyAndOutput(theirs));
    EXPECT_EQ(saved()->polyphony, 5);
    EXPECT_EQ(saved()->uiScale, 3);
    // And this one's next ordinary save keeps it too.
    choose(d.windowScaleSelector, 2);
    EXPECT_EQ(saved()->polyphony, 5);
}

// All four toggles start off. Each is clicked on and off again, and after both clicks the
// parameter and the file must agree with the button.
TEST_F(SettingsGeneral, ParameterTogglesGoThroughTheHostAndSave)
{
    struct Case
    {
        // A pointer to member, so the table can name the toggles without a dialog at hand; it is
        // bound to the open one inside the loop.
        zavrin::ui::Button SettingsModal::*toggle;
        const char* parameter;
        // The file uses its own key for the same parameter: chord_trigger_mode is saved as
        // chordTriggerMode, with 1.0 for on and 0.0 for off.
        const char* serialized;
    };
    auto& d = open();
    for (const Case& c : {Case{&SettingsModal::voiceLeadingToggle, "voice_leading", "voiceLeading"},
                          Case{&SettingsModal::phraseRestartToggle, "chord_trigger_mode", "chordTriggerMode"},
                          Case{&SettingsModal::lfo1RestartToggle, "lfo_restart_on_chord_press", "lfoRestartOnChordPress"},
                          Case{&SettingsModal::lfo2RestartToggle, "lfo2_restart_on_chord_press", "lfo2RestartOnChordPress"}})
    {
        SCOPED_TRACE(c.parameter);
        zavrin::ui::Button& toggle = d.*c.toggle;
        EXPECT_EQ(toggle.getButtonText(), "OFF");
        zavrin::test::clickWithMouse(toggle);
        EXPECT_TRUE(parameterOn(c.parameter));
        EXPECT_EQ(toggle.getButtonText(), "ON");
        ASSERT_TRUE(saved().has_value());
        EXPECT_EQ(saved()->params.at(c.serialized), 1.0f);
        zavrin::test::clickWithMouse(toggle);
        EXPECT_FALSE(parameterOn(c.parameter));
        EXPECT_EQ(saved()->params.at(c.serialized), 0.0f);
    }
}

// Covers both ways the lookup can fail: an id that no parameter has, and an id whose parameter
// exists but is not a bool.
TEST_F(SettingsGeneral, AToggleWithoutItsBoolParameterShowsOffAndStillSaves)
{
    auto& d = open();
    // The real parameter is turned on first, so an OFF below can't have come from it.
    processor->valueTreeState.getParameter("voice_leading")->setValueNotifyingHost(1.0f);
    for (const char* id : {"no_such_parameter", "master_volume"})
    {
        SCOPED_TRACE(id);
        // Deleted for each id, so that the file found after the click was written by that click.
        juce::File(processor->globalSettingsFile.file.string()).deleteFile();
        // Entry 0 is the id behind the voice leading toggle; the refresh makes the toggle look it
        // up again.
        d.parameterToggleIds[0] = id;
        d.refreshLiveControls();
        EXPECT_EQ(d.voiceLeadingToggle.getButtonText(), "OFF");
        // Taken before the click, which must not write a bool into the volume when the row's id
        // points there.
        const float volume = processor->valueTreeState.getParameter("master_volume")->getValue();
        zavrin::test::clickWithMouse(d.voiceLeadingToggle);
        EXPECT_EQ(processor->valueTreeState.getParameter("master_volume")->getValue(), volume);
        EXPECT_TRUE(saved().has_value());
        d.refreshLiveControls();
        EXPECT_EQ(d.voiceLeadingToggle.getButtonText(), "OFF");
    }
}

// The state is changed past the rows, and the dialog picks it up by polling it on the timer's
// tick.
TEST_F(SettingsGeneral, ChangesMadeElsewhereShowAfterOneTick)
{
    auto& d = open();
    processor->valueTreeState.getParameter("lfo2_restart_on_chord_press")->setValueNotifyingHost(1.0f);
    processor->globalSettings.gridLayout = true;
    processor->globalSettings.showModAmountsInMatrix = false;
    processor->engine.simplifiedMode = true;
    processor->polyphony.store(5);
    // Still the old text: the parameter's change alone does not update the row.
    EXPECT_EQ(d.lfo2RestartToggle.getButtonText(), "OFF");
    // One tick, run by hand, has to bring all the changed rows up to date.
    d.onlineServicesTimer.timerCallback();
    EXPECT_EQ(d.lfo2RestartToggle.getButtonText(), "ON");
    EXPECT_TRUE(d.lfo2RestartToggle.getToggleState());
    EXPECT_EQ(d.gridLayoutButtons[1].visualState, zavrin::ButtonVisualState::On);
    EXPECT_EQ(d.modAmountsToggle.getButtonText(), "OFF");
    EXPECT_EQ(d.simplifiedButton.visualState, zavrin::ButtonVisualState::On);
    // 5 voices are item 2.
    EXPECT_EQ(d.polyphonySelector.combo.getSelectedId(), 2);
    EXPECT_TRUE(events.empty()) << "refreshing runs no row's action";
    EXPECT_FALSE(saved().has_value());
}

// Opened as a plugin, since the row is a child of the dialog only there. It starts on, and one
// click turns off both the engine's flag and the saved value.
TEST_F(SettingsGeneral, TheHostDawRowOnlyInAHostWritesTheEnginesFlag)
{
    auto& d = open(false);
    ASSERT_EQ(d.hostTransportToggle.getParentComponent(), &d);
    EXPECT_EQ(d.hostTransportToggle.getButtonText(), "ON");
    zavrin::test::clickWithMouse(d.hostTransportToggle);
    EXPECT_FALSE(processor->engine.hostTransportEnabled);
    EXPECT_EQ(d.hostTransportToggle.getButtonText(), "OFF");
    ASSERT_TRUE(saved().has_value());
    EXPECT_FALSE(saved()->hostTransportEnabled);
}

TEST_F(SettingsGeneral, HandEditedSettingsGiveFallBacksNotACrash)
{
    // Written before the processor reads it, as a hand edit would be.
    const juce::File file = userData().getChildFile("global-settings.json");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // Starts from a complete blank document, so the values set below are the only unusual ones.
    juce::var json = juce::JSON::parse(juce::String(zavrin::toJsonString(zavrin::blankGlobalSettingsDoc(), 2)));
    ASSERT_TRUE(json.isObject());
    // Three kinds of bad value: a scale past the highest stored one, 7; a number where a bool
    // belongs; and a polyphony outside 4 to 6. Each falls back on its own, so the valid property
    // set after them survives.
    json.getDynamicObject()->setProperty("uiScale", 9);
    json.getDynamicObject()->setProperty("gridLayout", 2);
    json.getDynamicObject()->setProperty("polyphony", 7);
    json.getDynamicObject()->setProperty("showModAmountsInMatrix", false); // shows that the file was read
    ASSERT_TRUE(file.replaceWithText(juce::JSON::toString(json)));
    auto& d = open();
    EXPECT_EQ(d.windowScaleSelector.combo.getSelectedId(), 1) << "read as Auto";
    EXPECT_EQ(d.polyphonySelector.combo.getSelectedId(), 1) << "read as 4";
    EXPECT_EQ(d.gridLayoutButtons[0].visualState, zavrin::ButtonVisualState::On);
    EXPECT_EQ(d.modAmountsToggle.getButtonText(), "OFF");
    // A scale outside the list that reaches the live state selects nothing.
    processor->globalSettings.uiScale = 9;
    d.refreshLiveControls();
    EXPECT_EQ(d.windowScaleSelector.combo.getSelectedId(), 0);
}

} // namespace
