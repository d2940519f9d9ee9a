#pragma once

#include "app/processor/MidiMapTables.h"
#include "app/processor/MidiPadInput.h"
#include "app/processor/MidiRings.h"

#include <cstdint>

namespace zavrin
{

// Pad events and keyboard notes of blocks that found the engine lock busy, replayed at the start of
// the next locked block.
struct PendingEventBacklog
{
    BlockPadEvents events;
    PianoNoteBatch pianoNotes;

    void clear() noexcept
    {
        events.clear();
        pianoNotes.clear();
    }
};

// Everything the audio callback keeps between blocks and works on, owned by the processor and
// touched only by the audio thread (the engine state it copies is read under the engine lock).
struct AudioThreadMidi
{
    explicit AudioThreadMidi(PadNotificationRing& ring) : pads(ring) {}

    MidiPadInput pads;
    PendingEventBacklog backlog;

    // The map tables as last copied, with their generation, and the copy in progress.
    MidiMapTable noteMap{};
    MidiMapTable ccMap{};
    MidiMapTable scratchNoteMap{};
    MidiMapTable scratchCcMap{};
    std::uint64_t mapGeneration = 0;

    // Engine settings the MIDI pass needs before the lock is tried, copied at every locked block:
    // the input channel (0 all) and the synth mode that picks a map lane.
    std::int32_t inputChannel = 0;
    bool simplifiedMode = false;
    std::int32_t lastInputChannel = 0;
    bool inputChannelSeen = false;

    bool fullResetRequested = false;

    // The block's working set.
    BlockPadEvents blockEvents;
    PianoNoteBatch blockPianoNotes;
    PendingPhraseOff pendingPhraseOff;
    BlockPadEvents renderEvents;
    ChordPressResult results;
    bool scheduleOverflowed = false;
    std::int32_t queuedRecords = 0;

    // Host transport follower.
    bool hostTransportFollowing = false;
    bool lastHostPlaying = false;
    double lastHostBpm = 0.0;
    bool stopPositionValid = false;
    double stopPosition = 0.0; // beats
    std::int32_t lastBlockSize = 0;
};

} // namespace zavrin
