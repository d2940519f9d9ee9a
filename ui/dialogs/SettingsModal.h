#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/dialogs/AudioDeviceSettings.h"
#include "ui/dialogs/ConsentOutcome.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/dialogs/InfoIconButton.h"
#include "ui/dialogs/MidiActivityLamp.h"
#include "ui/dialogs/SettingsAudioMidiTab.h"
#include "ui/dialogs/SettingsLayout.h"
#include "ui/dialogs/SettingsPrivacyTab.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/SectionHeader.h"
#include "ui/toolkit/Selector.h"
#include "ui/toolkit/rules/WindowScale.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The "Global Settings" dialog over the whole main window: a card with a title row and its close
// button, the General, Audio & MIDI and Privacy tabs, the active tab's rows and Done. Every row acts
// and saves at once, so there is no Cancel: Done, the close button, Escape and a click outside the
// card all just close it. Opening always shows General.
//
// The frame (this file and SettingsModal.cpp) owns the card, the tabs, opening, closing and the
// refresh timer; each tab's rows live in a file of their own (SettingsModalGeneral.cpp,
// SettingsModalAudioMidi.cpp, SettingsModalPrivacy.cpp), reached through the hooks below.
class SettingsModal : public zavrin::ui::DialogFrame
{
public:
    enum class Tab : int
    {
        General = 0,
        AudioMidi = 1,
        Privacy = 2,
    };

    // Refreshes the rows while the dialog shows.
    class OnlineServicesTimer : public juce::Timer
    {
    public:
        std::function<void()> onTick;
        void timerCallback() override
        {
            if (onTick)
                onTick();
        }
    };

    explicit SettingsModal(ZavrinAudioProcessor& processor);
    ~SettingsModal() override;

    // Set once by the main window; an empty one is skipped.
    std::function<void()> onClose; // after every way of closing
    std::function<void()> onMappingsCleared;
    std::function<void(zavrin::ConsentOutcome)> onConsentChanged;
    std::function<void()> onConsentChangeFailed;
    std::function<void(bool simplified)> onSynthModeRequested;
    std::function<void()> onLayoutSettingChanged; // grid layout or polyphony
    std::function<void()> onWindowScaleChanged;

    // Shows the dialog on the General tab with every row read from the live state.
    void open();
    // Shows one tab's rows and hides the others'; the card stays as it is. Calling it with the active
    // tab applies the visibility rules again (after the MIDI device rows were rebuilt).
    void setActiveTab(Tab tab);
    // Sets every control from the live state without running its action; once a second while open.
    void refreshLiveControls();
    // Relabels the window-scale choices for the main display's size.
    void refreshWindowScaleAutoLabel();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // Lays out a label and a toggle across a row, with an information icon after the label's text.
    void layoutToggleRow(juce::Label& label, juce::Component& toggle, juce::Rectangle<int> row,
                         zavrin::ui::InfoIconButton* icon);
    // Lays out a label and a pair of option buttons across a row.
    void layoutOptionRow(juce::Label& label, zavrin::ui::Button& first, zavrin::ui::Button& second,
                         juce::Rectangle<int> row);
    // The row labels' look.
    static void styleRowLabel(juce::Label& label, const juce::String& text);

    // What the card is sized for: the General tab's height, and the Audio & MIDI tab's.
    int generalContentHeight() const;
    int audioMidiContentHeight() const;

    ZavrinAudioProcessor& processor;
    // The main display's size, as the window scale labels read it; tests replace it.
    std::function<std::optional<zavrin::ui::DisplaySize>()> displaySize;
    Tab activeTab = Tab::General;
    OnlineServicesTimer onlineServicesTimer;

    zavrin::ui::Button generalTabButton{"General", zavrin::ButtonSize::Medium};
    zavrin::ui::Button audioMidiTabButton{"Audio & MIDI", zavrin::ButtonSize::Medium};
    zavrin::ui::Button privacyTabButton{"Privacy", zavrin::ButtonSize::Medium};

