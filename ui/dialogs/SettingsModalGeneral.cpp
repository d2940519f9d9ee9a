// The settings dialog's General tab: window scale, synth-page mode, restoring dismissed prompts, the
// modulation amounts, the grids' sides, chord polyphony, voice leading, the restart switches and,
// inside a plug-in host, whether the host's transport drives playback. Each row acts at once on the
// live state and saves the global settings.

#include "ui/dialogs/SettingsModal.h"

#include "app/processor/JuceSpinLockSync.h"

#include <array>

namespace
{

using zavrin::ControlId;
using zavrin::ui::analyticsBindingFor;
using zavrin::ui::GestureSlot;

// Both LFO rows share this text, so it must not name one of the two.
const char* const kLfoRestartTip =
    "<title>Restart LFO on Chord Press</title>Restart this LFO on every applied chord press. When off, a running "
    "cycle continues. A new phrase start restarts both LFOs.";
const char* const kPhraseRestartTip =
    "<title>Restart Phrase on Chord Press</title>Restart a playing phrase from START whenever you trigger a chord.";

// The polyphony choices' item ids 1, 2 and 3 are the chord sizes 4, 5 and 6.
int polyphonyForItem(int itemId)
{
    // The reverse of the mapping in refreshGeneralControls. Anything but 2 and 3 gives 4,
    // including the id 0 that a combo box returns when nothing is selected.
    return itemId == 2 ? 5 : itemId == 3 ? 6 : 4;
}

// Sets the state and the text together without a notification, so the refresh can call it every
// second and no onClick runs or saves. The click handlers call it too, because a click flips the
// state but leaves the text as it was.
void showToggle(zavrin::ui::Button& toggle, bool on)
{
    toggle.setToggleState(on, juce::dontSendNotification);
    toggle.setButtonText(on ? "ON" : "OFF");
}

// The option pairs show their choice through visualState, not through a toggle state, and a
// changed field needs an explicit repaint to be seen.
void showChoice(zavrin::ui::Button& button, bool chosen)
{
    button.visualState = chosen ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal;
    button.repaint();
}

// The bool parameter behind a toggle; null when the tree has none of that id or it is not a bool.
juce::AudioParameterBool* boolParameter(ZavrinAudioProcessor& processor, const juce::String& id)
{
    return dynamic_cast<juce::AudioParameterBool*>(processor.valueTreeState.getParameter(id));
}

} // namespace

