// The Audio & MIDI tab of the settings dialog: the MIDI input rows, the controller profiles with
// APPLY, UNDO and CLEAR ALL MAPPINGS, the channel and the velocity sensitivity, and its geometry.

#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"
#include "support/FakeMidiHost.h"

#include "documents/GlobalSettingsDoc.h"
#include "midi/ControllerBindingDocs.h"
#include "midi/ControllerProfileLookup.h"
#include "ui/dialogs/SettingsAudioMidiTab.h"
#include "ui/dialogs/SettingsModal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace zavrin::ui;

namespace
{

// Checks the tab from the inside out: first the functions that build its texts and geometry, then
// the tab on a real processor with a fake MIDI host, last the tab inside the whole settings
// dialog. In the later parts a test first sets the host or the override hooks, then builds the
// tab, acts on a selector or button, and compares three places: the controls, the processor's
// state and the settings file on disk. The hooks are global, so the fixture clears them after each
// test.
const zavrin::ControllerProfile& profileNamed(const std::string& id)
{
    const zavrin::ControllerProfile* profile = zavrin::controllerProfileById(id);
    // An ASSERT cannot stand in a function that returns a value, so this check only records the
    // id. Callers pass ids that are expected to exist.
    EXPECT_NE(profile, nullptr) << id;
    return *profile;
}

// ---- Texts ------------------------------------------------------------------------------------------

TEST(SettingsAudioMidiTexts, InputsBeyondTheSixthAreCountedNotListed)
{
    struct Case
    {
        int connected, hidden;
        const char* notice;
    };
    // Hidden inputs are the connected ones beyond six and do not go below zero: 8 gives 2, 6 gives
    // 0, and so does -3. A count of zero gives an empty notice, not "+0 more".
    for (const Case& c : {Case{0, 0, ""}, Case{6, 0, ""}, Case{7, 1, "+1 more connected, not listed"},
                          Case{8, 2, "+2 more connected, not listed"}, Case{-3, 0, ""}})
    {
        SCOPED_TRACE(c.connected);
        EXPECT_EQ(hiddenMidiInputCount(c.connected), c.hidden);
        EXPECT_EQ(hiddenMidiInputNotice(hiddenMidiInputCount(c.connected)), c.notice);
    }
}

TEST(SettingsAudioMidiTexts, TheHintFollowsTheHostAndWhoseProfileItIs)
{
    const zavrin::ControllerProfile& own = profileNamed("generic-8-knobs");
    const zavrin::ControllerProfile& korg = profileNamed("korg-nanokontrol2-cc");
    // The cases below depend on one profile from each side, because the vendor decides between
    // "your controller" and the device's own name. If the profile data changed, the test would
    // stop here and not compare wrong texts.
    ASSERT_EQ(own.vendor, zavrin::kOwnControllerVendor);
    ASSERT_NE(korg.vendor, zavrin::kOwnControllerVendor);
    // The profile text is UTF-8, which the plain juce::String constructor from char* does not
    // promise to decode.
    const juce::String ownSetup = juce::String::fromUTF8(own.setupText.c_str());
    const juce::String korgSetup = juce::String::fromUTF8(korg.setupText.c_str());
    // Builds the expected text for the named host with the controller's name put in at three
    // places. It ends with a line break, so the profile's own setup line can follow directly.
    const auto live = [](const juce::String& n)
    {
        return "In Ableton Live:\n1. In this track's MIDI From menu, choose " + n
               + " (or All Ins), then arm the track.\n2. In Live's Settings > Tempo & MIDI, if " + n
               + " is selected in the Control Surface column, change it to None. Otherwise Live uses some of its knobs "
                 "and buttons to control Live itself, and they never reach Zavrin.\n3. In the same tab, under Input "
                 "Ports, make sure Track is checked for "
               + n + ".\n";
    };
    struct Case
    {
        const char* name;
        const zavrin::ControllerProfile* profile;
        ControllerSetupHost host;
        juce::String heading, text;
    };
    // Without a profile both heading and text stay empty, whatever the host. Standalone shows the
    // profile's setup text alone; either kind of host puts its own steps in front and introduces
    // the setup with "On your ...".
    const Case cases[] = {
        {"no profile", nullptr, ControllerSetupHost::AbletonLive, "", ""},
        {"standalone", &korg, ControllerSetupHost::Standalone, "Instructions:", korgSetup},
        {"own, standalone", &own, ControllerSetupHost::Standalone, "Instructions:", ownSetup},
        {"another host", &korg, ControllerSetupHost::OtherHost, "Instructions:",
         "In your DAW, choose your Korg nanoKONTROL2 as this track's MIDI input, then arm the track.\nOn your Korg "
         "nanoKONTROL2: " + korgSetup},
        {"own, another host", &own, ControllerSetupHost::OtherHost, "Instructions:",
         "In your DAW, choose your controller as this track's MIDI input, then arm the track.\nOn your controller: "
             + ownSetup},
        {"live", &korg, ControllerSetupHost::AbletonLive, "Instructions:",
         live("your Korg nanoKONTROL2") + "On your Korg nanoKONTROL2: " + korgSetup},
        {"own, live", &own, ControllerSetupHost::AbletonLive, "Instructions:",
         live("your controller") + "On your controller: " + ownSetup},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ControllerMappingHint hint = controllerMappingHint(c.profile, c.host);
        EXPECT_EQ(hint.heading, c.heading);
        EXPECT_EQ(hint.text, c.text);
    }
}

TEST(SettingsAudioMidiTexts, TheAppliedMappingIsNamedByWhatMadeIt)
{
    // Its channel and number do not matter here; the text depends only on whether there is a
    // binding at all and on the profile id.
    zavrin::ControllerBinding binding;
    binding.source = {zavrin::MidiSourceKind::cc, 1, 20};
    struct Case
    {
        const char* name;
        bool bound;
        const char* profileId;
        const char* text;
    };
    // Bindings are looked at first: the first row has a known profile id but no binding and gives
    // "None". With a binding, an unknown id reads as an earlier mapping, and an empty id as MIDI
    // Learn only.
    for (const Case& c : {Case{"nothing", false, "korg-nanokontrol2-cc", "Currently applied: None"},
                          Case{"profile", true, "korg-nanokontrol2-cc", "Currently applied: Korg nanoKONTROL2"},
                          Case{"gone", true, "no-such-profile", "Currently applied: An earlier controller mapping"},
                          Case{"learned", true, "", "Currently applied: MIDI Learn mappings only"}})
    {
        SCOPED_TRACE(c.name);
        zavrin::ControllerMappingState mapping;
        if (c.bound)
            mapping.bindings.push_back(binding);
        mapping.profileId = c.profileId;
        EXPECT_EQ(appliedControllerMappingText(mapping), c.text);
    }
}

// ---- Geometry ---------------------------------------------------------------------------------------

TEST(SettingsAudioMidiGeometry, TheHeightCountsEveryShownRowAndTheLayoutEndsWithinIt)
{
    // Leaves the row counts at zero and both optional heights unset, so each case adds just what
    // it is about.
    const auto base = []
    {
        AudioMidiTabMeasures m;
        m.labelInset = 5;
        m.lampWidth = 220;
        m.clearButtonSize = {150, 24};
        m.applyWidth = 80;
        m.undoWidth = 70;
        return m;
    };
    struct Case
    {
        const char* name;
        AudioMidiTabMeasures m;
        int height;
    };
    std::vector<Case> cases;
    // 377 in all. 77 is the header 41, the lamp row 28 and a gap of 8; 52 is the note 44 and 8.
    // 176 is the mapping row 52, the selector with its label 64, a gap of 8 and the channel row
    // 52; 72 is the velocity row 64 and 8.
    cases.push_back({"no inputs, no hint", base(), 77 + 52 + 176 + 72});
    {
        AudioMidiTabMeasures m = base();
        m.firstListRows = 6;
        m.hiddenNoticeShown = true;
        m.hintHeight = 100;
        // Each listed row takes 32, the hidden notice 52, and the hint its height of 100 plus 20
        // above it, which turns 176 into 196. Together 689.
        cases.push_back({"six listed, two hidden, hint", m, 77 + 6 * 32 + 52 + 196 + 100 + 72});
    }
    {
        AudioMidiTabMeasures m = base();
        m.setupNoteHeight = 48;
        m.secondListRows = 3;
        // The setup note adds 48 + 8 = 56. Host rows are packed closer, 24 each, with 6 more after
        // the last: 3 * 24 + 6 = 78.
        cases.push_back({"hosted, three inputs", m, 77 + 56 + 3 * 24 + 6 + 176 + 72});
    }
    {
        AudioMidiTabMeasures m = base();
        m.setupNoteHeight = 48;
        cases.push_back({"hosted, no input", m, 77 + 56 + 52 + 176 + 72});
    }
    // Walks down the column with a running y that repeats the height sum row by row, so a mismatch
    // shows at the row where it starts.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(audioMidiTabHeight(c.m), c.height);
        const AudioMidiTabLayout l = layoutAudioMidiTab(c.m);
        // The last row ends 8 above the column's end, and rows never overlap going down.
        EXPECT_EQ(l.velocitySelector.getBottom() + 8, c.height);
        EXPECT_EQ(l.header, juce::Rectangle<int>(0, 0, 468, 41));
        EXPECT_EQ(l.lamp, juce::Rectangle<int>(248, 41, 220, 28));
        EXPECT_EQ(l.lampLabel, juce::Rectangle<int>(0, 41, 248, 28));
        int y = 77;
        if (c.m.setupNoteHeight)
        {
            // Starts at the label inset of 5 and ends at the column's right edge, 5 + 463 = 468,
            // like the device rows below it.
            EXPECT_EQ(l.setupNote, juce::Rectangle<int>(5, y, 463, *c.m.setupNoteHeight));
            y += *c.m.setupNoteHeight + 8;
        }
        else
            EXPECT_TRUE(l.setupNote.isEmpty());
        for (const auto& row : l.firstRows)
        {
            EXPECT_EQ(row, juce::Rectangle<int>(5, y, 463, 24));
            y += 32;
        }
        for (std::size_t i = 0; i < l.secondRows.size(); ++i)
        {
            EXPECT_EQ(l.secondRows[i], juce::Rectangle<int>(5, y, 463, 22));
            // Rows are 22 high with 2 between them; the last is followed by the normal gap of 8
            // and so advances 30.
            y += i + 1 == l.secondRows.size() ? 30 : 24;
        }
        // The note and the device rows exclude each other: it takes space only when both lists are
        // empty.
        EXPECT_EQ(l.noDevicesNote.isEmpty(), c.m.firstListRows + c.m.secondListRows > 0);
        if (!l.noDevicesNote.isEmpty())
        {
            EXPECT_EQ(l.noDevicesNote, juce::Rectangle<int>(5, y, 463, 44));
            y += 52;
        }
        // Only presence and room are checked for this notice: it pushes the rest down by 52.
        EXPECT_EQ(l.hiddenNote.isEmpty(), !c.m.hiddenNoticeShown);
        if (!l.hiddenNote.isEmpty())
            y += 52;
        // Right-aligned: 468 - 150 = 318, and the label takes what is left. The offset of 10
        // centres 24 in the label's 44.
        EXPECT_EQ(l.clearButton, juce::Rectangle<int>(318, y + 10, 150, 24));
        EXPECT_EQ(l.mappingLabel, juce::Rectangle<int>(0, y, 318, 44));
        y += 52;
        // Selector and buttons stand in a row with gaps of 8: 280 + 8 = 288, then 288 + 80 + 8 =
        // 376.
        EXPECT_EQ(l.mappingSelector, juce::Rectangle<int>(0, y + 8, 280, 28));
        EXPECT_EQ(l.applyButton, juce::Rectangle<int>(288, y + 8, 80, 28));
        EXPECT_EQ(l.undoButton, juce::Rectangle<int>(376, y + 8, 70, 28));
        EXPECT_EQ(l.appliedLabel, juce::Rectangle<int>(0, y + 44, 468, 20));
        y += 64;
        if (c.m.hintHeight)
        {
            // The gap of 20 belongs to the hint and disappears with it.
            EXPECT_EQ(l.hint, juce::Rectangle<int>(0, y + 20, 468, *c.m.hintHeight));
            y += 20 + *c.m.hintHeight;
        }
        else
            EXPECT_TRUE(l.hint.isEmpty());
        y += 8;
        // The selector keeps its 200 at the right edge, from 268 to 468, and is centred in the
        // row: 8 above and below its 28.
        EXPECT_EQ(l.channelSelector, juce::Rectangle<int>(268, y + 8, 200, 28));
        EXPECT_EQ(l.channelLabel, juce::Rectangle<int>(0, y, 268, 44));
        y += 52;
        EXPECT_EQ(l.velocityLabel, juce::Rectangle<int>(0, y, 168, 64));
        EXPECT_EQ(l.velocitySelector, juce::Rectangle<int>(168, y, 300, 64));
    }

