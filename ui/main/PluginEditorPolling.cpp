// The window's 33 ms poll and its answers to the processor's hooks and the pads' callbacks.
#include "ui/main/PluginEditor.h"

#include "online/registries/AnalyticsRecorderSlots.h"
#include "ui/main/rules/PadGlow.h"
#include "ui/main/rules/WindowPollRules.h"
#include "ui/toolkit/rules/WindowScale.h"
#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/ZavrinKnob.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kStep = zavrin::ui::kPollStepSeconds;

zavrin::ui::SequencerQueueState chordQueueState(const zavrin::PhraseSequencer& seq)
{
    return {seq.chordQueueToken.load(), seq.chordPressQueued.load(), seq.chordWaiting.load()};
}

zavrin::ui::SequencerQueueState phraseQueueState(const zavrin::PhraseSequencer& seq)
{
    return {seq.phraseQueueToken.load(), seq.phraseSwitchQueued.load(), seq.phraseWaiting.load()};
}

// A visible toast that is not held ages by one step: fully shown for its hold time, then faded out and
// hidden. Component opacity is stored in 8 bits, so setting an unchanged value repaints nothing.
void ageToast(zavrin::ui::ToastComponent& toast)
{
    if (!toast.isVisible() || toast.held)
        return;
    const zavrin::ui::ToastAge age = zavrin::ui::ageToast(toast.elapsedSeconds, kStep);
    toast.elapsedSeconds = age.elapsedSeconds;
    if (!age.visible)
        toast.setVisible(false);
    else if (age.fading)
        toast.setAlpha(age.opacity);
}

// A pad press that came by MIDI counts as the pad's own gesture, from MIDI.
void reportMidiPadGesture(zavrin::ui::AuditableTarget& pad)
{
    pad.completeGesture(zavrin::ui::GestureSlot::Main, zavrin::ui::InputOrigin::Midi);
}

} // namespace

