// What the processor does on the message thread with the MIDI its audio thread handed over: the pad
// notifications, the queued records (learn input, parameters, actions, surface pads, keyboard notes
// and chord capture), the resets of pad input, the hold latches and gates, and the joystick. Also the
// map tables it publishes for the audio thread.

#include "app/processor/ZavrinAudioProcessor.h"

#include "engine/core/ParamRegistry.h"
#include "engine/voices/SimplifiedMacros.h"

#include <algorithm>
#include <cmath>

using zavrin::EngineLockGuard;
using zavrin::QueuedMidiEvent;
using zavrin::QueuedMidiEventKind;

namespace
{

// The lane a binding lookup gives a source: 0 nothing, 1 consumed, 2 a parameter or action, 64 + pad a
// chord pad, 128 + pad a phrase pad. A pad outside the grid (a damaged settings file) keeps a lane of
// its kind that names no grid pad, so that the audio thread ignores it instead of reading another pad.
std::uint32_t laneFor(const zavrin::ControllerMappingLookup& lookup) noexcept
{
    // A consumed source is settled first, so its target is never looked at.
    if (lookup.consume)
        return zavrin::midimap::kConsumed;
    const zavrin::MidiTarget& target = lookup.target;
    const bool inGrid = target.pad >= 0 && target.pad < zavrin::kChordPadCount;
    switch (target.type)
    {
        case zavrin::MidiTargetType::none:
            return zavrin::midimap::kNoBinding;
        case zavrin::MidiTargetType::chordPad:
            return zavrin::midimap::kChordPadBase + static_cast<std::uint32_t>(inGrid ? target.pad : 63);
        case zavrin::MidiTargetType::phrasePad:
            return zavrin::midimap::kPhrasePadBase + static_cast<std::uint32_t>(inGrid ? target.pad : 127);
        case zavrin::MidiTargetType::parameter:
        case zavrin::MidiTargetType::action:
            return zavrin::midimap::kOtherTarget;
    }
    return zavrin::midimap::kNoBinding;
}

// Packs the lanes of both synth modes into one word, the advanced one in the low byte and the
// simplified one in the next. Chord pad 3 bound in both gives 67 twice, 0x4343 before the flag.
std::uint32_t mapWord(const zavrin::ControllerMappingState& mapping, const zavrin::MidiSourceAddress& source)
{
    const zavrin::ControllerMappingLookup advanced = zavrin::lookupControllerMapping(mapping, source, false);
    const zavrin::ControllerMappingLookup simplified = zavrin::lookupControllerMapping(mapping, source, true);
    std::uint32_t word = laneFor(advanced) | (laneFor(simplified) << 8);
    // The surface flag follows the advanced lookup alone, and only when it found a binding.
    if (advanced.binding != nullptr && advanced.routingClass == zavrin::MidiRoutingClass::surfaceControl)
        word |= zavrin::midimap::kSurfaceFlag;
    return word;
}

// Stops every note a chord capture still sounds.
void stopCaptureVoices(zavrin::Engine& engine) noexcept
{
    // Wiping each stopped slot keeps a second call from sending noteOff for the same handle again.
    // Takes no lock itself; the callers hold it.
    for (zavrin::DirectNoteSlot& slot : engine.captureVoices)
        if (slot.note >= 0)
        {
            engine.synth.noteOff(slot.handle);
            slot = zavrin::DirectNoteSlot{};
        }
}

// A preview counts as playing too, so withResumeRule treats its end like the end of a running
// phrase.
bool phraseActive(const zavrin::Engine& engine) noexcept
{
    return engine.sequencer.runningOrPreviewing();
}

// Runs `change` under the keyboard-voice resume rule: when it ends phrase playing, the notes held on
// the MIDI keyboard sound directly again.
template <typename Change>
void withResumeRule(zavrin::Engine& engine, Change&& change)
{
    // Has to be read before the change runs; only the step from active to inactive brings the
    // direct voices back.
    const bool wasActive = phraseActive(engine);
    change();
    if (wasActive && !phraseActive(engine))
        engine.resumePianoDirectVoices();
}

} // namespace

// ---- Map tables ------------------------------------------------------------------------------------

