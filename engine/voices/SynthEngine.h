#pragma once

// The polyphonic synthesiser every sounding note goes through: eighteen voices, eighteen twins that
// double them in the Pair panning mode, and the percussion pool that fires with the notes. It
// chooses and steals voices, hands out note handles, remembers each chord lane's last note for
// glide, and mixes the voices into a stereo pair.
//
// Construction and `prepare` run off the audio thread (the voices' filters allocate there);
// everything else allocates nothing, takes no lock and runs on the audio thread, or on the message
// thread while it holds the engine lock.

#include "engine/core/PolyphonyCount.h"
#include "engine/core/TickRecords.h"
#include "engine/voices/PercussionVoicePool.h"
#include "engine/voices/SynthVoice.h"

#include <array>
#include <cstdint>

namespace zavrin
{

struct Chord;

// A sounding note: the voice index in the low 32 bits, the note serial in the high 32 bits. A
// handle whose serial no longer matches its voice is stale and releases nothing; an index above
// 17 names no synth voice (a percussion-only note).
using NoteHandle = std::uint64_t;

inline constexpr std::uint32_t kNoSynthVoice = 0xFFFFFFFFu;

constexpr NoteHandle makeNoteHandle(std::uint32_t voiceIndex, std::uint32_t noteSerial) noexcept
{
    return static_cast<NoteHandle>(noteSerial) << 32 | voiceIndex;
}

constexpr std::uint32_t noteHandleVoice(NoteHandle handle) noexcept
{
    return static_cast<std::uint32_t>(handle & 0xFFFFFFFFu);
}

constexpr std::uint32_t noteHandleSerial(NoteHandle handle) noexcept
{
    return static_cast<std::uint32_t>(handle >> 32);
}

// Called on every note start when set, with the note and its velocity 0..1.
using NoteOnObserver = void (*)(void* context, int note, float velocity);

class SynthEngine
{
public:
    static constexpr int kVoiceCount = 18;
    static constexpr int kMaxChordLanes = 6;

    SynthEngine() = default;
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // Prepares main voice i with seed i + 1 and twin i with seed 1001 + i, then the percussion pool.
    void prepare(double sampleRate);

    // Starts one note; `lane` is its place in the chord (any other value for a note outside a
    // chord), `laneCount` picks the chord-size gain (0 or less: the chord size). Never fails.
    NoteHandle noteOn(int note, float velocity, int lane, int laneCount) noexcept;
    // Triggers only the percussion for a note; the handle names no synth voice.
    NoteHandle percussionNoteOn(int note, float velocity, int lane, int laneCount) noexcept;
    // Releases the handle's note if it still sounds; a stale handle does nothing.
    void noteOff(NoteHandle handle) noexcept;
    // The chord strike: releases everything older and starts the chord's notes, filling the chord
    // size by repeating its notes an octave up unless it was captured or has at most one note.
    void playChord(const Chord& chord, float velocity) noexcept;
    // Releases every voice of the current chord strike.
    void releaseChord() noexcept;
    // Adds all voices, twins and the percussion pool into the buffers. The percussion buffers,
    // which also receive the percussion layer alone, may be null.
    void render(float* left, float* right, int numSamples, const VoiceParams& params, float* percussionLeft,
                float* percussionRight) noexcept;

    // A new chord size from the settings: glide forgets the previous chord's lanes.
    void setChordSize(PolyphonyCount size) noexcept;
    // The per-note random value -1..1 from the engine's own generator (also drawn by the sequencer
    // for percussion onsets it triggers itself).
    float nextNoteRandom() noexcept;
    // The chord-size gain for a chord of n notes (0 or less: the chord size).
    float chordSizeGain(int laneCount) const noexcept;
    // 12, 15 or 18: the voices a new note may take.
    int voicePoolSize() const noexcept;

    std::array<SynthVoice, kVoiceCount> voices;
    std::array<SynthVoice, kVoiceCount> pairVoices;
    bool pairActive = false;
    std::int32_t pairFadeRemaining = 0;
    std::int32_t pairFadeLength = 1440;
    PercussionVoicePool percussionPool;
    std::uint32_t chordSerial = 0;
    std::uint32_t noteSerial = 0;
    std::uint32_t noteOnCount = 0;
    float chordVelocity = 0.0f;
    std::uint32_t randomState = 0xC001D00Du;
    // Flipped by every chord strike and every phrase step with onsets; the Ping-Pong side.
    bool chordParity = false;
    std::array<std::int32_t, kMaxChordLanes> chordVoices{-1, -1, -1, -1, -1, -1};
    PolyphonyCount chordSize = 4;
    std::array<float, 3> chordSizeGains{1.0f, 0.89f, 0.81f};
    NoteOnObserver noteOnObserver = nullptr;
    void* noteOnObserverContext = nullptr;
    // Whether the voices' filters of one configuration run side by side in groups (off: each on its
    // own, the plain form the grouped one must match), and how many filter pieces ran in a group.
    bool filtersInStep = true;
    std::uint64_t piecesInStep = 0;
    // Whether a voice that adds nothing to a block skips the steps of one that sounds (off: every
    // voice takes them, for tests to compare).
    bool silentShortcut = true;
    // Whether those voices run through together, what is the same for all of them worked out once
    // (off: one by one, the form the joint one must match).
    bool silentInGroups = true;
    // Whether the voices are told when the control record is the one of the block before, so that
    // those holding their set-up skip comparing it (off: each compares it, the form the told one
    // must match).
    bool paramsSerials = true;
    // The last note started on each chord lane, where the next note of that lane glides from.
    std::array<std::int32_t, kMaxChordLanes> lastNoteByLane{-1, -1, -1, -1, -1, -1};

private:
    // The control record of the last block, and its serial: it changes with every block whose
    // record differs in any member (0 is never used, it means "not known" to a voice).
    VoiceParams lastParams{};
    std::uint64_t paramsSerial = 0;
    // Changes in a row, and the blocks left before the next comparison after several.
    static constexpr int kParamsChangesBeforeRest = 4;
    static constexpr int kParamsRestBlocks = 12;
    int paramsChanges = 0;
    int paramsRest = 0;
    // The serial of `params` for this block.
    std::uint64_t serialOf(const VoiceParams& params) noexcept;
    int polyphony() const noexcept;
    int chooseVoice() noexcept;
    void startNote(int voiceIndex, int note, float velocity, int lane, float gain) noexcept;
    // Runs the filter pieces the voices (and the twins) left after beginRender.
    void runVoiceFilters(bool withTwins) noexcept;
};

} // namespace zavrin
