// The advanced synth page on a headless processor: its sections, the PANNING knob, the form switch,
// the timer's dimming and relayout, and the synth preset row.

#include "app/processor/ProcessorFixture.h"

#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/VoiceLibraries.h"
#include "online/registries/AnalyticsRecorderSlots.h"
#include "ui/synth/SynthSettingsPanel.h"

#include <memory>
#include <set>
#include <vector>

namespace
{

// What a selector lists: item ids, with 0 for a separator.
std::vector<int> listedIds(const zavrin::ui::Selector& selector)
{
    // Walks the top level of the combo's menu in display order. Zero is free to mean a separator
    // because JUCE keeps id 0 for "nothing selected" and real items cannot use it.
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it(*selector.combo.getRootMenu()); it.next();)
        ids.push_back(it.getItem().isSeparator ? 0 : it.getItem().itemID);
    return ids;
}

// Counts the host gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Listens for as long as it lives and unregisters itself in its destructor. The parameter is
    // held by reference, so the counter must go before the processor; as a local of a test it
    // does.
    explicit GestureCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override {}
    // The conditional picks which of the two counters to increment. A complete gesture adds one to
    // both, so unequal counts mean the host was left with an open or a stray gesture.
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended)++; }
    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};

// Takes the place of the processor's interaction recorder for a scope.
struct RecordedIds : zavrin::ui::InteractionRecorder
{
    // There is one recorder slot for the whole program. The destructor empties it and does not put
    // an earlier recorder back, so two of these scopes must not be nested.
    RecordedIds() { zavrin::ui::setInteractionRecorder(this); }
    ~RecordedIds() override { zavrin::ui::setInteractionRecorder(nullptr); }
    void record(std::int32_t controlId, std::int32_t, std::int32_t, std::int32_t) override { ids.push_back(controlId); }
    std::vector<std::int32_t> ids;
};

// Runs a real panel on a real processor without a window. Tests change parameters through setRaw,
// call timerCallback by hand where the panel would notice a change on its timer, and then read the
// panel's controls or its appliedPresetMenu. The panel refers to both the processor and the
// registry, so it is created last and destroyed first.
class SynthSettingsPanelTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        panel = std::make_unique<SynthSettingsPanel>(*processor, &registry);
        // The same size as the base case of the layout tests, so the rectangles worked out there
        // hold here too.
        panel->setSize(1168, 280);
    }
    void TearDown() override
    {
        panel.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // The id must name an existing parameter, since the result is a reference and cannot stand for
    // a missing one.
    juce::RangedAudioParameter& param(const char* id) const
    {
        auto* p = processor->valueTreeState.getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    // Takes a value in the parameter's own units and converts it to the 0..1 form that
    // setValueNotifyingHost expects. The change goes through the parameter's listeners, so
    // attached controls follow it as they follow the host. No gesture is begun or ended.
    void setRaw(const char* id, float raw) const
    {
        auto& p = param(id);
        p.setValueNotifyingHost(p.convertTo0to1(raw));
    }
    float raw(const char* id) const { return processor->valueTreeState.getRawParameterValue(id)->load(); }

    // Picks a menu entry as the popup list does.
    void pick(int itemId) const { panel->synthPresetSelector.combo.setSelectedId(itemId, juce::sendNotificationSync); }
    // Menu ids are entry positions counted from 1. A label that is not listed gives 0, the combo's
    // "nothing selected", so a test can use 0 to check that an entry is gone. Labels must match in
    // full, including the star of a changed preset.
    int itemIdOf(const std::string& label) const
    {
        const auto& entries = panel->appliedPresetMenu.entries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].label == label)
                return static_cast<int>(i) + 1;
        return 0;
    }
    // Reads the menu the panel last applied, not the text in the combo, because the two can differ
    // while a pick is pending. An id below 1 gives an empty string instead of an index of -1.
    std::string selectedLabel() const
    {
        const auto& menu = panel->appliedPresetMenu;
        return menu.selectedItemId >= 1 ? menu.entries[static_cast<std::size_t>(menu.selectedItemId - 1)].label : "";
    }
    // A user preset in the current mode, saved from the live sound and loaded.
    void saveUserPreset(const juce::String& name) const
    {
        // A failed assertion leaves only this helper, not the test that called it. The forced
        // refresh then lists the new preset and selects it.
        ASSERT_TRUE(processor->saveSynthPreset(name, false, zavrin::PresetSaveMode::saveAsNew));
        panel->refreshSynthPresetSelector(true);
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    zavrin::ui::ModDisplayRegistry registry;
    std::unique_ptr<SynthSettingsPanel> panel;
};

