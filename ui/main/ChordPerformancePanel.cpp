/*
 * Turns clicks, puck moves and arrow keys into changes of the processor's holds and joystick axes,
 * and shows the processor's state on the controls. A hold button changes its latch, has the
 * settings saved and reports a release; refreshHoldButtons picks up changes made elsewhere.
 * Joystick input from pointer and keyboard meets in handleJoystickPosition, which writes the axes
 * and their owners, and publishJoystickAxes then feeds the modulation matrix and places the puck.
 * The owners decide whether a spring-back or a keyboard release may still move an axis.
 */
#include "ui/main/ChordPerformancePanel.h"

#include "online/registries/ControlRegistry.h"
#include "ui/main/CompactTip.h"
#include "ui/main/PerformancePanelLayout.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{

// NaN and both infinities become 0, so a bad value reads as a centred axis.
float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

float clampedAxis(float v)
{
    return std::clamp(finiteOrZero(v), -1.0f, 1.0f);
}

} // namespace

// The processor is kept by reference and used by the callbacks below, so it must outlive the
// panel. The registry is only handed on to the phrase panel.
ChordPerformancePanel::ChordPerformancePanel(ZavrinAudioProcessor& owner,
                                             zavrin::ui::ModDisplayRegistry* registry)
    : processor(owner), phrasePanel(owner, registry), holdChordButton("holdChord", zavrin::ButtonSize::Tall),
      holdPhraseButton("holdPhrase", zavrin::ButtonSize::Tall),
      learnXButton("learnX", zavrin::ButtonSize::Small), learnYButton("learnY", zavrin::ButtonSize::Small)
{
    using zavrin::ControlId;
    using zavrin::ui::GestureSlot;
    const zavrin::ui::Theme& t = zavrin::ui::theme();

    holdChordButton.setButtonText("HOLD\nCHORD");
    holdChordButton.setClickingTogglesState(true);
    holdChordButton.highlightColour = t.accentAmber;
    holdChordButton.getProperties().set(zavrin::ui::kMidiLearnTargetProperty, "action:hold.chord");
    holdChordButton.bindAnalytics(GestureSlot::Main,
                                  zavrin::ui::analyticsBindingFor(ControlId::PerformanceHoldChord));
    showCompactTipBelow(
        holdChordButton,
        "<title>Hold Chord</title>Keep the chord sounding after you let go while HOLD is on.");

    holdPhraseButton.setButtonText("HOLD\nPHRASE");
    holdPhraseButton.setClickingTogglesState(true);
    holdPhraseButton.highlightColour = t.accentTeal;
    holdPhraseButton.getProperties().set(zavrin::ui::kMidiLearnTargetProperty, "action:hold.phrase");
    holdPhraseButton.bindAnalytics(GestureSlot::Main,
                                   zavrin::ui::analyticsBindingFor(ControlId::PerformanceHoldPhrase));
    showCompactTipBelow(
        holdPhraseButton,
        "<title>Hold Phrase</title>Keep the phrase playing after you let go while HOLD is on.");

    joystick.bindAnalytics(GestureSlot::Main,
                           zavrin::ui::analyticsBindingFor(ControlId::PerformanceSynthJoystick));

    learnXButton.setButtonText("LEARN X");
    learnXButton.getProperties().set(zavrin::ui::kMidiLearnTargetProperty, "action:joystick.x");
    learnXButton.bindAnalytics(GestureSlot::Main,
                               zavrin::ui::analyticsBindingFor(ControlId::PerformanceSynthJoystickLearnX));
    learnYButton.setButtonText("LEARN Y");
    learnYButton.getProperties().set(zavrin::ui::kMidiLearnTargetProperty, "action:joystick.y");
    learnYButton.bindAnalytics(GestureSlot::Main,
                               zavrin::ui::analyticsBindingFor(ControlId::PerformanceSynthJoystickLearnY));

    holdChordButton.onClick = [this]
    {
        // Works from the engine's latch, not from the button's toggle state, since the button may
        // be lit by the MIDI gate alone. With the gate on and the latch off, a click asks for the
        // latch to go on, although JUCE has just flipped the lit button to off; refreshHoldButtons
        // then lights it again.
        bool latch = false;
        {
            // The inner scope limits the lock to copying the flag, so it is released before
            // setChordHold runs.
            const zavrin::EngineLockGuard guard(processor.engineLock);
            latch = processor.engine.chordHoldLatch;
        }
        processor.setChordHold(!latch);
        saveHoldLatches();
        refreshHoldButtons();
        // The click has already turned the toggle off when the latch is released, so
        // refreshHoldButtons sees no change and stays silent; the release is reported from here
        // instead. A MIDI gate that still holds the chord suppresses it.
        bool held = false;
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            held = processor.engine.chordHoldLatch || processor.engine.midiChordHold;
        }
        if (!held && onChordHoldReleased)
            onChordHoldReleased();
    };
    holdPhraseButton.onClick = [this]
    {
        // JUCE flips the toggle before it calls onClick, so this is the state the user wants. It
        // can be used directly because this button shows the latch alone.
        const bool on = holdPhraseButton.getToggleState();
        processor.setPhraseHold(on);
        saveHoldLatches();
        if (!on && onPhraseHoldReleased)
            onPhraseHoldReleased();
    };
    learnXButton.onClick = [this] { processor.learnTarget = zavrin::MidiTarget::action("joystick.x"); };
    learnYButton.onClick = [this] { processor.learnTarget = zavrin::MidiTarget::action("joystick.y"); };
    joystick.onPositionChange =
        [this](zavrin::Vec2 position, zavrin::JoystickUiSource source, bool springBack)
    { handleJoystickPosition(position, source, springBack); };
    // The owner's callback is looked up when a drag starts, so it may be set after construction.
    phrasePanel.onStrumDragStarted = [this]
    {
        if (onStrumEditRequested)
            onStrumEditRequested();
    };

    addAndMakeVisible(phrasePanel);
    addAndMakeVisible(holdChordButton);
    addAndMakeVisible(joystick);
    addAndMakeVisible(holdPhraseButton);
    // Added hidden; setJoystickLearnButtonsVisible shows both and makes room for them.
    addChildComponent(learnXButton);
    addChildComponent(learnYButton);
}