    // APPLY and UNDO share the 180 pixels right of the selector and never leave the column.
    AudioMidiTabMeasures wide = base();
    // Both ask for 150. APPLY gets it, 288 + 150 = 438; after the gap of 8, UNDO is cut to the 22
    // pixels from 446 to 468.
    wide.applyWidth = 150;
    wide.undoWidth = 150;
    const AudioMidiTabLayout squeezed = layoutAudioMidiTab(wide);
    EXPECT_EQ(squeezed.applyButton.getRight(), 438);
    EXPECT_EQ(squeezed.undoButton.getX(), 446);
    EXPECT_EQ(squeezed.undoButton.getRight(), 468);
}

TEST(SettingsAudioMidiGeometry, TheCardKeepsItsSizeUnlessItWouldLeaveTheWindow)
{
    struct Case
    {
        int content, window, card;
    };
    // The wanted height is 30 + content + 196. Content of 856 gives 1082, which just fits; 857
    // gives 1083, so the card falls back to the window less 16 at top and bottom, 1050. A window
    // height of 0 sets no limit: 700 gives 926.
    for (const Case& c : {Case{614, 1082, 840}, Case{856, 1082, 1082}, Case{857, 1082, 1050}, Case{1100, 1082, 1050},
                          Case{700, 0, 926}})
    {
        SCOPED_TRACE(c.content);
        SettingsFrameInput in;
        in.width = 1524;
        in.height = c.window;
        in.tabRowHeight = 30;
        in.audioMidiHeight = c.content;
        const SettingsFrameLayout frame = layoutSettingsFrame(in);
        EXPECT_EQ(frame.card.getHeight(), c.card);
        // The tab area takes up all the shrinking; the tab row's 30 and the other 196 keep their
        // size.
        EXPECT_EQ(frame.tabArea.getHeight(), c.card - 30 - 196);
        // Only a card that had to shrink is expected at 16 from the top.
        if (c.card < 30 + c.content + 196)
        {
            EXPECT_EQ(frame.card.getY(), 16);
        }
    }
}

