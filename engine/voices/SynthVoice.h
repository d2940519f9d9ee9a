#pragma once

// One synthesiser note: two sources (oscillator, wavetable or recording) with their thicken copies
// and vintage drift, a routing of each source through or around the voice filter, amplitude and
// filter envelopes, glide, panning by chord lane, the Pair twin behaviour, and a 4 ms declick that
// hides the jump when a sounding voice is restarted.
//
// `prepare` allocates (the filter's delay lines) and runs off the audio thread; everything else
// allocates nothing, takes no lock and may run on the audio thread. A voice holds an
// AdvancedFilter, so it is never copied; a twin takes its main voice's note with `joinFrom`.

#include "engine/core/TickRecords.h"
#include "engine/voices/AdvancedFilter.h"
#include "engine/voices/RecordingRead.h"
#include "engine/voices/ThermalDrift.h"
#include "engine/voices/VintageCard.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace zavrin
{

struct PhaseLaneChains;
struct SampleBank;
struct SampleInstrument;
struct WavetableBank;

// 0 for the main voices, 1 for the twins of the Pair panning mode.
enum class VoiceLane : std::uint8_t
{
    main = 0,
    pair = 1,
};

// The lane of the voice that owns a thicken layer.
using ThickenLane = VoiceLane;

// The panning choices of the spread mode parameter.
enum SpreadMode : int
{
    kSpreadLeftToRight = 0,
    kSpreadSides = 1,
    kSpreadPair = 2,
    kSpreadPingPong = 3,
    kSpreadRandom = 4,
    kSpreadAlternate = 5,
};

// Where a note of a chord sits, -1 fully left .. +1 fully right, for every mode but Pair (which
// pans the two copies of a note apart instead). `lane` is clamped to the chord; the chord has 5 or
// 6 lanes when `chordSize` says so, otherwise 4.
float spreadPanPosition(int mode, int lane, int chordSize, bool pingPongSide, float random) noexcept;

// Constant-power gains {left, right} for a position, the width scaling it (0 centres everything).
std::array<float, 2> spreadPanGains(float position, float width) noexcept;

// One sample of a basic or wavetable oscillator. Phase and increment in cycles; shapes 0 saw,
// 1 square (duty cycle `duty`), 2 triangle, 3 sine, 4 and above the wavetable `table` (2048
// samples, the band-limited copy chosen for the increment; null plays silence). The edges of saw
// and square are smoothed with polyBLEP, and the gains bring the four basic shapes to one loudness.
float oscillator(int shape, float phase, float increment, const float* table, float duty) noexcept;

enum class EnvelopeStage : std::uint8_t
{
    idle = 0,
    attack = 1,
    decay = 2,
    sustain = 3,
    release = 4,
};

// A linear attack-decay-sustain-release envelope; the release falls linearly from wherever it began.
struct VoiceEnvelope
{
    EnvelopeStage stage = EnvelopeStage::idle;
    float level = 0.0f;
    float releaseStartLevel = 0.0f;
    double releaseClock = 0.0;

    // Per-sample steps of one block, made from the times in seconds.
    struct Rates
    {
        float attackStep = 1.0f;
        float decayStep = 1.0f;
        float sustain = 1.0f;
        double releaseStep = 1.0;
    };
    static Rates ratesFor(float attackSeconds, float decaySeconds, float sustain, float releaseSeconds,
                          float sampleRate) noexcept;

    void step(const Rates& rates) noexcept;
    // Steps up to `count` times as step() does, writing the level after each step to `levels`, and
    // stops after the step that makes it idle (an idle envelope takes one step); returns the steps
    // taken. The same arithmetic as step(), run a stage at a time.
    int run(const Rates& rates, float* levels, int count) noexcept;
    // run() without the levels: the state after the same steps, for an envelope nothing listens to.
    int advance(const Rates& rates, int count) noexcept;
    // Enters release from the current level unless idle or already releasing.
    void release() noexcept;
};

class SynthVoice
{
public:
    static constexpr int kThickenVoices = 6;

    // The recording one source of a note plays, and where it is in it.
    struct SampledLayer
    {
        const std::int16_t* data = nullptr;
        std::int32_t length = 0;
        std::int32_t position = 0;
        float fraction = 0.0f;
        float rootNote = 60.0f;
        float sourceRate = 48000.0f;
        float gain = 1.0f;
        bool valid = false;
    };

    // The pitch ratios at the two ends of the current drift interval, and the vintage amount they
    // were made for.
    struct VintagePitchRatio
    {
        float from = 1.0f;
        float to = 1.0f;
        float amount = 0.0f;
    };

    // Up to six detuned copies of a source (delayed copies for a recording), faded in pair by pair.
    struct ThickenLayer
    {
        std::array<float, kThickenVoices> targetLevel{};
        std::array<float, kThickenVoices> level{};
        float targetNormaliser = 1.0f;
        float normaliser = 1.0f;
        std::array<float, kThickenVoices> phase{};
        std::array<std::int32_t, kThickenVoices> readPosition{};
        std::array<float, kThickenVoices> readFraction{};
        std::array<float, kThickenVoices> rate{};
        std::array<std::int32_t, kThickenVoices> startCountdown{};
        std::array<bool, kThickenVoices> readStarted{};
        std::array<float, kThickenVoices> cents{};
        std::array<float, kThickenVoices> increment{};
        std::array<std::uint8_t, kThickenVoices> activeList{};
        int activeCount = 0;
        const float* table = nullptr;
        float mainRate = 0.0f;
        bool active = false;
        bool settled = true;
        bool started = false;
        // What cents, increment and rate were last worked out from (they stand while it does), and
        // the largest increment among them.
        struct DetuneInputs
        {
            float amount = 0.0f;
            float pitch = 0.0f;
            float sampleRate = 0.0f;
            float sourceRate = 0.0f;
            float rootNote = 0.0f;
            VoiceLane lane = VoiceLane::main;
            bool sampled = false;
        };
        DetuneInputs detuneInputs;
        float largestIncrement = 0.0f;
        bool detuneReady = false;
    };

    // The longest piece the copies are rendered over at once, ahead of the voice's sample loop.
    static constexpr int kThickenPiece = 64;

    // A piece of one source's copies: per sample the sum of the copies and the normaliser, and the
    // sample from which the source passes through untouched (the copies have faded out and the
    // layer fell idle); the source sample becomes (sample + sum) * normaliser before that one.
    struct ThickenPiece
    {
        std::array<float, kThickenPiece> sum;
        std::array<float, kThickenPiece> normaliser;
        int passFrom = 0;
    };

    // Milliseconds each pair of sampled copies starts behind the main read head.
    static constexpr std::array<float, kThickenVoices> kThickenStartDelayMs = {4.0f, 4.0f,  8.0f,
                                                                               8.0f, 12.0f, 12.0f};

    SynthVoice() = default;
    SynthVoice(const SynthVoice&) = delete;
    SynthVoice& operator=(const SynthVoice&) = delete;

    // Derives the voice's identity (card, drifts, start phases, random state) from the seed alone,
    // prepares the filter for the rate and silences the voice.
    void prepare(double sampleRate, std::uint32_t seed, VoiceLane lane);
    // Silences the voice: envelopes, declick, sources and filter cleared; the drift keeps its seed.
    void reset() noexcept;

    void noteOn(int note, float panSign, std::uint32_t chordSerial, float gain, std::uint32_t noteSerial,
                int lane, float random, bool pingPongSide, int previousNote, int laneCount,
                float velocity) noexcept;
    // Sends both envelopes into release.
    void noteOff() noexcept;
    // A stolen voice: the next rendered samples fade from what it last output to the new note.
    void startDeclick() noexcept;
    // A twin takes over its main voice's sounding note, keeping its own drift and declick.
    void joinFrom(const SynthVoice& main) noexcept;

    // Adds n samples to the buffers; never clears them.
    void renderAdd(float* left, float* right, int numSamples, const VoiceParams& params) noexcept;

    // renderAdd in three steps, so that a caller can run several voices' filters together:
    // beginRender does the block's set-up and, for a modulated voice, everything up to the filter
    // (the filter's input and controls of each sample, at most kPieceCapacity samples); the
    // filter piece is then run by runFilterPiece or by AdvancedFilter::processGroup on
    // filterPiece(); finishRender adds the output (and renders any samples past the first piece).
    // beginRender adds nothing to any buffer, so voices may be begun in any order.
    static constexpr int kPieceCapacity = 64;
    // True when a filter piece waits to be run. A caller that renders many voices from one control
    // record may pass `paramsSerial`, a number it changes whenever the record's bytes change (0:
    // not known), so that a voice holding its set-up need not compare the record itself.
    bool beginRender(int numSamples, const VoiceParams& params, std::uint64_t paramsSerial = 0) noexcept;
    // Whether two control records hold the same value in every member (their padding aside).
    static bool sameControls(const VoiceParams& a, const VoiceParams& b) noexcept;
    struct FilterPiece
    {
        AdvancedFilter* filter = nullptr;
        const float* input = nullptr;
        const AdvancedFilterControls* controls = nullptr;
        float* output = nullptr;
        int count = 0; // 0: nothing to run
    };
    FilterPiece filterPiece() noexcept
    {
        const int count = renderStep == RenderStep::modulated ? piece.filtered : 0;
        return {&filter, piece.filterInput.data(), piece.controls.data(), piece.filterOutput.data(), count};
    }
    void runFilterPiece() noexcept;
    void finishRender(float* left, float* right) noexcept;
    // Whether the voice's next block adds nothing to any buffer: no note sounds and no declick is
    // left. Such a block can be run by renderSilent alone, in any order among the voices.
    bool silentThrough() const noexcept
    {
        return (amp.stage == EnvelopeStage::idle || note < 0) && declickRemaining <= 0;
    }
    // beginRender and finishRender of a block in which silentThrough() holds, in one call.
    void renderSilent(int numSamples, const VoiceParams& params) noexcept;
    // Keeps the free-running vintage oscillators and drifts going while the voice is silent.
    void advanceSilent(int numSamples, const VoiceParams& params) noexcept;
    // renderSilent for `count` voices, each moving on exactly as renderSilent moves it, with what
    // is the same for all of them worked out once and a block without a drift update stepped in one
    // run, without the calls of the one-voice form.
    static void renderSilentGroup(SynthVoice* const* group, int count, int numSamples,
                                  const VoiceParams& params) noexcept;
    // A silent voice works out its oscillator increments once and reuses them while the pitch, the
    // octaves, the detune, the pan side and the rate stay as they were; the increments are then
    // the very floats the full working would give. Tests switch it off to compare.
    bool silentIncrementMemo = true;
    // Both drift phases stepped over a run between drift updates side by side, in the lanes of a
    // pair of doubles, with the arithmetic of one source at a time. Tests switch it off to compare.
    bool driftsInLanes = true;
    // A modulated voice runs each stage of its loop (envelopes, drifts, smoothers, sources, filter
    // controls) over the whole piece before the next, deciding once per piece which of them move;
    // every value comes out as the sample-by-sample loop makes it. Tests switch it off to compare.
    bool modulatedInStages = true;
    // The plain oscillator phases of sources that do not sound are not stepped on each piece: the
    // steps owed (their count and increment) are replayed, add for add, when something reads the
    // phases, and dropped when a note starts them afresh. Tests switch it off to compare.
    bool owingCleanSteps = true;
    // Each source's recording read keeps the step it worked out for its rate while the rate stays
    // the same bit for bit. Tests switch it off to compare.
    bool recordingStepMemo = true;
    // A steady piece in which one recording alone sounds takes a path of its own, with the
    // arithmetic of the general one. Tests switch it off to compare.
    bool sampledSteadyPieces = true;
    // Where a source's vintage ramp is settled and no drift update falls, its pitch ratios,
    // increments and duties are worked out four samples at a time, each lane with the arithmetic
    // of one sample. Tests switch it off to compare.
    bool vintageInLanes = true;
    // A sounding voice keeps its block set-up while everything it is made from (the controls it
    // reads, the note, the glide, the smoothed volumes, the drifts' ratios) stays the same bit for
    // bit and running it again would change nothing: no latch, crossfading filter, moving thicken
    // layer or wavetable source. Tests switch it off to compare.
    bool setUpMemo = true;
    // A twin's sources start 0.05 to 0.25 of a cycle away from its main voice.
    void applyLanePhaseOffsetNow() noexcept;

    // Advances one drift by a sample and returns the pitch ratio of that source. Inline, as it runs
    // for both sources on every sample of a modulated voice; the drift update and the new ratios
    // (a few times a second) are out of line.
    float stepVintagePitch(ThermalDrift& drift, VintagePitchRatio& ratio, int source, float amount) noexcept
    {
        drift.counter += ThermalDrift::kUpdatesPerSecond;
        bool updated = false;
        if (drift.counter >= static_cast<std::uint32_t>(drift.sampleRate))
        {
            drift.counter -= static_cast<std::uint32_t>(drift.sampleRate);
            drift.update();
            updated = true;
        }
        if (updated || amount != ratio.amount)
            refreshRatio(ratio, drift, source, amount);
        if (ratio.from == ratio.to)
            return ratio.from;
        return ratio.from +
               (ratio.to - ratio.from) * static_cast<float>(drift.counter) * drift.inverseSampleRate;
    }
    // Advances both drift phases over `count` samples in which no drift update falls; `rise` is
    // the sum over k = 1..count of 200 k, the same for every voice.
    void advancePhasesWithinInterval(float increment1, float increment2, int count, double rise) noexcept;
    // Block set-up of a thicken layer; bit 0 of the result tells whether it needs running.
    int beginThicken(ThickenLayer& layer, float amount, float pitch, ThickenLane lane, bool firstBlock,
                     const SampledLayer& sampled, float sampledRate, int shape,
                     const WavetableBank* bank) noexcept;
    // thickenSample over `count` (at most kThickenPiece) samples, copy by copy, into `out`, with the
    // same arithmetic sample for sample. Per sample the vintage ramp, pitch ratio and pulse duty come
    // from the arrays; `sampled` is the main read head at the start of the piece, and moves on (in
    // here, on a copy) as the voice moves it: at the layer's main rate times the vintage factor.
    void thickenPiece(ThickenLayer& layer, int shape, const SampledLayer& sampled, const float* vintageRamp,
                      const float* vintageRatio, const float* duty, int count, ThickenPiece& out) noexcept;
    // The source sample with the layer's copies added.
    float thickenSample(ThickenLayer& layer, float mainSample, int shape, const SampledLayer& sampled,
                        float vintageRamp, float vintageRatio, float duty) noexcept;
    // The recording this voice's note plays from an instrument.
    SampledLayer resolveSampledLayer(const SampleInstrument* instrument, int firstSlot,
                                     const SampleBank* bank, int octave) const noexcept;

    // State the engine and the control tick read.
    EnvelopeStage ampStage() const noexcept { return amp.stage; }
    float ampLevel() const noexcept { return amp.level; }
    EnvelopeStage filterStage() const noexcept { return filterEnv.stage; }
    float filterLevel() const noexcept { return filterEnv.level; }
    int currentNote() const noexcept { return note; }
    float noteGain() const noexcept { return gain; }
    float noteVelocity() const noexcept { return velocity; }
    std::uint32_t currentChordSerial() const noexcept { return chordSerial; }
    std::uint32_t currentNoteSerial() const noexcept { return noteSerial; }
    int currentChordLane() const noexcept { return chordLane; }
    float currentPanSign() const noexcept { return panSign; }
    int declickCountdown() const noexcept { return declickRemaining; }
    // Sounding: the envelope runs or a declick still fades.
    bool isSounding() const noexcept { return amp.stage != EnvelopeStage::idle || declickRemaining > 0; }
    // Releasing: the envelope is in release, or only a declick is left.
    bool isReleasing() const noexcept
    {
        return amp.stage == EnvelopeStage::release ||
               (amp.stage == EnvelopeStage::idle && declickRemaining > 0);
    }

    // Identity and rendering state, for inspection.
    VoiceLane voiceLane() const noexcept { return lane; }
    std::uint32_t laneRandomState() const noexcept { return randomState; }
    float preparedSampleRate() const noexcept { return sampleRate; }
    int declickLength() const noexcept { return rampLength; }
    int pairHoldLength() const noexcept { return fadeLength; }
    const VintageCard& card() const noexcept { return vintageCard; }
    const ThermalDrift& drift(int source) const noexcept
    {
        return drifts[static_cast<std::size_t>(source & 1)];
    }
    float driftStartPhase(int source) const noexcept
    {
        return randomOffsets[static_cast<std::size_t>(source & 1)];
    }
    float driftPhase(int source) const noexcept { return driftPhases[static_cast<std::size_t>(source & 1)]; }
    float cleanPhase(int source) const noexcept;
    float glidingPitch() const noexcept { return glidePitch; }
    float lastSoundingPitch() const noexcept { return lastPitch; }
    std::array<float, 2> panGains() const noexcept { return panGain; }
    float pairCutoffRatio() const noexcept { return pairRatio; }
    float pairCutoffCents() const noexcept { return pairCents; }
    int latchedShape(int source) const noexcept { return sourceShape[static_cast<std::size_t>(source & 1)]; }
    const SampledLayer& sampledLayer(int source) const noexcept
    {
        return sampled[static_cast<std::size_t>(source & 1)];
    }
    const ThickenLayer& thickenLayer(int source) const noexcept
    {
        return thicken[static_cast<std::size_t>(source & 1)];
    }
    const AdvancedFilter& voiceFilter() const noexcept { return filter; }
    float slewStepPerSample() const noexcept { return slewStep; }
    float smoothing() const noexcept { return smoothingCoefficient; }

private:
    // What a block works from: the targets of every smoothed control and the per-block constants.
    struct BlockSetUp
    {
        bool pairMode = false;
        std::array<float, 2> panTarget{};
        float pairRatioTarget = 1.0f;
        float pairCentsTarget = 0.0f;
        std::array<float, 2> volumeTarget{};
        std::array<float, 2> routingTarget{};
        std::array<float, 4> macroTarget{};
        float cutoffTarget = 20000.0f;
        float cutoffNormalizedTarget = 0.0f;
        float resonanceTarget = 0.0f;
        float envAmountTarget = 0.0f;
        float cardRatioTarget = 1.0f;
        float cardResonanceTarget = 1.0f;
        float cardCentsTarget = 0.0f;
        VoiceEnvelope::Rates ampRates;
        VoiceEnvelope::Rates filterRates;
        std::array<float, 2> baseIncrement{};
        std::array<float, 2> sampledRate{};
        std::array<float, 2> duty{};
        std::array<float, 2> pitch{};
        std::array<const float*, 2> plainTable{};
        std::array<const float*, 2> driftTable{};
        std::array<bool, 2> sourceActive{};
        std::array<bool, 2> thickenActive{};
        bool formant = false;
    };

    void clearThicken(ThickenLayer& layer) noexcept;
    void clearNoteFilters() noexcept;
    void latchSources(const VoiceParams& params) noexcept;
    // Takes the block's vintage settings; returns the two sources' vintage amounts.
    std::array<float, 2> refreshVintageAmounts(const VoiceParams& params, bool latchBlock) noexcept;
    float baseIncrement(int source, float pitchBase, const VoiceParams& params) const noexcept;
    void refreshRatio(VintagePitchRatio& ratio, const ThermalDrift& drift, int source,
                      float amount) const noexcept;
    // The vintage settings every silent voice takes in a block: each source's amount, whether it
    // is above 0, and the target (1 where it is, else 0) its ramp stands at.
    struct SilentVintage
    {
        std::array<float, 2> amounts{};
        std::array<bool, 2> on{};
        std::array<float, 2> targets{};
    };
    static SilentVintage silentVintageOf(const VoiceParams& params) noexcept;
    // advanceSilent up to the stepping of the drifts: the vintage settings of a silent voice and
    // its oscillator increments.
    void prepareSilent(const SilentVintage& vintage, const VoiceParams& params) noexcept;
    // The modulated loop's piece ahead: per source and sample the pitch ratio, ramp, increment and
    // duty, the copies' sums, and where the piece started, to wind back to. A member rather than a
    // local, so a block without copies does not pay for setting it up.
    struct VintagePiece
    {
        // Per source and sample of the piece.
        std::array<std::array<float, kThickenPiece>, 2> ratio;
        std::array<std::array<float, kThickenPiece>, 2> ramp;
        std::array<std::array<float, kThickenPiece>, 2> increment;
        std::array<std::array<float, kThickenPiece>, 2> duty;
        std::array<ThickenPiece, 2> thickened;
        // Where the piece started, to wind back to.
        std::array<ThermalDrift, 2> drifts;
        std::array<VintagePitchRatio, 2> ratios;
        std::array<float, 2> ramps;
        std::array<ThickenLayer, 2> thicken;
        std::array<SampledLayer, 2> sampled;
    };

    // The source's sample `at` of the current piece, its thicken copies (when it has them) taken from
    // `thickened`.
    float renderSource(int source, const BlockSetUp& block, float ratio, float increment, float duty,
                       const ThickenPiece& thickened, int at) noexcept;
    void stepVintage(const BlockSetUp& block, std::size_t source, float& ratio, float& increment,
                     float& duty) noexcept;
    // Steps both drifts and vintage ramps over `count` samples as the sample loop does, keeping per
    // sample each source's pitch ratio, ramp, oscillator increment and pulse duty.
    void runVintagePiece(const BlockSetUp& block, int count, VintagePiece& piece) noexcept;
    // runVintagePiece for one source.
    void runVintageSource(const BlockSetUp& block, std::size_t source, int count, VintagePiece& piece) noexcept;
    // A piece of the modulated loop: its vintage stage, and the thicken copies of each source that
    // has them; keeps what it moves ahead so a piece cut short can be wound back.
    void beginPiece(const BlockSetUp& block, int count, VintagePiece& piece) noexcept;
    // The loop stopped after `used` samples of the piece, on `sourced` of which the sources ran:
    // winds the drifts, ramps and copies back to where they stood then.
    void endPieceEarly(const BlockSetUp& block, int used, int sourced, int count, VintagePiece& piece) noexcept;
    // Where every block starts, sounding or silent: its length and settings kept, the piece emptied.
    void startBlock(int numSamples, const VoiceParams& params) noexcept;
    float runFilter(float x, const BlockSetUp& block, const VoiceParams& params) noexcept;
    int playDeclickTail(float* left, float* right, int numSamples) noexcept;
    // A piece in which nothing but the envelopes, the sources and the filter moves: every smoother
    // at its target, no vintage drift or thicken copy sounding, no declick. Renders it with those
    // stages left out (the filter too while it is at rest and nothing is routed to it) and returns
    // the samples rendered.
    bool isSteady(const BlockSetUp& block) const noexcept;
    int renderSteady(float* left, float* right, int numSamples, const BlockSetUp& block,
                     const VoiceParams& params) noexcept;
    // Steps both drifts and their phases over `count` samples: the runs between drift updates in
    // closed form, the update samples one at a time.
    void advanceDrifts(int count, float increment1, float increment2) noexcept;
    // One step of a parameter glide; a value at its target (the usual case) costs one compare
    // where it is called.
    void smooth(float& value, float target) const noexcept
    {
        if (!(value == target))
            smoothStep(value, target);
    }
    void smoothStep(float& value, float target) const noexcept;
    float readSampled(const SampledLayer& layer, std::int32_t position, float fraction) const noexcept;
    // readSampled at the layer's own position, without clamping where no neighbour needs it.
    float readSampledSteady(const SampledLayer& layer) const noexcept;
    // The steady loop when nothing goes through the filter: the envelopes, each source and the mix
    // run as separate tight loops over pieces of the block.
    int renderSteadyUnfiltered(float* left, float* right, int numSamples, const BlockSetUp& block) noexcept;
    // renderSteadyUnfiltered of one piece (at most kPieceCapacity samples) in which one source alone
    // sounds, reading its recording, while the plain phases owe their steps: the path of a held or
    // releasing sampled note, without the branches for every other case.
    int renderSteadySampledPiece(float* left, float* right, int numSamples, const BlockSetUp& block,
                                 std::size_t only) noexcept;
    // Moves both plain oscillator phases on by `count` samples, as the sample loop does.
    void advanceCleanPhases(const std::array<float, 2>& increments, int count) noexcept;
    // Owes `count` steps of `increment` to one plain oscillator phase, replaying what it owed first
    // when that was at another increment.
    void oweCleanSteps(std::size_t source, float increment, int count) noexcept;
    // Replays the steps one plain oscillator phase owes; every reader of the phases calls it first.
    void settleCleanPhase(std::size_t source) noexcept;
    void settleCleanPhases() noexcept
    {
        settleCleanPhase(0);
        settleCleanPhase(1);
    }
    void dropCleanSteps() noexcept { owedCleanSteps = {}; }
    // Reads `count` (at most 64) samples of a source's sampled layer at `rate`, times `sourceGain`,
    // into `out` and moves the layer on; 0 past its end.
    void readSampledPiece(std::size_t source, float rate, float sourceGain, float* out, int count) noexcept;

    // Identity, set by prepare.
    VoiceLane lane = VoiceLane::main;
    std::uint32_t randomState = 0x5249u;
    float sampleRate = 48000.0f;
    int rampLength = 192;  // the declick, 4 ms
    int fadeLength = 1440; // how long Pair cutoff offsets outlast the Pair mode, 30 ms
    VintageCard vintageCard{};
    std::array<ThermalDrift, 2> drifts{};
    std::array<float, 2> randomOffsets{};
    float slewStep = 1.0f / 480.0f;
    float smoothingCoefficient = 0.00623f;
    float snapScale = 0.0f; // relative distance below which a smoother can no longer move
    AdvancedFilter filter;

    // 2 to the power of the last argument, for the per-block pitch arithmetic whose inputs stay the
    // same from block to block while a note holds (and while a voice is idle).
    struct Exp2Memo
    {
        float argument = 0.0f;
        float value = 1.0f;

        float operator()(float x) noexcept
        {
            if (!(x == argument))
            {
                argument = x;
                value = std::exp2(x);
            }
            return value;
        }
    };
    // The last envelope rates and pan gains with the inputs they were made from: the inputs stay
    // the same from block to block unless a control moves.
    struct RatesMemo
    {
        std::array<float, 5> arguments{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        VoiceEnvelope::Rates rates;

        const VoiceEnvelope::Rates& operator()(float attack, float decay, float sustain, float release,
                                               float rate) noexcept;
    };
    struct PanMemo
    {
        std::array<float, 2> arguments{-2.0f, -2.0f};
        std::array<float, 2> gains{};

        const std::array<float, 2>& operator()(float position, float width) noexcept;
    };
    // The spread mode as a whole number, from the last setting it was rounded from.
    struct SpreadModeMemo
    {
        float setting = -1.0f;
        int mode = 0;
    };
    SpreadModeMemo spreadModeMemo;
    // The two sources' last vintage settings and the amounts they give (a power each, worked out
    // again only when a setting changes). A setting below 0 gives 0, so the first entries hold.
    struct VintageAmountMemo
    {
        std::array<float, 2> setting{-1.0f, -1.0f};
        std::array<float, 2> amount{};
    };
    VintageAmountMemo vintageAmountMemo;
    // What the last full block set-up was made from: the controls as bytes, and the voice's own
    // state it reads as bits. renderBlock holds its result while setUpKeyValid; everything that
    // moves that state outside the set-up (a note, a latch, a reset, a twin joining) clears it.
    static constexpr std::size_t kSetUpKeyWords = 16;
    using SetUpKey = std::array<std::uint32_t, kSetUpKeyWords>;
    VoiceParams setUpParams{};
    // The caller's serial of the record setUpParams was copied from (0: none given).
    std::uint64_t setUpParamsSerial = 0;
    SetUpKey setUpKey{};
    bool setUpKeyValid = false;
    // Failed comparisons in a row, and the blocks left before the next comparison after several.
    static constexpr int kSetUpMissesBeforeRest = 4;
    static constexpr int kSetUpRestBlocks = 12;
    int setUpMisses = 0;
    int setUpRest = 0;
    SetUpKey setUpKeyOf(int numSamples) const noexcept;
    // Whether running the set-up again with `params` and the state in `key` would give
    // renderBlock as it stands and move nothing.
    bool setUpStands(const SetUpKey& key, const VoiceParams& params, std::uint64_t paramsSerial) const noexcept;
    // How each source's recording read steps at the rate it last read at (a held note reads at one
    // rate piece after piece).
    std::array<RecordingStep, 2> recordingSteps{};
    RatesMemo ampRatesMemo;
    RatesMemo filterRatesMemo;
    PanMemo panMemo;
    mutable std::array<Exp2Memo, 2> pitchExp2{};
    // The increments a silent voice last worked out, and what they were made from. Cleared whenever
    // the voice sounds (which moves pitchExp2 on), so that while it holds, the full working would
    // find pitchExp2 at the same argument and change nothing.
    struct SilentIncrements
    {
        bool valid = false;
        float pitch = 0.0f;
        std::int32_t octave1 = 0;
        std::int32_t octave2 = 0;
        float detune = 0.0f;
        float panSign = 0.0f;
        float sampleRate = 0.0f;
        std::array<float, 2> increments{};
    };
    SilentIncrements silentIncrements{};
    std::array<Exp2Memo, 2> sampledExp2{};
    Exp2Memo cardExp2{};

    // The note.
    int note = -1;
    float panSign = 1.0f;
    std::uint32_t chordSerial = 0;
    float gain = 0.0f;
    float velocity = 0.0f;
    std::uint32_t noteSerial = 0;
    int chordLane = 0;
    int laneCount = 4;
    float random = 0.0f;
    bool pingPongSide = false;
    float glidePitch = 60.0f;
    float lastPitch = 60.0f;

    // Sources.
    std::array<int, 2> sourceShape{};
    std::array<const WavetableBank*, 2> wavetables{};
    std::array<SampledLayer, 2> sampled{};
    std::array<ThickenLayer, 2> thicken{};
    VintagePiece vintagePiece;
    std::array<float, 2> cleanPhases{};
    // Steps each plain oscillator phase still owes, all at its owed increment.
    std::array<int, 2> owedCleanSteps{};
    std::array<float, 2> owedCleanIncrement{};
    std::array<float, 2> driftPhases{};
    std::array<VintagePitchRatio, 2> vintageRatio{};

    VoiceEnvelope amp;
    VoiceEnvelope filterEnv;

    // Declick.
    bool declickPending = false;
    int declickRemaining = 0;
    std::array<float, 2> declickOffset{};
    std::array<float, 2> lastOutput{};

    // Smoothed controls.
    std::array<float, 2> volume{};
    std::array<float, 2> panGain{};
    float cutoffHz = 20000.0f;
    float envAmount = 0.0f;
    float cutoffNormalized = 0.0f;
    float resonance = 0.0f;
    std::array<float, 2> routing{};
    std::array<float, 4> macro{}; // lowpass Hz, lowpass Q, highpass Hz, highpass Q
    float pairRatio = 1.0f;
    float pairCents = 0.0f;
    int pairHold = 0;
    // The last envelope sweep of the cutoff: its inputs and the factor they give.
    struct Sweep
    {
        float cutoff = -1.0f;
        float target = 0.0f;
        float depth = 0.0f;
        float factor = 1.0f;
    };
    Sweep sweep;

    // Vintage.
    std::array<float, 2> vintageTarget{};
    std::array<float, 2> vintageRamp{};
    std::array<float, 2> vintageAmount{}; // the last amount above 0
    std::array<bool, 2> vintageToggled{};
    float cardCutoffRatio = 1.0f;
    float cardResonance = 1.0f;
    float cardCents = 0.0f;
    bool vintageLatched = false;

    // The simplified mode's lowpass and highpass, trapezoidal state-variable states.
    SvfState macroLowpassState{};
    SvfState macroHighpassState{};

    bool pendingLatch = false;
    bool deferredLanePhase = false;
    // No input has reached the voice filter since the note's filters were cleared, so it outputs 0.
    bool filterAtRest = true;
    bool smoothersReady = false;
    bool envAmountReady = false;
    bool resonanceReady = false;

    // The block between beginRender and finishRender.
    enum class RenderStep : std::uint8_t
    {
        none,
        idle,
        steady,
        modulated,
    };
    RenderStep renderStep = RenderStep::none;
    int renderSamples = 0;
    const VoiceParams* renderParams = nullptr;
    BlockSetUp renderBlock;
    // One piece of the modulated loop: per sample the dry mix, amplitude level and pan gains, and
    // the filter's input, controls and output. `ran` samples went through the filter stage (all
    // but a last sample where the voice fell silent); `filtered` of them still need the voice
    // filter run (0 when the simplified mode's filter already ran).
    struct ModulatedPiece
    {
        std::array<float, kPieceCapacity> dry{};
        std::array<float, kPieceCapacity> level{};
        std::array<float, kPieceCapacity> panLeft{};
        std::array<float, kPieceCapacity> panRight{};
        std::array<float, kPieceCapacity> filterInput{};
        std::array<AdvancedFilterControls, kPieceCapacity> controls{};
        std::array<float, kPieceCapacity> filterOutput{};
        int samples = 0;
        int ran = 0;
        int filtered = 0;
        bool ended = false; // the voice fell silent on the piece's last sample
    };
    ModulatedPiece piece;
    // The block's set-up for a sounding voice, into renderBlock.
    void setUpBlock(int numSamples, const VoiceParams& params, std::uint64_t paramsSerial) noexcept;
    // The modulated loop up to the filter, for up to `count` samples, into `piece`.
    void modulatedInputs(int count, const VoiceParams& params) noexcept;
    // modulatedInputs a sample at a time, every stage of a sample before the next sample.
    void modulatedInputsBySample(int count, const VoiceParams& params) noexcept;
    // modulatedInputs a stage at a time over the piece; `count` at most kPieceCapacity.
    void modulatedInputsInStages(int count) noexcept;
    // A smoothed control stepped `count` times as smooth() steps it, its value after each step
    // written to `out` (when not null): one compare and a fill when it sits at its target.
    using PieceLane = std::array<float, kPieceCapacity>;
    void smoothPiece(float& value, float target, PieceLane* out, int count) const noexcept;
    // One control for smoothPieceGroup: its value, its target and where its steps go (or null).
    struct PieceSmoothing
    {
        float* value;
        float target;
        PieceLane* out;
    };
    // smoothPiece for one to four controls that move towards targets that are finite and not
    // zero: two to four side by side in lanes, each lane stepped as smoothPiece steps it. The
    // phase chains `phases` (when not null) step `count` times in the same loop.
    void smoothPieceGroup(const std::array<PieceSmoothing, 4>& group, int grouped, int count,
                          PhaseLaneChains* phases) const noexcept;
    // The modulated loop from the filter on, for the piece's samples.
    void modulatedOutputs(float* left, float* right) noexcept;
    AdvancedFilterControls filterControls(const BlockSetUp& block) noexcept;
    AdvancedFilterControls sweptControls(const BlockSetUp& block, float a, float envelope, float cutoff,
                                         float resonanceValue, float normalized, float pairFactor,
                                         float centsOffset, bool cutoffRead) noexcept;
    // The cutoff after the envelope's sweep, limited to 20 Hz .. 0.49 x the sample rate; the sweep
    // only where the filter reads the cutoff (`cutoffRead`).
    float sweptCutoff(float a, float envelope, float cutoff, bool cutoffRead) noexcept;
    // sweptCutoff over `count` samples, bit `i` of `reads` the cutoffRead of sample i, into `out`:
    // the same floats, four samples at a time.
    void sweptCutoffs(const float* amounts, const float* envelopes, const float* cutoffs, std::uint64_t reads,
                      float* out, int count) noexcept;
    AdvancedFilterControls controlsAround(const BlockSetUp& block, float a, float envelope, float cutoff,
                                          float resonanceValue, float normalized, float pairFactor,
                                          float centsOffset) const noexcept;
};

// The recording a note plays from an instrument: the velocity layer chosen for the velocity and
// the chord size, the nearest zone of that layer, its slot in the bank, and, for instruments with
// recorded layer levels, a gain that makes a layer follow those levels rather than the raw
// velocity. Invalid (silent) without instrument, bank, zone or recording.
SynthVoice::SampledLayer resolveSampledLayer(const SampleInstrument* instrument, int firstSlot,
                                             const SampleBank* bank, int octave, int note, float velocity,
                                             int laneCount) noexcept;

} // namespace zavrin