    // ---- General tab (SettingsModalGeneral.cpp) ------------------------------------------------------
    zavrin::ui::SectionHeader interfaceHeader{"Interface"};
    juce::Label windowScaleLabel;
    zavrin::ui::Selector windowScaleSelector;
    juce::Label synthModeLabel;
    zavrin::ui::Button simplifiedButton{"SIMPLIFIED", zavrin::ButtonSize::Medium};
    zavrin::ui::Button advancedButton{"ADVANCED", zavrin::ButtonSize::Medium};
    juce::Label restoreLabel;
    zavrin::ui::Button restoreButton{"Restore", zavrin::ButtonSize::Medium};
    juce::Label modAmountsLabel;
    zavrin::ui::Button modAmountsToggle{{}, zavrin::ButtonSize::Medium};
    juce::Label gridLayoutLabel;
    std::array<zavrin::ui::Button, 2> gridLayoutButtons{zavrin::ui::Button{"Chord L / Phrase R", zavrin::ButtonSize::Medium},
                                                        zavrin::ui::Button{"Phrase L / Chord R", zavrin::ButtonSize::Medium}};
    zavrin::ui::SectionHeader playbackHeader{"Playback"};
    juce::Label polyphonyLabel;
    zavrin::ui::Selector polyphonySelector;
    juce::Label voiceLeadingLabel;
    zavrin::ui::Button voiceLeadingToggle{{}, zavrin::ButtonSize::Medium};
    juce::Label phraseRestartLabel;
    zavrin::ui::Button phraseRestartToggle{{}, zavrin::ButtonSize::Medium};
    zavrin::ui::InfoIconButton phraseRestartInfo;
    juce::Label lfo1RestartLabel;
    zavrin::ui::Button lfo1RestartToggle{{}, zavrin::ButtonSize::Medium};
    juce::Label lfo2RestartLabel;
    zavrin::ui::Button lfo2RestartToggle{{}, zavrin::ButtonSize::Medium};
    // Inside a plug-in host only: whether the host's transport starts and stops playback.
    const bool isPluginHosted;
    juce::Label hostTransportLabel;
    zavrin::ui::Button hostTransportToggle{{}, zavrin::ButtonSize::Medium};
    // The parameter-tree ids behind the voice-leading, phrase-restart and two LFO-restart toggles.
    std::array<juce::String, 4> parameterToggleIds{"voice_leading", "chord_trigger_mode", "lfo_restart_on_chord_press",
                                                   "lfo2_restart_on_chord_press"};

    // ---- Privacy tab (SettingsModalPrivacy.cpp) ------------------------------------------------------
    // The usage-data switch, the withdraw confirmation over the whole dialog and the privacy notice.
    SettingsPrivacyTab privacyTab{processor, *this};
    // Reads the usage-data rows from the processor's state; once a second too.
    void refreshOnlineServicesRows();

    // ---- Audio & MIDI tab (SettingsModalAudioMidi.cpp) -----------------------------------------------
    // The standalone application's audio device rows, made by the first opening while a standalone
    // host exists and kept from then on; none inside a plug-in host.
    std::unique_ptr<zavrin::ui::AudioDeviceSettings> audioDevicePanel;
    zavrin::ui::MidiActivityLamp midiActivityLamp;
    // The MIDI rows below the panel: inputs, controller mapping, channel and velocity.
    zavrin::ui::SettingsAudioMidiTab audioMidiTab{processor, midiActivityLamp};
    void rebuildMidiDeviceRows();
    void refreshControllerMappingSelectionFromDevices();
    void refreshControllerMappingControls();
    // The steps the MIDI rows have run, in order, until those rows exist.
    std::vector<juce::String> calls;

    zavrin::ui::Button doneButton{"Done", zavrin::ButtonSize::Large};

    // The panel's height in the card.
    static constexpr int kAudioDevicePanelHeight = 189;

private:
    // Closes the dialog: stops refreshing, reports how it was left, then hides and tells the owner.
    void finish(zavrin::ExitKind kind);
    void applyLayout();

    // ---- Each tab's part of the frame's work -----------------------------------------------------------
    // Built, styled, bound and added by the constructor in tab order.
    void buildGeneralTab();
    void buildAudioMidiTab();
    void buildPrivacyTab();
    // Shows or hides a tab's children.
    void showGeneralTab(bool shown);
    void showAudioMidiTab(bool shown);
    void showPrivacyTab(bool shown);
    // Places a tab's children from the top of the tab area.
    void layoutGeneralTab(juce::Rectangle<int> tabArea);
    void layoutAudioMidiTab(juce::Rectangle<int> tabArea);
    void layoutPrivacyTab(juce::Rectangle<int> tabArea);
    // The tabs' parts of refreshLiveControls, General's first.
    void refreshGeneralControls();
    void refreshAudioMidiControls();
    // Opening's step for the mapping choice: the profile is no longer one the user picked.
    void forgetControllerMappingChoice();
    // Opening's step for the Restore button, and after a Restore click.
    void applyRestoreRule();
    // Opening's step that creates the audio-device panel when a standalone host exists.
    void createAudioDevicePanel();

    // General rows' actions.
    void windowScaleChosen();
    void synthModeChosen(bool simplified);
    void restoreDismissedPopups();
    void modAmountsToggled();
    void gridLayoutChosen(int index);
    void polyphonyChosen();
    void parameterToggled(std::size_t index);
    void hostTransportToggled();
    // The four parameter toggles, in the order of parameterToggleIds.
    std::array<zavrin::ui::Button*, 4> parameterToggles();

    void record(const juce::String& call) { calls.push_back(call); }
};