TEST_F(SynthSettingsPanelTest, SourceMenusFollowTheLibrariesOrder)
{
    auto* voice2 = dynamic_cast<juce::AudioParameterChoice*>(&param("voice2_shape"));
    ASSERT_NE(voice2, nullptr);
    // An item id is the choice index plus 1, so a menu in plain order lists 1 to 26 with no
    // separator.
    std::vector<int> everyChoice;
    for (int i = 1; i <= voice2->choices.size(); ++i)
        everyChoice.push_back(i);
    EXPECT_EQ(listedIds(panel->voice2Section.sourceSelector), everyChoice);
    EXPECT_EQ(voice2->choices.size(), 26);

    const zavrin::VoiceMenuOrder& order = zavrin::voice1MenuOrder();
    std::vector<int> voice1;
    for (const int i : order.basicIndices)
        voice1.push_back(i + 1);
    // The separator between the basic sounds and the others. The ids on both sides still come from
    // the choice index, so reordering the menu does not change which sound a stored value means.
    voice1.push_back(0);
    for (const int i : order.otherIndices)
        voice1.push_back(i + 1);
    EXPECT_EQ(listedIds(panel->voice1Section.sourceSelector), voice1);

    std::vector<int> percussion;
    // The layout mixes sound indices with a divider value. The divider becomes 0, the same mark
    // listedIds uses, and must not get the + 1 that turns an index into an id.
    for (const int value : zavrin::percussionMenuLayout())
        percussion.push_back(value == zavrin::kPercussionMenuDivider ? 0 : value + 1);
    EXPECT_EQ(listedIds(panel->percussionSection.sourceSelector), percussion);
    EXPECT_NE(std::count(percussion.begin(), percussion.end(), 0), 0) << "the layout has its divider";

    // The selectors are bound: the default choices show.
    EXPECT_EQ(panel->voice2Section.sourceSelector.combo.getSelectedId(), 4);
    EXPECT_TRUE(panel->voice1Section.sourceSelector.hiddenItemIds.empty());
}

TEST_F(SynthSettingsPanelTest, PercussionHasNoFilterPillAndThePillsAreBound)
{
    auto& percussion = panel->percussionSection;
    // The section type is shared with the voices, so the filter pill exists as a member here too.
    // It is neither attached to a parameter nor added to a parent, and the thicken knob is not
    // created at all; code that handles all three sections has to allow for the null pointers.
    EXPECT_EQ(percussion.filterAttachment, nullptr);
    EXPECT_EQ(percussion.filterButton.getParentComponent(), nullptr);
    EXPECT_EQ(percussion.thickenKnob, nullptr);
    EXPECT_EQ(percussion.vintageButton.getTitle(), "Percussion Vintage");
    EXPECT_EQ(percussion.enableToggle.getComponentID(), "perc_enableToggle");
    EXPECT_EQ(percussion.header.getComponentID(), "perc_enableHeader");
    EXPECT_EQ(panel->voice1Section.enableToggle.getTitle(), "Voice 1 on/off");

    GestureCounter gestures(param("voice1_drift"));
    // A click flips the pill, then runs its click handler.
    auto& vintage = panel->voice1Section.vintageButton;
    // Calling onClick directly does not flip the button as a mouse click would, so the state is
    // set first, silently. The handler then has to carry it to the parameter inside one gesture.
    vintage.setToggleState(!vintage.getToggleState(), juce::dontSendNotification);
    vintage.onClick();
    EXPECT_EQ(raw("voice1_drift"), 1.0f);
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);
    // The other direction: a change to the parameter reaches the pill with no timer tick in
    // between.
    setRaw("voice2_filter", 0.0f);
    EXPECT_FALSE(panel->voice2Section.filterButton.getToggleState());

    // The casts give the list one element type, as its entries are a pill, a selector and knobs.
    // The property is what marks a control as a target for MIDI learn.
    for (juce::Component* control : {static_cast<juce::Component*>(&panel->voice1Section.enableToggle),
                                     static_cast<juce::Component*>(&panel->voice1Section.sourceSelector),
                                     static_cast<juce::Component*>(panel->percussionSection.extraKnob.get()),
                                     static_cast<juce::Component*>(panel->ampEnvelope.knobs[0].get())})
        EXPECT_TRUE(control->getProperties().contains("midiLearnTarget")) << control->getComponentID();
}