// Builds the rows once, with their texts, analytics and handlers, but reads no setting into them:
// the toggles have no ON or OFF text until refreshLiveControls first runs on opening.
void SettingsModal::buildGeneralTab()
{
    addAndMakeVisible(interfaceHeader);

    styleRowLabel(windowScaleLabel, "Window Scale");
    addAndMakeVisible(windowScaleLabel);
    // No display size is passed yet, so item 1 gets a plain "Auto". refreshWindowScaleAutoLabel
    // later rewrites the texts by item id, so the ids given here must match the ones it gets from
    // windowScaleItems.
    for (const auto& item : zavrin::ui::windowScaleItems(std::nullopt))
        windowScaleSelector.combo.addItem(item.itemId == 1 ? juce::String("Auto") : juce::String(item.text), item.itemId);
    windowScaleSelector.setComponentID("settingsWindowScaleSelector");
    windowScaleSelector.variant = zavrin::ui::Selector::Variant::Dropdown;
    windowScaleSelector.applyVariant();
    // Takes a function instead of a number because the scale can change after the binding is made;
    // it reads the setting whenever it is called.
    windowScaleSelector.bindAnalytics(
        GestureSlot::Main,
        analyticsBindingFor(ControlId::SettingsWindowScale, std::nullopt,
                            [this] { return static_cast<std::int32_t>(processor.globalSettings.uiScale); }));
    windowScaleSelector.combo.onChange = [this] { windowScaleChosen(); };
    addAndMakeVisible(windowScaleSelector);

    styleRowLabel(synthModeLabel, "Synthesizer Controls");
    addAndMakeVisible(synthModeLabel);
    // Index 0 is Simplified and 1 is Advanced, both for the analytics binding and for the bool
    // passed to synthModeChosen.
    for (int i = 0; i < 2; ++i)
    {
        zavrin::ui::Button& button = i == 0 ? simplifiedButton : advancedButton;
        button.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsSimplifiedSynthMode, i));
        button.onClick = [this, i] { synthModeChosen(i == 0); };
        addAndMakeVisible(button);
    }

    styleRowLabel(restoreLabel, "Restore dismissed pop-ups");
    addAndMakeVisible(restoreLabel);
    restoreButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsRestoreDismissedPopups));
    restoreButton.onClick = [this] { restoreDismissedPopups(); };
    addAndMakeVisible(restoreButton);

    styleRowLabel(modAmountsLabel, "Show Modulation Amounts in Matrix");
    addAndMakeVisible(modAmountsLabel);
    // JUCE flips the toggle state before onClick runs, so the handler reads the new state and must
    // not invert it again.
    modAmountsToggle.setClickingTogglesState(true);
    modAmountsToggle.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsShowModAmountsInMatrix));
    modAmountsToggle.onClick = [this] { modAmountsToggled(); };
    addAndMakeVisible(modAmountsToggle);

    styleRowLabel(gridLayoutLabel, "Grid Layout");
    addAndMakeVisible(gridLayoutLabel);
    // The index is also the stored value: 0 (chord left) saves gridLayout as false and 1 (phrase
    // left) as true.
    for (int i = 0; i < 2; ++i)
    {
        gridLayoutButtons[static_cast<std::size_t>(i)].bindAnalytics(
            GestureSlot::Main, analyticsBindingFor(ControlId::SettingsGridLayout, i));
        gridLayoutButtons[static_cast<std::size_t>(i)].onClick = [this, i] { gridLayoutChosen(i); };
        addAndMakeVisible(gridLayoutButtons[static_cast<std::size_t>(i)]);
    }

    addAndMakeVisible(playbackHeader);

    styleRowLabel(polyphonyLabel, "Polyphony");
    addAndMakeVisible(polyphonyLabel);
    polyphonySelector.combo.addItem("4-note", 1);
    polyphonySelector.combo.addItem("5-note", 2);
    polyphonySelector.combo.addItem("6-note", 3);
    polyphonySelector.setComponentID("settingsPolyphonySelector");
    polyphonySelector.variant = zavrin::ui::Selector::Variant::Dropdown;
    polyphonySelector.applyVariant();
    polyphonySelector.bindAnalytics(GestureSlot::Main,
                                    analyticsBindingFor(ControlId::SettingsPolyphony, std::nullopt, [this] {
                                        const int p = processor.polyphony.load();
                                        // A zero-based position, one less than the item id: 4
                                        // notes give 0, 5 give 1 and 6 give 2. Any other size
                                        // counts as 0.
                                        return p == 5 ? 1 : p == 6 ? 2 : 0;
                                    }));
    polyphonySelector.combo.onChange = [this] { polyphonyChosen(); };
    addAndMakeVisible(polyphonySelector);

    // The rows' order is a contract: a row's index goes to parameterToggled, which uses it in both
    // parameterToggles() and parameterToggleIds. Reordering one of the three alone would make a
    // switch change another row's parameter.
    const struct
    {
        juce::Label* label;
        const char* text;
        zavrin::ui::Button* toggle;
        const char* componentId;
        ControlId control;
        const char* tip;
    } parameterRows[] = {
        {&voiceLeadingLabel, "Voice Leading Optimization", &voiceLeadingToggle, nullptr, ControlId::SettingsVoiceLeading,
         nullptr},
        {&phraseRestartLabel, "Restart Phrase on Chord Press", &phraseRestartToggle, nullptr,
         ControlId::SettingsTriggerPhraseRestart, nullptr},
        {&lfo1RestartLabel, "Restart LFO 1 on Chord Press", &lfo1RestartToggle, "settingsRestartLfo1Pill",
         ControlId::SettingsRestartLfoOnChordPress, kLfoRestartTip},
        {&lfo2RestartLabel, "Restart LFO 2 on Chord Press", &lfo2RestartToggle, "settingsRestartLfo2Pill",
         ControlId::SettingsRestartLfo2OnChordPress, kLfoRestartTip},
    };
    for (std::size_t i = 0; i < std::size(parameterRows); ++i)
    {
        const auto& row = parameterRows[i];
        styleRowLabel(*row.label, row.text);
        addAndMakeVisible(*row.label);
        row.toggle->setClickingTogglesState(true);
        // A null component id or tip means the row has none; the phrase-restart row gets its tip
        // through the icon below instead.
        if (row.componentId != nullptr)
            row.toggle->setComponentID(row.componentId);
        row.toggle->bindAnalytics(GestureSlot::Main, analyticsBindingFor(row.control));
        if (row.tip != nullptr)
        {
            row.toggle->markup = row.tip;
            row.toggle->setHoverTipEnabled(true);
        }
        // Captures the index by value, as the table and the row reference end with this function.
        row.toggle->onClick = [this, i] { parameterToggled(i); };
        addAndMakeVisible(*row.toggle);
        // Only this row has an information icon, which layoutGeneralTab places after the label's
        // text.
        if (row.toggle == &phraseRestartToggle)
        {
            phraseRestartInfo.markup = kPhraseRestartTip;
            phraseRestartInfo.setHoverTipEnabled(true);
            addAndMakeVisible(phraseRestartInfo);
        }
    }

    // The plug-in-only row is made either way (the live refresh sets it) but only a hosted dialog has it.
    styleRowLabel(hostTransportLabel, "Host DAW Controls Playback");
    hostTransportToggle.setClickingTogglesState(true);
    hostTransportToggle.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsHostControlsPlayback));
    hostTransportToggle.onClick = [this] { hostTransportToggled(); };
    if (isPluginHosted)
    {
        addAndMakeVisible(hostTransportLabel);
        addAndMakeVisible(hostTransportToggle);
    }
}