ChordPerformancePanel::~ChordPerformancePanel() = default;

// ---- Layout and painting ---------------------------------------------------------------------------

void ChordPerformancePanel::resized()
{
    // The layout depends on whether a learn button is visible, so a change of visibility needs a
    // new pass through here even when the size stays the same.
    const ChordPerformanceLayout layout = layoutChordPerformancePanel(
        getWidth(), getHeight(), learnXButton.isVisible() || learnYButton.isVisible());
    upperCard = layout.upperCard;
    lowerCard = layout.lowerCard;
    phrasePanel.setBounds(layout.phrasePanel);
    joystick.setBounds(layout.joystick);
    // When the layout gives the learn buttons no room they keep their former bounds.
    if (!layout.learnX.isEmpty() || !layout.learnY.isEmpty())
    {
        learnXButton.setBounds(layout.learnX);
        learnYButton.setBounds(layout.learnY);
    }
    (holdChordOnLeft ? holdChordButton : holdPhraseButton).setBounds(layout.leftColumn);
    (holdChordOnLeft ? holdPhraseButton : holdChordButton).setBounds(layout.rightColumn);
}

void ChordPerformancePanel::paint(juce::Graphics& g)
{
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    g.setColour(t.panelFill);
    for (const juce::Rectangle<int>& card : {upperCard, lowerCard})
        if (!card.isEmpty())
            g.fillRoundedRectangle(card.toFloat(), t.radiusPanel);
}

void ChordPerformancePanel::setHoldChordOnLeft(bool onLeft)
{
    if (holdChordOnLeft == onLeft)
        return;
    holdChordOnLeft = onLeft;
    // JUCE calls resized only when the size changes, and swapping the two columns does not change
    // it.
    resized();
    repaint();
}

void ChordPerformancePanel::setJoystickLearnButtonsVisible(bool visible)
{
    // Visibility is set before the layout pass, which reads it to decide whether to reserve space.
    learnXButton.setVisible(visible);
    learnYButton.setVisible(visible);
    resized();
}

// ---- Holds ---------------------------------------------------------------------------------------

void ChordPerformancePanel::refreshHoldButtons()
{
    // The latches and the MIDI gate are written on this thread alone (under the lock, for the audio
    // thread's sake), so reading them needs no lock. The poll asks every tick, and taking the lock
    // here spun against the render of every block while a phrase played.
    const zavrin::Engine& engine = processor.engine;
    const bool chordOn = engine.chordHoldLatch || engine.midiChordHold;
    // The MIDI phrase gate holds the phrase without lighting the latch.
    const bool phraseOn = engine.phraseHoldLatch;
    // Acting only on a difference means the polling caller triggers one release report per change,
    // not one per tick.
    if (holdChordButton.getToggleState() != chordOn)
    {
        // Without dontSendNotification JUCE would treat this as a click and run onClick, which
        // would change the latch again.
        holdChordButton.setToggleState(chordOn, juce::dontSendNotification);
        if (!chordOn && onChordHoldReleased)
            onChordHoldReleased();
    }
    if (holdPhraseButton.getToggleState() != phraseOn)
    {
        holdPhraseButton.setToggleState(phraseOn, juce::dontSendNotification);
        if (!phraseOn && onPhraseHoldReleased)
            onPhraseHoldReleased();
    }
}

// The hold latches are part of the global settings: the processor captures the live state and saves
// it (a failed save keeps the latch live; the next save writes it again).
void ChordPerformancePanel::saveHoldLatches()
{
    processor.saveGlobalSettings();
}

// ---- Joystick --------------------------------------------------------------------------------------

