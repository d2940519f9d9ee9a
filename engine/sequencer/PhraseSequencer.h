#pragma once

#include "engine/chords/AuthoredChordSource.h"
#include "engine/chords/Chord.h"
#include "engine/core/Metronome.h"
#include "engine/core/PolyphonyCount.h"
#include "engine/core/TickRecords.h"
#include "engine/phrases/Phrase.h"
#include "engine/core/PhraseRng.h"
#include "engine/core/RelaxedAtomic.h"
#include "engine/sequencer/ChordPress.h"
#include "engine/sequencer/PerformanceSchedule.h"
#include "engine/voices/SynthEngine.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zavrin
{

struct ModMatrix;

// How a transport start picks up a phrase that was running when it stopped.
enum class ResumeMode : std::uint8_t
{
    fromStart = 0, // from the beginning of the phrase
    resume = 1,    // from a given position, when resuming is possible
};

inline constexpr int kGateSlotCount = 18;
inline constexpr int kStrumSlotCount = 18;
inline constexpr int kPhrasePadCount = 16;

// A started phrase note that counts down to its note-off.
struct GateSlot
{
    NoteHandle handle{};
    double remaining = 0.0; // samples until note-off
    int voice = 0;          // chord voice 0..5
    bool active = false;
    bool tied = false; // from a cell of two or more steps: cut at the loop wrap
};

// A strummed note that waits for its onset.
struct StrumSlot
{
    int note = 0;
    float velocity = 0.0f; // 0..1
    int voice = 0;
    int voiceCount = 0;      // voices of the step
    bool percussion = false; // start through the percussion pool only
    double delay = 0.0;      // samples until the onset
    double length = 0.0;     // gate length once started
    bool active = false;
    bool tied = false;
};

// Velocity factors of the k-th note of a strum, by chord size.
inline constexpr std::array<float, 4> kStrumAccent4 = {1.0f, 0.9f, 0.8f, 0.7f};
inline constexpr std::array<float, 5> kStrumAccent5 = {1.0f, 0.925f, 0.85f, 0.775f, 0.7f};
inline constexpr std::array<float, 6> kStrumAccent6 = {1.0f, 0.94f, 0.88f, 0.82f, 0.76f, 0.7f};

// The host transport for one piece of a block.
struct HostAnchor
{
    bool synced = false;       // tempo sync is on and the host plays with a valid position
    double beatPosition = 0.0; // host position in quarter-note beats at the start of the piece
    double beatsPerBar = 4.0;
    bool barStartKnown = false;
    double barStartBeat = 0.0;       // beat of the current bar's start
    bool transportRestarted = false; // first piece after the host transport started or moved
};

inline constexpr std::uint64_t kImproviseSeed = 0xa5a5a5a5a5a5a5a5ULL;

// The phrase a chord preview plays for 4, 5 or 6 voices: every voice on each quarter of one bar.
const Phrase& chordPreviewPhrase(PolyphonyCount voices) noexcept;

// Where the application of a block's scheduled pad events stands, kept for one render call.
struct ScheduledEventCursor
{
    int next = 0;       // index of the next event to apply
    int lastOffset = 0; // offset of the last applied event
    bool anyApplied = false;
    bool startFlag = false; // an event at `lastOffset` started a phrase or a preview
};

// Turns chord presses, phrase pads and scheduled pad events into timed notes on the synthesiser.
// Runs on the audio thread inside the engine's render, and is driven directly by the message thread
// while it holds the engine lock. Nothing here allocates, locks or waits: every pool is fixed-size.
struct PhraseSequencer
{
    // Who holds a phrase pad; several sources can hold the same pad.
    enum PhraseInput : std::uint8_t
    {
        padGrid = 1,       // pointer or computer keyboard
        scheduledMidi = 2, // scheduled pad events of the audio thread
        mappedMidi = 4,    // MIDI mapped on the message thread
    };

    // ---- Chord input -------------------------------------------------------------------------
    Chord armedChord;
    float armedVelocity = 0.0f;
    bool chordArmed = false;
    bool chordSustaining = false; // the armed chord sounds through playChord, no phrase running
    ChordInputSource armedSource = ChordInputSource::chordPad;
    PolyphonyCount voices = 4;
    bool previewActive = false;
    bool chordTriggerMode = false;
    std::uint32_t armedPressId = 0;
    bool armedPressHeld = false;
    std::uint32_t queuedPressId = 0;
    bool queuedPressHeld = false;
    std::uint32_t strikePressId = 0;
    bool strikePressHeld = false;
    std::uint32_t nextPressId = 0; // the last press id handed out
    bool chordHold = false;
    bool chordHoldLatched = false;
    bool strikeSounding = false;
    bool strikePending = false;
    bool strikeReleaseDeferred = false;
    bool strikeQuantized = false;
    float strikeVelocity = 0.0f;
    Chord strikeChord;
    AuthoredChordSource strikeAuthored;
    std::uint32_t chordRevision = 0;
    std::uint32_t droppedChordCount = 0;
    bool queuedChordPending = false;
    Chord queuedChord;
    float queuedVelocity = 0.0f;
    ChordInputSource queuedSource = ChordInputSource::chordPad;
    AuthoredChordSource armedAuthored;
    AuthoredChordSource queuedAuthored;

    // ---- Phrase input and transport ----------------------------------------------------------
    int currentPad = 0;
    std::uint8_t phraseInputAny = 0;
    std::array<std::uint8_t, kPhrasePadCount> phraseInputs{};
    bool phraseLatched = false;
    bool phraseHold = false;
    bool phraseHeld = false;
    bool restartPending = false;
    bool phraseFinished = false;
    bool resyncPending = false;
    bool playing = false;
    bool resumable = false;
    bool resumePending = false;
    double resumePosition = 0.0;
    double chordGridPos = 0.0;
    double phraseGridPos = 0.0;
    bool hostSynced = false;
    std::uint32_t phraseRestartCount = 0;
    bool queuedPhrasePending = false;
    int queuedPad = 0;
    bool queuedPadHeld = false;
    bool queuedStartPending = false;
    bool queuedStartHold = false;
    std::uint32_t droppedPhraseCount = 0;

    // ---- What windows show, read every frame without the engine lock ----------------------------
    // Written only by whoever holds the engine lock (the audio thread inside render, the message
    // thread around its calls); each is a whole value on its own, not a consistent set.
    RelaxedAtomic<std::int32_t> displayStep{-1}; // the step now playing; -1 while nothing steps
    RelaxedAtomic<std::int32_t> displayPad{0};   // the phrase pad being stepped
    // A chord press (a new chord or a strike of the playing one) waits for the chord-quantize line.
    RelaxedAtomic<bool> chordPressQueued{false};
    // Moves whenever a waiting chord press is cancelled (released, replaced, hold switched off,
    // transport stopped, input reset), never when it strikes: a window that saw a press queued tells
    // a press that went away from one that sounded.
    RelaxedAtomic<std::int32_t> chordQueueToken{0};
    // A chord is armed but silent while nothing steps (the transport stands).
    RelaxedAtomic<bool> chordWaiting{false};
    // A phrase switch, or a first start under host sync, waits for the phrase-quantize line.
    RelaxedAtomic<bool> phraseSwitchQueued{false};
    // Moves whenever a waiting phrase switch or start is cancelled, never when it starts.
    RelaxedAtomic<std::int32_t> phraseQueueToken{0};
    // A phrase pad is latched or held while nothing steps (the transport stands).
    RelaxedAtomic<bool> phraseWaiting{false};

    // ---- Step state read and written by the step clock ----------------------------------------
    int step = 0;
    double stepDuration = 0.0; // samples of the current step after swing or lurch
    double gateSamples = 0.0;  // gate length of the last triggered step
    double sampleRate = 48000.0;
    PhrasePerformance performance;
    int ratchetCount = 1; // 1 off, 2 duplet, 3 triplet

    // ---- Step clock ------------------------------------------------------------------------------
    double stepPhase = 0.0;      // samples spent in the current step
    bool ratchetEngaged = false; // ratchets were just switched on: retrigger at the next ratchet line
    double ratchetPhase = 0.0;   // samples since the last ratchet line
    bool metronomeEnabled = false;
    double beatPhase = 0.0; // metronome position inside the beat, 0..1
    int beatIndex = 0;      // beat inside the bar, 0..3
    MetronomeClicks clicks;
    bool carryClick = false; // a click fell at or after the end of the last block
    bool carryAccent = false;
    PhraseRng improviseRng{kImproviseSeed};
    Phrase livePhrase;   // the improvised copy that plays while `improvised`
    Phrase sourcePhrase; // the stored phrase the live copy was made from
    bool improvised = false;
    // Read by the message thread to know when to repaint the playing phrase.
    std::atomic<std::uint32_t> livePhraseRevision{0};
    // The percussion layer's own output for the current piece (may be null).
    float* percussionOutLeft = nullptr;
    float* percussionOutRight = nullptr;

    std::array<GateSlot, kGateSlotCount> gates{};
    std::array<StrumSlot, kStrumSlotCount> strums{};

    // ---- State questions -----------------------------------------------------------------------
    bool phraseRunning() const noexcept { return playing && (phraseLatched || phraseHeld); }
    bool runningOrPreviewing() const noexcept { return phraseRunning() || previewActive; }

    // ---- Chord input -------------------------------------------------------------------------
    // The public entry of a chord press; a repeated press of the playing chord strikes it.
    std::uint64_t armChord(const Chord& chord, SynthEngine& engine, int chordQuantizeDivisions,
                           bool chordTriggerMode, float velocity, ChordInputSource source,
                           const AuthoredChordSource* authored) noexcept;
    // A still-held pad pressed again (legato fallback after a newer press was released).
    std::uint64_t refireChord(const Chord& chord, SynthEngine& engine, int chordQuantizeDivisions,
                              bool chordTriggerMode, float velocity, std::uint32_t pressId,
                              const AuthoredChordSource* authored) noexcept;
    ChordPressStatus disarmChordPress(std::uint32_t pressId, SynthEngine& engine) noexcept;
    // What the chord a press still owns (armed, queued, or struck) was authored from; null when
    // the press owns nothing. A refire of that press with the same voicing changes nothing.
    const AuthoredChordSource* pressAuthoredSource(std::uint32_t pressId) const noexcept;
    void disarmChord(SynthEngine& engine, ChordInputSource source) noexcept;
    void releasePianoChord(SynthEngine& engine) noexcept;
    void updateArmedChordNotes(const Chord& chord, SynthEngine& engine) noexcept;
    void startChordPreview(const Chord& chord, SynthEngine& engine) noexcept;
    void updateChordPreview(const Chord& chord, SynthEngine& engine) noexcept;
    void stopChordPreview(SynthEngine& engine) noexcept;
    void setChordHold(bool on, SynthEngine& engine) noexcept;
    void resetChordInput(SynthEngine& engine) noexcept;

    // Used by the step clock.
    void startChordStrike(SynthEngine& engine) noexcept;
    void endChordStrike(SynthEngine& engine, bool releaseSynth) noexcept;
    void applyArmedChord(const Chord& chord, SynthEngine& engine, float velocity,
                         ChordInputSource source) noexcept;
    void applyQueuedChordIfAny(SynthEngine& engine) noexcept;
    void clearTriggerQueue() noexcept;
    // What happens at a chord-quantize line: a pending strike starts (and a deferred release then
    // ends it), otherwise a deferred strike ends; then a queued chord is armed.
    void applyChordQuantizeLine(SynthEngine& engine) noexcept;

    // ---- Phrase input and transport ----------------------------------------------------------
    void pressPhraseInput(int pad, SynthEngine& engine, int phraseQuantizeDivisions,
                          PhraseInput source) noexcept;
    void pressPhrase(int pad, SynthEngine& engine, int phraseQuantizeDivisions) noexcept;
    // 0 nothing to do, 1 the waiting switch or start of that pad was cancelled, 2 hold kept it.
    int releaseQueuedPhraseInput(int pad, PhraseInput source) noexcept;
    // 2 when nothing had to change (or a waiting switch was cancelled); otherwise the pad is pressed
    // again and the result is 0 (started now) or 1 (waiting).
    int refirePhraseInput(int pad, SynthEngine& engine, int phraseQuantizeDivisions,
                          PhraseInput source) noexcept;
    void releasePhraseInput(SynthEngine& engine, PhraseInput source) noexcept;
    void releaseAllPhraseInput(SynthEngine& engine) noexcept;
    void stopSteppingAndSustainChord(SynthEngine& engine) noexcept;
    void setHold(bool on, SynthEngine& engine) noexcept;
    void setPlaying(bool on, SynthEngine& engine, ResumeMode mode, double resumePosition) noexcept;
    void startQueuedPhrase(SynthEngine& engine) noexcept;
    // After `voices` changed: the notes of voices the chord no longer has end now.
    void polyphonyChanged(SynthEngine& engine) noexcept;
    void updateWaitingForPlay() noexcept;

    // ---- Step trigger, strum, ratchets and gates -----------------------------------------------
    void triggerStep(const Phrase& phrase, double stepDuration, double stepSamples, SynthEngine& engine,
                     const ModMatrix& modMatrix) noexcept;
    void retriggerRatchet(const Phrase& phrase, int step, double gateSamples, SynthEngine& engine) noexcept;
    // A free gate slot; when all are busy, the one closest to its end, whose note is ended first.
    GateSlot& gateSlotFor(SynthEngine& engine) noexcept;
    // A free strum slot; when all are busy, the one closest to its onset, which is lost.
    StrumSlot& strumOnsetSlotFor() noexcept;
    void releaseAllGates(SynthEngine& engine) noexcept;
    void dropStrumOnsets() noexcept;
    // Counts gates and strum onsets down by `samples`: ended gates release their notes, due strum
    // onsets start theirs and take a gate.
    void advanceGatesAndStrums(double samples, SynthEngine& engine) noexcept;
    // Samples covered by `steps` steps from `fromStep` after swing or lurch.
    double spanSamplesFor(double stepSamples, const Phrase& phrase, int fromStep, int steps,
                          const PhrasePerformance& performance) const noexcept;

    // ---- Step clock and block rendering --------------------------------------------------------
    // Renders one stretch of a block (the engine calls it once per control tick): the voices, the
    // block's scheduled pad events at their offsets and, while a phrase runs or a preview plays,
    // the phrase clock, cut at every point where something happens.
    void renderAndAdvance(float* left, float* right, int numSamples, const VoiceParams& voiceParams,
                          const PhrasePerformance& tickPerformance, float bpm, SynthEngine& engine,
                          const std::array<Phrase, kPhrasePadCount>& phrases, int chordQuantizeDivisions,
                          int phraseQuantizeDivisions, const ModMatrix& modMatrix, const HostAnchor& anchor,
                          const PerformanceSchedule& schedule, bool chordTriggerMode,
                          ChordPressResult* results, ScheduledChordEventHandler* handler) noexcept;
    // Samples into the current step, for those who follow the steps between renders: a step line
    // that fell on the end of the last stretch (and is crossed at the start of the next) counts as
    // crossed already.
    double stepPosition() const noexcept;
    // Moves the phrase clock by a number of samples, forwards or back (resume).
    void shiftPhraseClock(double samples, const Phrase& phrase, double stepSamples) noexcept;
    // Counts metronome beats over `samples` samples that start at `blockOffset` in the block.
    void advanceMetronomeBeat(int blockOffset, int samples, double samplesPerBeat) noexcept;

    // ---- Scheduled pad events ------------------------------------------------------------------
    std::uint64_t applyPerformanceEvent(const PerformanceEvent& event, SynthEngine& engine,
                                        int chordQuantizeDivisions, int phraseQuantizeDivisions,
                                        bool chordTriggerMode) noexcept;
    // Applies the next event of the schedule and records its outcome at its index in `results`
    // (when given). Returns false when every event has been applied.
    bool applyNextScheduledEvent(const PerformanceSchedule& schedule, ScheduledEventCursor& cursor,
                                 SynthEngine& engine, int chordQuantizeDivisions, int phraseQuantizeDivisions,
                                 bool chordTriggerMode, ChordPressResult* results,
                                 ScheduledChordEventHandler* handler) noexcept;
    // Applies, in schedule order, every event not yet applied whose offset is at most `position`.
    void applyDueScheduledEvents(int position, const PerformanceSchedule& schedule,
                                 ScheduledEventCursor& cursor, SynthEngine& engine,
                                 int chordQuantizeDivisions, int phraseQuantizeDivisions,
                                 bool chordTriggerMode, ChordPressResult* results,
                                 ScheduledChordEventHandler* handler) noexcept;

private:
    struct ClockContext;
    int runSteps(int position, ClockContext& context) noexcept;
    int runIdle(int position, ClockContext& context) noexcept;
    void crossLines(int position, double resyncTarget, ClockContext& context) noexcept;
    const Phrase& clockPhrase(const ClockContext& context) const noexcept;
    void alignGridsToHost(const ClockContext& context, int position) noexcept;
    double ratchetGateSamples(const Phrase& phrase, double ratchetLength,
                              const ModMatrix& modMatrix) const noexcept;
    void applyImprovisation(const Phrase& phrase) noexcept;
    void dropImprovisation() noexcept;
    void restartMetronome(int blockOffset) noexcept;
    void recordClick(int offset, bool accent) noexcept;
    std::uint32_t takePressId() noexcept;
    std::uint64_t armChordPress(const Chord& chord, SynthEngine& engine, int chordQuantizeDivisions,
                                bool triggerMode, float velocity, ChordInputSource source,
                                const AuthoredChordSource* authored, bool allowStrike) noexcept;
    void disarmAndReleaseChord(SynthEngine& engine) noexcept;
    void dropQueuedChord() noexcept;
    void cancelPendingStrike() noexcept;
    void cancelQueuedPhrase() noexcept;
    void startPhraseNow(int pad, SynthEngine& engine, bool wasRunning) noexcept;
    void lastPhraseHolderLetGo(SynthEngine& engine) noexcept;
    bool anyChordPressHeld() const noexcept { return armedPressHeld || queuedPressHeld || strikePressHeld; }
};

} // namespace zavrin