void ZavrinAudioProcessor::rebuildSurfaceNoteMask()
{
    // Covers controllers as well as notes, whatever the name says. Every channel and number is
    // looked up anew, so this must run after each change to controllerMapping, or the audio thread
    // goes on with the old bindings.
    zavrin::MidiMapTable notes{};
    zavrin::MidiMapTable controllers{};
    for (std::int32_t channel = 1; channel <= zavrin::kMidiChannelCount; ++channel)
        for (std::int32_t number = 0; number < zavrin::kMidiNumberCount; ++number)
        {
            const auto index = static_cast<std::size_t>(zavrin::midiSourceIndex(channel, number));
            notes[index] = mapWord(controllerMapping, {zavrin::MidiSourceKind::note, channel, number});
            controllers[index] = mapWord(controllerMapping, {zavrin::MidiSourceKind::cc, channel, number});
        }
    publishedMidiMaps.publish(notes, controllers);
}

// ---- Rings -----------------------------------------------------------------------------------------

void ZavrinAudioProcessor::handlePadNotifications()
{
    // A notification without a hook for its kind is dropped, not kept for later.
    const auto deliver = [this](const zavrin::PadNotification& n) {
        const auto& hook = n.isChord ? onChordPadNotification : onPhrasePadNotification;
        if (hook)
            hook(n.pad, n.pressed, n.quiet);
    };
    // Counted once, so records that arrive during delivery wait for the next pass, which
    // drainMidiDispatch asks for at its end.
    const std::int32_t ready = padNotifications.readyCount();
    for (std::int32_t i = 0; i < ready; ++i)
        deliver(padNotifications.peek(i));
    // Moved only after the loop, because peek counts from the current read position.
    padNotifications.advance(ready);
    // A hook may reset pad input and so add notifications of its own: take the list first.
    std::vector<zavrin::PadNotification> own;
    // The swap also keeps the loop below valid: a hook that adds a notification grows the emptied
    // member, not the vector being walked.
    own.swap(messageThreadNotifications);
    for (const zavrin::PadNotification& n : own)
        deliver(n);
}

// Runs one pass over what the audio thread handed over. Queued records come before the pad
// notifications, because handling a record can itself release pads and add notifications, which
// then go out in the same pass.
void ZavrinAudioProcessor::drainMidiDispatch()
{
    if (soundChoiceChanged.load())
        touchChosenRecordings();
    if (onMidiActivity)
        onMidiActivity();
    // The exchange clears the flag before the clean-up, so an overflow that happens during it sets
    // the flag again and is caught by the check at the end.
    if (midiDispatchOverflowed.exchange(false))
    {
        // Records were lost: drop what waits and everything a block still running writes, and forget
        // every press and hold that the lost records might have ended.
        midiDispatchQueue.discardAll();
        // Records that a running block still stamps with the old number are refused later by
        // dispatchMidiEvent.
        midiInputResetGeneration.fetch_add(1);
        resetMidiActionInputs();
        handlePadNotifications();
    }
    else
    {
        // A fixed count bounds the work of one pass even while the audio thread keeps writing.
        const std::int32_t ready = midiDispatchQueue.readyCount();
        for (std::int32_t i = 0; i < ready; ++i)
        {
            // A copy: the record's slot is free for the audio thread once the index moves.
            const QueuedMidiEvent event = midiDispatchQueue.peek(i);
            dispatchMidiEvent(event);
        }
        midiDispatchQueue.advance(ready);
        handlePadNotifications();
    }
    // Whatever came in during the pass, from the audio thread or from a hook, gets a pass of its
    // own; without this it would lie there until the next MIDI event.
    if (midiDispatchQueue.readyCount() > 0 || padNotifications.readyCount() > 0 ||
        !messageThreadNotifications.empty() || midiDispatchOverflowed.load())
        raiseMidiDispatchPending();
}

// Queues a pad release, with pressed and quiet both false. The hook is not called from here
// because callers may hold engineLock; it runs later from handlePadNotifications.
void ZavrinAudioProcessor::notifyFromMessageThread(bool isChord, int pad)
{
    messageThreadNotifications.push_back({isChord, pad, false, false});
    raiseMidiDispatchPending();
}

// ---- Dispatch --------------------------------------------------------------------------------------