TEST_F(SynthSettingsPanelTest, KnobsShowTheirParametersValues)
{
    auto& octave = *panel->voice1Section.extraKnob;
    // Formatters take the knob's 0..1 position, not the parameter's own value. The octave knob has
    // three stops, with the default in the middle at 0.5.
    EXPECT_EQ(octave.formatter(0.5f), "DEFAULT");
    EXPECT_TRUE(octave.knob.snapToValues && octave.knob.bipolar);
    EXPECT_EQ(octave.knob.snapValues, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(octave.formatter(0.0f), "-1 OCTAVE");

    const auto& attack = *panel->filterEnvelope.knobs[0];
    // The time is converted to a knob position and must come back as the same time: 0.005 s reads
    // in milliseconds, while 1.25 s reads in seconds.
    EXPECT_EQ(attack.formatter(param("filter_env_attack").convertTo0to1(0.005f)), "5 ms");
    const auto& release = *panel->ampEnvelope.knobs[3];
    EXPECT_EQ(release.formatter(param("amp_env_release").convertTo0to1(1.25f)), "1.25 s");
    EXPECT_EQ(panel->ampEnvelope.knobs[2]->formatter(1.0f), "100%");
    // The two escaped bytes are the degree sign in UTF-8, so the expected text does not depend on
    // the encoding of the source file.
    EXPECT_EQ(panel->panningWidthKnob->formatter(1.0f), juce::String::fromUTF8("180\xc2\xb0"));

    // Only the ATTACK knobs have large tips; the amp table is chosen by the attack id.
    for (auto* envelope : {&panel->filterEnvelope, &panel->ampEnvelope})
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(envelope->knobs[k]->options.size,
                      k == 0 ? zavrin::HoverTipSize::Standard : zavrin::HoverTipSize::Compact);
    // Both envelopes are built by the same type, so the titles prove that each one found its own
    // table of tips.
    EXPECT_TRUE(panel->ampEnvelope.knobs[0]->markup.startsWith("<title>Amp Attack</title>"));
    EXPECT_TRUE(panel->filterEnvelope.knobs[0]->markup.startsWith("<title>Filter Attack</title>"));

    // DECAY asks the engine how long the chosen sound rings.
    setRaw("perc_sound", 1.0f);
    const auto& decay = *panel->percussionSection.extraKnob;
    // The times come from the engine's sound, so only the shape is fixed: the two ends differ and
    // the longest carries a unit. The sound is chosen before the formatter runs, because it is
    // asked at the time of the call.
    const juce::String shortest = decay.formatter(0.0f), longest = decay.formatter(1.0f);
    EXPECT_NE(shortest, longest);
    EXPECT_TRUE(longest.endsWith(" s") || longest.endsWith(" ms")) << longest;
}

TEST_F(SynthSettingsPanelTest, PanningStepsThroughThePatternsInItsOwnOrder)
{
    auto& knob = *panel->panningKnob;
    EXPECT_TRUE(knob.knob.snapToValues);
    EXPECT_EQ(knob.captionPlacement, 1);
    EXPECT_FLOAT_EQ(knob.knob.defaultValue, 0.0f);

    // The knob's order is not the parameter's. Raw value 5 sits second, at 1 / 5 = 0.2, and raw
    // values 1 to 4 each move one place up, to 0.4, 0.6, 0.8 and 1.0.
    setRaw("spread_mode", 5.0f);
    EXPECT_FLOAT_EQ(knob.knob.value, 0.2f);
    EXPECT_EQ(knob.formatter(knob.knob.value), "SPREAD (ALT)");

    GestureCounter gestures(param("spread_mode"));
    const float positions[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    const float rawValues[] = {0.0f, 5.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    // A drag across all six stops, played by calling the knob's own callbacks. The value is set
    // before onValueChange, as a real drag would leave it.
    knob.onDragStart(knob.knob.value);
    for (int i = 0; i < 6; ++i)
    {
        knob.knob.value = positions[i];
        knob.onValueChange(positions[i]);
        EXPECT_EQ(raw("spread_mode"), rawValues[i]) << positions[i];
    }
    knob.onDragEnd(1.0f);
    // Six changes of value still make one gesture, since only the start and end of the drag may
    // open and close it.
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);
}

TEST_F(SynthSettingsPanelTest, TheFormSwitchHidesExactlyTheAdvancedControls)
{
    // Looks at the panel's direct children and their own visible flag. That flag does not require
    // a window, which is why the comparison works without a display.
    const auto visibleChildren = [&] {
        std::set<juce::Component*> shown;
        for (juce::Component* child : panel->getChildren())
            if (child->isVisible())
                shown.insert(child);
        return shown;
    };
    const std::set<juce::Component*> advanced = visibleChildren();
    panel->setSimplifiedMode(true);
    const std::set<juce::Component*> simplified = visibleChildren();

    // The row stays; the simplified page joins it; nothing else shows.
    std::set<juce::Component*> row{&panel->synthPresetSelector, &panel->saveAsButton, panel->panningKnob.get(),
                                   panel->panningWidthKnob.get()};
    // Whether Save and Delete show depends on the loaded preset, not on the form, so their present
    // state is read instead of assumed.
    if (panel->saveButton.isVisible())
        row.insert(&panel->saveButton);
    if (panel->deleteButton.isVisible())
        row.insert(&panel->deleteButton);
    std::set<juce::Component*> expected = row;
    expected.insert(&panel->simplifiedBody);
    // Comparing whole sets catches both an advanced control that stayed and a row control that
    // went missing. A new control added to the panel must therefore be hidden by the form switch
    // or join the row here.
    EXPECT_EQ(simplified, expected);
    EXPECT_FALSE(advanced.count(&panel->simplifiedBody));
    for (juce::Component* c : {static_cast<juce::Component*>(&panel->voice1Section.header),
                               static_cast<juce::Component*>(&panel->percussionSection.enableToggle),
                               static_cast<juce::Component*>(panel->ampEnvelope.knobs[3].get()),
                               static_cast<juce::Component*>(&panel->filterHeader),
                               static_cast<juce::Component*>(&panel->effectsHeader)})
        EXPECT_TRUE(advanced.count(c));
    // The same body the layout test works out: 1152 by 213, starting 8 px below the row.
    EXPECT_EQ(panel->simplifiedBody.getBounds(), juce::Rectangle<int>(8, 59, 1168 - 16, 280 - 67));

    panel->setSimplifiedMode(false);
    // Going back must restore the very same set, so nothing hidden by the switch may be lost or
    // shown in addition.
    EXPECT_EQ(visibleChildren(), advanced);
}

TEST_F(SynthSettingsPanelTest, ASwitchedOffSourceIsDimmedButItsPillIsNot)
{
    auto& voice2 = panel->voice2Section;
    // The most opaque pixel of a control as the panel paints it over nothing: full for a control
    // drawn at full opacity, at most 0.4 for a dimmed one.
    const auto opacityIn = [&](juce::Rectangle<int> area) {
        // The panel is drawn into an image at scale 1, so one pixel of the area is one pixel of
        // the image. Taking the strongest alpha ignores the empty space around the letters and the
        // thin edges of shapes.
        const juce::Image image = panel->createComponentSnapshot(area, true, 1.0f);
        float most = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = std::max(most, image.getPixelAt(x, y).getFloatAlpha());
        return most;
    };
    const auto opacityOf = [&](juce::Component& c) { return opacityIn(c.getBounds()); };
    // The title, right of the on/off pill and left of the header's pills.
    const juce::Rectangle<int> title = voice2.header.getBounds().withTrimmedLeft(28).withWidth(60);
    EXPECT_GT(opacityIn(title), 0.9f);

    setRaw("voice2_enable", 0.0f);
    // Dimming is applied on the timer, so the parameter change alone shows nothing yet. No message
    // loop runs here, and the tick is made by hand.
    panel->timerCallback();
    EXPECT_FLOAT_EQ(voice2.header.getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ(voice2.volumeKnob->getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ(voice2.sourceSelector.getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ(voice2.enableToggle.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(panel->voice1Section.header.getAlpha(), 1.0f);
    // The bounds leave room on both sides of 0.4: below 0.41 allows for rounding to 8 bits, and
    // above 0.1 makes sure the title is faded and not gone.
    EXPECT_LT(opacityIn(title), 0.41f) << "the title is drawn at 0.4";
    EXPECT_GT(opacityIn(title), 0.1f);
    EXPECT_LT(opacityOf(*voice2.volumeKnob), 0.41f);
    // The pill is the way to switch the source on again, so it must keep full opacity. It is a
    // child of the panel and not of the header, otherwise the header's alpha would fade it as
    // well.
    EXPECT_GT(opacityOf(voice2.enableToggle), 0.9f) << "the pill is not dimmed";

    setRaw("voice2_enable", 1.0f);
    panel->timerCallback();
    EXPECT_FLOAT_EQ(voice2.header.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(voice2.thickenKnob->getAlpha(), 1.0f);
}

TEST_F(SynthSettingsPanelTest, ANewPanningPatternLaysThePageOutAgain)
{
    const juce::Rectangle<int> placed = panel->panningKnob->getBounds();
    ASSERT_FALSE(placed.isEmpty());
    // Bounds no layout would give serve as a marker: as long as they are still there, the page has
    // not been laid out again.
    panel->panningKnob->setBounds(0, 0, 1, 1);
    panel->timerCallback();
    EXPECT_EQ(panel->panningKnob->getBounds(), juce::Rectangle<int>(0, 0, 1, 1)) << "no new pattern, no layout";
    setRaw("spread_mode", 3.0f);
    panel->timerCallback();
    // Layout has overwritten the marker with the original place, which also shows that the new
    // pattern does not move the knob.
    EXPECT_EQ(panel->panningKnob->getBounds(), placed);
    // This holds the parameter's raw value, not the position on the knob, where pattern 3 is the
    // fifth stop.
    EXPECT_EQ(panel->panningPatternIndex, 3);
}

TEST_F(SynthSettingsPanelTest, PanelsTooSmallForTheirContentLayOutWithoutNegativeSizes)
{
    for (const bool simplified : {false, true})
        for (const auto size : {juce::Point<int>(0, 0), juce::Point<int>(200, 100)})
        {
            // The form is switched before the size changes, so each resize lays out the form under
            // test. Every setSize call here differs from the size before it, which matters because
            // JUCE skips resized for an unchanged size.
            panel->setSimplifiedMode(simplified);
            panel->setSize(size.x, size.y);
            for (juce::Component* child : panel->getChildren())
                EXPECT_TRUE(child->getWidth() >= 0 && child->getHeight() >= 0) << child->getComponentID();
        }
}

TEST_F(SynthSettingsPanelTest, GesturesReportTheirControlsAndTheSharedKnobsFollowTheForm)
{
    using zavrin::ui::GestureSlot;
    using zavrin::ui::InputOrigin;
    RecordedIds recorded;
    // Completes a main gesture with the mouse and returns the first id it recorded. The list is
    // cleared first so that no earlier id is read, and -1 means that nothing was recorded.
    const auto report = [&](const zavrin::ui::AuditableTarget& target) {
        recorded.ids.clear();
        target.completeGesture(GestureSlot::Main, InputOrigin::Mouse);
        return recorded.ids.empty() ? -1 : recorded.ids.front();
    };
    struct Case
    {
        const char* name;
        // A reference to the common base lets pills, selectors, buttons and knobs share one table.
        // The targets belong to the panel, which outlives the table.
        const zavrin::ui::AuditableTarget& target;
        int id;
    };
    const Case cases[] = {
        {"voice 1 on/off", panel->voice1Section.enableToggle, 214},
        {"voice 2 source", panel->voice2Section.sourceSelector, 73},
        {"voice 2 filter routing", panel->voice2Section.filterButton, 75},
        {"voice 1 thicken", panel->voice1Section.thickenKnob->knob, 246},
        {"percussion vintage", panel->percussionSection.vintageButton, 238},
        {"percussion decay", panel->percussionSection.extraKnob->knob, 80},
        {"filter envelope release", panel->filterEnvelope.knobs[3]->knob, 89},
        {"amp envelope attack", panel->ampEnvelope.knobs[0]->knob, 90},
        {"preset selector", panel->synthPresetSelector, 63},
        {"delete", panel->deleteButton, 66},
        {"panning", panel->panningKnob->knob, 249},
        {"width", panel->panningWidthKnob->knob, 250},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report(c.target), c.id);
    }
    panel->setSimplifiedMode(true);
    // The two shared knobs are the same objects in both forms but report 251 and 252 here, and 249
    // and 250 on the advanced page. The id has to be changed on each switch, in both directions.
    EXPECT_EQ(report(panel->panningKnob->knob), 251);
    EXPECT_EQ(report(panel->panningWidthKnob->knob), 252);
    panel->setSimplifiedMode(false);
    EXPECT_EQ(report(panel->panningKnob->knob), 249);
}

// ---- The preset row ----------------------------------------------------------------------------------

TEST_F(SynthSettingsPanelTest, ANewBlankPresetIsListedFirstAndMarkedOnceChanged)
{
    // The create action is the last entry, so its id equals the number of entries. It is taken
    // before the pick, because the pick adds the blank preset to the menu and moves the action
    // down.
    const int create = static_cast<int>(panel->appliedPresetMenu.entries.size());
    const auto& last = panel->appliedPresetMenu.entries.back();
    EXPECT_TRUE(last.isAction && last.separatorBefore);
    EXPECT_EQ(last.label, "+ Create Synth Preset");
    for (const auto& entry : panel->appliedPresetMenu.entries)
        EXPECT_NE(entry.sectionHeader, "User") << "no user presets, no User header";

    pick(create);
    EXPECT_EQ(panel->appliedPresetMenu.selectedItemId, 1);
    // The processor counts a blank preset that was never saved as changed from the start.
    const bool blankCountsAsChanged = processor->synthPresetDiffersFromBaseline();
    EXPECT_EQ(selectedLabel(), blankCountsAsChanged ? "New Synth Preset*" : "New Synth Preset");
    // A blank preset has no stored copy to overwrite or remove, so only Save As is offered, even
    // after a change.
    EXPECT_FALSE(panel->saveButton.isVisible());
    EXPECT_FALSE(panel->deleteButton.isVisible());
    EXPECT_EQ(panel->saveAsButton.visualState,
              blankCountsAsChanged ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal);

    setRaw("voice1_volume", 0.3f);
    // The star is required by the third tick, not the first, so the panel is free to compare the
    // sound less often than it ticks.
    for (int tick = 0; tick < 3; ++tick)
        panel->timerCallback();
    EXPECT_EQ(selectedLabel(), "New Synth Preset*");
    // The mark must reach the combo's visible text as well as the menu behind it.
    EXPECT_EQ(panel->synthPresetSelector.combo.getText(), "New Synth Preset*");
    EXPECT_EQ(panel->saveAsButton.visualState, zavrin::ButtonVisualState::Selected);
    EXPECT_FALSE(panel->saveButton.isVisible());
}

TEST_F(SynthSettingsPanelTest, SaveAndDeleteShowOnlyForTheUsersOwnPresetInThisMode)
{
    // A global preset: listed under "Global", marked when changed, never saved over or deleted here.
    const auto& globals = processor->synthPresets.store.globalDocs;
    // The menu lists presets of the current synth mode, so a global preset of the other mode would
    // have no item to pick.
    const auto global = std::find_if(globals.begin(), globals.end(), [&](const zavrin::SynthPresetDoc& doc) {
        return doc.simplified == processor->engine.simplifiedMode;
    });
    ASSERT_NE(global, globals.end());
    pick(itemIdOf(global->name));
    EXPECT_EQ(processor->synthPresets.baseline.id, global->id);
    setRaw("voice1_volume", 0.31f);
    // An unforced refresh is enough to add the star to the selected label.
    panel->refreshSynthPresetSelector(false);
    EXPECT_EQ(selectedLabel(), global->name + "*");
    EXPECT_FALSE(panel->saveButton.isVisible());
    EXPECT_FALSE(panel->deleteButton.isVisible());

    // The user's own: Save and Delete, Save As emphasised while changed.
    saveUserPreset("Mine");
    EXPECT_EQ(selectedLabel(), "Mine");
    // Right after saving there is nothing to save, so Save is hidden while Delete already shows.
    // Save appears only with the first change.
    EXPECT_FALSE(panel->saveButton.isVisible());
    EXPECT_TRUE(panel->deleteButton.isVisible());
    setRaw("voice1_volume", 0.5f);
    panel->refreshSynthPresetSelector(false);
    EXPECT_EQ(selectedLabel(), "Mine*");
    EXPECT_TRUE(panel->saveButton.isVisible());
    EXPECT_TRUE(panel->deleteButton.isVisible());
    EXPECT_EQ(panel->saveAsButton.visualState, zavrin::ButtonVisualState::Selected);
    // Save has just become visible and takes the place 10 px after the selector, so the row must
    // be laid out again whenever a button comes or goes.
    EXPECT_EQ(panel->saveButton.getX(), panel->synthPresetSelector.getRight() + 10) << "laid out again";

    // The same preset seen from the other synth mode is not listed: it comes first, unsaved.
    processor->engine.simplifiedMode = !processor->engine.simplifiedMode;
    panel->refreshSynthPresetSelector(true);
    // The loaded preset belongs to the other mode and has no entry of its own. It is shown as item
    // 1 with an empty id, and with no id there is nothing for Save or Delete to act on.
    EXPECT_EQ(panel->appliedPresetMenu.selectedItemId, 1);
    EXPECT_TRUE(panel->appliedPresetMenu.entries.front().id.empty());
    EXPECT_FALSE(panel->saveButton.isVisible());
    EXPECT_FALSE(panel->deleteButton.isVisible());
}

TEST_F(SynthSettingsPanelTest, AnUnforcedRefreshLeavesAPendingPickAloneButUpdatesTheButtons)
{
    saveUserPreset("Mine");
    const int mine = panel->appliedPresetMenu.selectedItemId;
    // Any listed item other than the selected one will do: with "Mine" at 2 this gives 3,
    // otherwise 2.
    const int other = mine == 2 ? 3 : 2;
    // The silent change recreates the moment between a choice in the popup and the call of its
    // handler: the combo already shows the new item while the menu still holds the old selection.
    panel->synthPresetSelector.combo.setSelectedId(other, juce::dontSendNotification);
    setRaw("voice1_volume", 0.2f);
    panel->refreshSynthPresetSelector(false);
    // Resetting the combo here would lose the user's choice before it was handled. The buttons
    // describe the loaded preset and not the pick, so they are updated all the same.
    EXPECT_EQ(panel->synthPresetSelector.combo.getSelectedId(), other) << "the pick waits for its handler";
    EXPECT_EQ(panel->appliedPresetMenu.selectedItemId, mine);
    EXPECT_TRUE(panel->saveButton.isVisible());
    EXPECT_EQ(panel->saveAsButton.visualState, zavrin::ButtonVisualState::Selected);
    // A forced refresh drops the pending pick and returns the combo to the preset that is really
    // loaded.
    panel->refreshSynthPresetSelector(true);
    EXPECT_EQ(panel->synthPresetSelector.combo.getSelectedId(), mine);
}

TEST_F(SynthSettingsPanelTest, APresetDeletedByAnotherInstanceLoadsNothing)
{
    saveUserPreset("Doomed");
    // Saving also loads, so "Kept" is the current preset and "Doomed" is only a line in the menu.
    saveUserPreset("Kept");
    const int doomed = itemIdOf("Doomed");
    ASSERT_NE(doomed, 0);
    // Copied, not referenced, because the entries are replaced when the menu is read again.
    const std::string doomedId = panel->appliedPresetMenu.entries[static_cast<std::size_t>(doomed - 1)].id;
    int switched = 0;
    panel->onAfterSwitch = [&] { ++switched; };

    // Another instance removes the file; this one's list still has it.
    for (const auto& file : juce::RangedDirectoryIterator(userData(), true, "*.zavrinpreset"))
        if (file.getFile().loadFileAsString().contains(juce::String(doomedId)))
            file.getFile().deleteFile();
    // The file is gone, so the load fails. The panel must then keep the current preset, skip
    // onAfterSwitch and rebuild the menu, which puts the combo back on "Kept".
    pick(doomed);
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(processor->synthPresets.baseline.name, "Kept");
    EXPECT_EQ(selectedLabel(), "Kept");
    EXPECT_EQ(itemIdOf("Doomed"), 0) << "the menu was read again";
}

TEST_F(SynthSettingsPanelTest, SelectorIdsOutsideTheMenuDoNothing)
{
    int asked = 0;
    panel->onPresetSelected = [&](std::function<void()>) { ++asked; };
    const int count = static_cast<int>(panel->appliedPresetMenu.entries.size());
    // Valid ids run from 1 to count. The stray item exists in the combo alone, so its id has no
    // entry behind it and must not be used as an index.
    panel->synthPresetSelector.combo.addItem("stray", count + 5);
    pick(count + 5);
    panel->synthPresetSelector.combo.setSelectedId(0, juce::dontSendNotification);
    // Id 0 would become index -1 when the 1 is taken off. The selection was made silently, so the
    // handler is called by hand.
    panel->handleSynthPresetSelectorChange();
    EXPECT_EQ(asked, 0);
}

TEST_F(SynthSettingsPanelTest, ANewPresetInTheSimplifiedPageStartsWithDefaultModulation)
{
    for (const bool simplified : {false, true})
    {
        SCOPED_TRACE(simplified);
        // The engine's flag decides which presets are listed and the panel's decides which page
        // shows. They are set separately, and the forced refresh then builds the menu for the new
        // mode.
        processor->engine.simplifiedMode = simplified;
        panel->setSimplifiedMode(simplified);
        panel->refreshSynthPresetSelector(true);
        std::vector<juce::String> order;
        panel->onAfterSwitch = [&] { order.push_back("loaded"); };
        auto& firstPair = panel->simplifiedBody.modPairs[0];
        firstPair.source->combo.setSelectedId(6, juce::sendNotificationSync); // LFO 2
        // Picks the create action. No onPresetSelected is set in this test, so the load is not
        // held back and has finished when pick returns.
        pick(static_cast<int>(panel->appliedPresetMenu.entries.size()));
        EXPECT_EQ(order, std::vector<juce::String>{"loaded"});
        EXPECT_EQ(processor->synthPresets.baseline.simplified, simplified);
        // Only the simplified page shows the new preset's default, LFO 1.
        EXPECT_EQ(firstPair.sourceIndex, static_cast<int>(simplified ? zavrin::ModSource::lfo : zavrin::ModSource::lfo2));
    }
}

} // namespace
