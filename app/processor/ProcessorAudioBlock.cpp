// The processor's audio callback: MIDI to pad events, keyboard notes and queued records, the resets
// the message thread asked for, the host transport, and the render. Runs on the audio thread only; it
// waits for the engine lock only a few tens of microseconds, never allocates and never logs.

#include "app/processor/ZavrinAudioProcessor.h"

#include "engine/core/ParamRegistry.h"
#include "engine/core/ScopedNoDenormals.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using zavrin::AudioThreadMidi;
using zavrin::BlockPadEvents;
using zavrin::PadTarget;
using zavrin::PerformanceEvent;
using zavrin::PianoNoteBatch;

namespace
{

constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;

// The pad a map lane names: 64..127 chord pads, 128 and above phrase pads. Pads outside the grid are
// passed on as they are, and the schedule functions ignore them.
bool padForLane(std::uint32_t lane, PadTarget& target) noexcept
{
    if (lane >= zavrin::midimap::kPhrasePadBase)
    {
        target = {PadTarget::kPhrasePad, static_cast<std::int32_t>(lane - zavrin::midimap::kPhrasePadBase)};
        return true;
    }
    if (lane >= zavrin::midimap::kChordPadBase)
    {
        target = {PadTarget::kChordPad, static_cast<std::int32_t>(lane - zavrin::midimap::kChordPadBase)};
        return true;
    }
    return false;
}

// Without a binding, notes 36..51 are chord pads 1..16 and 52..67 phrase pads 1..16.
bool defaultPadForNote(int note, PadTarget& target) noexcept
{
    if (note >= 36 && note <= 51)
    {
        target = {PadTarget::kChordPad, note - 36};
        return true;
    }
    if (note >= 52 && note <= 67)
    {
        target = {PadTarget::kPhrasePad, note - 52};
        return true;
    }
    return false;
}

// A channel message whose data bytes are all present and below 0x80.
bool wellFormed(const std::uint8_t* data, int size) noexcept
{
    const std::uint8_t status = data[0];
    if (status < 0x80)
        return false;
    if (status >= 0xF0)
        return true;
    const int type = status & 0xF0;
    const int needed = (type == 0xC0 || type == 0xD0) ? 2 : 3;
    if (size < needed)
        return false;
    for (int i = 1; i < needed; ++i)
        if (data[i] >= 0x80)
            return false;
    return true;
}

bool isNoteMessage(int type) noexcept
{
    return type == 0x80 || type == 0x90;
}

// How long a block keeps trying a busy engine lock: a few tens of microseconds, and never more than
// a twentieth of the block's own time.
std::chrono::nanoseconds lockRetryBudget(double blockSeconds) noexcept
{
    constexpr double kLongest = 40e-6;
    const double seconds = std::clamp(blockSeconds / 20.0, 0.0, kLongest);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

// Whether the phrase sequencer plays or steps a phrase: what the keyboard-voice resume rule watches.
bool phraseActive(const zavrin::Engine& engine) noexcept
{
    return engine.sequencer.runningOrPreviewing();
}

} // namespace

void ZavrinAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // 1. Flush denormals for the whole call; the previous control word comes back on return.
    const zavrin::ScopedNoDenormals noDenormals;
    AudioThreadMidi& a = audioMidi;

    // 2. Block duration and start time.
    const int numSamples = std::max(0, buffer.getNumSamples());
    const double rate = sampleRate;
    const double duration = rate > 0.0 ? static_cast<double>(numSamples) / rate : 0.0;
    const auto started = std::chrono::steady_clock::now();

    // 3. Longer blocks than the work buffers are counted; the engine renders them in pieces.
    if (numSamples > zavrin::kEngineMaxBlock)
        audioThreadStats.oversizeBlocks.fetch_add(1);

    // 4. The input channel, the generation and the block's start position.
    const std::int32_t channel = a.inputChannel;
    const std::uint64_t generation = midiInputResetGeneration.load();
    const std::uint64_t blockStart = samplePosition.fetch_add(static_cast<std::uint64_t>(numSamples));