void ZavrinAudioProcessor::dispatchMidiEvent(const QueuedMidiEvent& event)
{
    // A record stamped before the latest reset is out of date. Stamped 7 when the counter is at 8,
    // a note on would otherwise press a pad that the reset has just let go, under bindings that
    // may have changed.
    if (event.generation != midiInputResetGeneration.load())
        return;

    // Handled ahead of the counters below, so these records are not counted as dispatched events.
    if (event.kind == QueuedMidiEventKind::allNotesOff)
    {
        if (event.number == 1)
        {
            // The standalone application: the audio thread already asked for a full reset.
            resetMidiActionInputs();
            return;
        }
        {
            // Pads and capture are let go together under one lock; the hooks and the hold setters
            // follow outside it, as the setters take the lock themselves.
            const EngineLockGuard guard(engineLock);
            releaseMappedSurfacePresses();
            stopCaptureVoices(engine);
            engine.chordCapture.reset();
        }
        if (onChordCaptureUpdate)
            onChordCaptureUpdate(chordEditPad.load(), zavrin::Engine::ChordCaptureUpdate{});
        // The hold gates and ratchets that controllers hold stay.
        bool chordGate = false;
        bool phraseGate = false;
        int factor = 1;
        // Takes away only what notes contributed and reports what is left: the two gates and the
        // ratchet factor still in force.
        const bool factorChanged = midiActionInputs.clearMidiNoteContributions(chordGate, phraseGate, factor);
        setMidiChordHold(chordGate);
        setMidiPhraseHold(phraseGate);
        if (factorChanged)
            applyRatchetFactor(factor);
        return;
    }

    // Counted before any lookup, so records that turn out to have no binding count as well.
    ++midiEventsDispatched;
    // Counted for usage analytics too, as the number of MIDI records of each minute.
    analytics.noteMidiEventHandled();
    // The note has already reached the piano input; going on would let dispatchNote hand it to the
    // engine a second time.
    if (event.fedToPianoInput)
        return;
    // Everything else counts as a note, and dispatchNote reads any kind but noteOn as a note off.
    if (event.kind == QueuedMidiEventKind::controlChange)
        dispatchControlChange(event);
    else
        dispatchNote(event);
}

void ZavrinAudioProcessor::dispatchControlChange(const QueuedMidiEvent& event)
{
    const zavrin::MidiSourceAddress source{zavrin::MidiSourceKind::cc, event.channel, event.number};
    if (!zavrin::isValidMidiSource(source))
        return;

    // While learning is armed a controller never performs: each path in this block returns.
    if (midiLearnArmed.load())
    {
        // A controller sent together with notes is not learned: it is likely part of a performance.
        if (learnTarget.type == zavrin::MidiTargetType::none || event.blockHadNotes)
            return;
        // Unlike a note, a controller may be learned for any kind of target.
        learnFromMidi(event, false, onMidiCcLearned);
        return;
    }

    // The same controller can lead elsewhere in simplified mode, so the mode is part of the
    // lookup.
    const zavrin::ControllerMappingLookup lookup =
        zavrin::lookupControllerMapping(controllerMapping, source, engine.simplifiedMode);
    if (lookup.binding == nullptr)
        return;
    const zavrin::MidiTarget& target = lookup.target;

    if (target.type == zavrin::MidiTargetType::parameter)
    {
        const auto id = zavrin::paramIdForSerializedName(target.paramId);
        // An unknown name is ignored. In simplified mode so is a parameter that the macros drive,
        // since the controller would be working against them.
        if (!id || (engine.simplifiedMode && zavrin::isSimplifiedDrivenParam(*id)))
            return;
        const zavrin::ParamSchema* schema = zavrin::paramSchemaFor(*id);
        if (schema == nullptr)
            return;
        // The host-facing value runs from 0 to 1 whatever the parameter's own range: 127 gives 1.0
        // and 64 about 0.504.
        if (auto* parameter = valueTreeState.getParameter(schema->apvtsId))
            parameter->setValueNotifyingHost(static_cast<float>(event.value) / 127.0f);
        return;
    }
    if (target.type != zavrin::MidiTargetType::action)
        return; // controllers play pads on the audio thread only

    // The usual MIDI switch threshold: 63 is released, 64 is pressed.
    const bool pressed = event.value >= 64;
    // Called for releases too, and ahead of the branches below, so that the tracker sees each
    // change of state. runAction then fires per press and not for every value a moving controller
    // sends.
    const bool newPress = midiActionInputs.updatePressed(source, pressed);
    // A gate holds for as long as it is pressed. It is either a surface control bound as one or,
    // for the legacy keyboard, controller 64, the sustain pedal. A hold action that is not a gate
    // falls through to runAction, which toggles the latch instead.
    const bool gate = (lookup.routingClass == zavrin::MidiRoutingClass::surfaceControl &&
                       lookup.behavior == zavrin::MidiInputBehavior::gate) ||
                      (lookup.routingClass == zavrin::MidiRoutingClass::legacyKeyboard && event.number == 64);
    const std::string& action = target.actionId;
    if (gate && action == "hold.chord")
    {
        // The hold follows the returned state and not `pressed`, as another source may still keep
        // the gate open. The second argument picks the hold: false for chords, true for phrases.
        setMidiChordHold(midiActionInputs.updateHoldGate(source, false, pressed));
        return;
    }
    if (gate && action == "hold.phrase")
    {
        setMidiPhraseHold(midiActionInputs.updateHoldGate(source, true, pressed));
        return;
    }
    if (action == "joystick.x" || action == "joystick.y")
    {
        // The mod wheel form runs from 0 to 1, the other from -1 to 1. There 0 gives -1 and 127
        // gives 1, while 64 gives about 0.008, so no value lands exactly on the centre.
        const float v = lookup.transform == zavrin::MidiValueTransform::unipolarModWheel
                            ? static_cast<float>(event.value) / 127.0f
                            : static_cast<float>(event.value) * 2.0f / 127.0f - 1.0f;
        setMidiJoystickAxis(action == "joystick.x", v);
        return;
    }
    if (action == "ratchet.duplet" || action == "ratchet.triplet")
    {
        int factor = 1;
        // The engine is touched only when the set of held ratchets changes the factor; `factor`
        // then carries the new one.
        if (midiActionInputs.updateRatchetGate(source, action == "ratchet.duplet" ? 2 : 3, pressed, factor))
            applyRatchetFactor(factor);
        return;
    }
    if (newPress)
        runAction(action, event);
}

