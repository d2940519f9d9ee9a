/*
 * Shows the MIDI inputs, the controller mapping, the input channel and the velocity choice, and
 * passes the user's choices on to the processor. Free functions build the texts and compute the
 * column's geometry from plain measurements; the tab supplies these through measures() and places
 * its children in resized(). What is visible follows from `shown` and the current state. APPLY
 * computes a plan against the current mapping and commits it, either at once or from pendingApply
 * after the confirmation. Code that changes the profile selection without a notification must call
 * refreshControllerMappingControls() afterwards, or APPLY and the hint stay behind.
 */
#include "ui/dialogs/SettingsAudioMidiTab.h"

#include "midi/ControllerProfileLookup.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>

namespace zavrin::ui
{
namespace
{

constexpr const char* kVelocityParameterId = "velocity_sensitivity";
constexpr int kLampCaptionLimit = 426;
// measures() takes these 42 off the lamp's preferred width, caps the rest at 426 and adds the 42
// back. A preferred 500 becomes 458, then 426, then 468, the full width of the column.
constexpr int kLampCaptionPadding = 42;

void styleRowLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(sansFontPt(13.0f, 500));
    label.setColour(juce::Label::textColourId, theme().textSecondary);
    // A minimum scale of 1 keeps JUCE from squeezing the letters when a text is too long for its
    // label.
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(juce::Justification::centredLeft);
}

void styleNote(ItalicLabel& note, const juce::String& text)
{
    note.font = sansFontPt(13.0f, 500);
    note.colour = theme().textMuted;
    note.text = text;
}

// A control of height h centred in a row of height r.
juce::Rectangle<int> centredIn(int x, int rowY, int rowHeight, int width, int height)
{
    // A width may arrive negative, as UNDO's can in layoutAudioMidiTab(), and becomes 0 here. The
    // height is taken as given: 28 in a row of 44 starts 8 below the row's top.
    return {x, rowY + (rowHeight - height) / 2, std::max(0, width), height};
}

} // namespace

// ---- Texts ------------------------------------------------------------------------------------------

int hiddenMidiInputCount(int connected)
{
    // With 6 listed, 8 connected inputs leave 2 hidden; 6 or fewer leave 0, never a negative
    // count.
    return connected > kListedMidiInputs ? connected - kListedMidiInputs : 0;
}

juce::String hiddenMidiInputNotice(int hidden)
{
    return hidden > 0 ? "+" + juce::String(hidden) + " more connected, not listed" : juce::String();
}

ControllerMappingHint controllerMappingHint(const ControllerProfile* profile, ControllerSetupHost host)
{
    // Callers pass the result of controllerProfileById() straight in, so an id without a profile
    // ends here as an empty hint.
    if (profile == nullptr)
        return {};
    const juce::String setup = juce::String::fromUTF8(profile->setupText.c_str());
    if (host == ControllerSetupHost::Standalone)
        return {"Instructions:", setup};

    // The name is dropped into the middle of sentences, so it brings its own "your" along.
    const juce::String name = profile->vendor == kOwnControllerVendor
                                  ? juce::String("your controller")
                                  : "your " + juce::String::fromUTF8(profile->displayName.c_str());
    juce::String advice;
    if (host == ControllerSetupHost::AbletonLive)
        advice << "In Ableton Live:\n"
               << "1. In this track's MIDI From menu, choose " << name << " (or All Ins), then arm the track.\n"
               << "2. In Live's Settings > Tempo & MIDI, if " << name
               << " is selected in the Control Surface column, change it to None. Otherwise Live uses some of its "
                  "knobs and buttons to control Live itself, and they never reach Zavrin.\n"
               << "3. In the same tab, under Input Ports, make sure Track is checked for " << name << ".\n";
    else
        advice << "In your DAW, choose " << name << " as this track's MIDI input, then arm the track.\n";
    // Both branches above end their advice with a newline, so the profile's own set-up starts on a
    // fresh line.
    return {"Instructions:", advice + "On " + name + ": " + setup};
}

juce::String appliedControllerMappingText(const ControllerMappingState& mapping)
{
    juce::String name;
    // The bindings are tested before the profile id, so an id left in a mapping without bindings
    // still reads "None".
    if (mapping.bindings.empty())
        name = "None";
    else if (!mapping.profileId.empty())
    {
        const ControllerProfile* profile = controllerProfileById(mapping.profileId);
        name = profile != nullptr ? juce::String::fromUTF8(profile->displayName.c_str())
                                  : juce::String("An earlier controller mapping");
    }
    else
        name = "MIDI Learn mappings only";
    return "Currently applied: " + name;
}