void ChordPerformancePanel::handleJoystickPosition(zavrin::Vec2 position, zavrin::JoystickUiSource source,
                                                   bool springBack)
{
    JoystickAxes& axes = processor.joystickAxes;
    // Any source other than the keyboard counts as the pointer.
    const std::int32_t owner = source == zavrin::JoystickUiSource::keyboard ? kOwnerKeyboard : kOwnerPointer;
    const float x = clampedAxis(position.x);
    const float y = clampedAxis(position.y);
    if (!springBack)
    {
        // A real move claims both axes, even if only one changed and even from MIDI.
        axes.xSource.store(owner);
        axes.ySource.store(owner);
        axes.x.store(x);
        axes.y.store(y);
    }
    else
    {
        // Only the axes this source still owns return; one that MIDI or the other source took stays.
        if (axes.xSource.load() == owner)
            axes.x.store(x);
        // A spring-back leaves the owner as it is, so an axis that has returned to the centre
        // still belongs to this source until another one takes it.
        if (axes.ySource.load() == owner)
            axes.y.store(y);
    }
    // Runs even when neither axis was stored: the puck is then put back to the processor's values
    // instead of following the spring-back.
    publishJoystickAxes();
}

void ChordPerformancePanel::publishJoystickAxes()
{
    const JoystickAxes& axes = processor.joystickAxes;
    processor.engine.modMatrix.setSource(zavrin::ModSource::joystick1x, finiteOrZero(axes.x.load()));
    processor.engine.modMatrix.setSource(zavrin::ModSource::joystick1y, finiteOrZero(axes.y.load()));
    showJoystickPosition();
}

void ChordPerformancePanel::showJoystickPosition()
{
    const JoystickAxes& axes = processor.joystickAxes;
    joystick.setShownPosition({finiteOrZero(axes.x.load()), finiteOrZero(axes.y.load())});
}

void ChordPerformancePanel::setJoystickKeyboardVector(float x, float y)
{
    x = finiteOrZero(x);
    y = finiteOrZero(y);
    // Tested after the cleaning above, so a vector of NaN and 0 counts as letting go.
    if (x != 0.0f || y != 0.0f)
    {
        joystick.keyboardDragging = true;
        joystick.source = zavrin::JoystickUiSource::keyboard;
        // Stops a running spring-back before the new position is set, so that it cannot pull the
        // puck away from the held direction.
        joystick.stopReturn();
        const float length = std::hypot(x, y);
        // Only vectors longer than 1 are shortened, so (1, 0) keeps its full deflection.
        if (length > 1.0f)
        {
            // A diagonal gives about 0.707 on both axes.
            x /= length;
            y /= length;
        }
        joystick.position = {x, y};
        joystick.shownPosition = {x, y};
        joystick.repaint();
        // The keyboard moves the puck by setting its fields, so the position is reported by hand.
        // That leads to handleJoystickPosition, which makes the keyboard the owner of both axes.
        if (joystick.onPositionChange)
            joystick.onPositionChange({x, y}, zavrin::JoystickUiSource::keyboard, false);
        return;
    }
    // The flag is cleared on the first (0, 0), so repeated zero vectors neither complete the
    // gesture again nor restart the return.
    if (joystick.keyboardDragging)
    {
        joystick.keyboardDragging = false;
        joystick.completeGesture(zavrin::ui::GestureSlot::Main, zavrin::ui::InputOrigin::Keyboard);
        // If the pointer has taken the puck in the meantime, the keyboard's release must not start
        // a return under it.
        if (joystick.source == zavrin::JoystickUiSource::keyboard)
            joystick.startReturn();
    }
}

// Without immediate, a drag that was under way ends in a spring-back and the axes are left to
// follow it. With immediate, the return is stopped and the axes the keyboard still owns are set to
// 0 and given up here.
void ChordPerformancePanel::releaseJoystickKeyboard(bool immediate)
{
    // Remembered because the flag is cleared before the later test; without it a call made when no
    // key was held would start a return.
    const bool endedDrag = joystick.keyboardDragging;
    if (endedDrag)
    {
        joystick.keyboardDragging = false;
        joystick.completeGesture(zavrin::ui::GestureSlot::Main, zavrin::ui::InputOrigin::Keyboard);
    }
    const bool zeroKeyboardAxes = immediate;
    if (joystick.source == zavrin::JoystickUiSource::keyboard)
    {
        if (immediate)
            joystick.stopReturn();
        else if (endedDrag)
            joystick.startReturn();
    }
    if (!zeroKeyboardAxes)
    {
        showJoystickPosition();
        return;
    }
    JoystickAxes& axes = processor.joystickAxes;
    // Each axis is checked on its own: if MIDI has taken y, x goes to 0 with no owner while y
    // keeps its value and its owner.
    if (axes.xSource.load() == kOwnerKeyboard)
    {
        axes.x.store(0.0f);
        axes.xSource.store(kOwnerNone);
    }
    if (axes.ySource.load() == kOwnerKeyboard)
    {
        axes.y.store(0.0f);
        axes.ySource.store(kOwnerNone);
    }
    publishJoystickAxes();
}