// ---- The tab on a processor -------------------------------------------------------------------------

class SettingsAudioMidiTabTest : public ProcessorTest
{
protected:
    // The base sets up first, as the processor is created on top of it. The empty input list keeps
    // the machine's own MIDI devices out of the results; a test that needs inputs replaces the
    // hook or attaches the fake host.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        dialog.setBounds(0, 0, 1524, 1082);
        // No system MIDI: a plug-in host's inputs are what a test lists.
        connectedMidiInputsOverride() = [] { return juce::Array<juce::MidiDeviceInfo>(); };
    }
    // The hooks go first: tests install lambdas that hold references to locals of the finished
    // test body, and the standalone host points at a member. The tab goes before the processor it
    // refers to, and the base comes last.
    void TearDown() override
    {
        setStandaloneAudioHost(nullptr);
        connectedMidiInputsOverride() = nullptr;
        pluginHostKindOverride() = nullptr;
        tab.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Call it after the host or hooks are in place, since the rows and the preselected profile are
    // worked out here. A second call replaces the earlier tab, so references into that one end.
    // The confirmation is a child of the dialog and not of the tab, because it covers the whole
    // window.
    SettingsAudioMidiTab& makeTab()
    {
        tab = std::make_unique<SettingsAudioMidiTab>(*processor, lamp);
        profileIds = &tab->profileIds;
        dialog.addChildComponent(tab->mappingConfirm);
        tab->mappingConfirm.setBounds(dialog.getLocalBounds());
        dialog.addAndMakeVisible(*tab);
        // The scroll bar gets its own room beside the 468 wide column, so the rows keep their
        // width when it shows.
        tab->setBounds(26, 100, 468 + SettingsAudioMidiTab::kScrollBarRoom, 900);
        // The same order as after a change of devices: rows first, then the profile guessed from
        // the inputs, then the controls that depend on the choice.
        tab->rebuildMidiDeviceRows();
        tab->refreshControllerMappingSelectionFromDevices();
        tab->refreshControllerMappingControls();
        return *tab;
    }

    // Plugs in inputs named "Input 0" with id "in-0" and so on, all enabled, and attaches the host
    // as the standalone one. It adds to what is already plugged in, so a loop over several counts
    // has to empty the host first.
    void useHost(int inputs)
    {
        for (int i = 0; i < inputs; ++i)
        {
            const std::string id = "in-" + std::to_string(i);
            host.plugIn(("Input " + std::to_string(i)).c_str(), id);
            host.enabled.insert(id);
        }
        setStandaloneAudioHost(&host);
    }

    void choose(Selector& selector, int itemId)
    {
        // Takes an item id, not an index. The synchronous notification runs the selector's handler
        // as a user's pick would, before the call returns.
        selector.combo.setSelectedId(itemId, juce::sendNotificationSync);
    }

    // Item 1 stands for no profile, so the profile at index 0 is item 2 and the one at index 3 is
    // item 5. An unknown id gives 0, which no item has. A tab or dialog must exist first, because
    // the list belongs to it.
    int itemOf(const std::string& profileId) const
    {
        const auto it = std::find(profileIds->begin(), profileIds->end(), profileId);
        return it == profileIds->end() ? 0 : static_cast<int>(it - profileIds->begin()) + 2;
    }

    // Reads the file anew on each call, so a test can tell what was really stored from what only
    // changed in memory.
    zavrin::GlobalSettingsDoc savedSettings() const
    {
        zavrin::GlobalSettingsDoc doc;
        const juce::File file = userData().getChildFile("global-settings.json");
        EXPECT_TRUE(zavrin::fromJsonString(file.loadFileAsString().toStdString(), doc));
        return doc;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    // Declared as a member because the standalone host is held by pointer and has to outlive each
    // tab built on it.
    zavrin::test::FakeMidiHost host;
    juce::Component dialog;
    MidiActivityLamp lamp;
    std::unique_ptr<SettingsAudioMidiTab> tab;
    const std::vector<std::string>* profileIds = nullptr; // the selector's, in item order
};

std::vector<juce::String> captions(const std::vector<std::unique_ptr<AuditableToggleButton>>& rows)
{
    // Copies the captions in row order, so the result does not depend on the rows staying alive.
    std::vector<juce::String> out;
    for (const auto& row : rows)
        out.push_back(row->getButtonText());
    return out;
}

TEST_F(SettingsAudioMidiTabTest, StandaloneInputsGiveAtMostSixSwitchableRowsAndCountTheRest)
{
    struct Case
    {
        int inputs;
        std::size_t rows;
        bool noInputsNote, hiddenNote;
        const char* notice;
    };
    // One over, at and under the limit: 8 inputs give six rows and a notice for 2, 6 give six rows
    // without one, and 0 gives the note in place of rows.
    for (const Case& c : {Case{8, 6, false, true, "+2 more connected, not listed"}, Case{6, 6, false, false, ""},
                          Case{0, 0, true, false, ""}})
    {
        SCOPED_TRACE(c.inputs);
        // The fake host is shared by the cases of this loop, and useHost only adds.
        host.inputs.clear();
        host.enabled.clear();
        useHost(c.inputs);
        // One disabled input among enabled ones shows that each tick follows its own device.
        if (c.inputs > 1)
            host.enabled.erase("in-1");
        SettingsAudioMidiTab& t = makeTab();
        EXPECT_FALSE(t.hostManagesMidi);
        ASSERT_EQ(t.deviceToggles.size(), c.rows);
        EXPECT_TRUE(t.hostDeviceRows.empty());
        for (std::size_t i = 0; i < c.rows; ++i)
        {
            EXPECT_EQ(t.deviceToggles[i]->getButtonText(), "Input " + juce::String(static_cast<int>(i)));
            EXPECT_EQ(t.deviceToggles[i]->getToggleState(), i != 1) << i;
            EXPECT_TRUE(t.deviceToggles[i]->isEnabled());
            EXPECT_TRUE(t.deviceToggles[i]->isVisible());
        }
        EXPECT_FALSE(t.hostManagedNote.isVisible());
        EXPECT_EQ(t.noControllersNote.isVisible(), c.noInputsNote);
        EXPECT_EQ(t.hiddenDevicesNote.isVisible(), c.hiddenNote);
        EXPECT_EQ(t.hiddenDevicesNote.text, c.notice);
        // The scrolled component must be as high as the content, or the last rows could not be
        // scrolled into view.
        EXPECT_EQ(t.rows.getHeight(), t.contentHeight());
    }
}

TEST_F(SettingsAudioMidiTabTest, InsideAHostEveryConnectedInputShowsTickedAndCannotBeSwitched)
{
    juce::Array<juce::MidiDeviceInfo> inputs;
    // Two inputs with the same name and one without a name: none is merged or left out, so four
    // rows are expected with the long one. The growing size gives them the ids "0", "1" and "2".
    for (const char* name : {"Keys", "", "Keys"})
        inputs.add(juce::MidiDeviceInfo(name, juce::String(inputs.size())));
    inputs.add(juce::MidiDeviceInfo(juce::String::repeatedString("x", 300), "long"));
    // Captures the list by reference, so inputs added or removed later are seen at the next
    // rebuild.
    connectedMidiInputsOverride() = [&] { return inputs; };
    SettingsAudioMidiTab& t = makeTab();
    EXPECT_TRUE(t.hostManagesMidi);
    EXPECT_TRUE(t.deviceToggles.empty());
    ASSERT_EQ(t.hostDeviceRows.size(), 4u);
    EXPECT_EQ(captions(t.hostDeviceRows)[1], "");
    for (auto& row : t.hostDeviceRows)
    {
        EXPECT_TRUE(row->getToggleState());
        EXPECT_FALSE(row->isEnabled());
        EXPECT_TRUE(row->isVisible());
        EXPECT_TRUE(row->boundSlots().empty());
        // Sent to a disabled row on purpose; the tick must survive it.
        zavrin::test::clickWithMouse(*row);
        EXPECT_TRUE(row->getToggleState()) << "a host's input cannot be switched here";
        // The name of 300 characters must not make its row wider than the column.
        EXPECT_LE(row->getRight(), 468);
    }
    EXPECT_TRUE(t.hostManagedNote.isVisible());
    EXPECT_GT(t.hostManagedNote.getHeight(), 0);
    // The note's height depends on its wrapped text; the first row follows 8 below it, whatever
    // that height is.
    EXPECT_EQ(t.hostManagedNote.getY() + t.hostManagedNote.getHeight() + 8, t.hostDeviceRows[0]->getY());
    EXPECT_FALSE(t.noControllersNote.isVisible());
    EXPECT_FALSE(t.hiddenDevicesNote.isVisible());

    // Nine connected: six rows and the notice; none at all: the note instead of rows.
    for (int i = 0; i < 5; ++i)
        inputs.add(juce::MidiDeviceInfo("More", "m" + juce::String(i)));
    // The rows do not follow the list by themselves; this call reads it again. 4 + 5 = 9 connected
    // leaves 3 unlisted.
    t.rebuildMidiDeviceRows();
    EXPECT_EQ(t.hostDeviceRows.size(), 6u);
    EXPECT_EQ(t.hiddenDevicesNote.text, "+3 more connected, not listed");
    EXPECT_TRUE(t.hiddenDevicesNote.isVisible());
    inputs.clear();
    t.rebuildMidiDeviceRows();
    EXPECT_TRUE(t.hostDeviceRows.empty());
    EXPECT_TRUE(t.noControllersNote.isVisible());
    // The note about the host depends on where the plug-in runs, not on how many inputs there are.
    EXPECT_TRUE(t.hostManagedNote.isVisible());
}

TEST_F(SettingsAudioMidiTabTest, SwitchingAnInputGoesThroughTheHostAndIsSaved)
{
    useHost(3);
    SettingsAudioMidiTab& t = makeTab();
    ASSERT_EQ(t.deviceToggles.size(), 3u);
    AuditableToggleButton& second = *t.deviceToggles[1];

    // One click has to reach four places: the host's enabled set, its saved device state, the
    // settings in memory and the settings file. The settings list the disabled ids, so switching
    // on again removes the entry.
    zavrin::test::clickWithMouse(second);
    EXPECT_FALSE(second.getToggleState());
    EXPECT_EQ(host.enabled.count("in-1"), 0u);
    EXPECT_EQ(host.saves, 1) << "the device state is stored";
    EXPECT_EQ(processor->globalSettings.disabledMidiInputs, std::vector<std::string>{"in-1"});
    EXPECT_EQ(savedSettings().disabledMidiInputs, std::vector<std::string>{"in-1"});

    zavrin::test::clickWithMouse(second);
    EXPECT_TRUE(second.getToggleState());
    EXPECT_EQ(host.enabled.count("in-1"), 1u);
    EXPECT_TRUE(processor->globalSettings.disabledMidiInputs.empty());
    EXPECT_TRUE(savedSettings().disabledMidiInputs.empty());

    // The host went away after the rows were built: the click changes nothing.
    setStandaloneAudioHost(nullptr);
    // The rows still exist, since nothing has rebuilt them. Comparing call counts shows that the
    // click did not reach the detached host.
    const auto calls = host.enableCalls;
    zavrin::test::clickWithMouse(*t.deviceToggles[0]);
    EXPECT_EQ(host.enableCalls, calls);
    EXPECT_TRUE(processor->globalSettings.disabledMidiInputs.empty());
}

TEST_F(SettingsAudioMidiTabTest, TheInputsPreselectAProfileUntilTheUserPicksOne)
{
    // The profile is guessed from the input's name, so the name has to look like a real device's.
    host.plugIn("MPD218 MIDI 1", "mpd");
    host.enabled.insert("mpd");
    setStandaloneAudioHost(&host);
    SettingsAudioMidiTab& t = makeTab();
    const int mpd = itemOf("akai-mpd218-editor-bank-a-cc");
    // A result of 0 would mean the profile is missing, and 1 is the entry for none; either would
    // make the comparison below meaningless.
    ASSERT_GT(mpd, 1);
    EXPECT_EQ(t.mappingSelector.combo.getSelectedId(), mpd);
    EXPECT_TRUE(t.applyMappingButton.isEnabled());
    EXPECT_EQ(t.mappingHint.heading, "Instructions:");
    EXPECT_EQ(t.mappingHint.text, juce::String::fromUTF8(profileNamed("akai-mpd218-editor-bank-a-cc").setupText.c_str()));
    EXPECT_EQ(t.mappingHint.getHeight(), t.mappingHint.preferredHeightForWidth(468));

    // Item 1: nothing to apply, no hint, and the hint's room goes.
    const int tall = t.contentHeight();
    const int hintHeight = t.mappingHint.getHeight();
    choose(t.mappingSelector, kNoControllerProfileItemId);
    EXPECT_TRUE(t.profileChosenByUser);
    EXPECT_FALSE(t.applyMappingButton.isEnabled());
    EXPECT_EQ(t.mappingHint.heading, "");
    EXPECT_EQ(t.mappingHint.text, "");
    EXPECT_TRUE(t.mappingHint.getBounds().isEmpty());
    EXPECT_EQ(t.contentHeight(), tall - 20 - hintHeight);

    // A device change keeps the pick; with the pick forgotten (a new opening) the guess comes back.
    host.plugIn("nanoKONTROL2 SLIDER/KNOB", "korg");
    // Both devices stay plugged in, but only the new one is enabled. The guess that follows picks
    // the enabled one.
    host.enabled = {"korg"};
    t.rebuildMidiDeviceRows();
    t.refreshControllerMappingSelectionFromDevices();
    EXPECT_EQ(t.mappingSelector.combo.getSelectedId(), kNoControllerProfileItemId);
    // Stands in for a new opening, which resets this flag in the dialog.
    t.profileChosenByUser = false;
    t.refreshControllerMappingSelectionFromDevices();
    EXPECT_EQ(t.mappingSelector.combo.getSelectedId(), itemOf("korg-nanokontrol2-cc"));

    // Without a guess the applied profile is shown; an id no profile has selects item 1.
    host.enabled.clear();
    processor->controllerMapping.profileId = "arturia-keystep-keyboard-cc";
    t.refreshControllerMappingSelectionFromDevices();
    EXPECT_EQ(t.mappingSelector.combo.getSelectedId(), itemOf("arturia-keystep-keyboard-cc"));
    processor->controllerMapping.profileId = "no-such-profile";
    t.refreshControllerMappingSelectionFromDevices();
    EXPECT_EQ(t.mappingSelector.combo.getSelectedId(), kNoControllerProfileItemId);
}

TEST_F(SettingsAudioMidiTabTest, InsideAHostTheHintSaysWhereToPickTheController)
{
    // No standalone host is attached in this test, so the tab takes itself to be running inside a
    // plug-in host, and this hook says which.
    pluginHostKindOverride() = [] { return juce::PluginHostType::AbletonLive11; };
    SettingsAudioMidiTab& t = makeTab();
    choose(t.mappingSelector, itemOf("generic-8-knobs"));
    EXPECT_TRUE(t.mappingHint.text.startsWith("In Ableton Live:\n1. In this track's MIDI From menu, choose your controller"));
    pluginHostKindOverride() = [] { return juce::PluginHostType::Reaper; };
    // Choosing again makes the tab write the hint anew; changing the hook alone does not touch the
    // text on screen.
    choose(t.mappingSelector, itemOf("korg-nanokontrol2-cc"));
    EXPECT_TRUE(t.mappingHint.text.startsWith("In your DAW, choose your Korg nanoKONTROL2 as"));
}

TEST_F(SettingsAudioMidiTabTest, ApplyAsksFirstAndTheAnswerDecidesWhatIsStored)
{
    SettingsAudioMidiTab& t = makeTab();
    // A channel other than "All Channels", so that the change made by applying a profile becomes
    // visible.
    processor->changeMidiInputChannel(5);
    t.refreshLiveControls();
    EXPECT_EQ(t.midiChannelSelector.combo.getText(), "Channel 5");
    choose(t.mappingSelector, itemOf("korg-nanokontrol2-cc"));

    // Ticked, then cancelled: nothing is stored.
    t.applyMappingButton.onClick();
    ASSERT_TRUE(t.mappingConfirm.isVisible());
    // The calculated application waits here until the answer; both answers must empty it.
    ASSERT_TRUE(t.pendingApply.has_value());
    EXPECT_TRUE(t.mappingConfirm.titleLabel.getText().contains("Korg nanoKONTROL2"));
    t.mappingConfirm.dontShowAgainToggle.setToggleState(true, juce::dontSendNotification);
    t.mappingConfirm.cancelButton.onClick();
    EXPECT_FALSE(t.mappingConfirm.isVisible());
    EXPECT_FALSE(t.pendingApply.has_value());
    // The tick counts only together with a confirmation, so cancelling leaves the prompts on.
    EXPECT_TRUE(processor->globalSettings.showControllerMappingApplyPrompts);
    EXPECT_TRUE(processor->controllerMapping.bindings.empty());
    EXPECT_FALSE(t.undoMappingButton.isVisible());

    // Confirmed: applied, the channel follows, UNDO and CLEAR show, the label names the profile.
    t.applyMappingButton.onClick();
    t.mappingConfirm.applyButton.onClick();
    EXPECT_FALSE(t.pendingApply.has_value());
    EXPECT_FALSE(processor->controllerMapping.bindings.empty());
    EXPECT_EQ(processor->controllerMapping.profileId, "korg-nanokontrol2-cc");
    EXPECT_TRUE(processor->globalSettings.showControllerMappingApplyPrompts);
    // Applying a profile replaces the channel as well, here 5 by all, and the selector is
    // refreshed with it.
    EXPECT_EQ(t.midiChannelSelector.combo.getText(), "All Channels");
    EXPECT_TRUE(t.undoMappingButton.isVisible());
    EXPECT_TRUE(t.undoMappingButton.isEnabled());
    EXPECT_TRUE(t.clearMappingsButton.isVisible());
    EXPECT_EQ(t.appliedMappingLabel.getText(), "Currently applied: Korg nanoKONTROL2");
    EXPECT_EQ(savedSettings().lastAppliedControllerId, "korg-nanokontrol2-cc");

    // Ticked and confirmed, but a binding learned meanwhile makes the application stale: the tick is
    // stored all the same, the mapping stays and the hint says why.
    choose(t.mappingSelector, itemOf("generic-8-knobs"));
    t.applyMappingButton.onClick();
    ASSERT_TRUE(t.mappingConfirm.isVisible());
    // Comes between asking and confirming, so the waiting application was calculated from a
    // mapping that no longer exists.
    processor->bindControllerCc(1, 100, zavrin::MidiTarget::parameter("filterCutoff"));
    // A copy of the whole state, so the check after confirming covers the bindings, the channel
    // and the profile id together.
    const zavrin::ControllerMappingState learned = processor->controllerMapping;
    t.mappingConfirm.dontShowAgainToggle.setToggleState(true, juce::dontSendNotification);
    t.mappingConfirm.applyButton.onClick();
    EXPECT_EQ(processor->controllerMapping, learned);
    EXPECT_FALSE(processor->globalSettings.showControllerMappingApplyPrompts);
    EXPECT_FALSE(savedSettings().showControllerMappingApplyPrompts);
    EXPECT_EQ(t.mappingHint.text, "Mappings changed while confirming. Press APPLY to review and try again.");
    EXPECT_EQ(t.mappingHint.heading, "Instructions:");
    // The prompt asks the user to press APPLY again, so the button has to stay usable.
    EXPECT_TRUE(t.applyMappingButton.isEnabled());

    // Prompts off: APPLY commits at once.
    t.applyMappingButton.onClick();
    EXPECT_FALSE(t.mappingConfirm.isVisible());
    EXPECT_EQ(processor->controllerMapping.profileId, "generic-8-knobs");
    EXPECT_EQ(t.appliedMappingLabel.getText(), "Currently applied: Generic 8-Knob Controller");
    // A confirmation answered with nothing pending does nothing.
    t.mappingConfirm.onConfirm(true);
    EXPECT_EQ(processor->controllerMapping.profileId, "generic-8-knobs");
}

TEST_F(SettingsAudioMidiTabTest, UndoNamesTheEarlierStateAndClearAllEmptiesTheMapping)
{
    // With prompts off, APPLY commits within the click, and the test needs no confirmation step.
    processor->globalSettings.showControllerMappingApplyPrompts = false;
    // Gives the mapping a learned state without a profile, which is what undo has to name and
    // bring back.
    processor->bindControllerCc(1, 100, zavrin::MidiTarget::parameter("filterCutoff"));
    processor->changeMidiInputChannel(7);
    SettingsAudioMidiTab& t = makeTab();
    int cleared = 0;
    t.onMappingsCleared = [&] { ++cleared; };
    EXPECT_EQ(t.appliedMappingLabel.getText(), "Currently applied: MIDI Learn mappings only");
    EXPECT_TRUE(t.clearMappingsButton.isVisible());
    choose(t.mappingSelector, itemOf("korg-nanokontrol2-cc"));
    t.applyMappingButton.onClick();
    ASSERT_TRUE(t.undoMappingButton.isVisible());
    EXPECT_EQ(t.midiChannelSelector.combo.getText(), "All Channels");

    // Undo restores the channel along with the bindings: 7 returns in the selector and in the
    // engine.
    t.undoMappingButton.onClick();
    EXPECT_FALSE(t.undoMappingButton.isVisible());
    EXPECT_FALSE(t.undoMappingButton.isEnabled());
    EXPECT_EQ(t.appliedMappingLabel.getText(), "Currently applied: MIDI Learn mappings only");
    EXPECT_EQ(t.midiChannelSelector.combo.getText(), "Channel 7");
    EXPECT_EQ(processor->engine.midiInputChannel, 7);

    t.applyMappingButton.onClick();
    processor->changeMidiInputChannel(3);
    t.refreshLiveControls();
    // Commits on the processor without going through the tab, so the controls know nothing of it
    // until the refresh below.
    processor->commitControllerMappingApply(zavrin::calculateControllerMappingApply(
        processor->controllerMapping, profileNamed("generic-8-knobs").expanded));
    processor->changeMidiInputChannel(4);
    t.refreshControllerMappingControls();
    // Clearing removes the bindings, on disk as well, but leaves the channel alone: the 4 set just
    // before is still in force.
    t.clearMappingsButton.onClick();
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(processor->controllerMapping.bindings.empty());
    EXPECT_EQ(t.appliedMappingLabel.getText(), "Currently applied: None");
    EXPECT_FALSE(t.clearMappingsButton.isVisible());
    EXPECT_FALSE(t.undoMappingButton.isVisible());
    EXPECT_EQ(processor->engine.midiInputChannel, 4);
    EXPECT_TRUE(savedSettings().midiCcMap.empty());
}

TEST_F(SettingsAudioMidiTabTest, TheChannelIsSavedEvenWhenItStaysAndOnlyAChangeDropsUndo)
{
    processor->globalSettings.showControllerMappingApplyPrompts = false;
    SettingsAudioMidiTab& t = makeTab();
    choose(t.mappingSelector, itemOf("korg-nanokontrol2-cc"));
    t.applyMappingButton.onClick();
    ASSERT_TRUE(processor->previousControllerMapping.has_value());
    const juce::File file = userData().getChildFile("global-settings.json");
    // Choosing the channel already in force must not count as a change of the mapping, so this
    // number has to stay equal.
    const std::uint64_t counter = processor->controllerMapping.changeCounter;

    // The selector still shows an older channel when the user picks the one in force.
    t.midiChannelSelector.combo.setSelectedId(3, juce::dontSendNotification);
    // With the file gone, finding it again proves that the choice wrote it, even though no value
    // changed.
    ASSERT_TRUE(file.deleteFile());
    choose(t.midiChannelSelector, 1); // "All Channels"
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_TRUE(processor->previousControllerMapping.has_value());
    EXPECT_EQ(processor->controllerMapping.changeCounter, counter);

    // Item ids are the channel plus 1, with item 1 for all channels. This is a real change, so the
    // stored earlier mapping is dropped and undo is no longer offered.
    choose(t.midiChannelSelector, 10); // "Channel 9"
    EXPECT_EQ(processor->engine.midiInputChannel, 9);
    EXPECT_EQ(processor->controllerMapping.midiInputChannel, 9);
    EXPECT_FALSE(processor->previousControllerMapping.has_value());
    EXPECT_EQ(savedSettings().midiInputChannel, 9);
}

TEST_F(SettingsAudioMidiTabTest, VelocityFollowsAndSetsItsParameter)
{
    SettingsAudioMidiTab& t = makeTab();
    // The cast gives access to the choice index; a parameter of another type would give null and
    // stop the test at the check.
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*>(
        processor->valueTreeState.getParameter("velocity_sensitivity"));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(t.velocityLabel.getText(), "Velocity Sensitivity");
    *parameter = 0;
    // The parameter was changed from outside, and the buttons follow when the live controls are
    // refreshed.
    t.refreshLiveControls();
    EXPECT_EQ(t.velocitySelector.getSelection(), 0);
    t.velocitySelector.buttons[2].onClick();
    EXPECT_EQ(parameter->getIndex(), 2);
    const zavrin::GlobalSettingsDoc saved = savedSettings();
    // The file uses another key than the parameter's id "velocity_sensitivity", and stores the
    // choice index as a float.
    const auto it = saved.params.find("velocitySensitivity");
    ASSERT_NE(it, saved.params.end());
    EXPECT_EQ(it->second, 2.0f);
}

} // namespace