// ---- Geometry ---------------------------------------------------------------------------------------

AudioMidiTabLayout layoutAudioMidiTab(const AudioMidiTabMeasures& m)
{
    // Walks down the column with y as the top of the next free row; each part adds its height and
    // its gap. audioMidiTabHeight() restates these steps as sums, so a height, gap or condition
    // changed here has to be changed there too.
    constexpr int W = kSettingsContentWidth;
    const int inset = std::clamp(m.labelInset, 0, W);
    const int rowWidth = W - inset;
    AudioMidiTabLayout out;
    int y = 0;

    out.header = {0, y, W, 41};
    y += 41;
    // The lamp sits flush right and its label gets the rest. The clamp keeps both widths from
    // going negative: a lamp as wide as the column leaves the label 0.
    const int lampWidth = std::clamp(m.lampWidth, 0, W);
    out.lamp = {W - lampWidth, y, lampWidth, 28};
    out.lampLabel = {0, y, W - lampWidth, 28};
    y += 28 + 8;

    // An absent note costs no gap either, while a present one of height 0 still costs its 8.
    if (m.setupNoteHeight)
    {
        out.setupNote = {inset, y, rowWidth, std::max(0, *m.setupNoteHeight)};
        y += out.setupNote.getHeight() + 8;
    }
    for (int i = 0; i < m.firstListRows; ++i)
    {
        out.firstRows.emplace_back(inset, y, rowWidth, 24);
        y += 24 + 8;
    }
    for (int i = 0; i < m.secondListRows; ++i)
    {
        out.secondRows.emplace_back(inset, y, rowWidth, 22);
        // These rows stand 2 apart and only the last is followed by the full gap. Three rows take
        // 22 + 2 + 22 + 2 + 22 + 8 = 78, the 24 * 3 + 6 of audioMidiTabHeight().
        y += 22 + (i + 1 == m.secondListRows ? 8 : 2);
    }
    // Testing for <= 0 agrees with the loops above, which add nothing for a negative count.
    if (m.firstListRows <= 0 && m.secondListRows <= 0)
    {
        out.noDevicesNote = {inset, y, rowWidth, 44};
        y += 44 + 8;
    }
    if (m.hiddenNoticeShown)
    {
        out.hiddenNote = {inset, y, rowWidth, 44};
        y += 44 + 8;
    }

    // The button shares its row with the mapping label, so the row is counted even while the
    // button is hidden. Showing or hiding it moves nothing below.
    const int clearWidth = std::clamp(m.clearButtonSize.x, 0, W);
    out.clearButton = centredIn(W - clearWidth, y, 44, clearWidth, m.clearButtonSize.y);
    out.mappingLabel = {0, y, W - clearWidth, 44};
    y += 44 + 8;

    out.mappingSelector = centredIn(0, y, 44, 280, 28);
    // The selector ends at 280 and the buttons start 8 further on, which leaves APPLY at most 468
    // - 288 = 180.
    constexpr int buttonsX = 288;
    const int applyWidth = std::clamp(m.applyWidth, 0, W - buttonsX);
    out.applyButton = centredIn(buttonsX, y, 44, applyWidth, 28);
    // UNDO gets what APPLY leaves. If APPLY takes all 180, undoX is 476 and the remaining width
    // -8, which centredIn() turns into 0.
    const int undoX = buttonsX + applyWidth + 8;
    out.undoButton = centredIn(undoX, y, 44, std::min(m.undoWidth, W - undoX), 28);
    y += 44;

    out.appliedLabel = {0, y, W, 20};
    y += 20;
    if (m.hintHeight)
    {
        // This gap belongs to the hint: without one, the channel row follows the applied line
        // after 8 only.
        y += 20;
        out.hint = {0, y, W, std::max(0, *m.hintHeight)};
        y += out.hint.getHeight();
    }

    y += 8;
    out.channelSelector = centredIn(268, y, 44, 200, 28);
    out.channelLabel = {0, y, 268, 44};
    y += 44;

    y += 8;
    out.velocityLabel = {0, y, 168, 64};
    out.velocitySelector = {168, y, 300, 64};
    return out;
}

