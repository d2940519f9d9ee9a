#pragma once

#include "engine/core/FloatLanes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zavrin
{

// The frequency-dependent loss of one delay line of the late network: a broadband gain, a
// second-order low shelf (unity at the top, its own gain at DC) and a first-order high shelf
// (unity at DC, its own gain at the top), fitted so that one pass through a line of the given
// length loses exactly what the three decay times ask for at 160 Hz, 700 Hz and 8 kHz.
struct ReverbLoopLoss
{
    float designRate = 48000.0f;
    bool cornersValid = false;
    float gain = 1.0f;          // g, broadband
    float lowShelfGain = 1.0f;  // K, amplitude at DC
    float highShelfGain = 1.0f; // W, amplitude at the Nyquist frequency
    // Pre-warped corners (tL, tH) and fitting frequencies (wL, wM, wH).
    float tL = 0.0f;
    float tH = 0.0f;
    float wL = 0.0f;
    float wM = 0.0f;
    float wH = 0.0f;
    float lowB0 = 1.0f;
    float lowB1 = 0.0f;
    float lowB2 = 0.0f;
    float lowA1 = 0.0f;
    float lowA2 = 0.0f;
    float highB0 = 1.0f;
    float highB1 = 0.0f;
    float highA1 = 0.0f;
    float lowX1 = 0.0f;
    float lowX2 = 0.0f;
    float lowY1 = 0.0f;
    float lowY2 = 0.0f;
    float highX1 = 0.0f;
    float highY1 = 0.0f;

    // A new design leaves the filter states alone, so a running tail does not click.
    void design(float rate, float delay, float t60, float bassRatio, float highRatio,
                float compensation) noexcept;
    void clearState() noexcept;
    float process(float x) noexcept;

    // Magnitudes of the two shelves at a pre-warped frequency, as the fit sees them.
    float lowShelfMagnitude(float w) const noexcept;
    float highShelfMagnitude(float w) const noexcept;
};

// The late tail shared by the plate and the room: sixteen delay lines in two groups of eight, each
// group mixed by an orthonormal 8-point Hadamard matrix and the groups coupled by a rotation. The
// left input feeds group A (lines 0..7), the right input group B (lines 8..15). Each line reads
// at a slowly wandering position with cubic interpolation; a change of the line lengths is
// crossfaded over 200 ms with a power-preserving law rather than jumped.
struct ReverbLateNetwork
{
    static constexpr int kLines = 16;

    struct Settings
    {
        std::array<float, kLines> delays{}; // nominal lengths in samples; 0..7 group A, 8..15 group B
        float t60 = 1.0f;                   // mid-band decay time in seconds
        float bassRatio = 1.0f;             // low-band decay time as a multiple of t60
        float highRatio = 1.0f;             // high-band decay time as a multiple of t60
        float crossfeed = 0.0f;             // 0..1: rotation of crossfeed x 45 degrees
        float modDepth = 0.0f;              // peak read deviation in samples; 0 switches it off
        float modRate = 0.0f;               // Hz
    };

    using LineFloats = std::array<float, kLines>;

    std::vector<float> buffer; // line j at j * lineLength
    std::size_t lineLength = 1;
    std::size_t lineMask = 0;
    std::size_t writeIndex = 0;
    float sampleRate = 48000.0f;
    float maxDelay = 19200.0f;
    float fadeIncrement = 1.0f / 9600.0f;
    float powerSmoothing = 0.0f;
    bool fading = false;
    float fadePosition = 0.0f;
    LineFloats powerA{};
    LineFloats powerB{};
    LineFloats powerAB{};
    LineFloats lastTargets{};
    LineFloats roundedTargets{}; // lastTargets rounded
    bool initialised = false;
    float rotationCos = 1.0f;
    float rotationSin = 0.0f;
    float lastT60 = -1.0f;
    float lastBassRatio = -1.0f;
    float lastHighRatio = -1.0f;
    std::uint32_t randomState = 625341585u;
    LineFloats currentDelays{};
    LineFloats nextDelays{};
    LineFloats designedDelays{};
    std::array<bool, kLines> lossDirty{};
    float interpolationGain = 1.0f;
    float lastCompensation = -1.0f;
    int designCursor = 0;
    LineFloats lfoPhases{};
    LineFloats lfoOffsets{};
    LineFloats lfoSteps{};
    LineFloats lfoRates{};
    std::array<ReverbLoopLoss, kLines> loss{};

    // The lines are read a control tick ahead: when every read of the coming tick lies further
    // back than the tick is long, it reads only samples written before the tick, so at the tick's
    // start each line is read for all of its samples at once (the same interpolation, the same
    // positions). The output is exactly that of reading sample by sample; tests switch it off to
    // compare.
    static constexpr int kTick = 32;
    using TickFloats = std::array<float, kTick>;
    bool readAhead = true;
    bool aheadValid = false;
    int aheadIndex = 0;
    std::array<TickFloats, kLines> aheadCurrent{}; // at the current lengths (the new ones once a fade ends)
    std::array<TickFloats, kLines> aheadNext{};    // at the new lengths while a fade runs

    // The sixteen loop losses, the two Hadamard mixes, the rotation and the line writes run four
    // lines at a time in vector lanes, each lane doing exactly the arithmetic of its line. The
    // losses' states live in the lanes and go back to `loss` only before a design changes the
    // coefficients (the lanes then take both again); tests switch the lanes off to compare.
    struct LossLanes
    {
        std::array<FloatLanes, 4> lowB0{}, lowB1{}, lowB2{}, lowA1{}, lowA2{};
        std::array<FloatLanes, 4> highB0{}, highB1{}, highA1{}, gain{};
        std::array<FloatLanes, 4> lowX1{}, lowX2{}, lowY1{}, lowY2{}, highX1{}, highY1{};
    };
    bool useLanes = true;
    bool tickInLanes = true; // processTick's own path; tests switch it off to compare
    bool lanesHoldLoss = false; // the lanes' loss states are the live ones
    LossLanes lossLanes;

    // Sizes the lines for the rate and resets. Allocates; never call it while audio runs.
    void prepare(double rate);
    void reset() noexcept;
    // Once per 32 samples, before the samples of that tick.
    void controlTick(const Settings& settings) noexcept;
    void process(float inL, float inR, float& outL, float& outR) noexcept;
    // process() on the kTick samples of a whole tick, right after its controlTick. When the tick is
    // read ahead, no length fade runs and the losses are in lanes, the tick's outputs are summed
    // over its samples at once, each sample's losses, mixes and rotation run on eight lines a lane
    // (the same arithmetic as feedBackInLanes), and its line writes are put in place at the end:
    // nothing of the tick reads them. Otherwise it calls process() for each sample.
    void processTick(const float* inL, const float* inR, float* outL, float* outR) noexcept;

    // The cubic (Catmull-Rom) read of line j, `position` samples back.
    float readLine(int line, float position) const noexcept;

private:
    // Fills the reads of the coming tick, or leaves aheadValid false when one reaches into it.
    void readLinesAhead() noexcept;
    void takeLossLanes() noexcept;
    void giveLossLanes() noexcept;
    // The losses, mixes and line writes of one sample, from the lines' reads `a`.
    void feedBack(const LineFloats& a, float inL, float inR) noexcept;
    void feedBackInLanes(const LineFloats& a, float inL, float inR) noexcept;
};

// Mean high-frequency gain of the four-point Catmull-Rom read, averaged geometrically over the
// fractional positions; the loss design divides it out of the high band while reads are modulated.
float reverbInterpolationGain(double rate) noexcept;

} // namespace zavrin