namespace
{

// ---- In the dialog ----------------------------------------------------------------------------------

class SettingsAudioMidiInDialog : public SettingsAudioMidiTabTest
{
protected:
    // Opens the real dialog on the fixture's processor and shows the tab. Host and hooks must be
    // set before, as for makeTab. The profile list now points into this dialog's own tab, which
    // keeps itemOf usable.
    SettingsModal& openDialog()
    {
        settings = std::make_unique<SettingsModal>(*processor);
        profileIds = &settings->audioMidiTab.profileIds;
        dialog.addChildComponent(*settings);
        settings->setBounds(dialog.getLocalBounds());
        settings->open();
        settings->setActiveTab(SettingsModal::Tab::AudioMidi);
        return *settings;
    }
    // The dialog refers to the processor, which the parent class destroys, so it has to go first.
    void TearDown() override
    {
        settings.reset();
        SettingsAudioMidiTabTest::TearDown();
    }
    // Tests that loop over cases reset it at the end of each, so that the next dialog starts on a
    // new host.
    std::unique_ptr<SettingsModal> settings;
};

// The card follows the taller of General and Audio & MIDI, whatever tab shows; the tab's rows start
// under the audio-device panel when there is one.
TEST_F(SettingsAudioMidiInDialog, TheCardFollowsTheTallerTabInEveryCombination)
{
    struct Case
    {
        const char* name;
        bool standalone;
        int inputs;
        bool hint;
    };
    for (const Case& c : {Case{"standalone, none", true, 0, false}, Case{"standalone, three, hint", true, 3, true},
                          Case{"standalone, eight", true, 8, false}, Case{"hosted, none", false, 0, false},
                          Case{"hosted, eight, hint", false, 8, true}})
    {
        SCOPED_TRACE(c.name);
        juce::Array<juce::MidiDeviceInfo> connected;
        for (int i = 0; i < c.inputs; ++i)
            connected.add(juce::MidiDeviceInfo("Input " + juce::String(i), juce::String(i)));
        // Captured by reference; the dialog is reset before this case's list goes out of scope.
        connectedMidiInputsOverride() = [&] { return connected; };
        // The same inputs reach the tab through the fake host when standalone and through the hook
        // when hosted, so only the source differs.
        host.inputs = c.standalone ? connected : juce::Array<juce::MidiDeviceInfo>();
        setStandaloneAudioHost(c.standalone ? &host : nullptr);
        SettingsModal& d = openDialog();
        // Item 3 is the second profile in the list; choosing it makes the hint appear and the
        // content grow.
        if (c.hint)
            d.audioMidiTab.mappingSelector.combo.setSelectedId(3, juce::sendNotificationSync);
        const int tabRow = d.generalTabButton.preferredBounds().getHeight();
        // The audio-device panel exists only in the standalone program and pushes the tab down by
        // 189 + 28 = 217.
        const int panel = c.standalone ? 189 + 28 : 0;
        const int a = panel + d.audioMidiTab.contentHeight();
        EXPECT_EQ(d.audioMidiContentHeight(), a);
        const int content = std::max(d.generalContentHeight(), a);
        const int card = tabRow + content + 196;
        // In a window too low for it the card would be cut to 1050, and the sum compared below
        // would not hold.
        ASSERT_LE(card, 1082) << "every case here fits the window";
        EXPECT_EQ(d.cardBounds.getHeight(), card);
        // The General tab's first header marks the top left of the tab area, so the expected
        // position does not depend on the Audio & MIDI tab itself.
        const juce::Rectangle<int> tabArea = d.interfaceHeader.getBounds().withHeight(content);
        EXPECT_EQ(d.audioMidiTab.getBounds(),
                  juce::Rectangle<int>(tabArea.getX(), tabArea.getY() + panel, 468 + SettingsAudioMidiTab::kScrollBarRoom,
                                       content - panel));
        EXPECT_FALSE(d.audioMidiTab.viewport.getVerticalScrollBar().isVisible());
        const juce::Rectangle<int> onAudioMidi = d.cardBounds;
        d.setActiveTab(SettingsModal::Tab::General);
        // Same position and size after switching, so the card does not jump between the tabs.
        EXPECT_EQ(d.cardBounds, onAudioMidi);
        EXPECT_FALSE(d.audioMidiTab.isVisible());
        EXPECT_FALSE(d.audioMidiTab.mappingLabel.isVisible());
        EXPECT_FALSE(d.audioMidiTab.clearMappingsButton.isVisible());
        // Goes before the host is detached and before the next case changes its inputs.
        settings.reset();
        setStandaloneAudioHost(nullptr);
    }
}

// The tallest case: eight inputs (six rows and the notice) under the audio-device panel, or a plug-in
// host's note and six rows, with the profile whose hint is longest. The card would not fit the window,
// so it keeps to it and the rows scroll; each control can be scrolled fully into view, and the title
// and Done stay on screen.
TEST_F(SettingsAudioMidiInDialog, TheWorstCaseScrollsAndEveryControlCanBeReached)
{
    // Standalone comes first: it fills the fake host once, and the hosted pass then runs with that
    // host detached.
    for (const bool hosted : {false, true})
    {
        SCOPED_TRACE(hosted ? "hosted" : "standalone");
        juce::Array<juce::MidiDeviceInfo> hostInputs;
        if (hosted)
        {
            for (int i = 0; i < 8; ++i)
                hostInputs.add(juce::MidiDeviceInfo("Input " + juce::String(i), juce::String(i)));
            connectedMidiInputsOverride() = [&] { return hostInputs; };
            pluginHostKindOverride() = [] { return juce::PluginHostType::AbletonLive11; };
        }
        else
            useHost(8);
        SettingsModal& d = openDialog();
        SettingsAudioMidiTab& t = d.audioMidiTab;
        int longest = 0;
        std::string longestId;
        // Measures the hint of each profile by choosing it, so a profile added later with a longer
        // text is covered without changing the test. On a tie the earlier one stays.
        for (const std::string& id : t.profileIds)
        {
            choose(t.mappingSelector, itemOf(id));
            if (t.mappingHint.getHeight() > longest)
            {
                longest = t.mappingHint.getHeight();
                longestId = id;
            }
        }
        // The loop ends on the last profile, so the longest has to be chosen again.
        choose(t.mappingSelector, itemOf(longestId));
        SCOPED_TRACE(longestId);
        const int tabRow = d.generalTabButton.preferredBounds().getHeight();
        ASSERT_GT(tabRow + d.audioMidiContentHeight() + 196, 1082) << "the tallest case does not fit";
        // Centred across the window, (1524 - 520) / 2 = 502, and cut to 1082 - 32 = 1050 with 16
        // above and below.
        EXPECT_EQ(d.cardBounds, juce::Rectangle<int>(502, 16, 520, 1050));
        EXPECT_TRUE(d.getLocalBounds().contains(d.doneButton.getBounds()));
        EXPECT_TRUE(d.getLocalBounds().contains(d.titleLabel.getBounds()));
        EXPECT_LE(t.getBottom(), d.doneButton.getY());

        ASSERT_LT(t.getHeight(), t.rows.getHeight());
        EXPECT_TRUE(t.viewport.getVerticalScrollBar().isVisible());
        // With the scroll bar showing, the full column of 468 is still visible, so no row is
        // covered by it.
        EXPECT_GE(t.viewport.getMaximumVisibleWidth(), 468);
        int reached = 0;
        for (juce::Component* child : t.rows.getChildren())
        {
            if (!child->isVisible())
                continue;
            // The viewport stops at the end of the content, so the last rows do not land at the
            // top; the check therefore asks only that the control lies wholly inside the view.
            t.viewport.setViewPosition(0, child->getY());
            EXPECT_TRUE(t.viewport.getViewArea().contains(child->getBounds()))
                << child->getComponentID() << " " << child->getBounds().toString();
            ++reached;
        }
        // Keeps the loop from passing with next to nothing in it, for example if the controls were
        // hidden or had another parent.
        EXPECT_GE(reached, 15);
        settings.reset();
        setStandaloneAudioHost(nullptr);
    }
}

// Opening forgets the user's pick, so the inputs preselect again; the dialog's lamp lights in the
// tab's row.
TEST_F(SettingsAudioMidiInDialog, ReopeningPreselectsAgainAndTheLampIsTheDialogs)
{
    host.plugIn("nanoKONTROL2 SLIDER/KNOB", "korg");
    host.enabled.insert("korg");
    setStandaloneAudioHost(&host);
    SettingsModal& d = openDialog();
    SettingsAudioMidiTab& t = d.audioMidiTab;
    // Compares addresses: the tab uses the dialog's lamp and has none of its own, while the lamp's
    // parent component is the tab's row area.
    EXPECT_EQ(&t.midiLamp, &d.midiActivityLamp);
    EXPECT_EQ(d.midiActivityLamp.getParentComponent(), &t.rows);
    EXPECT_TRUE(d.midiActivityLamp.isVisible());
    EXPECT_TRUE(d.midiActivityLamp.isTimerRunning());
    const int korg = itemOf("korg-nanokontrol2-cc");
    EXPECT_EQ(t.mappingSelector.combo.getSelectedId(), korg);
    choose(t.mappingSelector, itemOf("generic-8-knobs"));
    // A device refresh through the dialog must keep the user's pick; only closing and opening
    // again, further down, brings the guess back.
    d.rebuildMidiDeviceRows();
    d.refreshControllerMappingSelectionFromDevices();
    EXPECT_EQ(t.mappingSelector.combo.getSelectedId(), itemOf("generic-8-knobs"));
    d.doneButton.onClick();
    d.open();
    EXPECT_EQ(t.mappingSelector.combo.getSelectedId(), korg);

    // CLEAR ALL reaches the window's callback once.
    int cleared = 0;
    d.onMappingsCleared = [&] { ++cleared; };
    // The button for clearing shows only when there is a mapping, so one binding is made first.
    processor->bindControllerCc(1, 20, zavrin::MidiTarget::parameter("filterCutoff"));
    d.setActiveTab(SettingsModal::Tab::AudioMidi);
    ASSERT_TRUE(t.clearMappingsButton.isVisible());
    t.clearMappingsButton.onClick();
    EXPECT_EQ(cleared, 1);
}

} // namespace