void SettingsModal::showGeneralTab(bool shown)
{
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &interfaceHeader, &windowScaleLabel, &windowScaleSelector, &synthModeLabel, &simplifiedButton,
             &advancedButton, &restoreLabel, &restoreButton, &modAmountsLabel, &modAmountsToggle, &gridLayoutLabel,
             &gridLayoutButtons[0], &gridLayoutButtons[1], &playbackHeader, &polyphonyLabel, &polyphonySelector,
             &voiceLeadingLabel, &voiceLeadingToggle, &phraseRestartLabel, &phraseRestartToggle, &phraseRestartInfo,
             &lfo1RestartLabel, &lfo1RestartToggle, &lfo2RestartLabel, &lfo2RestartToggle})
        child->setVisible(shown);
    // Kept out of the list above because these two depend on the host as well: in the standalone
    // application they stay hidden even when General is in front.
    hostTransportLabel.setVisible(shown && isPluginHosted);
    hostTransportToggle.setVisible(shown && isPluginHosted);
}

// Most rectangles come ready from layoutSettingsGeneralTab. The synth-mode, grid and
// phrase-restart rows come as whole rows, because splitting them needs the buttons' preferred
// widths or the label's text width, which that function is not given.
void SettingsModal::layoutGeneralTab(juce::Rectangle<int> tabArea)
{
    const zavrin::ui::SettingsGeneralLayout rows = zavrin::ui::layoutSettingsGeneralTab(tabArea, isPluginHosted);
    interfaceHeader.setBounds(rows.interfaceHeader);
    windowScaleLabel.setBounds(rows.windowScaleLabel);
    windowScaleSelector.setBounds(rows.windowScaleSelector);
    layoutOptionRow(synthModeLabel, simplifiedButton, advancedButton, rows.synthModeRow);
    restoreLabel.setBounds(rows.restoreLabel);
    restoreButton.setBounds(rows.restoreButton);
    modAmountsLabel.setBounds(rows.modAmountsLabel);
    modAmountsToggle.setBounds(rows.modAmountsToggle);
    layoutOptionRow(gridLayoutLabel, gridLayoutButtons[0], gridLayoutButtons[1], rows.gridLayoutRow);
    playbackHeader.setBounds(rows.playbackHeader);
    polyphonyLabel.setBounds(rows.polyphonyLabel);
    polyphonySelector.setBounds(rows.polyphonySelector);
    voiceLeadingLabel.setBounds(rows.voiceLeadingLabel);
    voiceLeadingToggle.setBounds(rows.voiceLeadingToggle);
    layoutToggleRow(phraseRestartLabel, phraseRestartToggle, rows.phraseRestartRow, &phraseRestartInfo);
    lfo1RestartLabel.setBounds(rows.lfo1RestartLabel);
    lfo1RestartToggle.setBounds(rows.lfo1RestartToggle);
    lfo2RestartLabel.setBounds(rows.lfo2RestartLabel);
    lfo2RestartToggle.setBounds(rows.lfo2RestartToggle);
    // Both rectangles are empty unless hosted, so these calls do no harm in the standalone
    // application.
    hostTransportLabel.setBounds(rows.hostTransportLabel);
    hostTransportToggle.setBounds(rows.hostTransportToggle);
}