void ZavrinAudioProcessor::dispatchNote(const QueuedMidiEvent& event)
{
    const bool noteOn = event.kind == QueuedMidiEventKind::noteOn;
    const zavrin::MidiSourceAddress source{zavrin::MidiSourceKind::note, event.channel, event.number};
    const std::int32_t index = zavrin::midiSourceIndex(event.channel, event.number);
    // Checked before the index is used, because `slot` addresses the per-source press arrays
    // below.
    if (index < 0)
        return;
    const auto slot = static_cast<std::size_t>(index);

    if (midiLearnArmed.load())
    {
        // Only a note on teaches, and only for a pad: notes are not learned for parameters or
        // actions.
        if (!noteOn || (learnTarget.type != zavrin::MidiTargetType::chordPad &&
                        learnTarget.type != zavrin::MidiTargetType::phrasePad))
            return;
        learnFromMidi(event, true, onMidiNoteLearned);
        return;
    }

    const zavrin::ControllerMappingLookup lookup =
        zavrin::lookupControllerMapping(controllerMapping, source, engine.simplifiedMode);
    // A bound note that is not a surface control goes on to the keyboard handling further down,
    // like a note with no binding.
    if (lookup.binding != nullptr && lookup.routingClass == zavrin::MidiRoutingClass::surfaceControl)
    {
        // A consumed note ends here and does not reach piano mode or chord capture either.
        if (lookup.consume)
            return;
        const zavrin::MidiTarget& target = lookup.target;
        if (target.type == zavrin::MidiTargetType::action)
        {
            const bool newPress = midiActionInputs.updatePressed(source, noteOn);
            // A trigger fires on each note on, even a repeated one without a note off between; the
            // other behaviours need a new press.
            const bool fires = lookup.behavior == zavrin::MidiInputBehavior::trigger ? noteOn : newPress;
            const bool gate = lookup.behavior == zavrin::MidiInputBehavior::gate;
            const std::string& action = target.actionId;
            if (gate && action == "hold.chord")
                setMidiChordHold(midiActionInputs.updateHoldGate(source, false, noteOn));
            else if (gate && action == "hold.phrase")
                setMidiPhraseHold(midiActionInputs.updateHoldGate(source, true, noteOn));
            else if (action == "ratchet.duplet" || action == "ratchet.triplet")
            {
                // Ratchets act as gates whatever behaviour the binding names: the note off is
                // passed on as well and gives the factor that remains.
                int factor = 1;
                if (midiActionInputs.updateRatchetGate(source, action == "ratchet.duplet" ? 2 : 3, noteOn, factor))
                    applyRatchetFactor(factor);
            }
            else if (action == "joystick.x" || action == "joystick.y")
                return;
            else if (fires || (gate && noteOn))
                runAction(action, event);
            return;
        }
        if (target.type == zavrin::MidiTargetType::phrasePad)
        {
            // The press arrays are shared with the audio thread, whose reset pass clears them too,
            // so they are read and written under the lock.
            const EngineLockGuard guard(engineLock);
            if (noteOn)
            {
                // One source holds at most one phrase pad. A repeated note on is ignored while the
                // slot is taken, and so is a pad outside the grid.
                if (zavrin::isPadIndex(target.pad) && surfacePhrasePad[slot] < 0)
                {
                    engine.pressSurfacePhrase(target.pad);
                    surfacePhrasePad[slot] = target.pad;
                }
                return;
            }
            const int held = surfacePhrasePad[slot];
            // Cleared before the search, which would otherwise find this source itself. If notes
            // 36 and 48 both hold pad 2, letting go of 36 still finds pad 2 in the slot of 48, and
            // the queued input stays until 48 goes too.
            surfacePhrasePad[slot] = -1;
            if (held >= 0 && std::find(surfacePhrasePad.begin(), surfacePhrasePad.end(), held) == surfacePhrasePad.end())
                engine.sequencer.releaseQueuedPhraseInput(held, zavrin::PhraseSequencer::mappedMidi);
            // The surface phrase ends only when no source holds any phrase pad.
            if (std::all_of(surfacePhrasePad.begin(), surfacePhrasePad.end(), [](std::int32_t p) { return p < 0; }))
                engine.releaseSurfacePhrase();
            return;
        }
        if (target.type == zavrin::MidiTargetType::chordPad)
        {
            if (noteOn)
            {
                if (!zavrin::isPadIndex(target.pad))
                    return;
                // Voiced before the lock is taken, from the pad's state at this moment.
                const zavrin::VoicedChordPress press = voicePadPress(target.pad);
                const EngineLockGuard guard(engineLock);
                // A second note on before the note off: the older press is let go first, since the
                // source keeps only one press id and its note off could never release the older one.
                // (Letting go may reset the voicing memory; the press is then voiced again here.)
                if (surfaceChordPressId[slot] != 0)
                    engine.releaseChordPress(surfaceChordPressId[slot]);
                const std::uint64_t result = engine.playVoicedChord(press, static_cast<float>(event.value));
                // The result carries more than the press id, so the id is taken out of it. Zero
                // means there is nothing to release later.
                surfaceChordPressId[slot] = zavrin::pressResultId(result);
                surfaceChordPad[slot] = target.pad;
                return;
            }
            const EngineLockGuard guard(engineLock);
            // Released by the stored id and not by the pad, so it ends just the press this source
            // began and leaves other presses of the same pad sounding.
            if (surfaceChordPressId[slot] != 0)
                engine.releaseChordPress(surfaceChordPressId[slot]);
            surfaceChordPressId[slot] = 0;
            surfaceChordPad[slot] = -1;
            return;
        }
        return; // parameter targets of notes do nothing
    }

    // Keyboard input: piano mode, or capturing a chord for the edited pad.
    if (pianoMode.load())
    {
        // Piano mode comes before chord capture: while it is on, keyboard notes do not reach the
        // edited pad.
        const EngineLockGuard guard(engineLock);
        if (noteOn)
            engine.pianoNoteOn(event.number, event.value);
        else
            engine.pianoNoteOff(event.number);
        return;
    }
    const int pad = chordEditPad.load();
    // Outside piano mode, keyboard notes count only while a valid pad is being edited.
    if (!chordEditActive.load() || !zavrin::isPadIndex(pad))
        return;
    zavrin::Engine::ChordCaptureUpdate update;
    zavrin::ChordSpelling spelling{};
    {
        const EngineLockGuard guard(engineLock);
        update = noteOn ? engine.chordCaptureNoteOn(event.number, static_cast<float>(event.value))
                        : engine.chordCaptureNoteOff(event.number);
        // Read under the same lock as the capture step, from the pad being edited, so that the
        // captured chord keeps that pad's spelling.
        spelling = engine.chord(pad).spelling;
    }
    if (update.windowFull)
    {
        // Set before the label is synced, so that the label is made with the spelling in place.
        update.windowChord.spelling = spelling;
        zavrin::syncCapturedChordLabel(update.windowChord);
    }
    if (update.committable)
    {
        update.committedChord.spelling = spelling;
        zavrin::syncCapturedChordLabel(update.committedChord);
    }
    // Read once, so the two commit checks below agree even if the edit context changes in between.
    const bool toSearch = chordEditToSearch.load();
    if (update.committable && !toSearch)
    {
        // A finished chord goes into the pad only outside search. In search the pad stays as it is
        // and onChordCaptured receives the chord instead.
        setChord(pad, update.committedChord);
        if (onChordPadChanged)
            onChordPadChanged(pad);
    }
    if (update.windowFull && onChordCaptured)
        onChordCaptured(update.windowChord);
    if (update.committable && toSearch && onChordCaptured)
        onChordCaptured(update.committedChord);
    // Sent after every captured note on or off, also when no chord is complete yet, and last, once
    // the pad holds a committed chord.
    if (onChordCaptureUpdate)
        onChordCaptureUpdate(pad, update);
}