void ZavrinAudioProcessorEditor::timerCallback()
{
    zavrin::Engine& engine = processor.engine;
    const zavrin::PhraseSequencer& seq = engine.sequencer;

    // 1. The synth mode changed elsewhere (another window, a preset load, the settings).
    if (engine.simplifiedMode != lastSimplifiedMode)
        followSynthModeChange(engine.simplifiedMode);

    // 2. One full repaint once the window has been showing for a while.
    if (initialRepaintTicks >= 0 && isShowing())
    {
        if (initialRepaintTicks++ >= 14)
        {
            initialRepaintTicks = -1;
            repaint();
        }
    }

    // 3 and 4. MIDI inputs until the device watch runs, and piano mode.
    if (!midiWatchStarted)
        autoEnableNewMidiDevices();
    applyPianoMode(processor.pianoMode.load());

    // 5. Chord size (5 or 6 as set, else 4) for the step grid and the chord search.
    syncChordSize();

    // 6. The phrase editor's playhead and live phrase.
    pollPlayhead();

    // 7. Output meter: the peak since the last tick, taken whole.
    const float peak = engine.outputPeak.exchange(0.0f);
    const float level = footer.peakMeter.update(peak, kStep);
    if (level != footer.outputSlider.meterLevel)
    {
        footer.outputSlider.meterLevel = level;
        footer.outputSlider.repaint();
    }

    // 8. Host sync and tempo, only inside a host.
    if (footer.hosted)
        pollHostSync();

    // 9. The transport button (and its breathing highlight while paused).
    footer.refreshPlayPauseButton();

    // 10 and 11. Chord pad glows and drag animation.
    zavrin::ui::stepPadGlow(chordGrid, chordQueueState(seq), kStep);
    chordGrid.dragController.tick();

    // 12. Ratchet buttons: lit while held with the pointer, by their key, or by a MIDI source.
    pollRatchetButtons();

    // 13 and 14. Phrase pad glows (a switch that struck takes the phrase editor along) and drags.
    const int struckPhrasePad = zavrin::ui::stepPadGlow(phraseGrid, phraseQueueState(seq), kStep);
    if (struckPhrasePad >= 0 && phraseGrid.onPressGlow)
        phraseGrid.onPressGlow(struckPhrasePad);
    phraseGrid.dragController.tick();

    // 15 and 16. Transpose and UNDO buttons. The histories change on this thread only.
    chordGrid.refreshTransposeButtons();
    // The grids' UNDO buttons follow the engine's undo histories.
    chordGrid.refreshUndoButton(!engine.chordUndoHistory.empty());
    phraseGrid.refreshUndoButton(!engine.phraseUndoHistory.empty());

    // 17. Hold buttons and the joystick where its axes really are.
    performancePanel.refreshHoldButtons();
    performancePanel.joystick.setShownPosition({processor.joystickAxes.x.load(), processor.joystickAxes.y.load()});

    // 18. Phrase knobs for the shown phrase's beats, pad labels and transform buttons.
    const int subdivision = static_cast<int>(phraseEditor.stepGrid.shownPhrase.subdivision);
    performancePanel.phrasePanel.refresh(zavrin::ui::beatsPerSubdivision(subdivision), false);
    phraseGrid.relabelAllPads();
    phraseGrid.refreshTransformButtons();

    // 19. Toasts.
    ageToast(noticeToast);
    ageToast(captureToast);

    // 20. Unsaved-changes marks, which compare whole documents: every third tick.
    if (tickCounter == 0)
    {
        const zavrin::DirtyState dirty = processor.currentDirtyState();
        chordGrid.refreshBankSelector(dirty.chordBank, false);
        phraseGrid.refreshBankSelector(dirty.phraseBank, false);
        refreshPerformanceSelector(dirty.performance, false);
    }
    tickCounter = (tickCounter + 1) % 3;

    // 21. Modulation rings; one more pass after the last cell went clears them. The rings and the
    // synth page's wet dots share one copy of the modulated values, taken under the engine lock: the
    // cells are plain floats that a host restoring the state writes on its own thread.
    bool ringsDue = false;
    const auto ringsBefore = modDisplayRegistry.frame.values;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        ringsDue = engine.modMatrix.anyActive() || anyModulated != 0;
        if (ringsDue)
            modDisplayRegistry.frame.capture(engine.modMatrix);
    }
    modDisplayRegistry.frameShared = true;
    // Cells that modulate nothing that moves (no sound, a still source) leave the rings where they are.
    const bool ringsMove = ringsDue && modDisplayRegistry.frame.values != ringsBefore;
    if (ringsDue)
        pollModulationRings();

    // 22. The synth pages' own steps (wet dots, dimmed sections, the matrix grid, the LFO page's tab
    // and rate buttons), on this tick rather than on clocks of their own.
    synthPanel.timerCallback();
    synthPanel.simplifiedBody.timerCallback();
    modMatrixPanel.timerCallback();
    lfoPanel.timerCallback();

    // 23. The pace of the next tick.
    ++pollTicks;
    quietPollTicks = pollSawMovement(level, ringsMove) ? 0 : quietPollTicks + 1;
    const int interval = zavrin::ui::pollIntervalAfterQuietTicks(quietPollTicks);
    if (getTimerInterval() != interval)
        startTimer(interval);
}

bool ZavrinAudioProcessorEditor::pollSawMovement(float meterLevel, bool ringsMove) const
{
    const zavrin::PhraseSequencer& seq = processor.engine.sequencer;
    const auto gridMoves = [](const auto& grid) {
        const auto& drag = grid.dragController;
        return zavrin::ui::isGridPad(grid.queuedPad) || zavrin::ui::isGridPad(grid.waitingPad)
               || drag.pressedSlot >= 0 || drag.flying || drag.settling;
    };
    const auto toastFades = [](const zavrin::ui::ToastComponent& toast) { return toast.isVisible() && !toast.held; };
    // The meter shows nothing below -60 dB: a silent engine's faint residue is no movement.
    return meterLevel > 0.0f || seq.displayStep.load() >= 0 || seq.chordPressQueued.load()
           || seq.phraseSwitchQueued.load() || seq.chordWaiting.load() || seq.phraseWaiting.load()
           || gridMoves(chordGrid) || gridMoves(phraseGrid) || toastFades(noticeToast) || toastFades(captureToast)
           || ringsMove || (initialRepaintTicks >= 0 && isShowing()) || !midiWatchStarted
           || !processor.engine.playing.load(std::memory_order_relaxed);
}

bool ZavrinAudioProcessorEditor::pollResting() const
{
    return getTimerInterval() == zavrin::ui::kRestingPollIntervalMs;
}

