#include "SettingsAudioMidiScenes.h"

#include "midi/ControllerProfileLookup.h"
#include "ui/dialogs/MidiInputHelpers.h"
#include "ui/main/PluginEditor.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

bool expect(bool ok, const juce::String& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    return ok;
}

// The window's audio with made-up MIDI inputs: the audio-device panel shows the real device while
// the MIDI rows show what the scene lists.
class SceneMidiHost : public zavrin::ui::StandaloneAudioHost
{
public:
    // Keeps a reference, so the window's host must outlive this object.
    explicit SceneMidiHost(zavrin::ui::StandaloneAudioHost& windowHost) : audio(windowHost) {}

    juce::AudioDeviceManager& deviceManager() override { return audio.deviceManager(); }
    int maxOutputChannels() const override { return audio.maxOutputChannels(); }
    // Left empty, so a save requested while this host stands in stores nothing.
    void saveDeviceState() override {}
    juce::Array<juce::MidiDeviceInfo> availableMidiInputs() const override { return inputs; }
    bool isMidiInputEnabled(const juce::String& identifier) override { return enabled.contains(identifier); }
    void setMidiInputEnabled(const juce::String& identifier, bool on) override
    {
        // Removing first keeps an identifier from being listed twice when it is switched on again;
        // switching off is the removal alone.
        enabled.removeString(identifier);
        if (on)
            enabled.add(identifier);
    }

    void plugIn(const juce::String& name, bool on)
    {
        // Numbered by the count before the addition: the first input is "scene-0", the second
        // "scene-1". Inputs are not removed here, so identifiers stay unique even for equal names.
        const juce::String identifier = "scene-" + juce::String(inputs.size());
        inputs.add(juce::MidiDeviceInfo(name, identifier));
        if (on)
            enabled.add(identifier);
    }

    zavrin::ui::StandaloneAudioHost& audio;
    juce::Array<juce::MidiDeviceInfo> inputs;
    // Holds the identifiers of the switched-on inputs, not their names.
    juce::StringArray enabled;
};

std::unique_ptr<SceneMidiHost> sceneHost;

zavrin::ui::SettingsAudioMidiTab& tabOf(ZavrinAudioProcessorEditor& editor)
{
    return editor.settingsModal.audioMidiTab;
}

// Pixels of the area, in a component's coordinates, that stand out from the card's fill: text and
// drawings, not the card.
int inkIn(const juce::Image& shot, ZavrinAudioProcessorEditor& editor, const juce::Component& component,
          juce::Rectangle<int> area, float scale)
{
    const juce::Colour card(0xFF1A1A19);
    // The area arrives in the component's coordinates and is read in the window's.
    const auto inWindow = editor.getLocalArea(&component, area);
    int ink = 0;
    for (int y = inWindow.getY(); y < inWindow.getBottom(); ++y)
        for (int x = inWindow.getX(); x < inWindow.getRight(); ++x)
        {
            // Steps through window units rather than picture pixels, so at scale 2 one pixel in
            // four is read and the count stays comparable with the same thresholds at any scale.
            const juce::Colour c = shot.getPixelAt(juce::roundToInt(float(x) * scale), juce::roundToInt(float(y) * scale));
            // The three differences are added up and must exceed 90. The fill is (26, 26, 25), so
            // a grey of (56, 56, 55) gives exactly 90 and is not counted, while (57, 57, 56) gives
            // 93 and is.
            if (std::abs(c.getRed() - card.getRed()) + std::abs(c.getGreen() - card.getGreen())
                    + std::abs(c.getBlue() - card.getBlue())
                > 90)
                ++ink;
        }
    return ink;
}

} // namespace

bool isSettingsAudioMidiScene(const juce::String& scene)
{
    return scene == "settings-audio-midi" || scene == "settings-audio-midi-hosted"
           || scene == "settings-mapping-confirm" || scene == "settings-audio-midi-worst";
}

void showSettingsAudioMidiSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    ZavrinAudioProcessor& processor = editor.processor;
    if (scene == "settings-audio-midi-hosted")
    {
        // With no standalone host set, the tab is to behave as it does inside a plug-in host; the
        // two overrides below supply what it then asks for.
        zavrin::ui::setStandaloneAudioHost(nullptr);
        zavrin::ui::connectedMidiInputsOverride() = [] {
            juce::Array<juce::MidiDeviceInfo> inputs;
            // The name serves as the identifier too, so these names must differ from one another.
            for (const char* name : {"nanoKONTROL2 SLIDER/KNOB", "Digital Piano MIDI 1", "USB MIDI Interface"})
                inputs.add(juce::MidiDeviceInfo(name, name));
            return inputs;
        };
        // Fixes the host kind, on which the check's "In Ableton Live:" hint relies.
        zavrin::ui::pluginHostKindOverride() = [] { return juce::PluginHostType::AbletonLive11; };
    }
    else if (auto* windowHost = zavrin::ui::standaloneAudioHost())
    {
        // Wraps the current host, so the audio-device calls still reach the real one.
        sceneHost = std::make_unique<SceneMidiHost>(*windowHost);
        if (scene == "settings-audio-midi-worst")
        {
            sceneHost->plugIn("MPD218 Port A", true);
            // Seven more inputs make eight with the first. Numbers 3 and 6 divide by 3 and start
            // switched off; 2, 4, 5, 7 and 8 start on.
            for (int i = 2; i <= 8; ++i)
                sceneHost->plugIn("USB MIDI Interface " + juce::String(i), i % 3 != 0);
        }
        else
        {
            sceneHost->plugIn("nanoKONTROL2 SLIDER/KNOB", true);
            sceneHost->plugIn("Digital Piano MIDI 1", true);
            sceneHost->plugIn("USB MIDI Interface", false);
        }
        zavrin::ui::setStandaloneAudioHost(sceneHost.get());
    }
    // Applies a profile other than the one the inputs suggest, so the check can tell the applied
    // mapping from the preselected one and UNDO has something to take back. If the lookup finds no
    // profile, nothing is applied and the check reports it.
    if (scene == "settings-audio-midi")
        if (const auto* keys = zavrin::controllerProfileById("generic-keyboard-mod-wheel-sustain"))
            processor.commitControllerMappingApply(
                zavrin::calculateControllerMappingApply(processor.controllerMapping, keys->expanded));
    // Opened after the staging above, so whatever the dialog reads on opening is already the
    // scene's.
    editor.openSettings();
    editor.settingsModal.setActiveTab(SettingsModal::Tab::AudioMidi);
    // triggerClick posts the click to the message queue, so the confirmation isn't up yet on
    // return; settingsAudioMidiSceneReady waits for it.
    if (scene == "settings-mapping-confirm")
        tabOf(editor).applyMappingButton.triggerClick();
}

bool settingsAudioMidiSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    auto& tab = tabOf(editor);
    if (!editor.settingsModal.isShowing() || !tab.isShown())
        return false;
    // The other scenes are ready with the tab itself.
    return scene != "settings-mapping-confirm" || tab.mappingConfirm.isShowing();
}

int checkSettingsAudioMidiScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                                float scale)
{
    SettingsModal& settings = editor.settingsModal;
    auto& tab = tabOf(editor);
    // Counts over the whole component; the thresholds below are minimums that tell drawn text from
    // an empty or covered area.
    const auto ink = [&](const juce::Component& c) { return inkIn(shot, editor, c, c.getLocalBounds(), scale); };
    bool ok = true;
    ok &= expect(settings.activeTab == SettingsModal::Tab::AudioMidi, "the Audio & MIDI tab is active");
    const bool hosted = scene == "settings-audio-midi-hosted";
    // One comparison serves both cases: standalone the panel must show, hosted it must not. A null
    // panel counts as not showing.
    ok &= expect((settings.audioDevicePanel != nullptr && settings.audioDevicePanel->isShowing()) != hosted,
                 hosted ? "no audio-device panel inside a host" : "the audio-device panel shows");

    const int hintInk = ink(tab.mappingHint);
    ok &= expect(tab.mappingHint.isShowing() && hintInk > 400,
                 "the hint shows its text (" + juce::String(hintInk) + " pixels of ink)");

    if (scene == "settings-audio-midi" || scene == "settings-mapping-confirm")
    {
        ok &= expect(tab.deviceToggles.size() == 3, "three input rows");
        // A failed expect doesn't stop the function, so the size is tested again before the rows
        // are indexed.
        if (tab.deviceToggles.size() == 3)
        {
            ok &= expect(tab.deviceToggles[0]->getToggleState() && tab.deviceToggles[1]->getToggleState()
                             && !tab.deviceToggles[2]->getToggleState(),
                         "the third input is switched off");
            // Left out for the confirmation scene, where the confirmation lies over the dialog and
            // can hide the rows.
            if (scene == "settings-audio-midi")
                for (const auto& row : tab.deviceToggles)
                    ok &= expect(ink(*row) > 100, "row \"" + row->getButtonText() + "\" shows its box and caption");
        }
        // The message carries the text found, so a failure shows which profile was chosen instead.
        ok &= expect(tab.mappingSelector.combo.getText() == "Korg nanoKONTROL2",
                     "the inputs preselect " + tab.mappingSelector.combo.getText());
    }
    if (scene == "settings-audio-midi")
    {
        ok &= expect(tab.undoMappingButton.isShowing() && ink(tab.undoMappingButton) > 50, "UNDO shows");
        ok &= expect(tab.appliedMappingLabel.getText() == "Currently applied: Generic Keyboard",
                     tab.appliedMappingLabel.getText());
    }
    if (hosted)
    {
        ok &= expect(tab.hostManagedNote.isShowing() && ink(tab.hostManagedNote) > 400, "the host's note shows");
        // A host's inputs have their own row list; the switchable rows must be empty at the same
        // time.
        ok &= expect(tab.hostDeviceRows.size() == 3 && tab.deviceToggles.empty(), "three of the host's inputs");
        for (const auto& row : tab.hostDeviceRows)
            ok &= expect(!row->isEnabled() && row->getToggleState() && ink(*row) > 50,
                         "\"" + row->getButtonText() + "\" ticked and greyed");
        ok &= expect(tab.mappingHint.text.startsWith("In Ableton Live:\n"), "the hint speaks of Live");
    }
    if (scene == "settings-mapping-confirm")
    {
        auto& confirm = tab.mappingConfirm;
        // Passing true also accepts focus held by a child, such as one of the confirmation's
        // buttons.
        ok &= expect(confirm.isShowing() && confirm.hasKeyboardFocus(true), "the confirmation shows with the focus");
        ok &= expect(confirm.titleLabel.getText().contains("Korg nanoKONTROL2"), confirm.titleLabel.getText());
        ok &= expect(ink(confirm.messageLabel) > 400, "the confirmation lists the changes");
    }
    if (scene == "settings-audio-midi-worst")
    {
        const auto window = editor.getLocalBounds();
        // The card's bounds are in the dialog's coordinates and must be converted before they are
        // compared with the window.
        ok &= expect(window.contains(editor.getLocalArea(&settings, settings.cardBounds)),
                     "the card " + settings.cardBounds.toString() + " keeps inside the window");
        ok &= expect(settings.doneButton.isShowing() && ink(settings.doneButton) > 100, "Done shows");
        // The eight staged inputs split into six listed rows and two that the note counts.
        ok &= expect(tab.deviceToggles.size() == 6 && tab.hiddenDevicesNote.isShowing()
                         && tab.hiddenDevicesNote.text == "+2 more connected, not listed",
                     "six rows and \"" + tab.hiddenDevicesNote.text + "\"");
        ok &= expect(tab.viewport.getVerticalScrollBar().isShowing(), "the tab's rows scroll");
        ok &= expect(tab.mappingSelector.combo.getText() == "Akai Professional MPD218",
                     "the longest hint's profile " + tab.mappingSelector.combo.getText());
    }
    return ok ? 0 : 1;
}
