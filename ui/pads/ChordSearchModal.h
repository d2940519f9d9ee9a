#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/chords/Chord.h"
#include "online/registries/SurfaceRegistry.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/TextInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

// The chord search dialog, a full-window child added hidden. Until chords can be searched it shows a
// card with the pad and the captured chord, and records what the window asks of it.
class ChordSearchModal : public juce::Component
{
public:
    explicit ChordSearchModal(ZavrinAudioProcessor& processor);

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

    std::function<void()> onClosed;
    std::function<void(int)> onChordApplied;
    std::function<void()> onOpened;

    void presentCapturedChord(const zavrin::Chord& chord);
    void refreshResults();
    void refreshNoRootAvailability();
    void refreshInversionControl();
    void syncPreview();
    void setShape(int shape);
    void refreshPlayButton();
    // Hides the dialog and tells the window.
    void close();

    ZavrinAudioProcessor& processor;
    int pad = -1;
    zavrin::ui::TextInput searchField;
    zavrin::ui::TextInput labelField;
    std::vector<juce::String> results;
    int selectedResultRow = -1;
    zavrin::ui::AuditableToggleButton noRootToggle{"No Root"};
    zavrin::ui::AuditableToggleButton previewToggle{"Preview"};
    zavrin::ui::Button assignButton{"ASSIGN", zavrin::ButtonSize::Medium};
    zavrin::ui::Button closeButton{"CLOSE", zavrin::ButtonSize::Medium};
    int inversion = 0;
    int inversionBasis = 0;
    zavrin::Chord capturedChord;
    bool hasCapturedChord = false;
    zavrin::SurfaceId observedSurface = zavrin::SurfaceId::ModalChordSearch;
    bool surfaceObserved = false;

    std::vector<juce::String> calls;
};