int audioMidiTabHeight(const AudioMidiTabMeasures& m)
{
    // 77 is the header of 41, the lamp row of 28 and the gap of 8 under it. The sums may come in
    // any order, but their conditions must stay those of layoutAudioMidiTab().
    int a = 77;
    if (m.setupNoteHeight)
        a += std::max(0, *m.setupNoteHeight) + 8;
    if (m.firstListRows <= 0 && m.secondListRows <= 0)
        a += 52;
    if (m.hiddenNoticeShown)
        a += 52;
    // Each row is 24 high with a gap of 8. The max keeps a negative count from making the column
    // shorter.
    a += 32 * std::max(0, m.firstListRows);
    if (m.secondListRows > 0)
        a += 24 * m.secondListRows + 6;
    // The two constants differ by the 20 that stands above a hint; the hint's own height comes on
    // top.
    a += m.hintHeight ? 196 + std::max(0, *m.hintHeight) : 176;
    return a + 72; // the velocity row and its gap
}

// ---- The tab ----------------------------------------------------------------------------------------

SettingsAudioMidiTab::SettingsAudioMidiTab(ZavrinAudioProcessor& owner, MidiActivityLamp& lamp)
    : processor(owner), midiLamp(lamp)
{
    // False keeps the ownership here: `rows` is a member, so the viewport must not delete it.
    viewport.setViewedComponent(&rows, false);
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(8);
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, theme().selectorChevron);
    addAndMakeVisible(viewport);

    addRow(midiHeader);
    styleRowLabel(detectedControllersLabel, "Detected MIDI Controllers");
    addRow(detectedControllersLabel);
    // The lamp reads the processor's counter through this callback. Relaxed order is enough for a
    // number that is read on its own, with no other data depending on it.
    midiLamp.counterSource = [this] { return processor.midiMessagesReceived.load(std::memory_order_relaxed); };
    addRow(midiLamp);

    styleNote(hostManagedNote,
              "Your DAW manages MIDI controllers: select yours as this track's MIDI input, then arm or monitor the "
              "track to play Zavrin. Connected controllers:");
    addRow(hostManagedNote);
    styleNote(noControllersNote, "No controllers detected");
    addRow(noControllersNote);
    styleNote(hiddenDevicesNote, {});
    addRow(hiddenDevicesNote);

    styleRowLabel(midiChannelLabel, "MIDI Input");
    addRow(midiChannelLabel);
    // JUCE keeps id 0 for "nothing selected", so the ids start at 1: Channel 5 has id 6 but
    // position 5. The exchange with the processor uses the position, which equals the channel
    // number.
    midiChannelSelector.combo.addItem("All Channels", 1);
    for (int n = 1; n <= 16; ++n)
        midiChannelSelector.combo.addItem("Channel " + juce::String(n), n + 1);
    midiChannelSelector.combo.setSelectedId(1, juce::dontSendNotification);
    midiChannelSelector.variant = Selector::Variant::Dropdown;
    midiChannelSelector.applyVariant();
    midiChannelSelector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsMidiInputChannel));
    midiChannelSelector.combo.onChange = [this] { channelChosen(); };
    addRow(midiChannelSelector);

    styleRowLabel(mappingLabel, "MIDI Controller Mapping");
    addRow(mappingLabel);
    mappingSelector.setComponentID("settingsControllerMappingSelector");
    // profileIds runs parallel to the menu: item id k + 2 stands for profileIds[k], and
    // selectedProfileIndex() relies on it. Fill the two together.
    profileIds = fillControllerProfileSelector(mappingSelector.combo, controllerProfiles());
    mappingSelector.variant = Selector::Variant::Dropdown;
    mappingSelector.applyVariant();
    mappingSelector.bindAnalytics(GestureSlot::Main,
                                  analyticsBindingFor(ControlId::SettingsControllerMappingSelector));
    mappingSelector.combo.onChange = [this]
    {
        // From here on the connected devices no longer decide the selection. The tab's own
        // preselection sends no notification, so it does not get here and is not mistaken for the
        // user's pick.
        profileChosenByUser = true;
        refreshControllerMappingControls();
    };
    addRow(mappingSelector);

    applyMappingButton.setComponentID("settingsControllerMappingApply");
    applyMappingButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsControllerMappingApply));
    applyMappingButton.onClick = [this] { applyClicked(); };
    addRow(applyMappingButton);
    undoMappingButton.setComponentID("settingsControllerMappingUndo");
    undoMappingButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsControllerMappingUndo));
    undoMappingButton.onClick = [this] { undoClicked(); };
    addRow(undoMappingButton);
    styleRowLabel(appliedMappingLabel, {});
    addRow(appliedMappingLabel);
    clearMappingsButton.destructive = true;
    clearMappingsButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsClearMidiMappings));
    clearMappingsButton.onClick = [this] { clearClicked(); };
    addRow(clearMappingsButton);
    styleNote(mappingHint, {});
    mappingHint.setComponentID("settingsControllerMappingHint");
    addRow(mappingHint);

    mappingConfirm.onConfirm = [this](bool dontShowAgain) { confirmed(dontShowAgain); };
    mappingConfirm.onCancel = [this]
    {
        // Without a pending plan a later confirmed() does nothing. The keyboard focus then returns
        // to the dialog that carries the confirmation, provided it is still on screen.
        pendingApply.reset();
        if (auto* dialog = mappingConfirm.getParentComponent())
            if (dialog->isShowing())
                dialog->grabKeyboardFocus();
    };

    const zavrin::ParamSchema* velocity = zavrin::paramSchemaFor(zavrin::ParamID::velocitySensitivity);
    styleRowLabel(velocityLabel, velocity != nullptr ? juce::String(velocity->label) : juce::String());
    addRow(velocityLabel);
    velocitySelector.onChange = [this](int choice) { velocityChosen(choice); };
    addRow(velocitySelector);
}