    // 5. A new input channel releases everything held through the old one.
    if (a.inputChannelSeen && a.lastInputChannel != channel)
        a.fullResetRequested = true;
    a.lastInputChannel = channel;
    a.inputChannelSeen = true;

    // 6. Resets the message thread asked for before this block, ahead of the block's own MIDI. They
    // touch only this thread's tables (the backlog, the held pads, the notification ring), so they do
    // not wait for the lock: kept for step 17, a reset asked for before the block would drop the
    // block's presses whenever the message thread happened to hold the lock for a moment (a new
    // instance, which starts with a reset pending, lost its first note that way).
    if (pendingResetBits.load() != 0)
    {
        applyPendingResetBits(false);
        raisePendingWhenNotified();
    }

    // 7. Modes for the block.
    const bool learnArmed = midiLearnArmed.load(std::memory_order_relaxed);
    const bool piano = pianoMode.load(std::memory_order_relaxed);
    const bool padMapping = !learnArmed && !chordEditActive.load(std::memory_order_relaxed) && !piano;
    const bool keyboardInput = piano && !learnArmed;

    // 8. The map tables, when the message thread published new ones.
    publishedMidiMaps.refresh(a.noteMap, a.ccMap, a.scratchNoteMap, a.scratchCcMap, a.mapGeneration);

    // 9 to 12. The MIDI passes.
    runMidiPass(midi, numSamples, blockStart, generation, padMapping, keyboardInput);

    // 13. The phrase-input release goes where the last phrase pad was let go.
    if (!a.scheduleOverflowed && !zavrin::MidiPadInput::insertPendingPhraseOff(a.blockEvents, a.pendingPhraseOff))
        a.scheduleOverflowed = true;

    // 14. A block that could not hold its events drops them and resets pad input.
    if (a.scheduleOverflowed)
    {
        a.fullResetRequested = true;
        a.blockEvents.clear();
        a.blockPianoNotes.clear();
    }

    // 15. Silence until the engine writes.
    buffer.clear();

