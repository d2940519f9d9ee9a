// The engine's performance operations on the message thread: chord pad presses, the transport,
// mapped phrase pads, the keyboard in piano mode, chord capture and the re-voicing that follows a
// polyphony change.
//
// A chord held on the keyboard is played in one of two ways. Without a phrase (and without a synced
// grid that keeps it), each key sounds its own voice directly from `pianoVoices`. While a phrase or a
// preview runs, the whole chord is armed in the sequencer instead and the direct voices are silent.
// The operations below hand the chord over in both directions: direct voices stop before the chord
// is armed, and the sequencer's chord input is reset before the voices sound again.

#include "engine/engine/Engine.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/core/ParamRegistry.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

namespace
{

using DirectNoteSlots = std::array<DirectNoteSlot, kDirectNoteSlots>;

// Freeing a slot means restoring its defaults, and the rest of the code recognises a free slot by
// a negative `note`. The handle is lost here, so a sounding note must get its `noteOff` first.
void freeSlot(DirectNoteSlot& slot) noexcept
{
    slot = DirectNoteSlot{};
}

// Ends the first directly sounding note `note` of the slots, if any.
void releaseDirectNote(DirectNoteSlots& slots, SynthEngine& synth, int note) noexcept
{
    // A negative note means "nothing to release", as in an update that dropped no note. Without
    // this return it could match a free slot, whose note is negative too, and end a stale handle.
    if (note < 0)
        return;
    for (DirectNoteSlot& slot : slots)
        if (slot.note == note)
        {
            synth.noteOff(slot.handle);
            freeSlot(slot);
            // One call ends one slot. If the same note sat in two slots, the second would go on
            // sounding until its own release.
            return;
        }
}

// Starts a note that sounds directly and keeps its handle in a free slot. A note that no slot could
// hold would sound with nothing left to end it, so without a free slot it is not started at all.
bool soundDirectNote(DirectNoteSlots& slots, SynthEngine& synth, int note, float velocity, int lane,
                     int laneCount) noexcept
{
    auto free = std::find_if(slots.begin(), slots.end(), [](const DirectNoteSlot& s) { return s.note < 0; });
    if (free == slots.end())
        return false;
    // Set only once a slot is found, so a refused note leaves it alone. `resolveControl` reads
    // this value as the matrix's velocity source.
    synth.chordVelocity = velocity;
    free->handle = synth.noteOn(note, velocity, lane, laneCount);
    free->note = note;
    return true;
}

bool chordTriggerModeOn(const Engine& engine) noexcept
{
    return engine.params.targetValue(ParamID::chordTriggerMode) >= 0.5f;
}

float curvedVelocity(const Engine& engine, float midiVelocity) noexcept
{
    return pressVelocityForDynamics(midiVelocity, engine.params.targetValue(ParamID::phraseDynamics));
}

// Rounds to the nearest whole octave, halves away from zero: 0.5 gives 1 and -1.5 gives -2. A NaN
// or infinite target gives 0, because `lround` has no defined result for it.
int chordOctave(const Engine& engine) noexcept
{
    const float octave = engine.params.targetValue(ParamID::chordOctave);
    return std::isfinite(octave) ? static_cast<int>(std::lround(octave)) : 0;
}

bool voiceLeadingOn(const Engine& engine) noexcept
{
    return engine.params.targetValue(ParamID::voiceLeading) >= 0.5f;
}

// Zero stands for no grid: callers compare the result with 0 to decide whether a chord has to
// wait.
int chordQuantizeDivisions(const Engine& engine) noexcept
{
    return quantizeDivisionsForChoice(engine.params.targetValue(ParamID::quantize));
}

bool keyboardVoicesHeld(const Engine& engine) noexcept
{
    return engine.pianoInput.voiceCount > 0;
}

// The source matters as much as the armed flag, since a chord pad can arm the sequencer as well
// and its chord must not be mistaken for the keyboard's.
bool keyboardChordArmed(const PhraseSequencer& sequencer) noexcept
{
    return sequencer.chordArmed && sequencer.armedSource == ChordInputSource::piano;
}

bool keyboardChordQueued(const PhraseSequencer& sequencer) noexcept
{
    return sequencer.queuedChordPending && sequencer.queuedSource == ChordInputSource::piano;
}

// The keyboard chord belongs to the sequencer rather than to the direct voices.
bool keyboardChordHeldBySequencer(const Engine& engine) noexcept
{
    const PhraseSequencer& sequencer = engine.sequencer;
    // The last case holds even when no phrase runs: with the host synced, the sequencer playing
    // and a chord grid chosen, key presses go to the sequencer so that they land on the grid.
    return sequencer.runningOrPreviewing() || keyboardChordArmed(sequencer) ||
           keyboardChordQueued(sequencer) ||
           (sequencer.hostSynced && sequencer.playing && chordQuantizeDivisions(engine) != 0);
}

// The null source marks a chord with no authored original behind it. Keyboard notes are literal,
// so a polyphony change trims them in `applyPolyphonyToLiteralInput` instead of voicing them
// again.
void armKeyboardChord(Engine& engine, const Chord& chord, int divisions, bool triggerMode,
                      float velocity) noexcept
{
    engine.sequencer.armChord(chord, engine.synth, divisions, triggerMode, velocity, ChordInputSource::piano,
                              nullptr);
}

// Every keyboard voice sounds directly on its own lane.
void soundKeyboardVoices(Engine& engine) noexcept
{
    // `count` is both the loop bound and the lane count given to every voice, so all the notes
    // started here agree on how many lanes there are. The clamp keeps it within the slots
    // available.
    const int count = std::clamp<int>(engine.pianoInput.voiceCount, 0, kDirectNoteSlots);
    for (int i = 0; i < count; ++i)
    {
        const PianoVoice voice = engine.pianoInput.voiceAt(i);
        soundDirectNote(engine.pianoVoices, engine.synth, voice.note,
                        curvedVelocity(engine, static_cast<float>(voice.velocity)), voice.slot, count);
    }
}

} // namespace