SettingsAudioMidiTab::~SettingsAudioMidiTab() = default;

void SettingsAudioMidiTab::addRow(juce::Component& child)
{
    // The child goes into `rows` rather than into the tab, so that it scrolls with the column. It
    // is visible at once; applyVisibility() hides it again if its condition does not hold.
    rows.addAndMakeVisible(child);
}

// ---- Device rows ------------------------------------------------------------------------------------

void SettingsAudioMidiTab::rebuildMidiDeviceRows()
{
    // Clearing is enough to remove the old buttons from `rows`, because a JUCE component leaves
    // its parent when it is destroyed. Both lists are emptied since only one is filled again.
    deviceToggles.clear();
    hostDeviceRows.clear();
    hiddenDeviceCount = 0;
    StandaloneAudioHost* host = standaloneAudioHost();
    hostManagesMidi = host == nullptr;

    if (host != nullptr)
    {
        const juce::Array<juce::MidiDeviceInfo> inputs = host->availableMidiInputs();
        updateHiddenMidiDeviceNotice(inputs.size());
        for (int i = 0; i < std::min(inputs.size(), kListedMidiInputs); ++i)
        {
            const juce::MidiDeviceInfo& input = inputs.getReference(i);
            auto row = std::make_unique<AuditableToggleButton>(input.name);
            modal::styleCheckbox(*row);
            row->setToggleState(host->isMidiInputEnabled(input.identifier), juce::dontSendNotification);
            row->bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsMidiDevice, i));
            auto* button = row.get();
            // The identifier is copied into the callback because `inputs` is gone by the time of a
            // click. The button pointer stays valid for as long as it is needed, as the button
            // itself owns the callback.
            row->onClick = [this, button, identifier = input.identifier]
            { deviceRowClicked(identifier, button->getToggleState()); };
            addRow(*row);
            deviceToggles.push_back(std::move(row));
        }
    }
    else
    {
        const juce::Array<juce::MidiDeviceInfo> inputs = connectedMidiInputs();
        for (int i = 0; i < std::min(inputs.size(), kListedMidiInputs); ++i)
        {
            auto row = std::make_unique<AuditableToggleButton>(inputs.getReference(i).name);
            modal::styleCheckbox(*row);
            // Inside a plug-in host these rows only report what is connected, so they are ticked,
            // disabled and without a callback. They stay hidden until applyVisibility() runs
            // below.
            row->setToggleState(true, juce::dontSendNotification);
            row->setEnabled(false);
            rows.addChildComponent(*row);
            hostDeviceRows.push_back(std::move(row));
        }
        updateHiddenMidiDeviceNotice(inputs.size());
    }
    applyVisibility();
    // Called directly because the tab's own bounds are unchanged, so JUCE would not call it, while
    // the number of rows may differ.
    resized();
}