    // 16. The engine lock, tried again for a bounded time: a holder preempted for longer loses this
    // block rather than the whole callback.
    if (!engineLock.tryLockFor(lockRetryBudget(duration)))
    {
        // The previous output fades out instead of stepping to silence.
        contendedFade.fadeOut(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
        audioThreadStats.contendedBlocks.fetch_add(1);
        ++audioThreadStats.currentContendedRun;
        if (audioThreadStats.currentContendedRun > audioThreadStats.longestContendedRun.load())
            audioThreadStats.longestContendedRun.store(audioThreadStats.currentContendedRun);
        // The block's events wait for the next locked block, at its start.
        const int blockCount = a.blockEvents.schedule.count;
        if (blockCount > 0)
        {
            if (blockCount <= zavrin::kMaxPerformanceEvents - a.backlog.events.schedule.count)
            {
                for (int i = 0; i < blockCount; ++i)
                {
                    PerformanceEvent& event = a.blockEvents.schedule.events[static_cast<std::size_t>(i)];
                    event.offset = 0;
                    a.backlog.events.appendCopy(event, a.blockEvents.sources[static_cast<std::size_t>(i)]);
                }
            }
            else
            {
                a.backlog.events.clear();
                a.fullResetRequested = true;
            }
        }
        for (int i = 0; i < a.blockPianoNotes.count; ++i)
            a.backlog.pianoNotes.add(a.blockPianoNotes.entries[static_cast<std::size_t>(i)]);
        a.backlog.pianoNotes.overflowed = a.backlog.pianoNotes.overflowed || a.blockPianoNotes.overflowed;
    }
    else
    {
        // 17. Resets asked for while this block's MIDI was read; they drop the block's events too.
        audioThreadStats.currentContendedRun = 0;
        applyPendingResetBits(true);
        raisePendingWhenNotified();

        // 18. A full reset of pad input.
        if (a.fullResetRequested)
        {
            resetPerformanceInput(true, true);
            a.blockEvents.clear();
            a.blockPianoNotes.clear();
            a.fullResetRequested = false;
            raisePendingWhenNotified();
        }

        // 19. The held chords follow a new chord octave.
        if (chordOctaveChanged.exchange(false))
            revoiceHeldChords();

        // 20. The host transport.
        followHostTransport();

        // 21. Keyboard notes, the waiting ones first.
        applyPianoNoteBatch(a.backlog.pianoNotes);
        applyPianoNoteBatch(a.blockPianoNotes);

        // 22. The render schedule: the backlog first, then this block's events when they fit.
        a.renderEvents.clear();
        for (int i = 0; i < a.backlog.events.schedule.count; ++i)
            a.renderEvents.appendCopy(a.backlog.events.schedule.events[static_cast<std::size_t>(i)],
                                      a.backlog.events.sources[static_cast<std::size_t>(i)]);
        const int blockCount = a.blockEvents.schedule.count;
        if (blockCount <= zavrin::kMaxPerformanceEvents - a.renderEvents.schedule.count)
        {
            for (int i = 0; i < blockCount; ++i)
                a.renderEvents.appendCopy(a.blockEvents.schedule.events[static_cast<std::size_t>(i)],
                                          a.blockEvents.sources[static_cast<std::size_t>(i)]);
        }
        else
        {
            resetPerformanceInput(true, true);
            a.renderEvents.clear();
            raisePendingWhenNotified();
        }
        a.backlog.events.clear();

        // 23. Render into every channel.
        for (auto& entry : a.results.entries)
            entry = {0, zavrin::ChordPressStatus::nothing};
        const zavrin::AudioBlock block{buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples};
        engine.render(block, a.renderEvents.schedule, &a.results);
        a.lastBlockSize = numSamples;
        contendedFade.rendered(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);

        // 24. Press ids for the releases of later blocks.
        a.pads.keepPressIds(a.renderEvents, a.results);

        // What the next block's MIDI pass needs without the lock.
        a.inputChannel = std::clamp<std::int32_t>(engine.midiInputChannel, 0, zavrin::kMidiChannelCount);
        a.simplifiedMode = engine.simplifiedMode;
        engineLock.unlock();
    }

    // 25. Load.
    if (duration > 0.0)
    {
        const double elapsed =
            static_cast<double>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                    .count()) /
            1e9;
        audioThreadStats.measuredBlocks.fetch_add(1);
        if (elapsed > duration)
            audioThreadStats.overrunBlocks.fetch_add(1);
        const double ratio = elapsed / duration;
        double seen = audioThreadStats.maxLoadRatio.load();
        while (ratio > seen && !audioThreadStats.maxLoadRatio.compare_exchange_weak(seen, ratio))
        {
        }
    }
}

