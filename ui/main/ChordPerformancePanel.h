#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/main/PhrasePerformancePanel.h"
#include "ui/main/SynthJoystick.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ModDisplayRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The main window's performance side panel: the phrase knob card on top; below it the Hold Chord and
// Hold Phrase latches either side of the XY joystick that drives the modulation sources joystick1x
// and joystick1y, and the two buttons that arm MIDI learn for the joystick's axes.
//
// It reads and writes the processor directly on the message thread. The joystick's axes each have an
// owner (1 the on-screen pointer, 2 the computer keyboard, 3 MIDI), so a spring-back never drags back
// an axis someone else has taken.
class ChordPerformancePanel : public juce::Component
{
public:
    ChordPerformancePanel(ZavrinAudioProcessor& processor, zavrin::ui::ModDisplayRegistry* registry);
    ~ChordPerformancePanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Lights the hold buttons as the processor holds: chord by the latch or the MIDI gate, phrase by
    // the latch alone.
    void refreshHoldButtons();
    // The arrow keys' direction, each component -1, 0 or 1; (0, 0) lets go.
    void setJoystickKeyboardVector(float x, float y);
    // Ends keyboard control of the joystick: springing back, or at once when the window hides.
    void releaseJoystickKeyboard(bool immediate);
    void setHoldChordOnLeft(bool onLeft);
    void setJoystickLearnButtonsVisible(bool visible);

    std::function<void()> onChordHoldReleased;
    std::function<void()> onPhraseHoldReleased;
    std::function<void()> onStrumEditRequested;
    ZavrinAudioProcessor& processor;
    PhrasePerformancePanel phrasePanel;
    zavrin::ui::Button holdChordButton;
    zavrin::ui::SynthJoystick joystick;
    zavrin::ui::Button holdPhraseButton;
    zavrin::ui::Button learnXButton;
    zavrin::ui::Button learnYButton;
    bool holdChordOnLeft = true;
    juce::Rectangle<int> upperCard;
    juce::Rectangle<int> lowerCard;

    // The owners of the joystick's axes.
    static constexpr std::int32_t kOwnerNone = 0;
    static constexpr std::int32_t kOwnerPointer = 1;
    static constexpr std::int32_t kOwnerKeyboard = 2;
    static constexpr std::int32_t kOwnerMidi = 3;

private:
    void handleJoystickPosition(zavrin::Vec2 position, zavrin::JoystickUiSource source, bool springBack);
    // The axis values into the modulation sources, then the puck where the processor says.
    void publishJoystickAxes();
    void showJoystickPosition();
    void saveHoldLatches();
};