void SettingsAudioMidiTab::updateHiddenMidiDeviceNotice(int count)
{
    // `count` is the number of connected inputs, not of hidden ones: 8 gives 2. Only the count and
    // the text change here; a caller other than rebuildMidiDeviceRows() must also run
    // applyVisibility() and resized() for the note to appear or go.
    hiddenDeviceCount = hiddenMidiInputCount(count);
    hiddenDevicesNote.text = hiddenMidiInputNotice(hiddenDeviceCount);
    hiddenDevicesNote.repaint();
}

void SettingsAudioMidiTab::deviceRowClicked(const juce::String& identifier, bool enabled)
{
    // The host may have gone since the rows were built.
    StandaloneAudioHost* host = standaloneAudioHost();
    if (host == nullptr)
        return;
    // The helper works on a local copy of the list, which is stored back before the save so that
    // the save includes it.
    std::vector<std::string> disabled = processor.globalSettings.disabledMidiInputs;
    setMidiInputEnabledByUser(*host, identifier, enabled, disabled);
    processor.globalSettings.disabledMidiInputs = std::move(disabled);
    processor.saveGlobalSettings();
}

// ---- Profiles ---------------------------------------------------------------------------------------

std::optional<std::size_t> SettingsAudioMidiTab::selectedProfileIndex() const
{
    const int id = mappingSelector.combo.getSelectedId();
    // Id 0 is no selection and 1 the prompt, so profiles start at 2: id 5 gives index 3 and needs
    // at least four profiles. Ids below 2 are turned away first, since the cast would make a
    // negative difference huge.
    if (id < 2 || static_cast<std::size_t>(id - 2) >= profileIds.size())
        return std::nullopt;
    return static_cast<std::size_t>(id - 2);
}

void SettingsAudioMidiTab::refreshControllerMappingSelectionFromDevices()
{
    if (profileChosenByUser)
        return;
    const std::string guess = preselectedProfileId(mappingDetectionDeviceNames(), controllerProfiles());
    const int id = controllerProfileItemId(guess, processor.controllerMapping.profileId, profileIds);
    // Sends no notification, so profileChosenByUser stays false and a later change of devices can
    // preselect again. The hint and APPLY are not touched; refreshControllerMappingControls() has
    // to follow.
    mappingSelector.combo.setSelectedId(id, juce::dontSendNotification);
}

void SettingsAudioMidiTab::refreshControllerMappingControls()
{
    const ControllerMappingState& mapping = processor.controllerMapping;
    const bool undoable = processor.previousControllerMapping.has_value();
    // The conditions for CLEAR ALL MAPPINGS and UNDO are repeated in applyVisibility() and must
    // stay the same in both, or the buttons would depend on which ran last.
    clearMappingsButton.setVisible(shown && !mapping.bindings.empty());
    undoMappingButton.setVisible(shown && undoable);
    undoMappingButton.setEnabled(undoable);
    appliedMappingLabel.setText(appliedControllerMappingText(mapping), juce::dontSendNotification);

    const std::optional<std::size_t> index = selectedProfileIndex();
    applyMappingButton.setEnabled(index.has_value());
    const ControllerMappingHint hint =
        index ? controllerMappingHint(controllerProfileById(profileIds[*index]), controllerSetupHost())
              : ControllerMappingHint{};
    // This also replaces a failure message that applyClicked() or confirmed() left in the hint.
    mappingHint.heading = hint.heading;
    mappingHint.text = hint.text;
    mappingHint.repaint();

    // Must come after the new hint text, because measures() takes the hint's height from it. The
    // dialog is told last, when contentHeight() already has the new value.
    resized();
    if (onLayoutNeeded)
        onLayoutNeeded();
}

void SettingsAudioMidiTab::synchroniseChannelSelector()
{
    // Positions count the items in menu order: "All Channels" 0, "Channel n" n. Any other channel
    // selects nothing.
    juce::ComboBox& combo = midiChannelSelector.combo;
    const int channel = processor.engine.midiInputChannel;
    // Seventeen items accept channels 0 to 16. Channel 3 is turned into item id 4, while 17 gives
    // id 0, which clears the selection.
    combo.setSelectedId(channel >= 0 && channel < combo.getNumItems() ? combo.getItemId(channel) : 0,
                        juce::dontSendNotification);
}