void ZavrinAudioProcessor::runMidiPass(const juce::MidiBuffer& midi, int numSamples, std::uint64_t blockStart,
                                       std::uint64_t generation, bool padMapping, bool keyboardInput)
{
    AudioThreadMidi& a = audioMidi;
    const std::int32_t channelFilter = a.inputChannel;

    // Messages the filter lets through: a system message has channel 0.
    const auto passes = [channelFilter](std::uint8_t status) {
        const int channel = status < 0xF0 ? (status & 0x0F) + 1 : 0;
        return channelFilter == 0 || channel == channelFilter;
    };

    // 9. Whether the block holds a note on or off for the filtered channel.
    bool blockHadNotes = false;
    for (const juce::MidiMessageMetadata meta : midi)
    {
        if (meta.numBytes < 1 || meta.numBytes > 3 || !wellFormed(meta.data, meta.numBytes))
            continue;
        if (isNoteMessage(meta.data[0] & 0xF0) && passes(meta.data[0]))
        {
            blockHadNotes = true;
            break;
        }
    }

    // 10. The block's working set starts empty.
    a.blockEvents.clear();
    a.blockPianoNotes.clear();
    a.pendingPhraseOff = {};
    a.scheduleOverflowed = false;
    a.queuedRecords = 0;

    std::int32_t counted = 0;
    const auto scheduled = [&a](bool ok) {
        if (!ok)
            a.scheduleOverflowed = true;
    };

    // 11. The main pass, in buffer order.
    for (const juce::MidiMessageMetadata meta : midi)
    {
        if (meta.numBytes < 1 || meta.numBytes > 3 || !wellFormed(meta.data, meta.numBytes))
            continue;
        const std::uint8_t* data = meta.data;
        const std::uint8_t status = data[0];
        if (!passes(status))
            continue;
        const int offset = numSamples > 0 ? std::clamp(meta.samplePosition, 0, numSamples - 1) : 0;
        const int type = status & 0xF0;
        const bool channelMessage = status < 0xF0;
        const std::int32_t channel = channelMessage ? (status & 0x0F) + 1 : 0;
        const bool controlChange = type == 0xB0 && channelMessage;
        const bool allOff = controlChange && (data[1] == kAllSoundOff || data[1] == kAllNotesOff);

        if (channelMessage && !allOff)
            ++counted;

        // All sound off and all notes off.
        if (allOff)
        {
            if (runsStandalone)
            {
                a.fullResetRequested = true;
            }
            else
            {
                if (!a.pads.releaseEverything(a.blockEvents, offset, a.pendingPhraseOff))
                    a.fullResetRequested = true;
                a.blockPianoNotes.add(PianoNoteBatch::kResetBit);
            }
            zavrin::QueuedMidiEvent record;
            record.kind = zavrin::QueuedMidiEventKind::allNotesOff;
            record.channel = 1;
            record.number = runsStandalone ? 1 : 0;
            queueMidiRecord(record, offset, blockStart, generation);
            continue;
        }

        const bool noteMessage = channelMessage && isNoteMessage(type);
        const bool noteOn = noteMessage && type == 0x90 && data[2] > 0;
        const std::int32_t sourceIndex = channelMessage ? zavrin::midiSourceIndex(channel, data[1]) : -1;

        bool toQueue = true;
        if (padMapping && noteMessage && sourceIndex >= 0)
        {
            const std::uint32_t lane =
                zavrin::midimap::lane(a.noteMap[static_cast<std::size_t>(sourceIndex)], a.simplifiedMode);
            PadTarget target;
            const bool isPad = lane == zavrin::midimap::kNoBinding ? defaultPadForNote(data[1], target)
                                                                    : padForLane(lane, target);
            if (!noteOn)
            {
                // A release reaches the pad the source pressed, whatever the table says now.
                const int heldChord = a.pads.heldChordPad(true, sourceIndex);
                const int heldPhrase = a.pads.heldPhrasePad(true, sourceIndex);
                if (heldChord >= 0 || heldPhrase >= 0 || isPad)
                {
                    const PadTarget releaseTarget = heldChord >= 0    ? PadTarget{PadTarget::kChordPad, heldChord}
                                                    : heldPhrase >= 0 ? PadTarget{PadTarget::kPhrasePad, heldPhrase}
                                                                      : target;
                    scheduled(a.pads.tryScheduleNoteEvent(a.blockEvents, releaseTarget, sourceIndex, false, 0, offset,
                                                          a.pendingPhraseOff));
                    toQueue = false;
                }
                else if (lane <= zavrin::midimap::kConsumed)
                {
                    toQueue = false;
                }
            }
            else if (isPad)
            {
                scheduled(a.pads.tryScheduleNoteEvent(a.blockEvents, target, sourceIndex, true, data[2], offset,
                                                      a.pendingPhraseOff));
                toQueue = false;
            }
            else if (lane <= zavrin::midimap::kConsumed)
            {
                toQueue = false;
            }
        }
        else if (padMapping && controlChange && sourceIndex >= 0)
        {
            const std::uint32_t lane =
                zavrin::midimap::lane(a.ccMap[static_cast<std::size_t>(sourceIndex)], a.simplifiedMode);
            PadTarget target;
            const bool isPad = padForLane(lane, target);
            const int value = data[2];
            const int heldChord = a.pads.heldChordPad(false, sourceIndex);
            const int heldPhrase = a.pads.heldPhrasePad(false, sourceIndex);
            const PadTarget heldTarget = heldChord >= 0 ? PadTarget{PadTarget::kChordPad, heldChord}
                                                        : PadTarget{PadTarget::kPhrasePad, heldPhrase};
            const bool holds = heldChord >= 0 || heldPhrase >= 0;
            if (isPad)
            {
                const PadTarget used = value < 64 && holds ? heldTarget : target;
                scheduled(
                    a.pads.tryScheduleCcEvent(a.blockEvents, used, sourceIndex, value, offset, a.pendingPhraseOff));
                toQueue = false;
            }
            else if (value < 64 && holds)
            {
                scheduled(a.pads.tryScheduleCcEvent(a.blockEvents, heldTarget, sourceIndex, value, offset,
                                                    a.pendingPhraseOff));
                toQueue = false;
            }
            else if (lane == zavrin::midimap::kConsumed)
            {
                toQueue = false;
            }
        }
        if (!toQueue || !channelMessage)
            continue;

        // 8 of the pass: what goes to the message thread.
        zavrin::QueuedMidiEvent record;
        record.channel = channel;
        record.number = data[1];
        if (noteMessage)
        {
            record.kind = noteOn ? zavrin::QueuedMidiEventKind::noteOn : zavrin::QueuedMidiEventKind::noteOff;
            record.value = noteOn ? data[2] : 0;
            const bool surface =
                sourceIndex >= 0 && (a.noteMap[static_cast<std::size_t>(sourceIndex)] & zavrin::midimap::kSurfaceFlag) != 0;
            if (keyboardInput && !surface)
            {
                a.blockPianoNotes.add(PianoNoteBatch::noteEntry(data[1], record.value, noteOn));
                record.fedToPianoInput = true;
            }
        }
        else if (controlChange)
        {
            record.kind = zavrin::QueuedMidiEventKind::controlChange;
            record.value = data[2];
            record.blockHadNotes = blockHadNotes;
        }
        else
        {
            if (type == 0xD0)
                engine.modMatrix.setSource(zavrin::ModSource::aftertouch, static_cast<float>(data[1]) / 127.0f);
            continue;
        }
        queueMidiRecord(record, offset, blockStart, generation);
    }

    // 12. Wake the message thread; count the messages.
    if (a.queuedRecords > 0 || padNotifications.readyCount() > 0)
        raiseMidiDispatchPending();
    if (counted > 0)
        midiMessagesReceived.fetch_add(counted);
}

