// The phrase side of the phrase sequencer: which pad plays and who holds it, phrase starts at once
// or at the next phrase-quantize line, phrase hold, the last holder letting go, the transport with
// start and resume, and a change of the chord size.

#include "engine/sequencer/PhraseSequencer.h"

#include <algorithm>

namespace zavrin
{

namespace
{

int clampPad(int pad) noexcept
{
    return std::clamp(pad, 0, kPhrasePadCount - 1);
}

} // namespace

void PhraseSequencer::pressPhraseInput(int pad, SynthEngine& engine, int phraseQuantizeDivisions,
                                       PhraseInput source) noexcept
{
    pad = clampPad(pad);
    phraseInputs[static_cast<std::size_t>(pad)] |= source;
    phraseInputAny |= source;
    pressPhrase(pad, engine, phraseQuantizeDivisions);
}

void PhraseSequencer::pressPhrase(int pad, SynthEngine& engine, int phraseQuantizeDivisions) noexcept
{
    pad = clampPad(pad);
    const bool wasRunning = runningOrPreviewing();

    if (phraseQuantizeDivisions > 0 && wasRunning)
    {
        // A switch while a phrase runs waits for the next phrase-quantize line.
        if (queuedPhrasePending || queuedStartPending)
            ++phraseQueueToken; // the switch that waited is replaced
        phraseLatched = true;
        if (phraseHold)
            phraseHeld = true;
        queuedPad = pad;
        queuedPadHeld = true;
        queuedPhrasePending = true;
        phraseSwitchQueued = true;
        return;
    }

    if (phraseQuantizeDivisions > 0 && playing && hostSynced && !previewActive)
    {
        // A first start under host sync waits for the host's grid.
        if (queuedPhrasePending || queuedStartPending)
            ++phraseQueueToken; // the start that waited is replaced
        queuedPad = pad;
        queuedPadHeld = true;
        queuedStartPending = true;
        queuedStartHold = phraseHold;
        phraseSwitchQueued = true;
        return;
    }

    // A switch or a host-synced start that waited is replaced by a start now; a start left waiting
    // would later fire on its own pad.
    if (queuedPhrasePending || queuedStartPending)
        ++phraseQueueToken;
    queuedPhrasePending = false;
    queuedStartPending = false;
    queuedStartHold = false;
    queuedPadHeld = false;
    phraseSwitchQueued = false;
    phraseLatched = true;
    if (phraseHold)
        phraseHeld = true;
    startPhraseNow(pad, engine, wasRunning);
}

void PhraseSequencer::startPhraseNow(int pad, SynthEngine& engine, bool wasRunning) noexcept
{
    // The phrase takes over from a chord that sustained on its own.
    if (!wasRunning && (playing || previewActive) && chordSustaining)
    {
        engine.releaseChord();
        chordSustaining = false;
    }
    releaseAllGates(engine);
    currentPad = pad;
    displayPad = pad;
    dropStrumOnsets();
    restartPending = true;
    resyncPending = false;
    chordGridPos = 0.0;
    phraseGridPos = 0.0;
    ++phraseRestartCount;
}

void PhraseSequencer::startQueuedPhrase(SynthEngine& engine) noexcept
{
    const bool wasRunning = runningOrPreviewing();
    queuedStartPending = false;
    phraseSwitchQueued = false;
    queuedPadHeld = false;
    phraseLatched = true;
    if (queuedStartHold)
        phraseHeld = true;
    queuedStartHold = false;
    startPhraseNow(clampPad(queuedPad), engine, wasRunning);
}

void PhraseSequencer::cancelQueuedPhrase() noexcept
{
    queuedPhrasePending = false;
    queuedStartPending = false;
    phraseSwitchQueued = false;
    queuedPadHeld = false;
    ++droppedPhraseCount;
    ++phraseQueueToken;
}

int PhraseSequencer::releaseQueuedPhraseInput(int pad, PhraseInput source) noexcept
{
    // Pad numbers come from outside (MIDI maps in documents): anything outside the bank is ignored.
    if (pad < 0 || pad >= kPhrasePadCount)
        return 0;
    auto& holders = phraseInputs[static_cast<std::size_t>(pad)];
    if ((holders & source) == 0)
        return 0;
    holders = static_cast<std::uint8_t>(holders & ~source);
    if (holders != 0)
        return 0;

    if (queuedPhrasePending && pad == queuedPad && queuedPadHeld)
    {
        if (phraseHeld)
        {
            queuedPadHeld = false;
            return 2;
        }
        cancelQueuedPhrase();
        return 1;
    }
    if (queuedStartPending && pad == queuedPad && queuedPadHeld)
    {
        if (queuedStartHold)
        {
            queuedPadHeld = false;
            return 2;
        }
        cancelQueuedPhrase();
        return 1;
    }
    return 0;
}

int PhraseSequencer::refirePhraseInput(int pad, SynthEngine& engine, int phraseQuantizeDivisions,
                                       PhraseInput /*source*/) noexcept
{
    pad = clampPad(pad);
    if ((phraseLatched || phraseHeld) && pad == currentPad)
    {
        if (queuedPhrasePending && queuedPad != pad && (queuedPadHeld || !phraseHold))
            cancelQueuedPhrase();
        return 2;
    }
    if ((queuedPhrasePending || queuedStartPending) && queuedPad == pad)
        return 2;
    pressPhrase(pad, engine, phraseQuantizeDivisions);
    return phraseSwitchQueued ? 1 : 0;
}

void PhraseSequencer::releasePhraseInput(SynthEngine& engine, PhraseInput source) noexcept
{
    if ((phraseInputAny & source) == 0)
        return;
    phraseInputAny = static_cast<std::uint8_t>(phraseInputAny & ~source);
    for (auto& holders : phraseInputs)
        holders = static_cast<std::uint8_t>(holders & ~source);
    if (phraseInputAny != 0)
        return;
    lastPhraseHolderLetGo(engine);
}

void PhraseSequencer::releaseAllPhraseInput(SynthEngine& engine) noexcept
{
    phraseInputAny = 0;
    phraseInputs.fill(0);
    lastPhraseHolderLetGo(engine);
}

void PhraseSequencer::lastPhraseHolderLetGo(SynthEngine& engine) noexcept
{
    if (queuedStartPending)
    {
        if (!queuedStartHold)
            cancelQueuedPhrase();
        return;
    }
    phraseLatched = false;
    if (!phraseHeld)
        stopSteppingAndSustainChord(engine);
}

void PhraseSequencer::stopSteppingAndSustainChord(SynthEngine& engine) noexcept
{
    releaseAllGates(engine);
    displayStep = -1;
    phraseFinished = false;
    dropStrumOnsets();
    if (strikeSounding)
    {
        // The struck chord goes on sounding as the armed chord, owned by the strike's press; with no
        // chord armed any more nothing would own it, so it ends.
        const std::uint32_t pressId = strikePressId;
        const bool pressHeld = strikePressHeld;
        endChordStrike(engine, !chordArmed);
        chordSustaining = chordArmed;
        if (chordArmed)
        {
            armedPressId = pressId;
            armedPressHeld = pressHeld;
        }
    }
    else if (chordArmed && !chordSustaining)
    {
        engine.playChord(armedChord, armedVelocity);
        chordSustaining = true;
    }
    clearTriggerQueue();
}

void PhraseSequencer::setHold(bool on, SynthEngine& engine) noexcept
{
    const bool wasRunning = phraseRunning();
    phraseHold = on;
    if (on)
    {
        if (phraseLatched)
            phraseHeld = true;
        if (queuedStartPending && queuedPadHeld)
            queuedStartHold = true;
    }
    else
    {
        phraseHeld = false;
        if (queuedStartPending)
        {
            queuedStartHold = false;
            if (!queuedPadHeld)
                cancelQueuedPhrase();
        }
    }
    if (wasRunning && !phraseRunning() && !previewActive)
        stopSteppingAndSustainChord(engine);
}

void PhraseSequencer::setPlaying(bool on, SynthEngine& engine, ResumeMode mode, double position) noexcept
{
    if (on)
    {
        playing = true;
        const bool phraseKept = phraseLatched || phraseHeld;
        if (mode == ResumeMode::resume && resumable && !restartPending)
        {
            resumePending = true;
            resumePosition = position;
            displayStep = step;
            // A chord armed while the transport stood sustains on its own; the resumed phrase
            // plays it now, so the sustained notes end instead of ringing under the steps.
            if (phraseKept && chordSustaining)
            {
                engine.releaseChord();
                chordSustaining = false;
            }
        }
        else if (phraseKept || previewActive)
        {
            if (chordSustaining)
            {
                engine.releaseChord();
                chordSustaining = false;
            }
            dropStrumOnsets();
            restartPending = true;
            resyncPending = false;
            chordGridPos = 0.0;
            phraseGridPos = 0.0;
            ++phraseRestartCount;
        }
        else if (chordArmed && !chordSustaining)
        {
            engine.playChord(armedChord, armedVelocity);
            chordSustaining = true;
        }
    }
    else if (previewActive)
    {
        // The preview plays whatever the transport does.
        playing = false;
        resumable = false;
    }
    else
    {
        resumable = phraseRunning() && !phraseFinished;
        playing = false;
        releaseAllGates(engine);
        displayStep = -1;
        phraseFinished = false;
        resyncPending = false;
        endChordStrike(engine, true);
        dropStrumOnsets();
        clearTriggerQueue();
        if (chordSustaining)
        {
            engine.releaseChord();
            chordSustaining = false;
        }
    }
    updateWaitingForPlay();
}

void PhraseSequencer::updateWaitingForPlay() noexcept
{
    if (playing)
    {
        chordWaiting = false;
        phraseWaiting = false;
        return;
    }
    chordWaiting =
        chordArmed && !chordSustaining && !previewActive && armedSource == ChordInputSource::chordPad;
    phraseWaiting = phraseLatched || phraseHeld;
}

void PhraseSequencer::polyphonyChanged(SynthEngine& engine) noexcept
{
    dropStrumOnsets();
    for (auto& gate : gates)
    {
        if (gate.active && gate.voice >= static_cast<int>(voices))
        {
            engine.noteOff(gate.handle);
            gate.active = false;
        }
    }
}

} // namespace zavrin