// Binds the incoming note or controller to the armed target, saves, then reports the label and
// number. One input completes one learn, as the target is cleared at the end.
void ZavrinAudioProcessor::learnFromMidi(const QueuedMidiEvent& event, bool isNote,
                                         const std::function<void(const juce::String&, int)>& learned)
{
    const zavrin::MidiTarget target = learnTarget;
    bindLearnMapEntry(isNote, event.number, target);
    if (isNote)
        bindControllerNote(event.channel, event.number, target);
    else
        bindControllerCc(event.channel, event.number, target);
    // Has to follow the binding, since the saved bindings are read from controllerMapping.
    saveGlobalSettings();
    const juce::String label = labelForTarget(target);
    // Cleared before the callback, so a target that the callback sets for the next learn is not
    // wiped.
    learnTarget = {};
    if (learned)
        learned(label, event.number);
}

// Runs the one-shot form of an action. Callers invoke it on a press and not on a release; holds
// arrive here only when their binding is not a gate. An unknown action does nothing.
void ZavrinAudioProcessor::runAction(const std::string& action, const QueuedMidiEvent& event)
{
    if (action == "transport.playPause" || action == "transport.play" || action == "transport.stop")
    {
        const EngineLockGuard guard(engineLock);
        // The toggle reads `playing` under the same lock that covers the change, so the state
        // cannot flip in between.
        engine.setPlaying(action == "transport.playPause" ? !engine.playing : action == "transport.play");
    }
    else if (action == "transport.tap")
    {
        // Taps count only while the instrument keeps its own tempo.
        if (engine.hostSyncEnabled || !(sampleRate > 0.0))
            return;
        // Timed by the sample position and not by the time of dispatch, so a late message thread
        // does not bend the tempo. At 48000 Hz, taps 24000 samples apart are 500 ms apart, which
        // is 120 beats a minute. The check above keeps a zero rate out of the division.
        const double ms = static_cast<double>(event.samplePosition) * 1000.0 / sampleRate;
        if (const auto tempo = tapTempo.tap(ms))
            if (auto* parameter = valueTreeState.getParameter("global_tempo"))
            {
                // The gesture lets the host take the new tempo as one edit. setValueNotifyingHost
                // wants a value from 0 to 1, hence the conversion.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost(parameter->convertTo0to1(*tempo));
                parameter->endChangeGesture();
            }
    }
    else if (action == "transport.sync")
    {
        // The standalone application has no host to follow, so the switch does nothing there.
        if (runsStandalone)
            return;
        {
            const EngineLockGuard guard(engineLock);
            engine.hostSyncEnabled = !engine.hostSyncEnabled;
        }
        // A switch the player flips from the controller is kept like one flipped on screen.
        saveGlobalSettings();
    }
    else if (action == "hold.chord")
    {
        // Flips the saved latch, which is separate from the gate a held controller opens;
        // applyChordHold joins the two.
        setChordHold(!engine.chordHoldLatch);
        saveGlobalSettings();
    }
    else if (action == "hold.phrase")
    {
        setPhraseHold(!engine.phraseHoldLatch);
        saveGlobalSettings();
    }
    else if (action == "octave.down" || action == "octave.up")
    {
        // Octave steps move the chord octave by one and are ignored in piano mode.
        if (!pianoMode.load())
            nudgeParam("chord_octave", action == "octave.up" ? 1 : -1);
    }
    else if (action == "quantize.cycle")
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(valueTreeState.getParameter("quantize"));
        if (choice == nullptr || choice->choices.isEmpty())
            return;
        const int count = choice->choices.size();
        const int current = choice->getIndex();
        // Wraps past the end: with 5 choices, index 4 leads back to 0. The second modulo keeps the
        // result from going negative.
        const int next = ((current + 1) % count + count) % count;
        choice->setValueNotifyingHost(choice->convertTo0to1(static_cast<float>(next)));
    }
}