void ZavrinAudioProcessor::queueMidiRecord(zavrin::QueuedMidiEvent& record, int offset, std::uint64_t blockStart,
                                           std::uint64_t generation)
{
    record.sampleOffset = offset;
    record.samplePosition = blockStart + static_cast<std::uint64_t>(offset);
    record.generation = generation;
    if (!midiDispatchQueue.push(record))
    {
        // The message thread discards the whole queue, so no half-handled press survives.
        audioMidi.fullResetRequested = true;
        midiDispatchOverflowed.store(true);
        raiseMidiDispatchPending();
    }
    ++audioMidi.queuedRecords;
}

void ZavrinAudioProcessor::raisePendingWhenNotified()
{
    if (padNotifications.readyCount() > 0)
        raiseMidiDispatchPending();
}

void ZavrinAudioProcessor::applyPendingResetBits(bool blockEvents)
{
    const std::uint32_t bits = pendingResetBits.exchange(0);
    if (bits == 0)
        return;
    AudioThreadMidi& a = audioMidi;
    if ((bits & kResetAllBit) != 0)
    {
        resetPerformanceInput(true, false);
        if (blockEvents)
        {
            a.blockEvents.clear();
            a.blockPianoNotes.clear();
        }
        return;
    }
    const bool chords = (bits & kResetChordBit) != 0;
    const bool phrases = (bits & kResetPhraseBit) != 0;
    a.backlog.events.removeEvents(chords, phrases);
    if (blockEvents)
        a.blockEvents.removeEvents(chords, phrases);
    if (chords)
        resetChordPerformanceInput(true);
    if (phrases)
        resetPhrasePerformanceInput(true);
}