// Index for index the same order as parameterToggleIds: 0 voice leading, 1 phrase restart, 2 and 3
// the LFO restarts.
std::array<zavrin::ui::Button*, 4> SettingsModal::parameterToggles()
{
    return {&voiceLeadingToggle, &phraseRestartToggle, &lfo1RestartToggle, &lfo2RestartToggle};
}

// ---- Live state ------------------------------------------------------------------------------------

void SettingsModal::refreshGeneralControls()
{
    const auto toggles = parameterToggles();
    for (std::size_t i = 0; i < toggles.size(); ++i)
    {
        const juce::AudioParameterBool* parameter = boolParameter(processor, parameterToggleIds[i]);
        // A parameter that is missing or not a bool shows as OFF.
        showToggle(*toggles[i], parameter != nullptr && parameter->get());
    }
    // Only the message thread writes the flag outside the audio thread's reads.
    showToggle(hostTransportToggle, processor.engine.hostTransportEnabled);
    const auto& settings = processor.globalSettings;
    showToggle(modAmountsToggle, settings.showModAmountsInMatrix);
    showChoice(gridLayoutButtons[0], !settings.gridLayout);
    showChoice(gridLayoutButtons[1], settings.gridLayout);
    const int polyphony = processor.polyphony.load();
    // Sizes other than 5 and 6 show as "4-note". Without dontSendNotification the refresh would
    // run polyphonyChosen as if the user had picked the item.
    polyphonySelector.combo.setSelectedId(polyphony == 5 ? 2 : polyphony == 6 ? 3 : 1, juce::dontSendNotification);
    // A hand-edited scale outside the list selects nothing.
    windowScaleSelector.combo.setSelectedId(settings.uiScale + 1, juce::dontSendNotification);
    const bool simplified = processor.engine.simplifiedMode;
    showChoice(simplifiedButton, simplified);
    showChoice(advancedButton, !simplified);
}

void SettingsModal::refreshWindowScaleAutoLabel()
{
    // Changes only the texts; ids and the handler stay. An empty displaySize is treated like an
    // unknown display.
    for (const auto& item : zavrin::ui::windowScaleItems(displaySize ? displaySize() : std::nullopt))
        windowScaleSelector.combo.changeItemText(item.itemId, item.text);
    windowScaleSelector.applyVariant();
}

// Enables Restore only when it would change something: one of the three prompts is off, or one of
// the three orientations is marked as seen. With all prompts on and no orientation seen, it is
// disabled.
void SettingsModal::applyRestoreRule()
{
    const auto& s = processor.globalSettings;
    const bool promptDismissed = !(s.showUnsavedChangesPrompts && s.showModMatrixClearAllPrompts)
                                 || !s.showControllerMappingApplyPrompts;
    const bool helpSeen = s.hasCompletedOrientation || s.hasSeenChordBankOrientation || s.hasSeenPhraseBankOrientation;
    restoreButton.setEnabled(promptDismissed || helpSeen);
}

// ---- Row actions -----------------------------------------------------------------------------------

void SettingsModal::windowScaleChosen()
{
    const int id = windowScaleSelector.combo.getSelectedId();
    // Ids 2 to 8 become scales 1 to 7, so id 5 stores 4. Item 1 (Auto), and the 0 of an empty
    // selection, store 0.
    processor.globalSettings.uiScale = static_cast<std::uint8_t>(id >= 2 && id <= 8 ? id - 1 : 0);
    processor.saveGlobalSettings();
    refreshWindowScaleAutoLabel();
    // Called after the setting is stored and saved, so the window can read the new scale from the
    // global settings.
    if (onWindowScaleChanged)
        onWindowScaleChanged();
}

