#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "midi/ControllerMapping.h"
#include "midi/ControllerProfile.h"
#include "ui/dialogs/ControllerMappingConfirmModal.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/dialogs/MidiActivityLamp.h"
#include "ui/dialogs/OrientationPanels.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/ItalicLabel.h"
#include "ui/toolkit/Selector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The crash course: four steps over the main window that introduce the instrument the first time it
// opens, and again from the header's "?" button. Step 0 tours the window, step 1 asks about a MIDI
// controller (Yes sets one up, No shows the computer keyboard), step 2 asks which synth page suits
// the player, step 3 shows the kinds of preset. The controller answer and channel are written and
// saved at once; the synth answer reaches the window only when the course closes. Every way out marks
// the course as done, so it opens by itself only until it has been seen once.
class OrientationModal : public zavrin::ui::DialogFrame
{
public:
    enum class ControllerAnswer : std::uint8_t
    {
        Unanswered = 0,
        Yes = 1,
        No = 2,
    };
    enum class SynthModeAnswer : std::uint8_t
    {
        Unanswered = 0,
        Advanced = 1,
        Simplified = 2,
    };

    explicit OrientationModal(ZavrinAudioProcessor& processor);

    // Starts at step 0: on a first launch with nothing answered, otherwise with the answers read back
    // from the settings and the engine. Opening while showing starts over.
    void open(bool firstLaunch);
    // Brings every child, text, binding and enablement in line with the step and the answers.
    void applyStep();
    // Ends the course: reports, stores and saves the answers, hides, then tells the window.
    void close(zavrin::ExitKind kind);

    // ---- The MIDI controller setup of step 1 (the window calls these on device changes) ----------
    void rebuildMidiDeviceRows();
    // Preselects the profile that fits the connected inputs, unless the user picked one.
    void refreshControllerMappingSelectionFromDevices();
    // APPLY and the setup hint for the selected profile.
    void refreshControllerMappingControls();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // The card's height for the current rows and host; it grows with them and is never below 835.
    int wantedCardHeight() const;
    // The height of the Ableton Live note under the input list, and the most the setup hint can need.
    static int abletonDeviceNoteHeight();
    static int maximumMappingHintHeight();

    static constexpr int kMaxDeviceRows = 6;
    static constexpr int kMinimumCardHeight = 835;
    static constexpr int kCardWidth = 720;

    std::function<void()> onClosed;
    // (simplified, first launch): only when the answer differs from the engine's mode.
    std::function<void(bool, bool)> onSynthModeChosen;
    std::function<void(bool)> onTempoSyncChanged;

    ZavrinAudioProcessor& processor;
    int step = 0;
    ControllerAnswer controllerAnswer = ControllerAnswer::Unanswered;
    SynthModeAnswer synthModeAnswer = SynthModeAnswer::Unanswered;
    int midiChannel = 0;
    bool firstLaunch = false;
    zavrin::ui::MidiActivityLamp midiLamp;
    juce::Label stepCounterLabel;
    juce::Label stepTitleLabel;
    juce::Label stepSubtitleLabel;
    OrientationTourPanel tourPanel;
    zavrin::ui::Button yesButton{"Yes", zavrin::ButtonSize::Large};
    zavrin::ui::Button noButton{"No", zavrin::ButtonSize::Large};
    std::array<juce::Label, 6> instructionNumberLabels;
    std::array<juce::Label, 6> instructionLabels;
    juce::Rectangle<int> answerDivider;
    std::vector<std::unique_ptr<zavrin::ui::AuditableToggleButton>> deviceToggles;
    std::vector<std::unique_ptr<zavrin::ui::AuditableToggleButton>> hostDeviceRows;
    zavrin::ui::ItalicLabel abletonNote;
    zavrin::ui::ItalicLabel noControllersNote;
    zavrin::ui::Selector midiChannelSelector;
    zavrin::ui::Selector mappingSelector;
    zavrin::ui::Button applyMappingButton{"APPLY", zavrin::ButtonSize::Medium};
    zavrin::ui::ItalicLabel mappingHint;
    zavrin::ui::ControllerMappingConfirmModal mappingConfirm;
    std::vector<std::string> profileIds;
    std::optional<zavrin::ControllerMappingApply> pendingApply;
    bool profileChosenByUser = false;
    zavrin::ui::AuditableToggleButton hostTempoToggle{"Host DAW Controls Tempo (\"SYNC\")"};
    zavrin::ui::AuditableToggleButton hostPlaybackToggle{"Host DAW Controls Playback"};
    // Inside a plug-in host rather than the standalone application; fixed at construction (the
    // window pictures set it to show the hosted look).
    bool isPlugin = false;
    juce::Label keyboardNote;
    QwertyKeyboardIllustration keyboardIllustration;
    zavrin::ui::Button advancedButton{"Advanced Mode", zavrin::ButtonSize::Large};
    zavrin::ui::Button simplifiedButton{"Simplified Mode", zavrin::ButtonSize::Large};
    juce::Label advancedDescription;
    juce::Label simplifiedDescription;
    OrientationPresetsPanel presetsPanel;
    juce::Label tipLabel;
    juce::Rectangle<int> tipBadgeBounds;
    zavrin::ui::Button backButton{"Back", zavrin::ButtonSize::Large};
    zavrin::ui::Button nextButton{"Next", zavrin::ButtonSize::Large};
    juce::Rectangle<int> stepDotsBounds;

private:
    // The course of a first start opens with the window, before it shows, when nothing can take the
    // focus: it takes the focus once its window shows.
    class FocusOnShow : public juce::ComponentMovementWatcher
    {
    public:
        explicit FocusOnShow(OrientationModal& course);
        void componentMovedOrResized(bool, bool) override {}
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override;

        OrientationModal& owner;
        bool pending = false;
    };
    FocusOnShow focusOnShow{*this};

    void answerController(ControllerAnswer answer);
    void answerSynthMode(SynthModeAnswer answer);
    void goOn();
    void goBack();
    void chooseMidiChannel();
    void chooseMappingEntry();
    void applyMapping();
    void confirmMapping(bool dontShowAgain);
    // The channel selector and `midiChannel` follow the engine after a committed mapping.
    void followEngineChannel();
    void clickDeviceToggle(const juce::String& identifier, bool enabled);
    void clickHostPlayback();
    // The profile at a selector item id, or null for "Select your controller" and unknown ids.
    const zavrin::ControllerProfile* profileForItem(int itemId) const;
    void showHint(const juce::String& heading, const juce::String& text);
    void layoutControllerSetup(int cx, int top, int bottom);
    bool usesAbletonNote() const;
};
