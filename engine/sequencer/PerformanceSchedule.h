#pragma once

#include "engine/chords/AuthoredChordSource.h"
#include "engine/chords/Chord.h"
#include "engine/sequencer/ChordPress.h"

#include <array>
#include <cstdint>

namespace zavrin
{

inline constexpr int kMaxPerformanceEvents = 16;

// What a scheduled pad event asks for.
enum class PerformanceEventType : std::uint8_t
{
    armChord = 0,           // a chord pad was pressed
    disarmChordPress = 1,   // a chord pad was released (with its press id)
    pressPhrasePad = 2,     // a phrase pad was pressed
    releasePhraseInput = 3, // the MIDI input lets go of every phrase pad
    refireChord = 4,        // a still-held chord pad again (with its press id)
    refirePhrasePad = 5,    // a still-held phrase pad again
    releasePhrasePad = 6,   // one phrase pad was released
};

// One pad press that arrives with an audio block, at a sample offset inside it. The pad number
// comes from MIDI maps restored from documents, so it is checked before it is used.
struct PerformanceEvent
{
    std::int32_t offset = 0;
    PerformanceEventType type = PerformanceEventType::armChord;
    std::int32_t pad = 0;
    Chord chord;
    float velocity = 0.0f;        // MIDI 0..127 from the processor; 0..1 in the engine's working copy
    std::uint32_t pressId = 0;    // for releases and refires of a chord pad
    std::uint64_t gestureKey = 0; // 0 for none
    AuthoredChordSource source;   // filled by the engine for chord events
};

// The pad events of one block, in ascending order of offset.
struct PerformanceSchedule
{
    std::array<PerformanceEvent, kMaxPerformanceEvents> events{};
    std::int32_t count = 0; // 0..16
};

// The outcome of every delivered event, indexed like the schedule's events.
struct ChordPressResult
{
    struct Entry
    {
        std::uint32_t pressId = 0;
        ChordPressStatus status = ChordPressStatus::nothing;
    };

    std::array<Entry, kMaxPerformanceEvents> entries{};
};

// The engine's side of the chord events of a schedule: it voices the event's chord for the current
// chord size and voice leading before it arms, refires or releases it in the sequencer.
class ScheduledChordEventHandler
{
public:
    virtual ~ScheduledChordEventHandler() = default;

    // Returns a press result (press id in bits 0..31, status in bits 32..39).
    virtual std::uint64_t applyChordEvent(const PerformanceEvent& event, int chordQuantizeDivisions,
                                          bool chordTriggerMode) = 0;
};

} // namespace zavrin