// Works out a press without touching the engine: the voicing runs on a copy of the voicing memory,
// and both the notes and the memory as it stands afterwards are kept in the result. `takeVoicing`
// later decides whether they still apply.
VoicedChordPress voiceChordPress(const Chord& chord, const ChordRealizationSet& realizations,
                                 const ChordPressInputs& inputs) noexcept
{
    VoicedChordPress press;
    press.chord = chord;
    press.realizations = realizations;
    press.inputs = inputs;
    press.voicerAfter = inputs.voicer;
    press.voiced = press.voicerAfter.voice(chord, realizations, inputs.voiceLeading, inputs.octave, inputs.polyphony);
    return press;
}

// Snapshot of everything a voicing depends on besides the chord itself. `takeVoicing` builds the
// same record at the moment of playing and compares the two, so a new influence on voicing has to
// be added in both places.
ChordPressInputs Engine::chordPressInputs() const noexcept
{
    return {voicer, voiceLeadingOn(*this), chordOctave(*this), polyphony};
}

Chord Engine::takeVoicing(const VoicedChordPress& press, bool voiceLeading, int octave) noexcept
{
    // The prepared voicing counts only while nothing it was based on has changed. If it was made
    // at octave 0 and the octave is 1 by now, or another chord has moved the voicing memory on,
    // the chord is voiced afresh from the present state. Either way `voicer` ends up as the memory
    // after this chord.
    if (press.inputs == ChordPressInputs{voicer, voiceLeading, octave, polyphony})
    {
        voicer = press.voicerAfter;
        return press.voiced;
    }
    return voicer.voice(press.chord, press.realizations, voiceLeading, octave, polyphony);
}

std::uint64_t Engine::playChord(const Chord& chord, float velocity) noexcept
{
    return playVoicedChord(voiceChordPress(chord, makeChordRealizationSet(chord), chordPressInputs()), velocity);
}

std::uint64_t Engine::playVoicedChord(const VoicedChordPress& press, float velocity) noexcept
{
    // The chord is recorded as authored, before voicing, so that it can be voiced again for
    // another polyphony.
    currentChord = press.chord;
    currentRealization = press.realizations;

    AuthoredChordSource source;
    source.chord = press.chord;
    source.realizations = press.realizations;
    source.valid = true;
    source.voicer = voicer; // the voicing memory as it was at the press
    const Chord voiced = takeVoicing(press, voiceLeadingOn(*this), chordOctave(*this));

    return sequencer.armChord(voiced, synth, chordQuantizeDivisions(*this), chordTriggerModeOn(*this),
                              curvedVelocity(*this, velocity), ChordInputSource::chordPad, &source) &
           kPressResultBits;
}

