#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/chords/Chord.h"
#include "engine/chords/ChordSearch.h"
#include "online/registries/AnalyticsVocabulary.h"
#include "ui/pads/AuditionPress.h"
#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/TextInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The dialog in which the player builds the chord of one chord pad: a name searched in the chord
// library (at most 25 results), a voicing shape, a rootless voicing, an inversion and register, a
// preview through the sequencer while it is open, and a pad label. "SAVE CHORD" writes the chord as
// one undo step and auditions the pad. A chord captured from a MIDI keyboard while it is open is shown
// as its only result. A full-window child the main window adds hidden and opens per pad.
class ChordSearchModal : public juce::Component,
                         public juce::ListBoxModel,
                         public zavrin::ui::AuditableTarget
{
public:
    // The inversion a pad's chord was stored with: its steps, the note count they were authored
    // against, and the basis the chord itself stored (0 when it stored none).
    struct PadInversion
    {
        int steps = 0;
        int basis = 1;
        int explicitBasis = 0;
    };
    // The inversion set with the step buttons, in steps of the chord size it was set at.
    struct SteppedInversion
    {
        int steps = 0;
        int basis = 1;
    };

    explicit ChordSearchModal(ZavrinAudioProcessor& processor);
    ~ChordSearchModal() override;

    // ---- Component ----------------------------------------------------------------------------------
    void paint(juce::Graphics& g) override;
    void resized() override;
    // A press outside the card closes the dialog; a press inside does nothing.
    void mouseDown(const juce::MouseEvent& event) override;
    // Escape without modifier keys closes the dialog; other keys are left to others.
    bool keyPressed(const juce::KeyPress& key) override;

    // ---- The result list's model --------------------------------------------------------------------
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged(int row) override;
    juce::String getNameForRow(int row) override;

    // ---- Gestures -----------------------------------------------------------------------------------
    // 0 a result chosen, 1 closed by a press outside the card, 2 a result stepped to with the arrow
    // keys, 4 closed by Escape.
    std::vector<zavrin::ui::GestureSlot> auditableSlots() const override;
    std::vector<juce::Component*> internalChildren() const override;

    // ---- What the window calls ----------------------------------------------------------------------
    // Opens the dialog on chord pad `pad` (0..15; any other index opens nothing), starting from that
    // pad's chord.
    void openForPad(int pad);
    // Shows a chord captured from a MIDI keyboard as the only result.
    void presentCapturedChord(const zavrin::Chord& chord);
    // The search field's text searched again; the first result is selected.
    void refreshResults();
    void refreshNoRootAvailability();
    // Works out `effectiveInversion` at the current chord size, its caption and the step buttons.
    void refreshInversionControl();
    void refreshPlayButton();
    // Starts, updates or stops the sequencer's chord preview as PLAY and the auto-preview tick want.
    void syncPreview();
    void setShape(zavrin::ChordVoicingShape newShape);

    // The chord the dialog would save now: the captured chord while one is shown, else the selected
    // result built at the chord size with the voicing controls; the empty chord without a result.
    zavrin::Chord buildSelectedChord() const;
    int selectedChordNoteCount() const;
    // Whether a voicing control may act: a result is selected, and a captured chord shown is
    // recognised, in which case it becomes its library chord first.
    bool beginLibraryVoicingEdit();

    // ---- The dialog's buttons -----------------------------------------------------------------------
    void saveChord();
    // Closes without saving, reported as `kind`.
    void closeDialog(zavrin::ExitKind kind);
    void stepInversion(int direction);

    std::function<void()> onClosed;
    std::function<void(int)> onChordApplied; // the pad a chord was saved to
    std::function<void()> onOpened;

    ZavrinAudioProcessor& processor;
    int pad = -1;
    std::vector<zavrin::ChordSearchResult> results;
    int selectedRow = -1;
    zavrin::Chord capturedChord;
    bool hasCapturedChord = false; // the list shows `capturedChord` as its only row
    bool capturedChordRecognised = false;
    int capturedRow = -1;
    bool presentingCaptured = false;
    zavrin::ChordVoicingShape shape = zavrin::ChordVoicingShape::defaultShape;
    PadInversion padInversion;
    SteppedInversion steppedInversion;
    bool useSteppedInversion = false;
    int effectiveInversion = 0;
    bool previewPlaying = false;
    bool previewActive = false;
    juce::Rectangle<int> cardBounds;
    std::array<int, 5> dividerY{};
    // What the dialog itself last put into the label field; only a label that differs was edited.
    juce::String labelShownByDialog;

    juce::Label titleLabel;
    std::array<juce::Label, 4> stepLabels;
    zavrin::ui::TextInput searchInput;
    juce::ListBox resultList;
    std::array<std::unique_ptr<zavrin::ui::Button>, 5> shapeButtons;
    zavrin::ui::Button noRootButton{"No Root", zavrin::ButtonSize::Medium};
    zavrin::ui::Button inversionDownButton{"Inversion down", zavrin::ButtonSize::Medium};
    zavrin::ui::Button inversionUpButton{"Inversion up", zavrin::ButtonSize::Medium};
    juce::Label inversionLabel;
    zavrin::ui::Button playButton{"PLAY", zavrin::ButtonSize::Medium};
    zavrin::ui::AuditableToggleButton autoPreviewToggle{"PLAY SELECTED SEARCH RESULT"};
    zavrin::ui::TextInput labelInput;
    zavrin::ui::Button closeButton{"CLOSE", zavrin::ButtonSize::Large};
    zavrin::ui::Button saveButton{"SAVE CHORD", zavrin::ButtonSize::Large};

    // The pad sounded for a moment after a save; it may outlive the dialog's visibility.
    AuditionPress audition{processor};

private:
    bool validRow() const;
    void leaveCapturedState();
    void showLabel(const juce::String& text);
    void showSearchText(const juce::String& text);
    void selectRowQuietly(int row);
    void updateRowHeight();
    void stopPreview();
    void finishClosing();
    bool handleFieldKey(const juce::KeyPress& key, bool searchField);
};