void ZavrinAudioProcessor::applyRatchetFactor(int factor)
{
    const EngineLockGuard guard(engineLock);
    // Skipping an equal factor spares the sequencer a needless ratchet change.
    if (engine.sequencer.ratchetCount != factor)
        engine.setRatchets(factor);
}

// ---- Surface presses and resets --------------------------------------------------------------------

void ZavrinAudioProcessor::releaseSurfaceChords(bool fromAudioThread)
{
    for (std::size_t i = 0; i < surfaceChordPressId.size(); ++i)
    {
        // Press and pad are checked apart: a slot can name a pad while its press id is 0, and the
        // listener must still hear that the pad is up. Takes no lock; the caller holds it.
        if (surfaceChordPressId[i] != 0)
            engine.releaseChordPress(surfaceChordPressId[i]);
        if (surfaceChordPad[i] >= 0)
            notifySurfaceRelease(true, surfaceChordPad[i], fromAudioThread);
        surfaceChordPressId[i] = 0;
        surfaceChordPad[i] = -1;
    }
}

void ZavrinAudioProcessor::releaseSurfacePhrases(bool fromAudioThread)
{
    for (std::int32_t& pad : surfacePhrasePad)
        if (pad >= 0)
        {
            engine.sequencer.releaseQueuedPhraseInput(pad, zavrin::PhraseSequencer::mappedMidi);
            notifySurfaceRelease(false, pad, fromAudioThread);
            // Marks the source as free, so its next note on is taken as a new press.
            pad = -1;
        }
}