ChordPressStatus Engine::releaseChordPress(std::uint32_t pressId) noexcept
{
    // Read before the disarm, which may clear it. The voicing memory is reset only when this
    // release really ended the armed chord; a release that leaves a chord armed keeps the memory
    // for the next one.
    const bool wasArmed = sequencer.chordArmed;
    const ChordPressStatus status = sequencer.disarmChordPress(pressId, synth);
    // The next chord starts afresh rather than leading from one that is no longer playing.
    if (wasArmed && !sequencer.chordArmed)
        voicer.reset();
    return status;
}

std::uint64_t Engine::refireChordPad(int pad, float velocity, std::uint32_t pressId) noexcept
{
    // Checked before `pad` is used as an index into `chords` and `chordRealizations`.
    // `refireVoicedChordPad` repeats the check because it can be called directly.
    if (!isPadIndex(pad))
        return makePressResult(0, ChordPressStatus::nothing);
    const auto slot = static_cast<std::size_t>(pad);
    return refireVoicedChordPad(pad, voiceChordPress(chords[slot], chordRealizations[slot], chordPressInputs()),
                                velocity, pressId);
}

std::uint64_t Engine::refireVoicedChordPad(int pad, const VoicedChordPress& press, float velocity,
                                           std::uint32_t pressId) noexcept
{
    if (!isPadIndex(pad))
        return makePressResult(0, ChordPressStatus::nothing);
    // The same event a mapped MIDI control schedules, so that the pads and MIDI share one refire.
    PerformanceEvent event;
    event.type = PerformanceEventType::refireChord;
    event.pad = pad;
    event.pressId = pressId;
    // The dynamics curve is applied here, so the event carries the finished velocity and callers
    // pass the raw one.
    event.velocity = curvedVelocity(*this, velocity);
    event.source.chord = press.chord;
    event.source.realizations = press.realizations;
    event.source.valid = true;
    return applyScheduledChordEvent(event, chordQuantizeDivisions(*this), chordTriggerModeOn(*this),
                                    voiceLeadingOn(*this), chordOctave(*this), &press);
}

void Engine::setPlaying(bool on) noexcept
{
    hostResyncPending = false;
    // Both states are taken before the sequencer changes, because the hand-over below depends on
    // what was true before the transport command.
    const bool wasRunning = sequencer.runningOrPreviewing();
    const bool keyboardArmed = keyboardChordArmed(sequencer);

    if (on)
    {
        const bool wasPlaying = playing;
        playing = true;
        sequencer.setPlaying(true, synth, ResumeMode::fromStart, 0.0);
        // The same test `resolveControl` uses to decide whether the LFOs run. The count rises only
        // on a real stop-to-play change with something to play, and the LFO gates receive it on
        // the next control tick; a second play command while playing leaves it alone.
        const bool somethingActive = sequencer.chordArmed || sequencer.phraseLatched ||
                                     sequencer.phraseHeld ||
                                     (keyboardVoicesHeld(*this) && !sequencer.previewActive);
        if (!wasPlaying && somethingActive)
            ++playStartCount;
    }
    else
    {
        playing = false;
        sequencer.setPlaying(false, synth, ResumeMode::fromStart, 0.0);
    }

    // Stopping with a keyboard chord armed returns it to the direct voices, whether or not a
    // phrase was running. Otherwise the held keys would stay with a stopped sequencer.
    const bool keyboardArmedAndStopping = keyboardArmed && !on;
    if (wasRunning)
    {
        if (!sequencer.runningOrPreviewing() || keyboardArmedAndStopping)
            resumePianoDirectVoices();
    }
    else if (keyboardArmedAndStopping)
    {
        resumePianoDirectVoices();
    }
    else if (sequencer.runningOrPreviewing() && keyboardVoicesHeld(*this))
    {
        // Play has started a phrase while keys sound directly. The direct voices end first so the
        // chord is not heard twice, then the chord is armed with 0 divisions, without waiting for
        // a grid, and at full velocity.
        stopAllPianoDirectVoices();
        armKeyboardChord(*this, pianoInput.currentChord(), 0, chordTriggerModeOn(*this), 1.0f);
    }
}

