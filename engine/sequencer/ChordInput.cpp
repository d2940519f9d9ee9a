// The chord side of the phrase sequencer: which chord is armed, how a press is armed at once or
// waits for the next chord-quantize line, the chord strike, chord hold, release by press id,
// refire, the piano chord, the chord preview and the reset of all chord input.

#include "engine/core/FixedText.h"
#include "engine/sequencer/PhraseSequencer.h"

namespace zavrin
{

namespace
{

// Two chords are the same chord for the strike rule when a press of one would sound like the other.
bool sameStrikeChord(const Chord& a, const Chord& b) noexcept
{
    // The notes themselves are left out here, so two voicings of one named chord still match.
    // armChordPress then compares their authored sources to decide which voicing the strike plays.
    if (!fixedNameEquals<16>(a.name, b.name) || a.shape != b.shape || a.noRoot != b.noRoot ||
        a.inversion != b.inversion || a.captured != b.captured || a.inversionBasis != b.inversionBasis)
        return false;
    // A captured chord is told apart by its actual notes, so count and notes must match as well as
    // the name and shape.
    if (a.captured)
        return a.count == b.count && a.notes == b.notes;
    return true;
}

} // namespace

std::uint32_t PhraseSequencer::takePressId() noexcept
{
    // The member holds the id handed out last, because it advances before it is returned. An id of
    // 0 stands for "no press" in every press slot.
    nextPressId = nextChordPressId(nextPressId);
    return nextPressId;
}

void PhraseSequencer::dropQueuedChord() noexcept
{
    // The token and the drop count move only when a chord was really waiting. On an empty queue
    // the call merely clears flags, so callers need no check of their own.
    if (queuedChordPending)
    {
        ++droppedChordCount;
        ++chordQueueToken;
    }
    queuedChordPending = false;
    chordPressQueued = false;
    queuedPressId = 0;
    queuedPressHeld = false;
}

// Withdraws a strike that still waits for its line and leaves a sounding one alone.
// chordPressQueued is not touched: armChordPress sets it on either path that follows its call.
void PhraseSequencer::cancelPendingStrike() noexcept
{
    if (!strikePending)
        return;
    ++chordQueueToken;
    strikePending = false;
    strikeChord = Chord{};
    // A strike that already sounds keeps its press (the latest strike press, which took it over):
    // that press's release is what ends it.
    if (strikeSounding)
        return;
    strikePressId = 0;
    strikePressHeld = false;
}

// Forgets the armed press and silences the chord by whichever route it sounds: the step gates
// while a phrase or preview runs, the sustained synth chord otherwise. The armedChord value stays,
// so chordArmed is what tells whether it counts.
void PhraseSequencer::disarmAndReleaseChord(SynthEngine& engine) noexcept
{
    chordArmed = false;
    armedPressId = 0;
    armedPressHeld = false;
    if (runningOrPreviewing())
    {
        releaseAllGates(engine);
        // The rest of a strum in flight belongs to the released chord: it must not start afterwards.
        dropStrumOnsets();
        displayStep = -1;
    }
    else if (chordSustaining)
    {
        engine.releaseChord();
        chordSustaining = false;
    }
}

std::uint64_t PhraseSequencer::armChord(const Chord& chord, SynthEngine& engine, int chordQuantizeDivisions,
                                        bool triggerMode, float velocity, ChordInputSource source,
                                        const AuthoredChordSource* authored) noexcept
{
    return armChordPress(chord, engine, chordQuantizeDivisions, triggerMode, velocity, source, authored,
                         true);
}

// A press ends in one of three ways: as a strike on the chord that already plays, as a chord
// waiting for the next line, or as the armed chord at once. A strike and a chord never wait
// together, since each path cancels the other's wait. The result carries the press id with its
// status, and that id is what a later release must name.
std::uint64_t PhraseSequencer::armChordPress(const Chord& chord, SynthEngine& engine,
                                             int chordQuantizeDivisions, bool triggerMode, float velocity,
                                             ChordInputSource source, const AuthoredChordSource* authored,
                                             bool allowStrike) noexcept
{
    chordTriggerMode = triggerMode;
    const bool hasAuthored = authored != nullptr && authored->valid;

    // The playing chord pressed again while its phrase runs: strike the whole chord.
    if (!triggerMode && source == ChordInputSource::chordPad && allowStrike && !previewActive &&
        !phraseFinished && chordArmed && phraseRunning() && sameStrikeChord(chord, armedChord))
    {
        // The strike takes its own id and armedPressId keeps the earlier one, so the releases of
        // the two presses can be told apart.
        strikePressId = takePressId();
        strikePressHeld = true;
        if (chordHold)
            chordHoldLatched = true;
        // A different authored voicing is only stored here, so the phrase keeps the old one until
        // the strike sounds. Otherwise strikeAuthored is marked invalid, which makes
        // startChordStrike strike armedChord as it is.
        if (hasAuthored && !sameAuthoredVoicingSource(*authored, armedAuthored))
        {
            strikeChord = chord;
            strikeAuthored = *authored;
        }
        else
        {
            strikeChord = Chord{};
            strikeAuthored.valid = false;
        }
        strikeVelocity = velocity;
        // Remembered for the release: with hold latched, a waiting quantized strike has its
        // release deferred to the line instead of being dropped.
        strikeQuantized = chordQuantizeDivisions >= 1;
        strikeReleaseDeferred = false;
        // A press that waited (another chord, or an earlier strike) is replaced by this one.
        if (queuedChordPending || strikePending)
            ++chordQueueToken;
        queuedChordPending = false;
        queuedPressId = 0;
        queuedPressHeld = false;
        if (chordQuantizeDivisions < 1)
        {
            startChordStrike(engine);
            return makePressResult(strikePressId, ChordPressStatus::armed);
        }
        strikePending = true;
        chordPressQueued = true;
        return makePressResult(strikePressId, ChordPressStatus::queued);
    }

    // From here the press is a new chord and not a strike. A strike left waiting would still fire
    // on the line, just before the chord that replaces it.
    cancelPendingStrike();

    // A press waits only when something is moving that can reach a line. With 4 divisions but no
    // phrase or preview running and no playing synced host, the chord sounds at once.
    if (chordQuantizeDivisions >= 1 && (runningOrPreviewing() || (playing && hostSynced)))
    {
        if (queuedChordPending)
            ++chordQueueToken; // the press that waited is replaced
        queuedPressId = takePressId();
        queuedPressHeld = true;
        if (chordHold)
            chordHoldLatched = true;
        // The chord is stored with its velocity, source and authored voicing, while the armed
        // chord and its press stay in force until applyQueuedChordIfAny moves this one over.
        queuedChord = chord;
        queuedVelocity = velocity;
        queuedSource = source;
        if (hasAuthored)
            queuedAuthored = *authored;
        else
            queuedAuthored.valid = false;
        queuedChordPending = true;
        chordPressQueued = true;
        return makePressResult(queuedPressId, ChordPressStatus::queued);
    }

    if (queuedChordPending)
        ++chordQueueToken; // the press that waited is replaced by one that sounds now
    queuedChordPending = false;
    chordPressQueued = false;
    queuedPressId = 0;
    queuedPressHeld = false;
    armedPressId = takePressId();
    armedPressHeld = true;
    if (chordHold)
        chordHoldLatched = true;
    applyArmedChord(chord, engine, velocity, source);
    // This must follow applyArmedChord, which marks armedAuthored invalid for every chord it arms.
    if (hasAuthored)
        armedAuthored = *authored;
    return makePressResult(armedPressId, ChordPressStatus::armed);
}

void PhraseSequencer::applyArmedChord(const Chord& chord, SynthEngine& engine, float velocity,
                                      ChordInputSource source) noexcept
{
    ++chordRevision;
    // A strike belongs to the chord being replaced, so it is ended and its synth chord released
    // before the new chord is stored or played.
    endChordStrike(engine, true);
    armedChord = chord;
    armedVelocity = velocity;
    armedSource = source;
    armedAuthored.valid = false;
    chordArmed = true;
    if (runningOrPreviewing())
    {
        // The steps pick the new chord up; in trigger mode, or after a single pass, the phrase
        // starts again from its loop start.
        if (chordTriggerMode || phraseFinished)
        {
            dropStrumOnsets();
            restartPending = true;
        }
        return;
    }
    // No steps are running to sound the chord, so the synth sustains it. chordSustaining tells
    // disarmAndReleaseChord that there is a chord to release.
    engine.playChord(armedChord, velocity);
    chordSustaining = true;
}

const AuthoredChordSource* PhraseSequencer::pressAuthoredSource(std::uint32_t pressId) const noexcept
{
    // Empty press slots hold 0, so without this test an id of 0 would match one of them.
    if (pressId == 0)
        return nullptr;
    if (pressId == armedPressId)
        return &armedAuthored;
    if (pressId == queuedPressId)
        return &queuedAuthored;
    // A strike without a voicing of its own plays the armed chord, so the armed source answers for
    // it. The id counts only while the strike sounds or waits.
    if (pressId == strikePressId && (strikeSounding || strikePending))
        return strikeAuthored.valid ? &strikeAuthored : &armedAuthored;
    return nullptr;
}

// Replays a chord for a pad that is already held, but only if its authored voicing has changed. An
// id that no slot holds is treated as a fresh press.
std::uint64_t PhraseSequencer::refireChord(const Chord& chord, SynthEngine& engine,
                                           int chordQuantizeDivisions, bool triggerMode, float velocity,
                                           std::uint32_t pressId,
                                           const AuthoredChordSource* authored) noexcept
{
    const bool hasAuthored = authored != nullptr && authored->valid;
    if (const AuthoredChordSource* current = pressAuthoredSource(pressId))
    {
        // The press already has this voicing, or no voicing was given to compare, so nothing is
        // replayed and the caller keeps its old id.
        if (!hasAuthored || sameAuthoredVoicingSource(*authored, *current))
            return makePressResult(pressId, ChordPressStatus::refireSkipped);
        if (pressId == armedPressId)
        {
            // The old press gives up the armed chord without silencing it. If the new press has to
            // wait for a line, the old voicing sounds until then.
            armedPressId = 0;
            armedPressHeld = false;
        }
        else if (pressId == strikePressId)
        {
            // The caller hands the pad the new press: a strike left with the old one would have
            // nobody to end it.
            endChordStrike(engine, true);
        }
    }
    // Striking is switched off because the strike rule ignores the notes of a chord that is not
    // captured: a new voicing of the same chord would pass as a repeat and only strike.
    return armChordPress(chord, engine, chordQuantizeDivisions, triggerMode, velocity,
                         ChordInputSource::chordPad, authored, false);
}

void PhraseSequencer::startChordStrike(SynthEngine& engine) noexcept
{
    // This is where a strike's own voicing becomes the armed chord, so the phrase goes on with it
    // after the strike.
    if (strikeAuthored.valid)
    {
        armedChord = strikeChord;
        armedAuthored = strikeAuthored;
        armedSource = ChordInputSource::chordPad;
    }
    strikeChord = Chord{};
    strikeAuthored.valid = false;
    // Step notes and the rest of a strum are cleared before the whole chord is played, so they do
    // not sound on top of the strike.
    releaseAllGates(engine);
    dropStrumOnsets();
    armedVelocity = strikeVelocity;
    engine.playChord(armedChord, armedVelocity);
    ++chordRevision;
    strikeSounding = true;
    strikePending = false;
    // The flag is shared with the waiting chord, so it is cleared only when no chord waits.
    if (!queuedChordPending)
        chordPressQueued = false;
}

// Ends a strike in any state, sounding, waiting or with a deferred release, and does nothing
// without one. The armed chord stays armed. With releaseSynth false only the state is cleared and
// the synth chord is left to the caller.
void PhraseSequencer::endChordStrike(SynthEngine& engine, bool releaseSynth) noexcept
{
    if (!strikeSounding && !strikePending && !strikeReleaseDeferred)
        return;
    if (strikeSounding && releaseSynth)
        engine.releaseChord();
    if (strikePending)
        ++chordQueueToken; // ended before its line: it never struck
    if (strikePending && !queuedChordPending)
        chordPressQueued = false;
    strikeSounding = false;
    strikePending = false;
    strikeReleaseDeferred = false;
    strikePressId = 0;
    strikePressHeld = false;
    strikeChord = Chord{};
    strikeAuthored.valid = false;
}

void PhraseSequencer::applyQueuedChordIfAny(SynthEngine& engine) noexcept
{
    if (!queuedChordPending)
        return;
    // The held state moves along with the id. A pad let go under a latched hold therefore arrives
    // as an armed press that is no longer held, and setChordHold can release it when hold is
    // switched off.
    armedPressId = queuedPressId;
    armedPressHeld = queuedPressHeld;
    queuedPressId = 0;
    queuedPressHeld = false;
    applyArmedChord(queuedChord, engine, queuedVelocity, queuedSource);
    if (queuedAuthored.valid)
        armedAuthored = queuedAuthored;
    queuedAuthored.valid = false;
    queuedChordPending = false;
    chordPressQueued = false;
}

void PhraseSequencer::applyChordQuantizeLine(SynthEngine& engine) noexcept
{
    if (strikePending)
    {
        // The strike sounds even if its pad was let go before the line. The deferred release is
        // carried out straight after it, in the same call.
        startChordStrike(engine);
        if (strikeReleaseDeferred)
            endChordStrike(engine, true);
    }
    else if (strikeReleaseDeferred)
    {
        endChordStrike(engine, true);
    }
    applyQueuedChordIfAny(engine);
}

// Finds the slot that holds the id and ends only what that press keeps alive. A latched hold turns
// most releases into a cleared held flag, but a strike that already sounds ends regardless.
ChordPressStatus PhraseSequencer::disarmChordPress(std::uint32_t pressId, SynthEngine& engine) noexcept
{
    if (pressId == 0)
        return ChordPressStatus::nothing;

    if (pressId == strikePressId)
    {
        ChordPressStatus status = ChordPressStatus::waitingPressDropped;
        if (strikeSounding)
        {
            status = ChordPressStatus::released;
        }
        else if (!strikePending)
        {
            // The strike of this id has neither a sound nor a wait left, so only the stale id is
            // cleared.
            strikePressId = 0;
            strikePressHeld = false;
            return ChordPressStatus::nothing;
        }
        else if (strikeQuantized && chordHoldLatched)
        {
            strikeReleaseDeferred = true;
            strikePressHeld = false;
            return ChordPressStatus::releaseHeld;
        }
        // This also clears the strike's held flag, so the test below looks at the other presses.
        // If press 5 armed the chord and is still held while press 6 strikes, releasing 6 ends the
        // strike and the chord stays armed.
        endChordStrike(engine, true);
        if (chordHoldLatched || armedPressHeld || anyChordPressHeld() || !chordArmed)
            return status;
        disarmAndReleaseChord(engine);
        return status;
    }

    if (pressId == queuedPressId)
    {
        if (chordHoldLatched)
        {
            // The chord still waits and will be armed on its line. Only the held flag goes, so
            // switching hold off can drop it.
            queuedPressHeld = false;
            return ChordPressStatus::releaseHeld;
        }
        dropQueuedChord();
        // The waiting chord never sounded, but an older one may. It stays while its own press or a
        // strike is held and ends here otherwise. The status is the same in both cases.
        if (armedPressHeld || strikePressHeld || !chordArmed)
            return ChordPressStatus::waitingPressDropped;
        disarmAndReleaseChord(engine);
        return ChordPressStatus::waitingPressDropped;
    }

    if (pressId == armedPressId)
    {
        if (chordHoldLatched)
        {
            armedPressHeld = false;
            return ChordPressStatus::releaseHeld;
        }
        disarmAndReleaseChord(engine);
        return ChordPressStatus::released;
    }

    // The id of a press that was replaced matches no slot, so its late release cannot end the
    // chord that took its place.
    return ChordPressStatus::nothing;
}

void PhraseSequencer::disarmChord(SynthEngine& engine, ChordInputSource source) noexcept
{
    // This release names no press, so all three held flags go first, even when a latched hold
    // keeps the chord sounding.
    armedPressHeld = false;
    queuedPressHeld = false;
    strikePressHeld = false;
    if (strikeSounding)
        endChordStrike(engine, true);
    else if (strikePending)
    {
        if (strikeQuantized && chordHoldLatched)
            strikeReleaseDeferred = true;
        else
            endChordStrike(engine, true);
    }
    if (chordHoldLatched)
        return;
    if (source == ChordInputSource::piano)
    {
        // A piano release ends only piano chords. A chord armed from a pad stays, as does a
        // waiting pad chord.
        if (queuedChordPending && queuedSource == ChordInputSource::piano)
            dropQueuedChord();
        if (!(chordArmed && armedSource == ChordInputSource::piano))
            return;
    }
    disarmAndReleaseChord(engine);
}

void PhraseSequencer::releasePianoChord(SynthEngine& engine) noexcept
{
    const bool queuedPiano = queuedChordPending && queuedSource == ChordInputSource::piano;
    const bool armedPiano = chordArmed && armedSource == ChordInputSource::piano;
    // The held flags are cleared before the latch is tested, so a piano chord kept by hold is no
    // longer held and ends when hold is switched off.
    if (queuedPiano)
        queuedPressHeld = false;
    if (armedPiano)
        armedPressHeld = false;
    if (chordHoldLatched)
        return;
    if (queuedPiano)
        dropQueuedChord();
    if (armedPiano)
        disarmAndReleaseChord(engine);
}

// chordHold is the switch, and chordHoldLatched records that a press was made or held while it was
// on. Releases look at the latch alone, so switching hold on with nothing held changes nothing
// until the next press.
void PhraseSequencer::setChordHold(bool on, SynthEngine& engine) noexcept
{
    if (on)
    {
        chordHold = true;
        if (anyChordPressHeld())
            chordHoldLatched = true;
        return;
    }
    const bool wasLatched = chordHoldLatched;
    chordHold = false;
    chordHoldLatched = false;
    // A press still held keeps its chord, and its own release ends it now that the latch is gone.
    // Without a latch, hold was keeping nothing.
    if (!wasLatched || anyChordPressHeld())
        return;
    endChordStrike(engine, true);
    dropQueuedChord();
    if (chordArmed)
        disarmAndReleaseChord(engine);
}

void PhraseSequencer::updateArmedChordNotes(const Chord& chord, SynthEngine& engine) noexcept
{
    if (!chordArmed)
        return;
    armedChord = chord;
    if (runningOrPreviewing())
    {
        // Steps take the new notes from armedChord by themselves, but a sounding strike was played
        // as a whole chord and has to be played again.
        if (strikeSounding)
            engine.playChord(chord, strikeVelocity);
        return;
    }
    engine.playChord(armedChord, armedVelocity);
    chordSustaining = true;
}

void PhraseSequencer::startChordPreview(const Chord& chord, SynthEngine& engine) noexcept
{
    endChordStrike(engine, true);
    releaseAllGates(engine);
    // The preview counts as running before the chord is armed, so arming plays no sustained chord:
    // the preview phrase sounds it.
    previewActive = true;
    // The preview is armed at full velocity and as a pad chord, so a piano release does not end
    // it.
    applyArmedChord(chord, engine, 1.0f, ChordInputSource::chordPad);
    dropStrumOnsets();
    restartPending = true;
    resyncPending = false;
    resumable = false;
}

void PhraseSequencer::updateChordPreview(const Chord& chord, SynthEngine& engine) noexcept
{
    if (!previewActive)
        return;
    armedChord = chord;
    if (strikeSounding)
        engine.playChord(chord, strikeVelocity);
}

void PhraseSequencer::stopChordPreview(SynthEngine& engine) noexcept
{
    // Without this test a stray call would disarm and silence a chord that has nothing to do with
    // the preview.
    if (!previewActive)
        return;
    releaseAllGates(engine);
    displayStep = -1;
    chordArmed = false;
    previewActive = false;
}

void PhraseSequencer::resetChordInput(SynthEngine& engine) noexcept
{
    // A waiting strike moves the token inside endChordStrike, so only the waiting chord is counted
    // here.
    if (queuedChordPending)
        ++chordQueueToken;
    endChordStrike(engine, true);
    releaseAllGates(engine);
    dropStrumOnsets();
    // endChordStrike releases the synth only for a sounding strike, so this call covers a
    // sustained chord too.
    engine.releaseChord();
    chordArmed = false;
    chordSustaining = false;
    armedPressId = 0;
    armedPressHeld = false;
    queuedPressId = 0;
    queuedPressHeld = false;
    strikePressId = 0;
    strikePressHeld = false;
    // Only the latch is cleared. The hold switch keeps its setting and latches again on the next
    // press.
    chordHoldLatched = false;
    queuedChordPending = false;
    queuedAuthored.valid = false;
    chordPressQueued = false;
    strikeSounding = false;
    strikePending = false;
    strikeReleaseDeferred = false;
    strikeQuantized = false;
    strikeChord = Chord{};
    strikeAuthored.valid = false;
    previewActive = false;
    // Resetting the chords does not stop a running phrase, so its step display is left alone.
    if (!phraseRunning())
        displayStep = -1;
}

void PhraseSequencer::clearTriggerQueue() noexcept
{
    // A pad still held on a chord or strike that waited keeps a press that reaches the armed chord
    // when no other held pad owns it: its release must still be able to end what sounds.
    if (chordArmed && !armedPressHeld)
    {
        // The waiting press takes over the armed slot before dropQueuedChord clears its id. Its
        // release then reaches the chord that sounds, although the chord it asked for is dropped.
        if (queuedChordPending && queuedPressHeld)
        {
            armedPressId = queuedPressId;
            armedPressHeld = true;
        }
        else if (strikePending && strikePressHeld)
        {
            armedPressId = strikePressId;
            armedPressHeld = true;
        }
    }
    dropQueuedChord();
    if (strikePending)
        ++chordQueueToken;
    // A waiting phrase and a waiting start count as one drop: with both pending, the count and the
    // token still move by 1.
    if (queuedPhrasePending || queuedStartPending)
    {
        ++droppedPhraseCount;
        ++phraseQueueToken;
    }
    queuedPhrasePending = false;
    queuedStartPending = false;
    queuedStartHold = false;
    chordPressQueued = false;
    phraseSwitchQueued = false;
    queuedPadHeld = false;
    strikePending = false;
    strikeReleaseDeferred = false;
    strikePressId = 0;
    strikePressHeld = false;
    strikeChord = Chord{};
    strikeAuthored.valid = false;
}

} // namespace zavrin