void ZavrinAudioProcessor::notifySurfaceRelease(bool isChord, int pad, bool fromAudioThread)
{
    // The audio thread owns the ring's write side; the message thread keeps its own list, delivered
    // after the ring's records.
    if (fromAudioThread)
        (void)padNotifications.push({isChord, pad, false, false});
    else
        notifyFromMessageThread(isChord, pad);
}

// Lets go of the pads that mapped MIDI holds, queued presses first and the phrase input itself
// last. If that ends the phrase, keyboard notes still held sound directly again.
void ZavrinAudioProcessor::releaseSurfacePresses(bool fromAudioThread)
{
    releaseSurfaceChords(fromAudioThread);
    releaseSurfacePhrases(fromAudioThread);
    withResumeRule(engine,
                   [this] { engine.sequencer.releasePhraseInput(engine.synth, zavrin::PhraseSequencer::mappedMidi); });
}

void ZavrinAudioProcessor::releaseMappedSurfacePresses()
{
    releaseSurfacePresses(false);
}

// Clears chord, phrase, piano and capture input. The order matters: releasing the surface presses
// may bring direct piano voices back, so those are stopped after it, and the piano input is
// emptied before the last step, which may ask for a resume again.
void ZavrinAudioProcessor::resetEngineInputs(bool fromAudioThread)
{
    releaseSurfacePresses(fromAudioThread);
    engine.stopAllPianoDirectVoices();
    engine.pianoInput.reset();
    engine.sequencer.resetChordInput(engine.synth);
    engine.voicer.reset();
    stopCaptureVoices(engine);
    engine.chordCapture.reset();
    withResumeRule(engine, [this] { engine.sequencer.releaseAllPhraseInput(engine.synth); });
}

// Has two halves. The message thread resets the engine, under a lock the caller holds, and leaves
// a bit behind for the audio thread's own state. The audio thread pass clears that state and
// resets the engine only when resetInputs asks for it; on the message thread that argument has no
// effect.
void ZavrinAudioProcessor::resetPerformanceInput(bool audioThreadPass, bool resetInputs)
{
    if (!audioThreadPass)
    {
        resetEngineInputs(false);
        // Added to the bits already pending, so an earlier request that has not been served is
        // kept.
        pendingResetBits.fetch_or(kResetAllBit);
        return;
    }
    audioMidi.pads.resetAll();
    if (resetInputs)
        resetEngineInputs(true);
    audioMidi.backlog.clear();
}