void Engine::pressSurfacePhrase(int pad) noexcept
{
    pressPhrasePad(pad, PhraseSequencer::mappedMidi);
}

void Engine::releaseSurfacePhrase() noexcept
{
    releasePhrasePads(PhraseSequencer::mappedMidi);
}

void Engine::pressPhrasePad(int pad, PhraseSequencer::PhraseInput source) noexcept
{
    const bool wasRunning = sequencer.runningOrPreviewing();
    // Asked before the press, since the answer depends on whether the sequencer is already
    // running, and the call may itself move the keyboard chord into the sequencer.
    const int divisions = phrasePressQuantizeSteps();
    sequencer.pressPhraseInput(pad, synth, divisions, source);
    handKeyboardChordToPhrase(wasRunning);
}

void Engine::handKeyboardChordToPhrase(bool wasRunning) noexcept
{
    // Acts only on the change from silent to running. If a phrase was already running, the
    // sequencer has the chord; if the new phrase still waits for the grid,
    // `phrasePressQuantizeSteps` has already seen to it.
    if (!wasRunning && sequencer.runningOrPreviewing() && keyboardVoicesHeld(*this))
    {
        stopAllPianoDirectVoices();
        armKeyboardChord(*this, pianoInput.currentChord(), 0, chordTriggerModeOn(*this), 1.0f);
    }
}

int Engine::refirePhrasePad(int pad, PhraseSequencer::PhraseInput source) noexcept
{
    const bool wasRunning = sequencer.runningOrPreviewing();
    const int divisions = phrasePressQuantizeSteps();
    const int result = sequencer.refirePhraseInput(pad, synth, divisions, source);
    handKeyboardChordToPhrase(wasRunning);
    return result;
}

void Engine::releasePhrasePads(PhraseSequencer::PhraseInput source) noexcept
{
    const bool wasRunning = sequencer.runningOrPreviewing();
    sequencer.releasePhraseInput(synth, source);
    // The counterpart of `handKeyboardChordToPhrase`: keys still held take up their direct voices
    // again, but only if this release ended the phrase.
    if (wasRunning && !sequencer.runningOrPreviewing())
        resumePianoDirectVoices();
}

void Engine::pianoNoteOn(int note, int velocity) noexcept
{
    const PianoChordInputUpdate update = pianoInput.noteOn(note, velocity);

    if (keyboardChordHeldBySequencer(*this))
    {
        // A key that leaves the chord as it was does not arm it again, which would strike it a
        // second time.
        if (update.changed)
        {
            stopAllPianoDirectVoices();
            armKeyboardChord(*this, update.chord, pianoSelectionQuantizeSteps(), chordTriggerModeOn(*this),
                             curvedVelocity(*this, update.averageVelocity));
        }
        return;
    }

    // The note pushed out goes first, so that its slot is free for the new one.
    releaseDirectNote(pianoVoices, synth, update.droppedNote);
    // The revision rises only if a note really started. It is part of `chordStrikes` in
    // `resolveControl`, which the LFO gates use for their restart on a chord press.
    if (update.note >= 0 && soundDirectNote(pianoVoices, synth, update.note,
                                            curvedVelocity(*this, static_cast<float>(update.velocity)),
                                            update.slot, pianoInput.voiceCount))
        ++pianoInputRevision;
}

void Engine::pianoNoteOff(int note) noexcept
{
    const PianoChordInputUpdate update = pianoInput.noteOff(note);
    releaseDirectNote(pianoVoices, synth, update.droppedNote);

    const bool noteLeft = update.chord.count > 0;
    if (keyboardChordHeldBySequencer(*this))
    {
        // With chord hold the armed chord stays complete while any key is down and ends with the
        // last one. Without it, each release arms the chord again from the remaining notes:
        // letting go of one key of three leaves a two-note chord.
        if (sequencer.chordHold)
        {
            if (update.allReleased)
                sequencer.disarmChord(synth, ChordInputSource::piano);
        }
        else if (update.changed && noteLeft)
        {
            armKeyboardChord(*this, update.chord, pianoSelectionQuantizeSteps(), chordTriggerModeOn(*this),
                             1.0f);
        }
        else if (update.changed)
        {
            sequencer.disarmChord(synth, ChordInputSource::piano);
        }
        return;
    }

    if (update.changed && !noteLeft)
        sequencer.disarmChord(synth, ChordInputSource::piano);
}