void ZavrinAudioProcessorEditor::wakePoll()
{
    quietPollTicks = 0;
    // At full pace already: restarting the timer would only put its next tick off.
    if (getTimerInterval() == zavrin::ui::kPollIntervalMs || getTimerInterval() == 1)
        return;
    // The next tick comes at once and sets the full pace again.
    startTimer(1);
}

void ZavrinAudioProcessorEditor::pollPlayhead()
{
    const zavrin::PhraseSequencer& seq = processor.engine.sequencer;
    auto& grid = phraseEditor.stepGrid;
    const int edited = phraseEditor.editedPad;
    const int stepping = seq.displayPad.load();

    const int playhead = edited == stepping ? seq.displayStep.load() : -1;
    if (grid.playheadStep != playhead)
    {
        grid.playheadStep = playhead;
        grid.repaint();
    }

    if (edited != stepping)
    {
        if (phraseEditor.liveShown)
        {
            phraseEditor.liveShown = false;
            if (grid.hasLivePhrase)
            {
                grid.hasLivePhrase = false;
                grid.repaint();
            }
        }
        phraseEditor.liveCacheValid = false;
        return;
    }

    const std::uint32_t revision = seq.livePhraseRevision.load();
    if (phraseEditor.liveCacheValid && revision == phraseEditor.liveCacheRevision
        && edited == phraseEditor.liveCacheEditedPad && stepping == phraseEditor.liveCachePlayingPad)
        return;

    // The playing variation is a whole phrase the audio thread rewrites: copied under the lock.
    bool valid = false;
    zavrin::Phrase live;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        valid = seq.improvised;
        if (valid)
            live = seq.livePhrase;
    }
    if (valid)
    {
        grid.livePhrase = live;
        grid.hasLivePhrase = true;
        grid.repaint();
    }
    else if (grid.hasLivePhrase)
    {
        grid.hasLivePhrase = false;
        grid.repaint();
    }
    phraseEditor.liveShown = valid;
    phraseEditor.liveCacheValid = true;
    phraseEditor.liveCacheRevision = revision;
    phraseEditor.liveCacheEditedPad = edited;
    phraseEditor.liveCachePlayingPad = stepping;
}

void ZavrinAudioProcessorEditor::pollHostSync()
{
    const zavrin::Engine& engine = processor.engine;
    const bool syncOn = engine.hostSyncEnabled.load();
    if (syncOn != footer.syncButton.getToggleState())
        footer.refreshSyncState(syncOn);
    const double hostBpm = engine.hostTempo.load();
    if (!syncOn || !(hostBpm > 0.0))
        return;
    auto& tempo = footer.tempoSelector;
    const double shown = std::clamp(hostBpm, tempo.minimum, tempo.maximum);
    if (juce::approximatelyEqual(shown, tempo.value))
        return;
    tempo.value = shown;
    tempo.repaint();
}

void ZavrinAudioProcessorEditor::pollRatchetButtons()
{
    phraseGrid.refreshRatchetToggles();
}

void ZavrinAudioProcessorEditor::pollModulationRings()
{
    for (int d = 0; d < zavrin::kModDestCount; ++d)
    {
        const int param = zavrin::ui::modRingParamFor(d);
        if (param < 0 || param >= zavrin::kParamCount)
            continue;
        zavrin::ui::ZavrinKnob* knob = modDisplayRegistry.knobs[static_cast<std::size_t>(param)];
        if (knob == nullptr)
            continue;
        float value = modDisplayRegistry.frame.rawNormalized(static_cast<zavrin::ModDest>(d));
        if (value < 0.0f)
        {
            zavrin::ui::updateKnobModulationDisplay(*knob, false, value);
            continue;
        }
        if (const auto mapping = modDisplayRegistry.ringMappings[static_cast<std::size_t>(param)])
            value = mapping(value);
        zavrin::ui::updateKnobModulationDisplay(*knob, true, value);
    }
    anyModulated = modDisplayRegistry.frame.anyModulated() ? 1 : 0;
}

// ---- Processor hooks --------------------------------------------------------------------------------

void ZavrinAudioProcessorEditor::handleChordPadNotification(int pad, bool pressed, bool quiet)
{
    // A pad index comes from the audio thread's records: anything outside the grid is ignored.
    if (!zavrin::ui::isGridPad(pad) || chordGrid.disabled)
        return;
    if (!pressed)
    {
        const zavrin::Engine& engine = processor.engine;
        zavrin::ui::releaseChordPadGlow(chordGrid, pad, engine.chordHoldLatch || engine.midiChordHold);
        return;
    }
    chordGrid.heldPad = pad;
    chordGrid.applyPressGlow(pad);
    if (!quiet)
        reportMidiPadGesture(*chordGrid.pads[static_cast<std::size_t>(pad)]);
}

