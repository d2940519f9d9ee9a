#pragma once

// The sound engine: one object, owned by the audio processor for its whole life, that holds every
// piece of state audio is made from. It is a plain aggregate: the processor and the panels reach
// its parts directly, the message thread under the processor's engine lock, the audio thread only
// inside `render` while it holds that same lock.

#include "engine/chords/Chord.h"
#include "engine/chords/ChordCapture.h"
#include "engine/chords/ChordRealization.h"
#include "engine/chords/ChordVoicer.h"
#include "engine/chords/HarmonyTracker.h"
#include "engine/chords/PianoChordInput.h"
#include "engine/core/Lfo.h"
#include "engine/core/Metronome.h"
#include "engine/core/ModMatrix.h"
#include "engine/core/PolyphonyCount.h"
#include "engine/core/SmoothedParamBank.h"
#include "engine/core/TickRecords.h"
#include "engine/effects/EffectsRack.h"
#include "engine/effects/TapeFx.h"
#include "engine/engine/EngineSnapshot.h"
#include "engine/phrases/Phrase.h"
#include "engine/sequencer/AudioBlock.h"
#include "engine/sequencer/PerformanceSchedule.h"
#include "engine/sequencer/PhraseSequencer.h"
#include "engine/voices/SampleBank.h"
#include "engine/voices/SimplifiedMacros.h"
#include "engine/voices/SynthEngine.h"
#include "engine/voices/WavetableBank.h"
#include "midi/MidiCcMap.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace zavrin
{

// The largest block the engine renders in one go; the work buffers hold this many samples.
inline constexpr int kEngineMaxBlock = 8192;
// Control-rate values (glides, tick records, LFOs, matrix, harmony) are recomputed this often.
inline constexpr int kControlTickSamples = 32;
// Headroom of the summed voices before the effect chain.
inline constexpr float kVoiceGain = 0.44194174f;
inline constexpr int kEffectSlotCount = 5; // compressor, saturation, bit crusher, delay, reverb
inline constexpr int kDirectNoteSlots = 6;
inline constexpr int kChordPadCount = 16;
static_assert(kChordPadCount == kPhrasePadCount, "pad indices are shared by both grids");
// The part of a sequencer press result the engine hands on: press id (bits 0..31) and status (32..39).
inline constexpr std::uint64_t kPressResultBits = 0xFFFFFFFFFFull;

// A chord or phrase pad index of the banks.
inline bool isPadIndex(int pad) noexcept
{
    return pad >= 0 && pad < kChordPadCount;
}

// The range every tempo the engine runs at is kept in, whatever the host or a parameter says.
inline constexpr float kMinTempoBpm = 20.0f;
inline constexpr float kMaxTempoBpm = 999.0f;

// Whether a host tempo can be followed: a positive finite number.
bool hostTempoUsable(double hostTempo) noexcept;
// The tempo the engine runs at: the host's while following it and it is usable, else the tempo
// parameter's (120 when that is not finite either); clamped to kMinTempoBpm..kMaxTempoBpm.
float resolveTempoBpm(bool followHost, double hostTempo, float parameterTempo) noexcept;

// Grid cells per bar of a quantize choice ("Free", "1/32", "1/16", "1/12", "1/8", "1/4", "1/2",
// "1 bar"), rounded and clamped: 0, 32, 16, 12, 8, 4, 2, 1.
int quantizeDivisionsForChoice(float choice) noexcept;

// The velocity 0..1 a press plays at for a MIDI velocity 0..127 and the phrase dynamics 0..1:
// (127 - (127 - v) x dynamics, rounded) / 127. Dynamics 1 keeps the velocity, 0 plays everything
// at full velocity.
float pressVelocityForDynamics(float midiVelocity, float dynamics) noexcept;

// A note that sounds directly on the synthesiser, outside the sequencer (a key held in piano mode,
// a note played while capturing a chord). Free while `note` is -1.
struct DirectNoteSlot
{
    std::int32_t note = -1;
    NoteHandle handle = makeNoteHandle(kNoSynthVoice, 0);
};

// What voicing a chord press reads: the voicing memory and the settings that shape the chord.
// Copied under the engine lock, so that the voicing itself can run outside it.
struct ChordPressInputs
{
    ChordVoicer voicer;
    bool voiceLeading = false;
    std::int32_t octave = 0;
    PolyphonyCount polyphony = 4;

    friend bool operator==(const ChordPressInputs&, const ChordPressInputs&) = default;
};

// A chord press voiced from a copy of its inputs, ready to be armed under the lock.
struct VoicedChordPress
{
    Chord chord;
    ChordRealizationSet realizations{};
    ChordPressInputs inputs;
    ChordVoicer voicerAfter; // the voicing memory once this chord has been voiced
    Chord voiced;
};

// Voices a press of `chord` (with the realization set made from it) as the engine would with
// `inputs`. Touches no engine: runs on any thread, without the lock.
VoicedChordPress voiceChordPress(const Chord& chord, const ChordRealizationSet& realizations,
                                 const ChordPressInputs& inputs) noexcept;

// A pad chord as the bank stores it: repaired, with its realization set. Made without the lock.
struct StoredChord
{
    Chord chord;
    ChordRealizationSet realizations{};
};
StoredChord makeStoredChord(const Chord& chord);
std::array<StoredChord, kChordPadCount> makeStoredChordBank(const std::array<Chord, kChordPadCount>& bank);
// Each phrase of a bank through validatePhrase.
std::array<Phrase, kPhrasePadCount> repairedPhraseBank(const std::array<Phrase, kPhrasePadCount>& bank) noexcept;

// The engine state a snapshot is made of, as plain values: copied under the engine lock, turned
// into a snapshot (which allocates) outside it.
struct EngineStateCopy
{
    std::array<float, kParamCount> targets{}; // by ParamID
    std::array<Phrase, kPhrasePadCount> phrases{};
    std::array<Chord, kChordPadCount> chords{};
    ModMatrixAmounts amounts{};
    MidiCcMap midiCcMap;
    MidiCcMap midiNoteMap;
    std::int32_t midiInputChannel = 0;
    bool tempoSyncEnabled = false;
    bool hostTransportEnabled = true;
    bool chordHoldLatch = false;
    bool phraseHoldLatch = false;
    bool simplified = false;
};
EngineSnapshot snapshotOfState(const EngineStateCopy& state);

// What a snapshot puts back into the engine, resolved by name and repaired without the lock.
struct RestoredEngineContent
{
    std::array<float, kParamCount> targets{}; // by ParamID: the snapshot's value, else the default
    std::array<Phrase, kPhrasePadCount> phrases{};
    std::array<StoredChord, kChordPadCount> chords{};
    ModMatrixAmounts amounts{};
};
RestoredEngineContent resolveSnapshotContent(const EngineSnapshot& snapshot);

struct Engine
{
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    Engine(Engine&&) = delete;
    Engine& operator=(Engine&&) = delete;

    // ---- Lifecycle -------------------------------------------------------------------------------
    // Sets the engine up for a sample rate and the host's largest block: glide length, synthesiser,
    // clock, sequencer timing, effects, tape, limiter, metronome, LFOs and the sizes of the sample
    // and wavetable banks. Keeps the pads, the parameters, the matrix and the bank contents. A rate
    // that is not a positive finite number counts as 48 kHz; a block size below 1 as the largest.
    //
    // It allocates and resets the synthesiser and the sequencer, so it must never run while
    // `render` can run: the caller holds the processor's engine lock around it (or calls it before
    // the audio callbacks start). It takes no lock itself.
    void prepare(double requestedSampleRate, int maxBlockSize);
    // Every parameter takes its registry default at once (no glide).
    void setDefaultParams() noexcept;

    // ---- Audio thread ----------------------------------------------------------------------------
    // Renders one block into every output channel, with the block's pad events and, when given, the
    // press id and outcome of each event. Silence before `prepare`. A block longer than the work
    // buffers is rendered in stretches of kEngineMaxBlock samples, each with the events that fall
    // into it, as if the host had sent shorter blocks. Runs with the engine lock held; allocates
    // nothing and never waits.
    void render(const AudioBlock& block, const PerformanceSchedule& schedule,
                ChordPressResult* results) noexcept;
    // One control tick of `tickSamples` samples: glides, tempo, the three tick records, LFOs and
    // matrix, harmony tracking and the reset of an effect that was just switched on.
    void resolveControl(int tickSamples) noexcept;
    // A chord event of a block: voices the event's pad chord and arms, refires or disarms it.
    // Returns a press result (press id in bits 0..31, status in bits 32..39).
    // `prepared`, when given, is the event's chord voiced beforehand (see playVoicedChord).
    std::uint64_t applyScheduledChordEvent(const PerformanceEvent& event, int chordQuantizeDivisions,
                                           bool chordTriggerMode, bool voiceLeading, int octave,
                                           const VoicedChordPress* prepared = nullptr) noexcept;

    // ---- Simplified mode ---------------------------------------------------------------------------
    // Fills `macroCatalog` with the voice and percussion choices of the macros. Allocates on first
    // use of the lists: called by `prepare` and by the processor after it installed the audio.
    void refreshSimplifiedMacroCatalog();
    // What the current macro settings resolve to, from their targets and without modulation (used
    // when the sound leaves the simplified mode for the full parameter set).
    SimplifiedMacroTargets resolveCurrentSimplifiedMacros() const noexcept;

    // ---- Queries ---------------------------------------------------------------------------------
    // The tempo in use: the tempo parameter's target, or the host's tempo while following it.
    float resolvedTempoBpm() const noexcept;
    // Where, in seconds from the hit, the decay fade of percussion sound `sound` ends for a decay
    // setting 0..1; 0 for an unknown sound or a sampled one whose recording is not installed.
    float percussionDecayEndSeconds(int sound, float decay) const noexcept;
    // Appends the recordings the current settings can play: every zone of the sampled instruments
    // voice 1 and voice 2 are set to, and every take of the percussion sound (in simplified mode, the
    // ones the macros' targets choose). Reads the banks, so it runs where they cannot change (the
    // thread that installs the audio, or with the engine lock held); allocates.
    void appendChosenRecordings(std::vector<std::shared_ptr<const SampleRecording>>& out) const;

    // ==== Performance, snapshot and pad storage ===================================================
    // Everything in this block runs on the message thread with the engine lock held.

    // ---- Performance operations ------------------------------------------------------------------
    // What a chord capture key event leaves to show and to commit.
    struct ChordCaptureUpdate
    {
        bool active = false;        // keys are held and the capture is not blocked
        std::int32_t remaining = 0; // capture size minus the notes in the window
        bool windowFull = false;
        ChordId detected{-1, -1}; // the full window's chord, when recognised
        Chord windowChord;        // the full window as a captured chord
        bool committable = false; // a completed capture is ready to be stored
        Chord committedChord;
    };

    // Presses a chord pad: voices the chord and arms it in the sequencer. `velocity` is on the MIDI
    // scale. Returns the press result (press id in bits 0..31, status in bits 32..39).
    std::uint64_t playChord(const Chord& chord, float velocity) noexcept;
    // The copy of what a press's voicing reads; the caller voices it with voiceChordPress outside
    // the lock and hands the result to playVoicedChord or refireVoicedChordPad.
    ChordPressInputs chordPressInputs() const noexcept;
    // playChord with the voicing done beforehand. When the voicing memory or its settings changed
    // since the inputs were copied (the audio thread played a chord meanwhile), the chord is voiced
    // again here, so the result is always what playChord would have done now.
    std::uint64_t playVoicedChord(const VoicedChordPress& press, float velocity) noexcept;
    // Lets go of a press; when that ends the armed chord, the next chord starts without voice leading.
    // Returns what the sequencer did with it (waitingPressDropped for a press still queued).
    ChordPressStatus releaseChordPress(std::uint32_t pressId) noexcept;
    // Arms pad `pad`'s stored chord again for the still-held press `pressId` (the pad played last
    // before a newer one was let go), with the same quantise, trigger, voice leading and octave as a
    // scheduled refire. `velocity` is on the MIDI scale. refireSkipped when that voicing already
    // sounds or waits for the press; `nothing` for a pad outside 0..15.
    std::uint64_t refireChordPad(int pad, float velocity, std::uint32_t pressId) noexcept;
    // refireChordPad with pad `pad`'s chord voiced beforehand (as playVoicedChord).
    std::uint64_t refireVoicedChordPad(int pad, const VoicedChordPress& press, float velocity,
                                       std::uint32_t pressId) noexcept;
    // Starts or stops the transport, handing a held keyboard chord between the direct voices and the
    // sequencer as phrases start and stop.
    void setPlaying(bool on) noexcept;
    // A phrase pad pressed and released by a mapped MIDI control.
    void pressSurfacePhrase(int pad) noexcept;
    void releaseSurfacePhrase() noexcept;
    // A phrase pad pressed by one input source at the phrase-press quantise. When that started a
    // phrase while keys are held on the MIDI keyboard in piano mode, those keys stop sounding directly
    // and become the chord the phrase plays.
    void pressPhrasePad(int pad, PhraseSequencer::PhraseInput source) noexcept;
    // A pad still held by the source takes over again (legato fallback); the sequencer's result: 0
    // started, 1 waits for its line, 2 nothing had to change.
    int refirePhrasePad(int pad, PhraseSequencer::PhraseInput source) noexcept;
    // The source lets go of every pad; when that stopped what ran, the keyboard sounds directly again.
    void releasePhrasePads(PhraseSequencer::PhraseInput source) noexcept;
    // After a phrase press: when it started a phrase from silence while keyboard keys are held, the
    // keys become the phrase's chord instead of sounding directly.
    void handKeyboardChordToPhrase(bool wasRunning) noexcept;
    // Keys of a MIDI keyboard in piano mode: they sound directly, or become the chord the sequencer
    // holds while phrases run.
    void pianoNoteOn(int note, int velocity) noexcept;
    void pianoNoteOff(int note) noexcept;
    // Sounds the held keyboard notes directly again (the sequencer lets go of the keyboard chord).
    void resumePianoDirectVoices() noexcept;
    void stopAllPianoDirectVoices() noexcept;
    // Keys played to capture a chord for a pad; each sounds while it is in the capture window.
    ChordCaptureUpdate chordCaptureNoteOn(int note, float velocity) noexcept;
    ChordCaptureUpdate chordCaptureNoteOff(int note) noexcept;
    ChordCaptureUpdate buildCaptureUpdate(bool allReleased) const noexcept;
    // Sets the chord size (4, 5 or 6; any other count is brought into that range) everywhere it
    // lives at once (the engine, the sequencer's voices, the synthesiser), then re-voices what plays
    // and resizes the keyboard chord and capture. Playback is left alone when the size stays the same.
    void setPolyphony(int count) noexcept;
    // Switches the phrase ratchets: 1 off, 2 duplets, 3 triplets (other counts are brought into that
    // range). Switching them on in the middle of a step retriggers it at the step clock's next
    // ratchet line.
    void setRatchets(int count) noexcept;
    // The effect lab's settings. The instrument keeps the defaults, which leave the splinter and
    // spectral-imprint stages off; measuring tools switch them on here.
    void setLabSettings(const EffectsLabParams& settings) noexcept;
    // After `polyphony` changed: re-voices what plays, then resizes the keyboard chord and capture.
    void applyPolyphonyToPlayback() noexcept;
    void applyPolyphonyToLiteralInput(int newPolyphony) noexcept;
    // Grid cells per bar a phrase press waits for; may first arm the keyboard chord in the sequencer.
    int phrasePressQuantizeSteps() noexcept;
    // Grid cells per bar a keyboard chord waits for; 0 when the host sits on a grid line.
    int pianoSelectionQuantizeSteps() const noexcept;

    // ---- Snapshot and pad storage ----------------------------------------------------------------
    // The musical state as one value. Allocates: never on the audio thread.
    EngineSnapshot saveSnapshot() const;
    // The plain copy saveSnapshot is made from (lock held; allocates nothing).
    EngineStateCopy copyState() const noexcept;
    // Puts a snapshot back. The snapshot is outside data: values are clamped or repaired, unknown
    // names skipped. Leaves the simplified mode, MIDI maps, input channel, host switches, hold
    // latches, voicer and sequencer alone.
    void restoreSnapshot(const EngineSnapshot& snapshot);
    // The writes of restoreSnapshot, without the undo histories (lock held; allocates nothing).
    void applyRestoredContent(const RestoredEngineContent& content) noexcept;
    // Pad 0..15; any other index reads pad 0.
    const Chord& chord(int pad) const noexcept;
    const Phrase& phrase(int pad) const noexcept;
    // Stores a repaired copy into pad 0..15; other indices are ignored.
    void setChord(int pad, const Chord& chord);
    void setPhrase(int pad, const Phrase& phrase);
    // The same with the repair done beforehand, outside the lock: `stored` comes from
    // makeStoredChord, `repaired` has been through validatePhrase.
    void storeChord(int pad, const StoredChord& stored) noexcept;
    void storeRepairedPhrase(int pad, const Phrase& repaired) noexcept;
    // Every pad, in pad order.
    void storeChordBank(const std::array<StoredChord, kChordPadCount>& bank) noexcept;
    void storeRepairedPhraseBank(const std::array<Phrase, kPhrasePadCount>& bank) noexcept;
    // ==== End of performance, snapshot and pad storage ============================================

    // ---- Members, in construction order -----------------------------------------------------------
    SmoothedParamBank params;
    SynthEngine synth;

    // The engine clock, advanced by `render` while `playing`.
    double clockSampleRate = 48000.0;
    std::uint64_t playedSamples = 0;
    double barBeat = 0.0; // position within a four-beat bar, 0 <= value < 4
    // Windows read it without the lock while the audio thread follows the host's transport. True
    // exactly while the sequencer's transport runs: both start running at construction.
    std::atomic<bool> playing{true};

    PhraseSequencer sequencer;
    // The sequencer's chord hold and phrase hold are the OR of each pair (set by the processor).
    bool chordHoldLatch = false;
    bool midiChordHold = false;
    bool phraseHoldLatch = false;
    bool midiPhraseHold = false;

    ChordVoicer voicer;
    EffectsRack effects;
    HarmonyTracker harmony;
    EffectsLabParams labSettings; // the lab defaults; only measuring tools change them (setLabSettings)
    EffectsLabParams labParams;   // what each tick hands the rack: the defaults plus the sympathize switch
    TapeFx tape;

    // Output limiter: per-sample decay factor of the gain reduction, and the reduction 0..1.
    float limiterRelease = 0.999f;
    float limiterReduction = 0.0f;
    // A stretch the limiter would leave alone is only scaled; tests switch it off to compare.
    bool quietOutputShortcut = true;

    Metronome metronome;
    // Written by the window's switch without the lock while the audio thread reads it.
    std::atomic<bool> metronomeEnabled{false};

    // Compressor, saturation, bit crusher, delay, reverb switches as seen at the previous tick.
    std::array<bool, kEffectSlotCount> effectSwitchStates{true, true, true, true, true};

    ModMatrix modMatrix;
    MidiCcMap midiCcMap;
    MidiCcMap midiNoteMap;

    // Empty until `prepare` sizes them and the processor installs the decoded audio.
    WavetableBank voice1Wavetables;
    WavetableBank voice2Wavetables;
    SampleBank percussionSamples;
    SampleBank voice1Samples;
    SampleBank voice2Samples;

    // Host and MIDI settings, written by the processor.
    std::int32_t midiInputChannel = 0;
    // The window's SYNC switch writes it, and the window reads the host's tempo, without the lock.
    std::atomic<bool> hostSyncEnabled{false};
    bool hostTransportEnabled = true;
    std::atomic<double> hostTempo{0.0};
    double hostBeat = 0.0;
    double hostBarBeats = 4.0;
    bool hostPlaying = false;
    bool hostBeatKnown = false;
    bool hostBarStartKnown = false;
    double hostBarStartBeat = 0.0;
    double hostPredictedBeat = 0.0;        // written by render: the beat due at the next block
    std::int32_t hostPredictedSamples = 0; // the block length that prediction is for
    bool hostRestartPending = false;
    double hostResyncBeat = 0.0;
    bool hostResyncPending = false;
    std::uint32_t playStartCount = 0;

    bool simplifiedMode = false;
    SimplifiedMacroCatalog macroCatalog{}; // zero until `prepare` fills it

    Lfo lfo1{kLfo1Seed};
    LfoRunGate lfo1Gate;
    Lfo lfo2{kLfo2Seed};
    LfoRunGate lfo2Gate;

    Chord currentChord; // the chord last played through the engine
    Chord previewChord; // the chord the sequencer's chord preview plays
    ChordRealizationSet currentRealization{};

    ChordCapture chordCapture;
    PianoChordInput pianoInput;
    std::array<DirectNoteSlot, kDirectNoteSlots> captureVoices{};
    std::array<DirectNoteSlot, kDirectNoteSlots> pianoVoices{};
    std::uint32_t pianoInputRevision = 0;

    std::array<Phrase, kPhrasePadCount> phrases;
    std::atomic<std::uint32_t> phraseBankRevision{0};
    std::array<Chord, kChordPadCount> chords;
    PolyphonyCount polyphony = 4;
    std::array<ChordRealizationSet, kChordPadCount> chordRealizations;

    std::deque<std::array<Chord, kChordPadCount>> chordUndoHistory;
    std::deque<std::array<Phrase, kPhrasePadCount>> phraseUndoHistory;

    // Raised by render (compare-and-swap maximum), taken by the window with an exchange to 0.
    std::atomic<float> outputPeak{0.0f};

    // The records of the last control tick.
    VoiceParams voiceParams;
    PhrasePerformance phrasePerformance;
    EffectsParams effectsParams;
    std::atomic<std::uint32_t> restoreRevision{0};
    // Raised once per batch of parameter values set on behalf of settings or presets, so windows can
    // tell without a lock that their knobs need reading again.
    std::atomic<std::uint32_t> parameterRevision{0};
    float resolvedTempo = 120.0f;
    // The final cutoff of the last control tick (its bits) and its 0..1 mapping.
    struct CutoffMapping
    {
        bool valid = false;
        std::uint32_t rawBits = 0;
        float normalized = 0.0f;
    };
    CutoffMapping cutoffMapping;

    std::int32_t tickPhase = 0; // samples already rendered of the current control tick

    // Work buffers: the voices (then the whole chain) and the percussion layer's own output.
    std::array<float, kEngineMaxBlock> voiceLeft{};
    std::array<float, kEngineMaxBlock> voiceRight{};
    std::array<float, kEngineMaxBlock> percussionLeft{};
    std::array<float, kEngineMaxBlock> percussionRight{};
    // The block's working copy of its events and a piece's share of them (10 kB each): kept here so
    // that a block copies only the events it has; only the first `count` of each are ever read.
    PerformanceSchedule blockSchedule;
    PerformanceSchedule pieceSchedule;

    std::int32_t maxBlock = 0; // 0 until prepared: render answers with silence
    float sampleRate = 48000.0f;

private:
    struct BlockContext;

    // The press's voicing when it was made from the voicing memory and settings in force now (the
    // memory then moves on as that voicing moved it); otherwise the chord voiced here.
    Chord takeVoicing(const VoicedChordPress& press, bool voiceLeading, int octave) noexcept;

    // The length in seconds of one step of what the sequencer plays at a tempo: a quarter note
    // while the chord preview runs, else a step of the current pad's phrase.
    double phraseStepSeconds(float tempo) const noexcept;
    // The macro inputs from the macro parameters: the six continuous macros glided or as targets,
    // the rest always as targets.
    SimplifiedMacroValues simplifiedMacroValues(bool glided) const noexcept;

    // Renders one stretch of at most kEngineMaxBlock samples of a block into the outputs at
    // `outputOffset`, and returns its peak.
    float renderStretch(const AudioBlock& block, int outputOffset, int numSamples,
                        const PerformanceSchedule& schedule, ChordPressResult* results,
                        BlockContext& context) noexcept;
};

} // namespace zavrin