void SettingsModal::synthModeChosen(bool simplified)
{
    // Only asks: the window's switch confirms, changes and saves; the buttons follow the engine at
    // the next refresh.
    if (processor.engine.simplifiedMode == simplified || !onSynthModeRequested)
        return;
    onSynthModeRequested(simplified);
}

void SettingsModal::restoreDismissedPopups()
{
    auto& s = processor.globalSettings;
    // The two groups run opposite ways: a prompt is restored by true, an orientation by false
    // because its flag means already seen.
    s.showUnsavedChangesPrompts = true;
    s.showModMatrixClearAllPrompts = true;
    s.showControllerMappingApplyPrompts = true;
    s.hasCompletedOrientation = false;
    s.hasSeenChordBankOrientation = false;
    s.hasSeenPhraseBankOrientation = false;
    processor.saveGlobalSettings();
    // All six flags now hold the values the rule looks for, so this greys the button out at once.
    applyRestoreRule();
}

void SettingsModal::modAmountsToggled()
{
    const bool on = modAmountsToggle.getToggleState();
    showToggle(modAmountsToggle, on);
    processor.globalSettings.showModAmountsInMatrix = on;
    processor.saveGlobalSettings();
}

void SettingsModal::gridLayoutChosen(int index)
{
    processor.globalSettings.gridLayout = index == 1;
    processor.saveGlobalSettings();
    // Shows the choice at once instead of at the next one-second refresh, which would draw the
    // same from the saved flag.
    showChoice(gridLayoutButtons[0], !processor.globalSettings.gridLayout);
    showChoice(gridLayoutButtons[1], processor.globalSettings.gridLayout);
    if (onLayoutSettingChanged)
        onLayoutSettingChanged();
}

void SettingsModal::polyphonyChosen()
{
    // Item 3, for example, asks for 6 notes. The processor is changed first, and the file is
    // written only if that reports a change.
    const int count = polyphonyForItem(polyphonySelector.combo.getSelectedId());
    if (!processor.changePolyphony(count, false))
        return; // the same size: nothing is saved or told
    // The one save that writes the chord size; the output level stays as the file has it.
    zavrin::GlobalSettingsDoc doc = processor.captureGlobalSettings();
    doc.polyphony = static_cast<zavrin::PolyphonyCount>(count);
    const zavrin::ui::GlobalSettingsSaveResult result = processor.globalSettingsFile.saveCarrying(doc, false, true);
    // A failed save is only logged. The processor already uses the new size, so the layout
    // callback below still runs and the window follows it.
    if (!result)
        juce::Logger::writeToLog("Zavrin: " + juce::String(std::string(result.message())));
    if (onLayoutSettingChanged)
        onLayoutSettingChanged();
}

void SettingsModal::parameterToggled(std::size_t index)
{
    // The index must be below 4; it picks the button here and the parameter id below.
    zavrin::ui::Button& toggle = *parameterToggles()[index];
    const bool on = toggle.getToggleState();
    // Brings the text into line with the state the click has already flipped.
    showToggle(toggle, on);
    // Through the host, which records it; a missing or non-bool parameter is left alone.
    if (juce::AudioParameterBool* parameter = boolParameter(processor, parameterToggleIds[index]))
        parameter->setValueNotifyingHost(on ? 1.0f : 0.0f);
    // Runs even when no parameter was found, as it stands outside the if.
    processor.saveGlobalSettings();
}

// Unlike the four parameter toggles, this one writes a plain engine flag, so the host is not
// notified and the write needs the engine lock.
void SettingsModal::hostTransportToggled()
{
    const bool on = hostTransportToggle.getToggleState();
    showToggle(hostTransportToggle, on);
    {
        // The audio thread reads the flag inside its locked block.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.hostTransportEnabled = on;
    }
    // Outside the locked block, so the audio thread never waits for the save.
    processor.saveGlobalSettings();
}