// The chord half of the reset: phrases, piano notes and a running capture are left alone. Follows
// the same split between the threads as resetPerformanceInput.
void ZavrinAudioProcessor::resetChordPerformanceInput(bool audioThreadPass)
{
    if (audioThreadPass)
    {
        audioMidi.pads.resetChords();
        return;
    }
    releaseSurfaceChords(false);
    engine.sequencer.resetChordInput(engine.synth);
    engine.voicer.reset();
    pendingResetBits.fetch_or(kResetChordBit);
}

// The phrase half. The voicer keeps its memory, since only chords use it here.
void ZavrinAudioProcessor::resetPhrasePerformanceInput(bool audioThreadPass)
{
    if (audioThreadPass)
    {
        audioMidi.pads.resetPhrases();
        return;
    }
    releaseSurfacePhrases(false);
    withResumeRule(engine, [this] { engine.sequencer.releaseAllPhraseInput(engine.synth); });
    pendingResetBits.fetch_or(kResetPhraseBit);
}

// ---- Holds and joystick ----------------------------------------------------------------------------

void ZavrinAudioProcessor::applyChordHold()
{
    // Read before the change, to tell whether this call is what ends the chord. The hold is on
    // while either the latch or the MIDI gate is, so closing one does not release a chord the
    // other still holds. The caller holds the lock.
    const bool wasArmed = engine.sequencer.chordArmed;
    engine.sequencer.setChordHold(engine.chordHoldLatch || engine.midiChordHold, engine.synth);
    // The next chord is voiced afresh rather than led from one that no longer plays.
    if (wasArmed && !engine.sequencer.chordArmed)
        engine.voicer.reset();
}

void ZavrinAudioProcessor::applyPhraseHold()
{
    // Combines latch and gate as applyChordHold does. Ending the hold may stop the phrase, hence
    // the resume rule.
    withResumeRule(engine,
                   [this] { engine.sequencer.setHold(engine.phraseHoldLatch || engine.midiPhraseHold, engine.synth); });
}

void ZavrinAudioProcessor::setChordHold(bool on)
{
    const EngineLockGuard guard(engineLock);
    engine.chordHoldLatch = on;
    applyChordHold();
}

void ZavrinAudioProcessor::setMidiChordHold(bool open)
{
    const EngineLockGuard guard(engineLock);
    // Kept apart from the latch, which is what the settings store, so a gate held by a controller
    // is not saved.
    engine.midiChordHold = open;
    applyChordHold();
}

void ZavrinAudioProcessor::setPhraseHold(bool on)
{
    const EngineLockGuard guard(engineLock);
    engine.phraseHoldLatch = on;
    applyPhraseHold();
}

void ZavrinAudioProcessor::setMidiPhraseHold(bool open)
{
    const EngineLockGuard guard(engineLock);
    engine.midiPhraseHold = open;
    applyPhraseHold();
}

void ZavrinAudioProcessor::setMidiJoystickAxis(bool xAxis, float value)
{
    // std::clamp lets a NaN through, so a value that is not finite becomes the centre instead.
    const float v = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    if (xAxis)
    {
        joystickAxes.x.store(v);
        joystickAxes.xSource.store(3);
    }
    else
    {
        joystickAxes.y.store(v);
        joystickAxes.ySource.store(3);
    }
    // Both axes are sent whichever one moved, each from its stored value.
    engine.modMatrix.setSource(zavrin::ModSource::joystick1x, joystickAxes.x.load());
    engine.modMatrix.setSource(zavrin::ModSource::joystick1y, joystickAxes.y.load());
}

// Forgets what controllers and notes hold through actions. The player's own latches stay, because
// each hold is worked out again from its latch with the MIDI gate closed. It takes the lock
// itself, so callers run it after their locked block.
void ZavrinAudioProcessor::resetMidiActionInputs()
{
    int factor = 1;
    const bool factorChanged = midiActionInputs.clearMidiContributions(factor);
    {
        const EngineLockGuard guard(engineLock);
        engine.midiChordHold = false;
        applyChordHold();
    }
    {
        const EngineLockGuard guard(engineLock);
        engine.midiPhraseHold = false;
        applyPhraseHold();
    }
    if (factorChanged)
        applyRatchetFactor(factor);
}
