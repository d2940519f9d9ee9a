#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "midi/ControllerProfile.h"
#include "ui/dialogs/ControllerMappingConfirmModal.h"
#include "ui/dialogs/MidiActivityLamp.h"
#include "ui/dialogs/MidiInputHelpers.h"
#include "ui/dialogs/SettingsLayout.h"
#include "ui/dialogs/VelocitySensitivitySelector.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/ItalicLabel.h"
#include "ui/toolkit/SectionHeader.h"
#include "ui/toolkit/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The Audio & MIDI tab of the settings dialog, below the audio-device panel: the MIDI inputs, the
// controller profiles with APPLY, UNDO and CLEAR ALL MAPPINGS, the input channel and the velocity
// sensitivity. Every change takes effect on the processor at once and is saved at once. Message
// thread only.

namespace zavrin::ui
{

// ---- Texts ------------------------------------------------------------------------------------------

// Inputs beyond this many are counted, not listed.
inline constexpr int kListedMidiInputs = 6;

// How many of `connected` inputs are not listed, and the notice that says so (empty for none).
int hiddenMidiInputCount(int connected);
juce::String hiddenMidiInputNotice(int hidden);

// What the tab says under the profile selector: the profile's set-up, preceded inside a plug-in host
// by where to pick the controller in the host. No profile gives nothing.
struct ControllerMappingHint
{
    juce::String heading;
    juce::String text;
};
ControllerMappingHint controllerMappingHint(const ControllerProfile* profile, ControllerSetupHost host);

// "Currently applied: " and what: "None" without bindings, else the applied profile's name, else
// (a profile no longer built in) "An earlier controller mapping", else "MIDI Learn mappings only".
juce::String appliedControllerMappingText(const ControllerMappingState& mapping);

// ---- Geometry ---------------------------------------------------------------------------------------

// The measured inputs of the tab's geometry below the audio-device panel.
struct AudioMidiTabMeasures
{
    int labelInset = 5;               // the left border inset of the lamp row's label
    int lampWidth = 0;                // the lamp's preferred width
    std::optional<int> setupNoteHeight; // the host note's height at 468 less the inset, when shown
    int firstListRows = 0;            // the standalone application's inputs
    int secondListRows = 0;           // the inputs seen inside a plug-in host
    bool hiddenNoticeShown = false;
    juce::Point<int> clearButtonSize; // preferred sizes
    int applyWidth = 0;
    int undoWidth = 0;
    std::optional<int> hintHeight;    // at 468, when the hint has text
};

// Where everything goes, in a 468-wide column starting at (0, 0). A rectangle of something not
// shown is empty.
struct AudioMidiTabLayout
{
    juce::Rectangle<int> header, lampLabel, lamp, setupNote;
    std::vector<juce::Rectangle<int>> firstRows, secondRows;
    juce::Rectangle<int> noDevicesNote, hiddenNote;
    juce::Rectangle<int> mappingLabel, clearButton, mappingSelector, applyButton, undoButton, appliedLabel, hint;
    juce::Rectangle<int> channelLabel, channelSelector, velocityLabel, velocitySelector;
};
AudioMidiTabLayout layoutAudioMidiTab(const AudioMidiTabMeasures& m);

// The height the column needs (the tab's content height less the audio-device panel and its gap).
int audioMidiTabHeight(const AudioMidiTabMeasures& m);

// ---- The tab ----------------------------------------------------------------------------------------

class SettingsAudioMidiTab : public juce::Component
{
public:
    // The lamp is the dialog's, which starts and stops it; the tab shows it in its rows.
    SettingsAudioMidiTab(ZavrinAudioProcessor& processor, MidiActivityLamp& lamp);
    ~SettingsAudioMidiTab() override;

    // The rows and notes of the MIDI inputs, from the standalone host or, inside a plug-in host,
    // from every connected input.
    void rebuildMidiDeviceRows();
    void updateHiddenMidiDeviceNotice(int count);
    // Preselects the profile the inputs suggest (or the applied one) unless the user picked one
    // since the dialog opened.
    void refreshControllerMappingSelectionFromDevices();
    // UNDO, CLEAR ALL MAPPINGS, "Currently applied: ", APPLY and the hint, then a new layout.
    void refreshControllerMappingControls();
    // The channel selector and the velocity buttons from the live state, without callbacks.
    void refreshLiveControls();
    // The channel selector from the engine's input channel, without callbacks.
    void synchroniseChannelSelector();
    // Shows the tab's parts (those whose condition holds) or hides them all.
    void setShown(bool shown);
    bool isShown() const { return shown; }

    AudioMidiTabMeasures measures() const;
    // The height of the column; the viewport scrolls it when the tab is given less.
    int contentHeight() const { return audioMidiTabHeight(measures()); }
    void resized() override;

    // Called after a change that alters the tab's height; the dialog lays itself out again.
    std::function<void()> onLayoutNeeded;
    // Called after CLEAR ALL MAPPINGS.
    std::function<void()> onMappingsCleared;

    ZavrinAudioProcessor& processor;
    // The column scrolls only when the dialog's card cannot give it its whole height.
    juce::Viewport viewport;
    juce::Component rows;

    SectionHeader midiHeader{"MIDI"};
    juce::Label detectedControllersLabel;
    MidiActivityLamp& midiLamp;
    std::vector<std::unique_ptr<AuditableToggleButton>> deviceToggles;
    ItalicLabel hostManagedNote;
    std::vector<std::unique_ptr<AuditableToggleButton>> hostDeviceRows;
    bool hostManagesMidi = true;
    ItalicLabel noControllersNote;
    ItalicLabel hiddenDevicesNote;
    std::int32_t hiddenDeviceCount = 0;
    juce::Label midiChannelLabel;
    Selector midiChannelSelector;
    juce::Label mappingLabel;
    Selector mappingSelector;
    Button applyMappingButton{"APPLY", ButtonSize::Medium};
    Button undoMappingButton{"UNDO", ButtonSize::Medium};
    juce::Label appliedMappingLabel;
    Button clearMappingsButton{"CLEAR ALL MAPPINGS", ButtonSize::Small};
    ItalicLabel mappingHint;
    // Lies over the whole dialog: the dialog adds it as its own child.
    ControllerMappingConfirmModal mappingConfirm;
    std::vector<std::string> profileIds;
    std::optional<ControllerMappingApply> pendingApply;
    bool profileChosenByUser = false;
    juce::Label velocityLabel;
    VelocitySensitivitySelector velocitySelector;

    // The room right of the column for the scroll bar, inside the card's margin.
    static constexpr int kScrollBarRoom = 18;

private:
    void applyVisibility();
    void deviceRowClicked(const juce::String& identifier, bool enabled);
    void applyClicked();
    void confirmed(bool dontShowAgain);
    void undoClicked();
    void clearClicked();
    void channelChosen();
    void velocityChosen(int choice);
    // The selected profile's index in profileIds, or none for "Select your controller".
    std::optional<std::size_t> selectedProfileIndex() const;
    void addRow(juce::Component& child);

    bool shown = true;
};

} // namespace zavrin::ui
