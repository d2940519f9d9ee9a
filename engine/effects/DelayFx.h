#pragma once

#include "engine/effects/DelaySympathize.h"
#include "engine/core/DelayTime.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zavrin
{

// The stereo echo of the effect chain. Its time follows the tempo through the musical divisions
// (delayTimeTargetFor); small time changes glide, jumps cross-fade over 20 ms. Older echoes are
// modulated a little (wow and flutter), lean to alternate sides, get darker and more saturated
// with every pass, the echo return ducks under fresh notes, and the chord-tuned stage works inside
// the feedback loop and on the echo output. It sleeps while the input is silent and the lines hold
// nothing above -120 dBFS.
struct DelayFx
{
    // A delay time with the tempo and division it was made for.
    struct Target
    {
        double ms = 500.0;
        double samples = 24000.0;
        double bpm = 120.0;
        int division = -1;
    };

    // A prepared four-point Lagrange read position.
    struct Tap
    {
        double delaySamples = 0.0;
        int whole = 0;
        int start = -1; // index of the oldest of the four samples when they lie in one run, else -1
        std::array<float, 4> weights{}; // oldest sample first
    };

    // Four sine and cosine pairs, each turned by its own fixed angle per sample; kept side by side
    // (all sines, all cosines) so that the four turn as one vector.
    struct Phasors
    {
        std::array<double, 4> sine{};
        std::array<double, 4> cosine{1.0, 1.0, 1.0, 1.0};
        std::array<double, 4> stepSine{};
        std::array<double, 4> stepCosine{1.0, 1.0, 1.0, 1.0};
    };

    double sampleRate = 48000.0;
    int lineLength = 0;
    std::vector<float> lineLeft;
    std::vector<float> lineRight;
    std::vector<float> lineLevel;    // input plus feedback magnitude written per sample
    std::vector<float> lineAgeLevel; // feedback magnitude weighted by its pass count
    int writeIndex = 0;
    int writtenCount = 0; // samples older than this read as 0

    bool idle = false;
    int silentCount = 0;

    double delayTarget = 0.0;
    double delaySmooth1 = 0.0;
    double delaySmooth2 = 0.0;
    double timeCoef = 0.0;
    bool timeReady = false;
    float lastTimeControl = 0.5f;
    double lastBpm = 120.0;
    unsigned lastRevision = 0;
    Target current;
    Target pending;
    bool pendingValid = false;
    bool pendingJump = false;

    bool crossfading = false;
    int crossfadePos = 0;
    int crossfadeLength = 960;
    double crossfadeFrom = 0.0;

    DelaySympathize sympathize;

    Phasors phasors; // wow A and B, flutter left and right
    int renormalizeCounter = 0;
    double wowOffset = 0.0;
    double flutterLeft = 0.0;
    double flutterRight = 0.0;

    int ageCounter = 0;
    float echoAge = 0.0f; // 0..12 passes through the loop
    float levelAvg = 0.0f;
    float ageLevelAvg = 0.0f;
    float ageCoef = 0.0f;

    float lastRepeats = -1.0f;
    float lastAge = 0.0f;
    int loopCountdown = 0;
    float loopHpCoef = 0.0f;
    float loopLpCoef = 0.0f;
    float driveGain = 1.0f;
    float loopSaturation = 0.0f;
    float loopEnvelope = 0.0f;
    float loopRelease = 0.0f;
    std::array<float, 2> loopHp{};
    std::array<float, 2> loopLp{};

    float outHpCoef = 0.0f;
    float outLpCoef = 0.0f;
    std::array<float, 2> outHp{};
    std::array<float, 2> outLp{};

    float envFast = 0.0f;
    float envSlow = 0.0f;
    float envEcho = 0.0f;
    float envHeld = 0.0f;
    float duckGain = 1.0f;
    float coef1ms = 0.0f;
    float coef40ms = 0.0f;
    float coef80ms = 0.0f;
    float coef400ms = 0.0f;
    float coef6ms = 0.0f;
    float coef250ms = 0.0f;
    float coef300ms = 0.0f;
    float coef8ms = 0.0f;

    DelayFx() { prepare(48000.0); }

    // Sizes the lines (the only allocation) and starts clean; the next setTimeTarget sets the time
    // at once.
    void prepare(double newSampleRate);

    // Starts clean at the same rate; the line contents stay but can no longer be read.
    void reset() noexcept;

    // The Delay Time control, the tempo and the engine's state-load counter; a new counter value
    // (a preset or state was loaded) cross-fades to the time even when it is unchanged.
    void setTimeTarget(float control, double bpm, unsigned revision) noexcept;

    // One stereo sample in place. Switched off (`on` false), the input passes and nothing moves.
    void processSample(float& left, float& right, float repeats, float mix, bool on) noexcept;

    // The longest run processPiece splits its two passes over.
    static constexpr int kMaxPiece = 32;

    // processSample on each of `count` samples with their own controls, bit for bit, run as two
    // passes over runs of up to kMaxPiece samples: first the line and its feedback loop, then the
    // output path (filters, tuned output, ducker, mix). Where canReadAhead allows, the first pass is
    // itself split in two: the reads of the whole run, then its feedback loops and writes.
    void processPiece(float* left, float* right, int count, const float* repeats, const float* mix,
                      const bool* on) noexcept;

    // Whether processPiece can run the reads of the next `count` samples (at most kMaxPiece) all
    // before their feedback loops and writes: true when nothing those samples read can be written by
    // one of them, and none of them can end the tail (so the time and modulation state need not be
    // wound back).
    bool canReadAhead(int count) const noexcept;

    // `count` samples in place whose every value is a zero of either sign, with constant
    // controls; the same as processSample on each. Off or parked, nothing moves.
    void processSilence(float* left, float* right, int count, float repeats, float mix, bool on) noexcept;

    // The loop gain for a repeats value in 0..1: at most 0.92.
    static float feedbackGain(float repeats) noexcept;

    // The average number of passes through the loop of what leaves the line, every fourth call.
    float estimateEchoAge() noexcept;
    void advanceModulation(float repeats, float age) noexcept;
    void updateLoopCoefficients(float repeats, float age) noexcept;
    float advanceDucker(float inputPeak, float echoPeak) noexcept;

    Tap makeTap(double delaySamples) const noexcept;
    // makeTap for three read positions at once: the weights of the three are worked out in the
    // lanes of one vector, each lane with makeTap's operations, so the taps are makeTap's bit for bit.
    void makeTaps(const std::array<double, 3>& delaySamples, std::array<Tap, 3>& taps) const noexcept;
    float readTap(const std::vector<float>& line, const Tap& tap) const noexcept;

private:
    void clearTimeState() noexcept;
    void clearRunningState() noexcept;
    void resetPhasors() noexcept;
    void startCrossfade(double samples) noexcept;
    void finishCrossfade() noexcept;
    bool isJump(const Target& from, const Target& to) const noexcept;
    double readPosition(double base, double offset) const noexcept;
    float readAt(const std::vector<float>& line, int delay) const noexcept;
    void fallAsleep() noexcept;
    // Leaves the parked state for a sample that is not silent; false while parked.
    bool wake(float inLeft, float inRight) noexcept;
    // What one sample reads from the line (the echo and the feedback taps, cross-faded) and the
    // controls its feedback loop runs with.
    struct LoopRead
    {
        float echoLeft;
        float echoRight;
        float feedbackLeft;
        float feedbackRight;
        float repeats; // clamped
        float age;
    };
    // The read half of loopStep: moves the time, the echo age, the modulation and the cross-fade on
    // by one sample and reads the line at the current write position.
    void readStep(float repeats, LoopRead& read) noexcept;
    // The rest of loopStep in two. The loop's filters and saturation on the feedback taps (in
    // place in `read`), then the departed-note notches and the writes to the lines at `w` (the
    // write position readStep read at); true when the sample leaves the line silent.
    void loopFilterStep(LoopRead& read) noexcept;
    bool loopWriteStep(float inLeft, float inRight, const LoopRead& read, std::size_t w) noexcept;
    void advanceWrite() noexcept;
    // The line's part of one sample: reads the echo, runs the feedback loop, writes the line.
    // True once the tail has been silent long enough to park (after this sample's output).
    bool loopStep(float inLeft, float inRight, float repeats, float& echoLeft, float& echoRight) noexcept;
    // The output part of one sample: filters the echo, the tuned output, the ducker, the mix.
    void outputStep(float& left, float& right, float echoLeft, float echoRight, float mix) noexcept;
};

// The steps below run inside processSample on every sample: defined here, always inlined, so that
// each of processSample's builds compiles them for its own target (tests call them on their own).

[[gnu::always_inline]] inline float DelayFx::feedbackGain(float repeats) noexcept
{
    return repeats <= 0.5f ? 0.85f * repeats : 0.425f + 0.99f * (repeats - 0.5f);
}

[[gnu::always_inline]] inline float DelayFx::readAt(const std::vector<float>& line, int delay) const noexcept
{
    if (delay < 1 || delay > writtenCount)
        return 0.0f;
    int index = writeIndex - delay;
    if (index < 0)
        index += lineLength;
    return line[static_cast<std::size_t>(index)];
}

[[gnu::always_inline]] inline DelayFx::Tap DelayFx::makeTap(double delaySamples) const noexcept
{
    Tap tap;
    tap.delaySamples = delaySamples;
    const double whole = std::floor(delaySamples);
    tap.whole = static_cast<int>(whole);
    const double x = 1.0 - (delaySamples - whole);
    tap.weights = {static_cast<float>(-x * (x - 1.0) * (x - 2.0) / 6.0),
                   static_cast<float>((x + 1.0) * (x - 1.0) * (x - 2.0) / 2.0),
                   static_cast<float>(-(x + 1.0) * x * (x - 2.0) / 2.0),
                   static_cast<float>((x + 1.0) * x * (x - 1.0) / 6.0)};
    const int oldest = tap.whole + 2;
    int index = writeIndex - oldest;
    if (index < 0)
        index += lineLength;
    tap.start = oldest <= writtenCount && index + 3 < lineLength ? index : -1;
    return tap;
}

[[gnu::always_inline]] inline void DelayFx::makeTaps(const std::array<double, 3>& delaySamples,
                                                     std::array<Tap, 3>& taps) const noexcept
{
    using DoubleLanes = double __attribute__((vector_size(32)));
    using SingleLanes = float __attribute__((vector_size(16)));
    std::array<double, 3> wholes{};
    for (std::size_t t = 0; t < 3; ++t)
        wholes[t] = std::floor(delaySamples[t]);
    const DoubleLanes d = {delaySamples[0], delaySamples[1], delaySamples[2], delaySamples[2]};
    const DoubleLanes whole = {wholes[0], wholes[1], wholes[2], wholes[2]};
    const DoubleLanes x = 1.0 - (d - whole);
    const SingleLanes w0 = __builtin_convertvector(-x * (x - 1.0) * (x - 2.0) / 6.0, SingleLanes);
    const SingleLanes w1 = __builtin_convertvector((x + 1.0) * (x - 1.0) * (x - 2.0) / 2.0, SingleLanes);
    const SingleLanes w2 = __builtin_convertvector(-(x + 1.0) * x * (x - 2.0) / 2.0, SingleLanes);
    const SingleLanes w3 = __builtin_convertvector((x + 1.0) * x * (x - 1.0) / 6.0, SingleLanes);
    for (std::size_t t = 0; t < 3; ++t)
    {
        Tap& tap = taps[t];
        tap.delaySamples = delaySamples[t];
        tap.whole = static_cast<int>(wholes[t]);
        tap.weights = {w0[t], w1[t], w2[t], w3[t]};
        const int oldest = tap.whole + 2;
        int index = writeIndex - oldest;
        if (index < 0)
            index += lineLength;
        tap.start = oldest <= writtenCount && index + 3 < lineLength ? index : -1;
    }
}

[[gnu::always_inline]] inline float DelayFx::readTap(const std::vector<float>& line, const Tap& tap) const noexcept
{
    if (tap.start >= 0)
    {
        const float* p = line.data() + tap.start;
        return p[0] * tap.weights[0] + p[1] * tap.weights[1] + p[2] * tap.weights[2] + p[3] * tap.weights[3];
    }
    const int oldest = tap.whole + 2;
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
        sum += readAt(line, oldest - k) * tap.weights[static_cast<std::size_t>(k)];
    return sum;
}

} // namespace zavrin