void ZavrinAudioProcessor::revoiceHeldChords()
{
    const bool voiceLeading = engine.params.targetValue(zavrin::ParamID::voiceLeading) >= 0.5f;
    const float octaveValue = engine.params.targetValue(zavrin::ParamID::chordOctave);
    const int octave = std::isfinite(octaveValue) ? static_cast<int>(std::lround(octaveValue)) : 0;
    const int size = engine.polyphony;
    zavrin::PhraseSequencer& sequencer = engine.sequencer;

    // Each chord is voiced from the voicer state saved with its own press, so voice leading goes on
    // from that press.
    const auto voiced = [&](const zavrin::AuthoredChordSource& source) {
        zavrin::ChordVoicer voicer = source.voicer;
        return voicer.voice(source.chord, source.realizations, voiceLeading, octave, size);
    };
    if (sequencer.chordArmed && sequencer.armedSource != zavrin::ChordInputSource::piano &&
        sequencer.armedAuthored.valid)
        sequencer.updateArmedChordNotes(voiced(sequencer.armedAuthored), engine.synth);
    if (sequencer.queuedChordPending && sequencer.queuedSource != zavrin::ChordInputSource::piano &&
        sequencer.queuedAuthored.valid)
        sequencer.queuedChord = voiced(sequencer.queuedAuthored);
    if (sequencer.strikeAuthored.valid)
        sequencer.strikeChord = voiced(sequencer.strikeAuthored);
}