void ZavrinAudioProcessorEditor::handlePhrasePadNotification(int pad, bool pressed, bool quiet)
{
    if (!zavrin::ui::isGridPad(pad))
        return;
    if (!pressed)
    {
        zavrin::ui::releasePhrasePadGlow(phraseGrid, pad, phraseGrid.anyPadHeldBesidesMidiOn(pad),
                                         processor.engine.phraseHoldLatch || processor.engine.midiPhraseHold);
        return;
    }
    // A quiet press re-fires a pad still held: shown, but neither counted nor reported.
    zavrin::ui::notePhrasePadPress(phraseGrid, pad, quiet);
    phraseGrid.applyPressGlow(pad);
    if (!quiet)
        reportMidiPadGesture(*phraseGrid.pads[static_cast<std::size_t>(pad)]);
}

void ZavrinAudioProcessorEditor::handleReleaseAllHeldPads()
{
    chordGrid.releaseAllHeldPads();
    phraseGrid.releaseAllHeldPads();
}

void ZavrinAudioProcessorEditor::handleReleaseHeldPhrasePads()
{
    phraseGrid.releaseAllHeldPads();
}

void ZavrinAudioProcessorEditor::handleReleaseHeldChordPads()
{
    chordGrid.releaseAllHeldPads();
}

void ZavrinAudioProcessorEditor::handleChordPadChanged(int pad)
{
    activeGrid = &chordGrid;
    chordGrid.lastMove.reset();
    chordGrid.relabelPad(pad);
    if (zavrin::ui::isGridPad(pad) && chordGrid.selection.selected[static_cast<std::size_t>(pad)])
        chordGrid.refreshTransformButtons();
}

void ZavrinAudioProcessorEditor::handleChordCaptured(const zavrin::Chord& chord)
{
    if (!chordSearchModal.isVisible())
        return;
    const zavrin::Chord& shown = chordSearchModal.capturedChord;
    const bool same = chordSearchModal.hasCapturedChord && shown.count == chord.count && shown.notes == chord.notes
                      && shown.spelling == chord.spelling;
    if (!same)
        chordSearchModal.presentCapturedChord(chord);
}

void ZavrinAudioProcessorEditor::handleChordCaptureUpdate(int pad, const zavrin::Engine::ChordCaptureUpdate& update)
{
    // The chord search shows a capture itself; an ended capture takes its toast along.
    if (chordSearchModal.isVisible() || !update.active)
    {
        captureToast.held = false;
        captureToast.setVisible(false);
        return;
    }
    captureToast.anchorArea = chordGrid.getBoundsInParent();

    zavrin::ChordSpelling spelling = update.windowChord.spelling;
    if (update.windowFull && pad >= 0)
    {
        // A pad from outside the grid never reaches the engine's chords: its own spelling stands.
        if (zavrin::ui::isGridPad(pad))
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            spelling = processor.engine.chord(pad).spelling;
        }
    }
    const std::string text =
        zavrin::ui::captureToastText(update.windowFull, update.remaining, update.windowChord, spelling);
    captureToast.held = true;
    captureToast.layoutFor(juce::String(text));
}

// ---- Children's callbacks ---------------------------------------------------------------------------

void ZavrinAudioProcessorEditor::handleChordHoldReleased()
{
    zavrin::ui::chordHoldReleasedGlow(chordGrid, processor.engine.sequencer.chordPressQueued.load());
}

void ZavrinAudioProcessorEditor::handlePhraseHoldReleased()
{
    zavrin::ui::phraseHoldReleasedGlow(phraseGrid, phraseGrid.anyPadHeld());
}

void ZavrinAudioProcessorEditor::showStrumEditor()
{
    phraseEditor.selectTab(StepGridComponent::Mode::Strum);
}

void ZavrinAudioProcessorEditor::handlePhrasePadPressed(int pad)
{
    const zavrin::PhraseSequencer& seq = processor.engine.sequencer;
    // While a phrase steps the editor stays on the pad that plays.
    phraseEditor.setEditedPhrase(seq.displayStep.load() >= 0 ? seq.displayPad.load() : pad);
}

