#pragma once

#include "app/processor/MidiMapTables.h"
#include "app/processor/MidiRings.h"
#include "engine/sequencer/PerformanceSchedule.h"
#include "engine/sequencer/PhraseSequencer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zavrin
{

// The source a scheduled pad event came from, so that the press id the engine answers can be kept
// for that source's release.
struct ScheduledEventSource
{
    bool isNote = true;
    std::int32_t sourceIndex = -1; // -1: none
};

// A block's pad events beside the source of each.
struct BlockPadEvents
{
    PerformanceSchedule schedule;
    std::array<ScheduledEventSource, kMaxPerformanceEvents> sources{};

    bool full() const noexcept { return schedule.count >= kMaxPerformanceEvents; }
    // Appends a fresh event; the caller has checked for room.
    PerformanceEvent& append(PerformanceEventType type, std::int32_t offset, ScheduledEventSource source) noexcept;
    // Appends a copy of another block's event (with its source). False when full.
    bool appendCopy(const PerformanceEvent& event, ScheduledEventSource source) noexcept;
    // Drops the chord events (arm, disarm, refire) and/or the phrase events, keeping the others in
    // order with their sources.
    void removeEvents(bool chordEvents, bool phraseEvents) noexcept;
    void clear() noexcept { schedule.count = 0; }
};

// Where a phrase-input release belongs in the block once every phrase pad held by MIDI is up; a
// phrase press later in the same block cancels it.
struct PendingPhraseOff
{
    bool pending = false;
    std::int32_t scheduleIndex = 0;
    std::int32_t sampleOffset = 0;
    ScheduledEventSource source;
};

// Keyboard (piano mode) notes of a block, for the engine's keyboard input once the lock is held.
struct PianoNoteBatch
{
    static constexpr std::int32_t kCapacity = 128;
    static constexpr std::uint32_t kNoteOnBit = 1u << 16;
    static constexpr std::uint32_t kResetBit = 1u << 24;

    std::array<std::uint32_t, kCapacity> entries{};
    std::int32_t count = 0;
    bool overflowed = false;

    static constexpr std::uint32_t noteEntry(int note, int velocity, bool noteOn) noexcept
    {
        return (static_cast<std::uint32_t>(note) & 0xFFu) | ((static_cast<std::uint32_t>(velocity) & 0xFFu) << 8) |
               (noteOn ? kNoteOnBit : 0u);
    }
    // Adds an entry; a full batch is marked overflowed instead.
    void add(std::uint32_t entry) noexcept;
    void clear() noexcept
    {
        count = 0;
        overflowed = false;
    }
};

// What a pad source event names: a chord pad (kind 2) or a phrase pad (kind 3), with the pad index.
struct PadTarget
{
    static constexpr std::int32_t kChordPad = 2;
    static constexpr std::int32_t kPhrasePad = 3;
    std::int32_t kind = kChordPad;
    std::int32_t pad = -1;
};

// The pads held by each source of one kind (notes, or controllers).
struct HeldPadTables
{
    static constexpr std::size_t kCount = static_cast<std::size_t>(kMidiSourceIndexCount);

    std::array<std::int32_t, kCount> chordPad{};
    std::array<std::uint32_t, kCount> chordPressId{};
    std::array<std::uint64_t, kCount> gestureKey{};
    std::array<std::uint8_t, kCount> velocity{}; // notes only
    std::array<std::uint64_t, kCount> chordStamp{};
    std::uint64_t chordStampCounter = 0;
    std::array<std::int32_t, kCount> phrasePad{};
    std::array<std::uint64_t, kCount> phraseStamp{};
    std::uint64_t phraseStampCounter = 0;

    HeldPadTables() { clear(); }
    void clearChords() noexcept;
    void clearPhrases() noexcept;
    void clear() noexcept
    {
        clearChords();
        clearPhrases();
    }
};

// The audio thread's view of which MIDI source holds which pad: it turns presses and releases into
// pad events, keeps the press order for legato fallback (releasing the newest pad plays the one
// pressed before it again), and tells the window through the notification ring. Fixed-size tables
// only; nothing here allocates or waits.
class MidiPadInput
{
public:
    explicit MidiPadInput(PadNotificationRing& notifications) : ring(notifications) {}

    // A note press or release of `target` by note source `sourceIndex`. False when the block had no
    // room for the events it needs (then nothing changed); true otherwise, also when it changed
    // nothing.
    bool tryScheduleNoteEvent(BlockPadEvents& events, PadTarget target, int sourceIndex, bool pressed,
                              int velocity, int sampleOffset, PendingPhraseOff& pendingOff) noexcept;
    // The controller twin: 64 and above presses, below 64 releases; chords play at velocity 127.
    bool tryScheduleCcEvent(BlockPadEvents& events, PadTarget target, int sourceIndex, int value,
                            int sampleOffset, PendingPhraseOff& pendingOff) noexcept;

    // Puts the phrase-input release into the block at its recorded place. False when the block is full.
    static bool insertPendingPhraseOff(BlockPadEvents& events, const PendingPhraseOff& pendingOff) noexcept;

    // All notes off inside a host: every pad held through MIDI is released, without legato refires.
    // False when the block ran out of room (the releases stop there).
    bool releaseEverything(BlockPadEvents& events, int sampleOffset, PendingPhraseOff& pendingOff) noexcept;

    // After a render: keeps the engine's press id for every chord press or refire whose source still
    // holds that press.
    void keepPressIds(const BlockPadEvents& rendered, const ChordPressResult& results) noexcept;

    // Reset passes: release notifications for every held pad of the kind (note sources first), then
    // the tables of that kind are emptied.
    void resetChords() noexcept;
    void resetPhrases() noexcept;
    void resetAll() noexcept;

    // The pad a source holds, -1 for none.
    int heldChordPad(bool isNote, int sourceIndex) const noexcept;
    int heldPhrasePad(bool isNote, int sourceIndex) const noexcept;
    std::uint32_t heldChordPressId(bool isNote, int sourceIndex) const noexcept;
    int phrasePadHoldCount(int pad) const noexcept;

private:
    bool schedule(HeldPadTables& tables, bool isNote, PadTarget target, int sourceIndex, bool pressed,
                  float velocity, int sampleOffset, BlockPadEvents& events, PendingPhraseOff& pendingOff) noexcept;
    bool pressChord(HeldPadTables& tables, bool isNote, int pad, std::size_t slot, float velocity, int offset,
                    BlockPadEvents& events) noexcept;
    bool releaseChord(HeldPadTables& tables, bool isNote, std::size_t slot, int offset,
                      BlockPadEvents& events) noexcept;
    bool pressPhrase(HeldPadTables& tables, bool isNote, int pad, std::size_t slot, int offset,
                     BlockPadEvents& events, PendingPhraseOff& pendingOff) noexcept;
    bool releasePhrase(HeldPadTables& tables, bool isNote, std::size_t slot, int offset, BlockPadEvents& events,
                       PendingPhraseOff& pendingOff) noexcept;
    std::uint64_t nextGestureKey() noexcept;
    void notify(bool isChord, int pad, bool pressed, bool quiet) noexcept;

    PadNotificationRing& ring;
    HeldPadTables notes;
    HeldPadTables controllers;
    std::array<std::uint16_t, kPhrasePadCount> phrasePadHolds{};
    std::uint64_t gestureCounter = 0;
};

} // namespace zavrin