void ZavrinAudioProcessor::followHostTransport()
{
    AudioThreadMidi& a = audioMidi;

    // 1. What the host says.
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (juce::AudioPlayHead* head = getPlayHead())
        position = head->getPosition();
    std::optional<double> bpm;
    double beat = 0.0;
    bool beatKnown = false;
    double quartersPerBar = 4.0;
    bool hostPlaying = false;
    bool barStartKnown = false;
    double barStart = 0.0;
    if (position)
    {
        if (const auto tempo = position->getBpm())
        {
            bpm = *tempo;
            if (*tempo > 0.0 && std::isfinite(*tempo))
                a.lastHostBpm = *tempo;
        }
        if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite(*ppq))
        {
            beat = *ppq;
            beatKnown = true;
        }
        if (const auto signature = position->getTimeSignature())
            if (signature->numerator >= 1 && signature->numerator <= 256 && signature->denominator >= 1 &&
                signature->denominator <= 256)
                quartersPerBar = signature->numerator * 4.0 / signature->denominator;
        hostPlaying = position->getIsPlaying();
        if (const auto bar = position->getPpqPositionOfLastBarStart(); bar && std::isfinite(*bar))
        {
            barStart = *bar;
            barStartKnown = true;
        }
    }

    // 2. The engine's host block.
    engine.hostTempo = a.lastHostBpm;
    engine.hostBeat = beat;
    engine.hostBarBeats = quartersPerBar;
    engine.hostPlaying = hostPlaying;
    engine.hostBeatKnown = beatKnown;
    engine.hostBarStartKnown = barStartKnown;
    engine.hostBarStartBeat = barStart;

    // 3. Following the host's play and stop.
    if (!position || !engine.hostTransportEnabled || runsStandalone)
    {
        a.hostTransportFollowing = false;
        return;
    }
    if (a.hostTransportFollowing && hostPlaying == a.lastHostPlaying)
        return;

    zavrin::PhraseSequencer& sequencer = engine.sequencer;
    // The engine's flag and its sequencer's transport start and stop together; both are asked, so a
    // start is never skipped while either one stands.
    const bool enginePlaying = engine.playing && sequencer.playing;
    if (!hostPlaying)
    {
        if (enginePlaying)
        {
            a.stopPosition = engine.hostPredictedBeat;
            a.stopPositionValid = true;
        }
        const bool wasActive = phraseActive(engine);
        const bool keyboardArmed = sequencer.chordArmed && sequencer.armedSource == zavrin::ChordInputSource::piano;
        engine.playing = false;
        sequencer.setPlaying(false, engine.synth, zavrin::ResumeMode::fromStart, 0.0);
        if (keyboardArmed || (wasActive && !phraseActive(engine)))
            engine.resumePianoDirectVoices();
    }
    else if (!enginePlaying)
    {
        const double tempo = bpm.value_or(0.0);
        zavrin::ResumeMode mode = zavrin::ResumeMode::fromStart;
        double offset = 0.0;
        const double engineRate = static_cast<double>(engine.sampleRate);
        if (engine.hostSyncEnabled && beatKnown && tempo > 0.0 && std::isfinite(tempo) && a.stopPositionValid &&
            engineRate > 0.0)
        {
            const double delta = beat - a.stopPosition;
            const double blockTerm = 2.0 * a.lastBlockSize / engineRate;
            const double window = tempo / 60.0 * std::max(0.05, blockTerm);
            if (std::abs(delta) <= window)
            {
                mode = zavrin::ResumeMode::resume;
                offset = delta * engineRate * 60.0 / tempo;
            }
        }
        a.stopPositionValid = false;
        const bool wasActive = phraseActive(engine);
        engine.playing = true;
        sequencer.setPlaying(true, engine.synth, mode, offset);
        if (!wasActive && phraseActive(engine) && engine.pianoInput.voiceCount > 0)
        {
            engine.stopAllPianoDirectVoices();
            const bool triggerMode = mode == zavrin::ResumeMode::resume
                                         ? false
                                         : engine.params.targetValue(zavrin::ParamID::chordTriggerMode) >= 0.5f;
            sequencer.armChord(engine.pianoInput.currentChord(), engine.synth, 0, triggerMode, 1.0f,
                               zavrin::ChordInputSource::piano, nullptr);
        }
        ++engine.playStartCount;
        engine.hostRestartPending = true;
    }
    a.lastHostPlaying = hostPlaying;
    a.hostTransportFollowing = true;
}

void ZavrinAudioProcessor::applyPianoNoteBatch(PianoNoteBatch& batch)
{
    if (batch.overflowed)
    {
        engine.stopAllPianoDirectVoices();
        engine.pianoInput.reset();
        engine.sequencer.resetChordInput(engine.synth);
        engine.voicer.reset();
    }
    for (int i = 0; i < batch.count; ++i)
    {
        const std::uint32_t entry = batch.entries[static_cast<std::size_t>(i)];
        if ((entry & PianoNoteBatch::kResetBit) != 0)
        {
            engine.stopAllPianoDirectVoices();
            engine.pianoInput.reset();
            engine.sequencer.releasePianoChord(engine.synth);
            continue;
        }
        if (!pianoMode.load(std::memory_order_relaxed))
            continue;
        const int note = static_cast<int>(entry & 0xFFu);
        if ((entry & PianoNoteBatch::kNoteOnBit) != 0)
            engine.pianoNoteOn(note, static_cast<int>((entry >> 8) & 0xFFu));
        else
            engine.pianoNoteOff(note);
    }
    batch.clear();
}
