#pragma once

#include "engine/core/FloatLanes.h"
#include "engine/core/HalfbandFilter.h"
#include "engine/core/StateVariableFilter.h"
#include "engine/voices/FilterTypeDescriptors.h"
#include "engine/voices/OtaAllpassChain.h"
#include "engine/voices/OtaLadder.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zavrin
{

// What the voice latches once per block: filter type 0..9 (LP, BP, HP, Notch, Formant, Comb, Pipe,
// Metal, Phase, Dual), structure 0 = A or 1 = B, and the drive switch.
struct AdvancedFilterConfig
{
    std::int32_t type = 0;
    std::int32_t structure = 0;
    bool drive = false;

    bool operator==(const AdvancedFilterConfig&) const = default;
};

// The voice's control values for one sample.
struct AdvancedFilterControls
{
    float cutoffHz = 1000.0f;      // cutoff or centre, already limited to 20 .. 0.49 x sample rate
    float resonance = 0.0f;        // shaped resonance 0..0.765
    float resonanceLinear = 0.0f;  // the resonance knob 0..1 (width, feedback, focus, ring, spread)
    float cutoffNormalized = 0.0f; // the cutoff knob 0..1 (vowel, tune)
    float cutoffRatio = 1.0f;      // the voice's frequency multiplier
    float notePitch = 60.0f;       // sounding pitch as a MIDI note
    float centsOffset = 0.0f;      // detune in cents
};

// The per-voice multimode filter. Ten types with two structures each and an optional drive; a
// change of configuration runs the old and the new one side by side for 10 ms so it never clicks.
// Clean types run at the sample rate, driven ones and the Phase and Dual types at twice the rate.
//
// `prepare` allocates and must not run on the audio thread; `reset`, `latch` and `process`
// allocate nothing and take no locks.
class AdvancedFilter
{
public:
    enum Type : std::int32_t
    {
        kLowpass = 0,
        kBandpass = 1,
        kHighpass = 2,
        kNotch = 3,
        kFormant = 4,
        kComb = 5,
        kPipe = 6,
        kMetal = 7,
        kPhase = 8,
        kDual = 9,
    };

    // The rate a core runs at: index 0 the sample rate, index 1 twice the sample rate.
    struct Rate
    {
        float rate;
        int index;
    };

    // The ladder response of the driven LP, BP and HP types, by type and structure.
    static constexpr std::array<std::array<int, 2>, 3> kLadderTaps{{
        {kOtaLowpass12, kOtaLowpass24},
        {kOtaBandpass6, kOtaBandpass12},
        {kOtaHighpass12, kOtaHighpass24},
    }};

    // Trapezoidal state-variable section state.
    using Svf = SvfState;

    // The two allpass paths of a halfband stage side by side in lanes 0 and 1 (lanes 2 and 3 stay
    // at zero): each lane does what HalfbandPath does for its path, in the same order, so the
    // pair gives the same results as the two paths run one after the other.
    struct HalfbandLanes : HalfbandPathLanes
    {
        explicit HalfbandLanes(const HalfbandDesign& design = kHalfbandDesign) noexcept
            : HalfbandPathLanes(design, {0, 1, -1, -1})
        {
        }
        // Zeroes every state that is not finite or is below 1e-20 in magnitude.
        void flush() noexcept;
        // flush() in the lanes where `due` is set: each state kept whole or zeroed, in place.
        void flushWhere(IntLanes due) noexcept
        {
            const IntLanes notDue = ~due;
            const auto flushed = [&](FloatLanes v) noexcept
            {
                const FloatLanes magnitude = magnitudeLanes(v);
                const IntLanes keep =
                    (magnitude >= splatLanes(1e-20f)) & (magnitude <= splatLanes(3.4028235e38f));
                return reinterpret_cast<FloatLanes>(reinterpret_cast<IntLanes>(v) & (keep | notDue));
            };
            for (int s = 0; s < sections; ++s)
            {
                const auto i = static_cast<std::size_t>(s);
                xPrevious[i] = flushed(xPrevious[i]);
                yPrevious[i] = flushed(yPrevious[i]);
            }
        }
    };

    // One band of the formant or modal bank: section coefficients and output gain.
    struct Band
    {
        SvfCoefficients coefficients{};
        float gain = 0.0f;
    };

    // The control values a slot's cached coefficients were made from.
    struct CoeffInputs
    {
        float normalized = 0.0f;
        float linear = 0.0f;
        float ratio = 0.0f;
        float pitch = 0.0f;
        float cents = 0.0f;

        bool operator==(const CoeffInputs&) const = default;
    };

    // One configuration and everything it runs on. A slot keeps its own coefficient caches so the
    // two slots of a crossfade never overwrite each other's.
    struct Slot
    {
        AdvancedFilterConfig config;
        std::array<Svf, 2> svf{};
        std::array<OtaLadderCoeffs, 2> ladderCoeffs{};
        std::array<OtaLadder4, 2> ladders{};
        OtaAllpassChain allpass;
        float phaseA = 0.0f;
        float phaseFeedback = 0.0f;
        float phaseGain = 1.0f;
        float phaseDrive = 1.0f;
        HalfbandInterpolator up{kHalfbandDesign};
        HalfbandDecimator down{kHalfbandDesign};
        HalfbandLanes upLanes{kHalfbandDesign};
        HalfbandLanes downLanes{kHalfbandDesign};
        float downHeld = 0.0f; // the decimator's later sample of the previous pair
        int writeIndex = 0;
        float loopState = 0.0f;
        std::array<Svf, 4> bandStates{}; // formant or modal bands
        std::array<Band, 4> bands{};
        int bandCount = 0;
        float outputGain = 0.0f; // formant and metal sum gain
        float pipeDelay = 0.0f;
        float pipeFeedback = 0.0f;
        float pipeNorm = 0.0f;
        CoeffInputs inputs;
        bool coefficientsReady = false;
        float ladderCutoff = 0.0f; // what the ladder coefficients were last made from
        float ladderResonance = 0.0f;
        DualSpread dualSpread; // the Dual type's spread factors (as cleared: those of spread 0)

        void clear() noexcept;
    };

    // Sizes the delay lines for the rate, sets the derived constants and clears everything.
    void prepare(double sampleRate);
    // Back to the unconfigured, silent state: both slots, the crossfade, the pending change and
    // any delay line in use are cleared. For a new note.
    void reset() noexcept;
    // Once per block, before the samples.
    void latch(const AdvancedFilterConfig& config) noexcept;
    // One sample.
    float process(float x, const AdvancedFilterControls& controls) noexcept;

    // `count` samples through process(), one after the other.
    void processPiece(const float* input, const AdvancedFilterControls* controls, float* output,
                      int count) noexcept;

    // Whether the filter may run in step with others of its configuration (processGroup): it is
    // configured, not crossfading, and its type is lowpass, bandpass, highpass (clean or driven) or
    // Dual.
    bool runsInGroups() const noexcept;
    // Where the filter is in its four-sample cadence of coefficient refreshes and state flushes:
    // filters at the same point run best together.
    int cadencePhase() const noexcept { return static_cast<int>(sampleCount & 3u); }
    // How many filters of one configuration a group holds: four of the twice-rate types, eight
    // clean ones.
    static constexpr int kGroupSize = 4;
    static constexpr int kCleanGroupSize = 8;
    static constexpr int kMaxGroupSize = kCleanGroupSize;
    static int groupCapacity(const AdvancedFilterConfig& config) noexcept
    {
        return runsOversampled(config) ? kGroupSize : kCleanGroupSize;
    }
    // Filters that all run in groups with the same configuration, each over its own piece, up to
    // groupCapacity of them at once (any more run as further groups): the samples every piece has
    // run side by side in vector lanes (coefficients still made per filter, when each would make
    // them), the rest of each piece one sample at a time. Every filter's output and state end up
    // exactly as processPiece would leave them.
    static void processGroup(AdvancedFilter* const* filters, const float* const* inputs,
                             const AdvancedFilterControls* const* controls, float* const* outputs,
                             const int* counts, int filterCount) noexcept;

    // Whether a configuration runs in the twice-rate path.
    static bool runsOversampled(const AdvancedFilterConfig& config) noexcept
    {
        return config.drive || config.type == kPhase || config.type == kDual;
    }

    // Which of the next `count` samples (at most 64, run one after the other with no latch between)
    // read the controls' cutoff, bit i for sample i: each one for the types that tune to it on every
    // sample, none for those tuned by the normalised cutoff or the note, and for the twice-rate
    // ladder, Dual and Phase types only the samples on which their cadence refreshes the
    // coefficients. Every sample while a crossfade runs, as a change may come due within the piece.
    // A voice works out the swept cutoff only for these samples.
    std::uint64_t cutoffReadMask(int count) const noexcept;

    // Whether the next samples (run one after the other with no latch between) read nothing of
    // their controls but the cutoff and the shaped resonance: a clean lowpass, bandpass or highpass
    // at the sample rate with no crossfade running.
    bool readsCutoffAndResonanceOnly() const noexcept
    {
        const AdvancedFilterConfig& config = activeConfig();
        return configured && !crossfading && !runsOversampled(config) &&
               (config.type == kLowpass || config.type == kBandpass || config.type == kHighpass);
    }

    bool isConfigured() const noexcept { return configured; }
    bool isCrossfading() const noexcept { return crossfading; }
    const AdvancedFilterConfig& activeConfig() const noexcept { return slots[active].config; }
    int crossfadeSamples() const noexcept { return crossfadeLength; }
    int delayLineLength() const noexcept { return static_cast<int>(delayLines[0].size()); }

private:
    static constexpr float kDriveIn = 0.70794576f;              // -3 dB into the saturator
    static constexpr float kDriveOut = 1.2589254f * 1.4125376f; // +2 dB, and the +3 dB back
    static constexpr float kCombLoopDrive = 1.5848932f;         // +4 dB into the comb's loop clipper
    static constexpr float kPipeLoopDrive = 1.0f;

    // The clean lowpass, bandpass and highpass of processGroup, over the samples all pieces have.
    // Up to four filters in 128-bit lanes; processCleanGroupWide up to eight in 256-bit lanes.
    static void processCleanGroup(AdvancedFilter* const* filters, const float* const* inputs,
                                  const AdvancedFilterControls* const* controls, float* const* outputs, int n,
                                  int common) noexcept;
    static void processCleanGroupWide(AdvancedFilter* const* filters, const float* const* inputs,
                                      const AdvancedFilterControls* const* controls, float* const* outputs,
                                      int n, int common) noexcept;
    template <int kLanes>
    static void runCleanGroup(AdvancedFilter* const* filters, const float* const* inputs,
                              const AdvancedFilterControls* const* controls, float* const* outputs, int n,
                              int common) noexcept;
    float runSlot(int slot, float x, const AdvancedFilterControls& c) noexcept;
    float runCore(int slot, float x, const AdvancedFilterControls& c, Rate rate) noexcept;
    float runClean(Slot& s, float x, const AdvancedFilterControls& c, Rate rate) noexcept;
    float runNotch(Slot& s, float x, const AdvancedFilterControls& c, Rate rate) noexcept;
    float runFormant(Slot& s, float x, const AdvancedFilterControls& c, Rate rate) noexcept;
    float runComb(int slot, float x, const AdvancedFilterControls& c, Rate rate) noexcept;
    float runPipe(int slot, float x, const AdvancedFilterControls& c, Rate rate) noexcept;
    float runMetal(Slot& s, float x, const AdvancedFilterControls& c, Rate rate) noexcept;
    void updateFormantCoeffs(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept;
    void updatePipe(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept;
    void updateModalCoeffs(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept;
    void prepareLadder(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept;
    void prepareDual(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept;
    // prepareDual in two halves, for processGroup to take the tangents of all its filters at once:
    // what the two ladders' prewarps take the tangent of (upper, lower), then the coefficients
    // from those tangents.
    std::array<float, 2> dualTanArguments(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept;
    static void finishDual(Slot& s, float upperTan, float lowerTan) noexcept;
    // The Dual ladders' input and output gains for a structure (parallel or series).
    struct DualGains
    {
        float upperInput = 1.0f;
        float lowerInput = 1.0f;
        float output = 1.0f;
    };
    static DualGains makeDualGains(int structure) noexcept;
    void preparePhase(Slot& s, const AdvancedFilterControls& c) noexcept;
    // Whether cadence-bound coefficients may be refreshed on this sample.
    bool refreshDue(const Slot& s) const noexcept { return !s.coefficientsReady || (sampleCount & 3u) == 0; }
    bool cachedInputsStale(const Slot& s, const AdvancedFilterControls& c) const noexcept;
    // Whether the ladder coefficients must be made afresh for this cutoff and resonance (their
    // only inputs besides the slot's configuration); remembers them when so.
    static bool ladderInputsMoved(Slot& s, float cutoffHz, float resonance) noexcept;
    float tanAtTwiceRate(float cutoffHz) noexcept;
    // The prewarped gain at the sample rate, recomputed only when the cutoff moves. Here, so the
    // grouped clean filters' per-sample loop has it without a call.
    float tanAtRate(float cutoffHz) noexcept
    {
        if (!(cutoffHz == cachedRateCutoff))
        {
            cachedRateCutoff = cutoffHz;
            cachedRateTan = std::tan(std::numbers::pi_v<float> * cutoffHz / sampleRate);
        }
        return cachedRateTan;
    }
    float readDelay(int slot, float delay) const noexcept;
    void writeDelay(int slot, float value) noexcept;
    // Clears the free slot, gives it the configuration and starts a crossfade towards it.
    void beginCrossfade(const AdvancedFilterConfig& config) noexcept;
    void setUpSlot(int slot, const AdvancedFilterConfig& config) noexcept;

    std::array<Slot, 2> slots{};
    int active = 0;
    bool configured = false;
    bool crossfading = false;
    int crossfadePosition = 0;
    int crossfadeLength = 480;
    bool pending = false;
    AdvancedFilterConfig pendingConfig;
    std::array<std::vector<float>, 2> delayLines{};
    std::array<bool, 2> delayInUse{};
    std::uint32_t sampleCount = 0;
    // Loop lowpass of the comb (12 kHz) and pipe (8 kHz) per rate index, and its delay c / (1 - c).
    std::array<float, 2> loop12{};
    std::array<float, 2> loop12Delay{};
    std::array<float, 2> loop8{};
    std::array<float, 2> loop8Delay{};
    float cachedCutoff = -1.0f; // the last twice-rate cutoff and its tangent
    float cachedTan = 0.0f;
    float cachedRateCutoff = -1.0f; // the last cutoff at the sample rate and its tangent
    float cachedRateTan = 0.0f;
    float sampleRate = 48000.0f;
};

} // namespace zavrin