// Leaves every slot free, so a second call in a row ends nothing more. Callers that arm the
// keyboard chord run this first.
void Engine::stopAllPianoDirectVoices() noexcept
{
    for (DirectNoteSlot& slot : pianoVoices)
    {
        if (slot.note >= 0)
            synth.noteOff(slot.handle);
        freeSlot(slot);
    }
}

void Engine::resumePianoDirectVoices() noexcept
{
    if (!keyboardVoicesHeld(*this))
        return;
    // On a synced grid the sequencer keeps the keyboard chord and plays it on the grid.
    if (sequencer.hostSynced && sequencer.playing && !sequencer.previewActive &&
        chordQuantizeDivisions(*this) != 0)
        return;
    // The sequencer lets go of its chord before the voices start, so the two never hold it
    // together. Leftover direct voices are ended as well: they would take up slots that
    // `soundKeyboardVoices` needs, and a note without a slot is not started.
    sequencer.resetChordInput(synth);
    stopAllPianoDirectVoices();
    soundKeyboardVoices(*this);
}

Engine::ChordCaptureUpdate Engine::chordCaptureNoteOn(int note, float velocity) noexcept
{
    const CaptureNoteResult result = chordCapture.noteOn(note);
    releaseDirectNote(captureVoices, synth, result.stopNote);
    // The lane count is the full capture capacity, not the number of keys held as in piano mode,
    // so it stays the same while the chord is being collected.
    if (result.note >= 0)
        soundDirectNote(captureVoices, synth, result.note, curvedVelocity(*this, velocity), result.slot,
                        chordCapture.capacity);
    return buildCaptureUpdate(result.allReleased);
}

Engine::ChordCaptureUpdate Engine::chordCaptureNoteOff(int note) noexcept
{
    const CaptureNoteResult result = chordCapture.noteOff(note);
    releaseDirectNote(captureVoices, synth, result.stopNote);
    return buildCaptureUpdate(result.allReleased);
}

Engine::ChordCaptureUpdate Engine::buildCaptureUpdate(bool allReleased) const noexcept
{
    ChordCaptureUpdate update;
    update.active = !chordCapture.blocked && chordCapture.heldCount != 0;
    // With a capacity of 5 and 3 notes in the window, 2 remain. Detection and the window chord
    // wait until this reaches 0.
    update.remaining = chordCapture.capacity - chordCapture.windowCount;
    update.windowFull = update.remaining == 0;

    // The capture's arrays hold six notes: never read more than that.
    const int windowNotes = std::clamp<int>(chordCapture.windowCount, 0, 6);
    if (update.windowFull)
    {
        // Detection may find no chord. `detected` then keeps its default, while the window chord
        // is still built from the raw notes.
        if (const auto detected =
                ChordLibrary::detectChord(chordCapture.window.data(), windowNotes, chordCapture.capacity))
            update.detected = *detected;
        update.windowChord =
            makeCapturedChord(chordCapture.window.data(), windowNotes, chordCapture.capacity);
    }

    std::array<std::int8_t, 6> committed{};
    // `committable` fills `committed` and is asked only after the last key is up. The chord is
    // then built with its own note count as its size, where the window chord uses the capacity.
    if (allReleased && chordCapture.committable(committed))
    {
        const int committedNotes = std::clamp<int>(chordCapture.committedCount, 0, 6);
        update.committable = true;
        update.committedChord = makeCapturedChord(committed.data(), committedNotes, committedNotes);
    }
    return update;
}

void Engine::setPolyphony(int count) noexcept
{
    // Values outside 4 to 6 are pulled in: 2 becomes 4 and 8 becomes 6. `changed` has to be worked
    // out before the assignments, and it also catches a sequencer whose count differs from the
    // engine's.
    const auto size = static_cast<PolyphonyCount>(std::clamp(count, 4, 6));
    const bool changed = size != polyphony || sequencer.voices != size;
    polyphony = size;
    sequencer.voices = size;
    synth.setChordSize(size);
    if (!changed)
        return;
    applyPolyphonyToPlayback();
    applyPolyphonyToLiteralInput(size);
}