void SettingsAudioMidiTab::refreshLiveControls()
{
    // The cast also covers a parameter that does not exist, as a null pointer stays null; the
    // buttons then keep their selection.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(
            processor.valueTreeState.getParameter(kVelocityParameterId)))
        velocitySelector.setSelection(choice->getIndex());
    synchroniseChannelSelector();
}

void SettingsAudioMidiTab::applyClicked()
{
    const std::optional<std::size_t> index = selectedProfileIndex();
    if (!index)
        return;
    const ControllerProfile* profile = controllerProfileById(profileIds[*index]);
    ControllerMappingApply apply;
    if (profile != nullptr)
        apply = calculateControllerMappingApply(processor.controllerMapping, profile->expanded);
    else
    {
        apply.error = "Controller profile is unavailable";
        apply.baseChangeCounter = processor.controllerMapping.changeCounter;
    }
    if (!apply.ok)
        return;

    if (processor.globalSettings.showControllerMappingApplyPrompts)
    {
        // The diff is copied out first because the plan is moved into pendingApply on the next
        // line. The plan is stored before the prompt opens, so it is there when confirmed() runs.
        const ControllerMappingDiff diff = apply.diff;
        pendingApply = std::move(apply);
        mappingConfirm.open(juce::String::fromUTF8(profile->displayName.c_str()), diff);
        return;
    }
    if (processor.commitControllerMappingApply(apply))
    {
        // Both are read back from the live state after the commit, so the tab shows what the
        // processor now holds rather than what was asked for.
        synchroniseChannelSelector();
        refreshControllerMappingControls();
        return;
    }
    mappingHint.text = "Mappings changed while applying. Press APPLY to review and try again.";
    mappingHint.repaint();
}

void SettingsAudioMidiTab::confirmed(bool dontShowAgain)
{
    // Cancelling or an earlier confirmation empties pendingApply, so a repeated call commits
    // nothing.
    if (!pendingApply)
        return;
    if (dontShowAgain)
    {
        // Saved before the commit, so the choice not to be asked again holds even if the commit
        // fails.
        processor.globalSettings.showControllerMappingApplyPrompts = false;
        processor.saveGlobalSettings();
    }
    // The plan is taken out before the commit, so none stays pending whatever the outcome. After a
    // failure the user has to press APPLY again, which computes a new one from the mapping as it
    // is then.
    const ControllerMappingApply apply = *pendingApply;
    pendingApply.reset();
    if (processor.commitControllerMappingApply(apply))
    {
        synchroniseChannelSelector();
        refreshControllerMappingControls();
        return;
    }
    mappingHint.text = "Mappings changed while confirming. Press APPLY to review and try again.";
    mappingHint.repaint();
}

void SettingsAudioMidiTab::undoClicked()
{
    if (!processor.undoControllerMappingApply())
        return;
    synchroniseChannelSelector();
    refreshControllerMappingControls();
}

void SettingsAudioMidiTab::clearClicked()
{
    processor.clearControllerMappings();
    // The tab is brought up to date, and the dialog laid out through onLayoutNeeded, before
    // onMappingsCleared runs.
    refreshControllerMappingControls();
    if (onMappingsCleared)
        onMappingsCleared();
}

void SettingsAudioMidiTab::channelChosen()
{
    // The position is the channel number itself, 0 being all channels. It is -1 when nothing is
    // selected, and then the engine's channel is left alone.
    const int position = midiChannelSelector.combo.getSelectedItemIndex();
    if (position >= 0)
        processor.changeMidiInputChannel(position);
    processor.saveGlobalSettings();
}

void SettingsAudioMidiTab::velocityChosen(int choice)
{
    if (auto* parameter = processor.valueTreeState.getParameter(kVelocityParameterId))
    {
        // The gesture calls bracket the change so that a host recording automation sees one
        // complete edit.
        parameter->beginChangeGesture();
        // Hosts deal in values from 0 to 1, so the index is converted: with three choices, for
        // example, choice 1 would become 0.5.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(choice)));
        parameter->endChangeGesture();
    }
    processor.saveGlobalSettings();
}

// ---- Visibility and layout --------------------------------------------------------------------------

void SettingsAudioMidiTab::setShown(bool isShownNow)
{
    // Stored first, because applyVisibility() reads it for every part.
    shown = isShownNow;
    setVisible(shown);
    applyVisibility();
}