void ZavrinAudioProcessorEditor::handlePhrasePadGlowLit(int pad)
{
    phraseEditor.setEditedPhrase(pad);
}

void ZavrinAudioProcessorEditor::handlePhrasePadsChanged(const zavrin::PadSelection<16>& pads)
{
    activeGrid = &phraseGrid;
    const int edited = phraseEditor.editedPad;
    if (zavrin::ui::isGridPad(edited) && pads.selected[static_cast<std::size_t>(edited)])
        phraseEditor.setEditedPhrase(edited);
}

void ZavrinAudioProcessorEditor::handlePhraseEditorUsed()
{
    activeGrid = &phraseGrid;
}

void ZavrinAudioProcessorEditor::handleChordEditModeChanged(bool on)
{
    activeGrid = &chordGrid;
    refreshChordEditContext();
    if (on)
        maybeShowBankOrientation(0);
}

void ZavrinAudioProcessorEditor::handleChordSelectionChanged()
{
    activeGrid = &chordGrid;
    refreshChordEditContext();
}

void ZavrinAudioProcessorEditor::refreshChordEditContext()
{
    if (isShowing() && chordSearchModal.isVisible())
    {
        processor.setChordEditContext(true, chordSearchModal.pad, true);
        return;
    }
    if (isShowing() && chordGrid.editMode)
    {
        const auto& selection = chordGrid.selection;
        processor.setChordEditContext(true, selection.count == 1 ? selection.onlyIndex : -1, false);
        return;
    }
    if (processor.chordEditActive.load())
        processor.setChordEditContext(false, -1, false);
}

void ZavrinAudioProcessorEditor::openChordSearchForPad(int pad)
{
    if (zavrin::ui::isGridPad(pad))
        chordSearchModal.openForPad(pad);
}

void ZavrinAudioProcessorEditor::handleLfoTabChosen(int tab)
{
    if (!modMatrixPanel.isVisible() || processor.engine.simplifiedMode)
        return;
    const int source = static_cast<int>(tab == 0 ? zavrin::ModSource::lfo : zavrin::ModSource::lfo2);
    auto& grid = modMatrixPanel.grid;
    // The destination chosen so far when the grid lists it, else the grid's first row.
    int destination = processor.modMatrixSelection.destination;
    const bool listed = destination >= 0 && destination < zavrin::kModDestCount
                        && grid.listsDestination(static_cast<zavrin::ModDest>(destination));
    if (!listed)
        destination = grid.destRows.empty() ? -1 : static_cast<int>(grid.destRows.front().dest);
    processor.modMatrixSelection.source = source;
    processor.modMatrixSelection.destination = destination;
    if (grid.selectedSource != source || grid.selectedDestination != destination)
    {
        grid.selectedSource = source;
        grid.selectedDestination = destination;
        grid.repaint();
    }
    modMatrixPanel.refreshControlsForSelection();
}

void ZavrinAudioProcessorEditor::followSynthModeChange(bool simplified)
{
    // A pending question about switching modes is moot now.
    if (modeMismatchModal.isVisible())
    {
        zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Close);
        modeMismatchModal.setVisible(false);
        if (modeMismatchModal.onCancel)
            modeMismatchModal.onCancel();
    }
    processor.saveGlobalSettings();

    lastSimplifiedMode = simplified;
    synthPanel.setSimplifiedMode(simplified);
    modMatrixPanel.setVisible(!simplified);
    modMatrixPanel.refreshFromProcessor();
    setBounds(getX(), getY(), zavrin::ui::kWindowBaseWidth, zavrin::ui::kWindowBaseHeight);
    resized();

    modMatrixPanel.refreshFromProcessor();
    for (int pair = 0; pair < static_cast<int>(synthPanel.simplifiedBody.modPairs.size()); ++pair)
        synthPanel.simplifiedBody.refreshModPairFromLive(pair);

    const zavrin::DirtyState dirty = processor.currentDirtyState();
    synthPanel.refreshSynthPresetSelector(true);
    chordGrid.refreshBankSelector(dirty.chordBank, true);
    phraseGrid.refreshBankSelector(dirty.phraseBank, true);
    refreshPerformanceSelector(dirty.performance, true);

    syncSynthModeButtons();
}