void Engine::setRatchets(int count) noexcept
{
    const int ratchets = std::clamp(count, 1, 3);
    // Only a switch from off to on waits for the next ratchet line; a change between duplets and
    // triplets follows the running step's lines at once.
    sequencer.ratchetEngaged = ratchets > 1 && sequencer.ratchetCount < 2;
    sequencer.ratchetCount = ratchets;
}

void Engine::setLabSettings(const EffectsLabParams& settings) noexcept
{
    // Takes effect at the next control tick, when `resolveControl` copies it to `labParams` and
    // replaces `forceSympathize` with the parameter's switch.
    labSettings = settings;
}

void Engine::applyPolyphonyToPlayback() noexcept
{
    sequencer.polyphonyChanged(synth);
    // The old memory belongs to voicings of another size. From here the armed, queued and struck
    // chords are voiced in that order, each leading from the one before when voice leading is on.
    voicer.reset();
    const bool leading = voiceLeadingOn(*this);
    const int octave = chordOctave(*this);

    // A preview is voiced without voice leading, and the other chords are left as they are while
    // it runs.
    if (sequencer.previewActive)
    {
        const ChordRealizationSet realizations = makeChordRealizationSet(previewChord);
        sequencer.updateChordPreview(voicer.voice(previewChord, realizations, false, octave, polyphony),
                                     synth);
        return;
    }

    if (sequencer.chordArmed && sequencer.armedSource != ChordInputSource::piano &&
        sequencer.armedAuthored.valid)
    {
        AuthoredChordSource& armed = sequencer.armedAuthored;
        currentChord = armed.chord;
        currentRealization = armed.realizations;
        // As at a press, the memory is stored before the voicing moves it on, so the source still
        // holds the state its chord was voiced from.
        armed.voicer = voicer;
        const Chord voiced = voicer.voice(armed.chord, armed.realizations, leading, octave, polyphony);
        sequencer.updateArmedChordNotes(voiced, synth);
    }

    if (sequencer.queuedChordPending && sequencer.queuedSource == ChordInputSource::chordPad &&
        sequencer.queuedAuthored.valid)
    {
        AuthoredChordSource& queued = sequencer.queuedAuthored;
        // When a chord is queued behind an armed one, the queued chord ends up as the current one
        // because this block runs later.
        currentChord = queued.chord;
        currentRealization = queued.realizations;
        queued.voicer = voicer;
        sequencer.queuedChord = voicer.voice(queued.chord, queued.realizations, leading, octave, polyphony);
    }

    if (sequencer.strikePending && sequencer.strikeAuthored.valid)
    {
        AuthoredChordSource& strike = sequencer.strikeAuthored;
        strike.voicer = voicer;
        sequencer.strikeChord = voicer.voice(strike.chord, strike.realizations, leading, octave, polyphony);
    }
}

void Engine::applyPolyphonyToLiteralInput(int newPolyphony) noexcept
{
    // A chord half captured under the old size is abandoned. Its sounding notes are ended here,
    // since the capture no longer knows them when their keys come up.
    const DroppedNotes cancelled = chordCapture.cancel();
    for (int i = 0; i < std::clamp<int>(cancelled.count, 0, 6); ++i)
        releaseDirectNote(captureVoices, synth, cancelled.notes[static_cast<std::size_t>(i)]);
    chordCapture.capacity = std::clamp(newPolyphony, 4, 6);

    // Read before `setLimit`, which may drop voices.
    const int voicesBefore = pianoInput.voiceCount;
    const DroppedNotes dropped = pianoInput.setLimit(newPolyphony);
    // A voice the keyboard chord no longer has must not go on sounding: its key's release would
    // no longer find it.
    for (int i = 0; i < std::clamp<int>(dropped.count, 0, 6); ++i)
        releaseDirectNote(pianoVoices, synth, dropped.notes[static_cast<std::size_t>(i)]);

    if (sequencer.runningOrPreviewing())
    {
        // While the sequencer runs, only an armed keyboard chord that lost notes is updated, and
        // chord hold keeps it as it was struck.
        if (dropped.count > 0 && keyboardChordArmed(sequencer) && !sequencer.chordHold)
            sequencer.updateArmedChordNotes(pianoInput.currentChord(), synth);
        return;
    }
    if (voicesBefore >= 1)
    {
        // The held notes start again even if none was dropped. Compacting comes between stopping
        // and starting because each voice's slot becomes its lane. The higher revision counts as a
        // new chord strike for the LFO gates.
        stopAllPianoDirectVoices();
        pianoInput.compactSlots();
        soundKeyboardVoices(*this);
        ++pianoInputRevision;
    }
}