void SettingsAudioMidiTab::applyVisibility()
{
    // These depend on `shown` alone. The hint is among them even without text, since the layout
    // then gives it an empty rectangle.
    for (juce::Component* always :
         std::initializer_list<juce::Component*>{&midiHeader, &detectedControllersLabel, &midiLamp, &midiChannelLabel,
                                                 &midiChannelSelector, &mappingLabel, &mappingSelector,
                                                 &applyMappingButton, &appliedMappingLabel, &mappingHint,
                                                 &velocityLabel, &velocitySelector})
        always->setVisible(shown);
    for (auto& row : deviceToggles)
        row->setVisible(shown);
    for (auto& row : hostDeviceRows)
        row->setVisible(shown);
    hostManagedNote.setVisible(shown && hostManagesMidi);
    // Judged by the rows actually built, so it holds for the standalone application and for a
    // plug-in host alike.
    noControllersNote.setVisible(shown && deviceToggles.empty() && hostDeviceRows.empty());
    hiddenDevicesNote.setVisible(shown && hiddenDeviceCount > 0);
    clearMappingsButton.setVisible(shown && !processor.controllerMapping.bindings.empty());
    undoMappingButton.setVisible(shown && processor.previousControllerMapping.has_value());
    viewport.setVisible(shown);
}

AudioMidiTabMeasures SettingsAudioMidiTab::measures() const
{
    AudioMidiTabMeasures m;
    m.labelInset = detectedControllersLabel.getBorderSize().getLeft();
    m.lampWidth = std::min(MidiActivityLamp::preferredWidth() - kLampCaptionPadding, kLampCaptionLimit)
                  + kLampCaptionPadding;
    // Measured at the width the layout gives the note, 463 with an inset of 5, so that the text
    // wraps as it was measured. Left unset otherwise, which also drops the note's gap.
    if (hostManagesMidi)
        m.setupNoteHeight = hostManagedNote.preferredHeightForWidth(std::max(0, kSettingsContentWidth - m.labelInset));
    m.firstListRows = static_cast<int>(deviceToggles.size());
    m.secondListRows = static_cast<int>(hostDeviceRows.size());
    m.hiddenNoticeShown = hiddenDeviceCount > 0;
    // The corner's coordinates serve as width and height, which is right as long as the preferred
    // bounds start at (0, 0).
    m.clearButtonSize = clearMappingsButton.preferredBounds().getBottomRight();
    m.applyWidth = applyMappingButton.preferredBounds().getWidth();
    m.undoWidth = undoMappingButton.preferredBounds().getWidth();
    if (mappingHint.text.isNotEmpty())
        m.hintHeight = mappingHint.preferredHeightForWidth(kSettingsContentWidth);
    return m;
}

void SettingsAudioMidiTab::resized()
{
    // One set of measurements feeds both the positions and the height, so the two cannot come from
    // different states.
    const AudioMidiTabMeasures m = measures();
    const AudioMidiTabLayout l = layoutAudioMidiTab(m);
    viewport.setBounds(getLocalBounds());
    rows.setSize(kSettingsContentWidth, audioMidiTabHeight(m));

    midiHeader.setBounds(l.header);
    detectedControllersLabel.setBounds(l.lampLabel);
    midiLamp.setBounds(l.lamp);
    hostManagedNote.setBounds(l.setupNote);
    // The indexing relies on measures() having counted these same vectors, so the layout has
    // exactly one rectangle for each button.
    for (std::size_t i = 0; i < deviceToggles.size(); ++i)
        deviceToggles[i]->setBounds(l.firstRows[i]);
    for (std::size_t i = 0; i < hostDeviceRows.size(); ++i)
        hostDeviceRows[i]->setBounds(l.secondRows[i]);
    noControllersNote.setBounds(l.noDevicesNote);
    hiddenDevicesNote.setBounds(l.hiddenNote);
    mappingLabel.setBounds(l.mappingLabel);
    clearMappingsButton.setBounds(l.clearButton);
    mappingSelector.setBounds(l.mappingSelector);
    applyMappingButton.setBounds(l.applyButton);
    undoMappingButton.setBounds(l.undoButton);
    appliedMappingLabel.setBounds(l.appliedLabel);
    mappingHint.setBounds(l.hint);
    midiChannelSelector.setBounds(l.channelSelector);
    midiChannelLabel.setBounds(l.channelLabel);
    velocityLabel.setBounds(l.velocityLabel);
    velocitySelector.setBounds(l.velocitySelector);
}

} // namespace zavrin::ui