// Returns the grid a phrase press waits for, 0 meaning at once. It is not a plain query: with keys
// held on a synced grid it moves the keyboard chord into the sequencer, so call it once, just
// before the press.
int Engine::phrasePressQuantizeSteps() noexcept
{
    const int divisions = quantizeDivisionsForChoice(params.targetValue(ParamID::phraseQuantize));
    if (!keyboardVoicesHeld(*this) || sequencer.runningOrPreviewing())
        return divisions;
    // Held keys with no synced, playing grid to wait for: the phrase starts at once and
    // `handKeyboardChordToPhrase` passes the chord on.
    if (divisions == 0 || !(sequencer.playing && sequencer.hostSynced))
        return 0;
    if (keyboardChordArmed(sequencer) || keyboardChordQueued(sequencer))
        return divisions;
    // The phrase will wait for the host's grid: the keyboard chord moves into the sequencer now so
    // that the phrase finds it armed.
    stopAllPianoDirectVoices();
    armKeyboardChord(*this, pianoInput.currentChord(), 0, false, 1.0f);
    return divisions;
}

int Engine::pianoSelectionQuantizeSteps() const noexcept
{
    const int divisions = chordQuantizeDivisions(*this);
    // Only right after a phrase (re)start, before the chord grid has moved, is the host position
    // asked whether the chord can be taken at once.
    if (!(sequencer.runningOrPreviewing() && sequencer.restartPending && sequencer.chordGridPos <= 0.0))
        return divisions;
    // Without a usable host position, the distance to the grid is unknown and the chord is taken
    // at once.
    if (!(hostSyncEnabled && hostPlaying && hostBeatKnown) || divisions == 0 ||
        !hostTempoUsable(hostTempo))
        return 0;

    // One division is a whole bar; otherwise the division is a fraction of four beats, so 8 gives
    // 0.5 beat. At 48000 Hz and 120 BPM a beat is 24000 samples, which makes that grid 12000
    // samples.
    const double gridBeats = divisions == 1 ? hostBarBeats : 4.0 / divisions;
    const double samplesPerBeat = static_cast<double>(sampleRate) * 60.0 / resolveTempoBpm(true, hostTempo, 120.0f);
    const double gridSamples = gridBeats * samplesPerBeat;
    if (!(gridSamples > 0.0))
        return 0;

    // The reported bar start is preferred for a bar grid, because bars need not line up with
    // multiples of their length from beat 0. With 3-beat bars, a bar starting at beat 4 and the
    // host at beat 5, the offset is 1; counting from 0 would give 2.
    const double sinceBarStart = hostBeat - hostBarStartBeat;
    const double offsetBeats =
        hostBarStartKnown && divisions == 1 && sinceBarStart >= 0.0 && sinceBarStart < hostBarBeats
            ? sinceBarStart
            : hostBeat - std::floor(hostBeat / gridBeats) * gridBeats;
    double offsetSamples = samplesPerBeat * offsetBeats;
    // Less than half a sample before a line counts as on it. On a 12000-sample grid an offset of
    // 11999.7 becomes 12000, `fmod` gives 0, the remainder becomes 12000 and the result is 0. An
    // offset of 3000 leaves 9000 samples to go, so the chord waits.
    if (gridSamples - offsetSamples < 0.5)
        offsetSamples = gridSamples;
    double remainder = std::fmod(offsetSamples, gridSamples);
    if (remainder <= 0.0)
        remainder += gridSamples;
    // On a grid line the chord is taken at once.
    return gridSamples - remainder <= 0.5 ? 0 : divisions;
}

} // namespace zavrin
