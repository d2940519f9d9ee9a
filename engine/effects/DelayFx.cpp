#include "engine/effects/DelayFx.h"

#include "engine/core/FloatLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace zavrin
{

namespace
{

using sympathetic::flushTiny;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Start phases and rates of the wow (A, B) and flutter (C, D) phasors.
constexpr std::array<double, 4> kPhasorHz = {0.41, 0.67, 4.7, 5.3};
constexpr std::array<double, 4> kPhasorStartSine = {0.0, 0.963558185417193, 0.0, 0.0};
constexpr std::array<double, 4> kPhasorStartCosine = {1.0, 0.26749882862458735, 1.0, 1.0};
constexpr double kFlutterLeftMs = 0.03914239244031806;
constexpr double kFlutterRightMs = 0.03471117820179149;
constexpr int kRenormalizeInterval = 8192;
constexpr int kLoopUpdateInterval = 16;
// A loop that has written nothing louder than -120 dBFS for as long as its taps can reach back has
// nothing left to say: echoes below it are parked rather than carried down for another minute.
constexpr float kSilence = 1e-6f;

float onePoleCoef(double seconds, double sampleRate)
{
    return static_cast<float>(1.0 - std::exp(-3.0 / (seconds * sampleRate)));
}

float cornerCoef(double hz, double sampleRate)
{
    return static_cast<float>(1.0 - std::exp(-kTwoPi * hz / sampleRate));
}

// A smooth clip that reaches +-1 with zero slope at +-1.875.
float softClip(float z)
{
    if (z >= 1.875f)
        return 1.0f;
    if (z <= -1.875f)
        return -1.0f;
    const float u = z * z / (1.875f * 1.875f);
    return z * (1.0f - u * (2.0f / 3.0f - 0.2f * u));
}

float smoothstep(float x)
{
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Moves an envelope towards its input: by `rise` when the input is above it, else by `fall`.
float follow(float envelope, float input, float rise, float fall)
{
    const float c = input > envelope ? rise : fall;
    return flushTiny(envelope + (input - envelope) * c);
}

bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

void DelayFx::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const int length = static_cast<int>(std::ceil(8010.0 * sampleRate / 1000.0)) + 8;
    if (length != lineLength)
    {
        lineLength = length;
        const auto size = static_cast<std::size_t>(length);
        lineLeft.assign(size, 0.0f);
        lineRight.assign(size, 0.0f);
        lineLevel.assign(size, 0.0f);
        lineAgeLevel.assign(size, 0.0f);
    }

    timeCoef = 1.0 - std::exp(-1.0 / (0.052698145 * sampleRate));
    crossfadeLength = std::max(1, static_cast<int>(std::lround(0.02 * sampleRate)));
    ageCoef = static_cast<float>(1.0 - std::exp(-4.0 / (0.01 * sampleRate)));
    loopRelease = static_cast<float>(std::exp(-1.0 / (0.08 * sampleRate)));
    outHpCoef = cornerCoef(110.0, sampleRate);
    outLpCoef = cornerCoef(std::min(0.45 * sampleRate, 9000.0), sampleRate);
    coef1ms = onePoleCoef(0.001, sampleRate);
    coef40ms = onePoleCoef(0.040, sampleRate);
    coef80ms = onePoleCoef(0.080, sampleRate);
    coef400ms = onePoleCoef(0.400, sampleRate);
    coef6ms = onePoleCoef(0.006, sampleRate);
    coef250ms = onePoleCoef(0.250, sampleRate);
    coef300ms = onePoleCoef(0.300, sampleRate);
    coef8ms = onePoleCoef(0.008, sampleRate);
    for (std::size_t i = 0; i < kPhasorHz.size(); ++i)
    {
        const double angle = kTwoPi * kPhasorHz[i] / sampleRate;
        phasors.stepSine[i] = std::sin(angle);
        phasors.stepCosine[i] = std::cos(angle);
    }

    clearRunningState();
    sympathize.prepare(sampleRate, 32);
}

void DelayFx::reset() noexcept
{
    clearRunningState();
    sympathize.reset();
}

void DelayFx::clearTimeState() noexcept
{
    timeReady = false;
    delayTarget = 0.0;
    delaySmooth1 = 0.0;
    delaySmooth2 = 0.0;
}

void DelayFx::resetPhasors() noexcept
{
    phasors.sine = kPhasorStartSine;
    phasors.cosine = kPhasorStartCosine;
    renormalizeCounter = 0;
}

void DelayFx::clearRunningState() noexcept
{
    idle = false;
    silentCount = 0;
    writeIndex = 0;
    writtenCount = 0;
    crossfading = false;
    crossfadePos = 0;
    pendingValid = false;
    pendingJump = false;
    clearTimeState();
    resetPhasors();
    wowOffset = 0.0;
    flutterLeft = 0.0;
    flutterRight = 0.0;
    ageCounter = 0;
    echoAge = 0.0f;
    levelAvg = 0.0f;
    ageLevelAvg = 0.0f;
    lastRepeats = -1.0f;
    lastAge = 0.0f;
    loopCountdown = 0;
    loopEnvelope = 0.0f;
    loopHp = {};
    loopLp = {};
    outHp = {};
    outLp = {};
    envFast = 0.0f;
    envSlow = 0.0f;
    envEcho = 0.0f;
    envHeld = 0.0f;
    duckGain = 1.0f;
}

bool DelayFx::isJump(const Target& from, const Target& to) const noexcept
{
    if (from.division >= 0 && to.division >= 0 && from.division != to.division)
        return true;
    if (std::fabs(to.bpm - from.bpm) / from.bpm > 0.005)
        return true;
    return std::max(to.ms / from.ms, from.ms / to.ms) > 2.0;
}

void DelayFx::startCrossfade(double samples) noexcept
{
    crossfadeFrom = delaySmooth2;
    delayTarget = samples;
    delaySmooth1 = samples;
    delaySmooth2 = samples;
    crossfading = true;
    crossfadePos = 0;
}

void DelayFx::finishCrossfade() noexcept
{
    crossfading = false;
    if (!pendingValid)
        return;
    const bool jump = pendingJump || isJump(current, pending);
    current = pending;
    pendingValid = false;
    pendingJump = false;
    if (jump)
        startCrossfade(current.samples);
    else
        delayTarget = current.samples;
}

void DelayFx::setTimeTarget(float control, double bpm, unsigned revision) noexcept
{
    if (timeReady && sameBits(control, lastTimeControl) && sameBits(bpm, lastBpm) && revision == lastRevision)
        return;
    const bool revisionJump = timeReady && revision != lastRevision;
    lastTimeControl = control;
    lastBpm = bpm;
    lastRevision = revision;

    const DelayTimeTarget t = delayTimeTargetFor(control, bpm);
    Target next;
    next.ms = t.ms;
    next.samples = std::clamp(sampleRate * t.ms / 1000.0, 4.0, static_cast<double>(lineLength - 8));
    next.bpm = std::isfinite(bpm) && bpm > 0.0 ? bpm : 120.0;
    next.division = t.division;

    if (!timeReady)
    {
        delayTarget = next.samples;
        delaySmooth1 = next.samples;
        delaySmooth2 = next.samples;
        current = next;
        timeReady = true;
        return;
    }
    if (crossfading)
    {
        pending = next;
        pendingValid = true;
        pendingJump = pendingJump || revisionJump;
        return;
    }
    const bool jump = revisionJump || isJump(current, next);
    current = next;
    if (jump)
        startCrossfade(next.samples);
    else
        delayTarget = next.samples;
}

[[gnu::always_inline]] inline double DelayFx::readPosition(double base, double offset) const noexcept
{
    const double limit = 0.1 * base;
    return std::clamp(base + std::clamp(offset, -limit, limit), 3.0, static_cast<double>(lineLength - 4));
}

[[gnu::always_inline]] inline float DelayFx::estimateEchoAge() noexcept
{
    if (++ageCounter < 4)
        return echoAge;
    ageCounter = 0;
    const double clamped = std::clamp(delaySmooth2, 3.0, static_cast<double>(lineLength - 4));
    const int delay = static_cast<int>(clamped + 0.5);
    levelAvg = flushTiny(levelAvg + (readAt(lineLevel, delay) - levelAvg) * ageCoef);
    ageLevelAvg = flushTiny(ageLevelAvg + (readAt(lineAgeLevel, delay) - ageLevelAvg) * ageCoef);
    if (levelAvg > 1e-6f)
        echoAge = std::clamp(ageLevelAvg / levelAvg, 0.0f, 12.0f);
    return echoAge;
}

[[gnu::always_inline]] inline void DelayFx::advanceModulation(float repeats, float age) noexcept
{
    Phasors& p = phasors;
    for (std::size_t i = 0; i < 4; ++i)
    {
        const double s = p.sine[i] * p.stepCosine[i] + p.cosine[i] * p.stepSine[i];
        const double c = p.cosine[i] * p.stepCosine[i] - p.sine[i] * p.stepSine[i];
        p.sine[i] = s;
        p.cosine[i] = c;
    }
    if (++renormalizeCounter >= kRenormalizeInterval)
    {
        renormalizeCounter = 0;
        for (std::size_t i = 0; i < 4; ++i)
        {
            const double length = std::hypot(p.sine[i], p.cosine[i]);
            p.sine[i] /= length;
            p.cosine[i] /= length;
        }
    }

    // Young echoes stay clean; the modulation grows over the first three passes.
    const double depth = static_cast<double>(repeats) * repeats * std::min(1.0f, age / 3.0f);
    if (depth > 0.0)
    {
        wowOffset = depth * 0.62 * 0.001 * sampleRate * (0.6 * phasors.sine[0] + 0.4 * phasors.sine[1]);
        flutterLeft = sampleRate * depth * kFlutterLeftMs * 1e-3 * phasors.sine[2];
        flutterRight = sampleRate * depth * kFlutterRightMs * 1e-3 * phasors.sine[3];
    }
    else
    {
        wowOffset = 0.0;
        flutterLeft = 0.0;
        flutterRight = 0.0;
    }
}

void DelayFx::updateLoopCoefficients(float repeats, float age) noexcept
{
    const float r = std::isfinite(repeats) ? repeats : 0.5f;
    lastRepeats = r;
    lastAge = age;
    loopHpCoef = cornerCoef(30.0 * std::pow(3.3333333, static_cast<double>(r)), sampleRate);
    // Darker with every pass: 4.5 kHz for fresh echoes, 1 kHz from the sixth pass on.
    const double lowpassHz = std::min(4500.0 - 3500.0 * std::min(1.0, age / 6.0), 0.45 * sampleRate);
    loopLpCoef = cornerCoef(lowpassHz, sampleRate);
    const float l = std::min(1.0f, 0.5f + age * 0.5f / 7.0f);
    driveGain = std::pow(10.0f, 11.0f * r * l / 20.0f);
    loopSaturation = l * std::min(1.0f, 1.5f * r);
}

[[gnu::always_inline]] inline float DelayFx::advanceDucker(float inputPeak, float echoPeak) noexcept
{
    envFast = follow(envFast, inputPeak, coef1ms, coef40ms);
    envSlow = follow(envSlow, inputPeak, coef80ms, coef400ms);
    envEcho = follow(envEcho, echoPeak, coef6ms, coef250ms);
    envHeld = envFast > envHeld ? envFast : flushTiny(envHeld + (envFast - envHeld) * coef300ms);

    // Duck only on a fresh note (fast envelope at least 3 dB over the slow one) above about -48 dBFS.
    const float level = smoothstep((envFast - 0.00398f) / 0.02762f);
    const float onset = smoothstep((envFast / std::max(envSlow, 1e-6f) - 1.413f) / 2.568f);
    const float amount = level * onset;
    float gain = 1.0f;
    if (amount > 0.0001f && envEcho > 1e-9f)
    {
        const float v = (20.0f * std::log10(envEcho / std::max(envHeld, 1e-9f)) + 6.0f) / 2.0f;
        const float depthDb = v < 0.0f ? 0.0f : -std::min(v, 9.0f);
        gain = std::pow(10.0f, amount * depthDb / 20.0f);
    }
    duckGain += (gain - duckGain) * (gain < duckGain ? coef8ms : coef300ms);
    return duckGain;
}

void DelayFx::fallAsleep() noexcept
{
    writeIndex = 0;
    writtenCount = 0;
    loopHp = {};
    loopLp = {};
    outHp = {};
    outLp = {};
    loopEnvelope = 0.0f;
    envFast = 0.0f;
    envSlow = 0.0f;
    envEcho = 0.0f;
    envHeld = 0.0f;
    duckGain = 1.0f;
    echoAge = 0.0f;
    levelAvg = 0.0f;
    ageLevelAvg = 0.0f;
    silentCount = 0;
    sympathize.clearState();
    idle = true;
}

[[gnu::always_inline]] inline bool DelayFx::wake(float inLeft, float inRight) noexcept
{
    if (!idle)
        return true;
    if (inLeft == 0.0f && inRight == 0.0f)
        return false;
    // Wake on clean lines at the current time, without a glide.
    idle = false;
    silentCount = 0;
    sympathize.clearState();
    if (pendingValid)
    {
        current = pending;
        delayTarget = pending.samples;
        pendingValid = false;
        pendingJump = false;
    }
    crossfading = false;
    delaySmooth1 = delayTarget;
    delaySmooth2 = delayTarget;
    return true;
}

[[gnu::always_inline]] inline void DelayFx::readStep(float repeats, LoopRead& read) noexcept
{
    delaySmooth1 += (delayTarget - delaySmooth1) * timeCoef;
    delaySmooth2 += (delaySmooth1 - delaySmooth2) * timeCoef;

    const float r = std::isfinite(repeats) ? std::clamp(repeats, 0.0f, 1.0f) : 0.5f;
    const float age = estimateEchoAge();
    const int roundedAge = static_cast<int>(age + 0.5f);
    if (sympathize.isActive())
        sympathize.echoAge = roundedAge;
    advanceModulation(r, age);

    // Successive generations lean to alternate sides.
    double spread = sampleRate * 0.15 * r / 1000.0;
    if (roundedAge % 2 != 0)
        spread = -spread;
    const double wow = wowOffset;
    const double offsetLeft = wow + flutterLeft + spread;
    const double offsetRight = wow + flutterRight - spread;

    auto readAll = [&](double base, float& outL, float& outR, float& fbL, float& fbR) __attribute__((always_inline))
    {
        std::array<Tap, 3> taps;
        makeTaps({readPosition(base, wow), readPosition(base, offsetLeft), readPosition(base, offsetRight)},
                 taps);
        outL = readTap(lineLeft, taps[0]);
        outR = readTap(lineRight, taps[0]);
        fbL = readTap(lineLeft, taps[1]);
        fbR = readTap(lineRight, taps[2]);
    };

    float outL = 0.0f;
    float outR = 0.0f;
    float fbL = 0.0f;
    float fbR = 0.0f;
    readAll(delaySmooth2, outL, outR, fbL, fbR);
    if (crossfading)
    {
        float oldOutL = 0.0f;
        float oldOutR = 0.0f;
        float oldFbL = 0.0f;
        float oldFbR = 0.0f;
        readAll(crossfadeFrom, oldOutL, oldOutR, oldFbL, oldFbR);
        const float t = static_cast<float>(crossfadePos + 1) / static_cast<float>(crossfadeLength);
        outL = oldOutL + (outL - oldOutL) * t;
        outR = oldOutR + (outR - oldOutR) * t;
        fbL = oldFbL + (fbL - oldFbL) * t;
        fbR = oldFbR + (fbR - oldFbR) * t;
        if (++crossfadePos >= crossfadeLength)
            finishCrossfade();
    }
    read = {outL, outR, fbL, fbR, r, age};
}

[[gnu::always_inline]] inline void DelayFx::advanceWrite() noexcept
{
    writtenCount = std::min(writtenCount + 1, lineLength);
    if (++writeIndex >= lineLength)
        writeIndex = 0;
}

[[gnu::always_inline]] inline void DelayFx::loopFilterStep(LoopRead& read) noexcept
{
    const float r = read.repeats;
    const float age = read.age;
    if (loopCountdown > 0)
        --loopCountdown;
    else if (std::fabs(r - lastRepeats) > 0.0001f || std::fabs(age - lastAge) > 0.05f)
    {
        updateLoopCoefficients(r, age);
        loopCountdown = kLoopUpdateInterval;
    }

    // The loop: low cut, a level-normalised soft saturation, high cut (then, in loopWriteStep,
    // departed-note notches).
    std::array<float, 2> fb = {read.feedbackLeft, read.feedbackRight};
    for (std::size_t c = 0; c < 2; ++c)
    {
        loopHp[c] = flushTiny(loopHp[c] + (fb[c] - loopHp[c]) * loopHpCoef);
        fb[c] -= loopHp[c];
    }
    const float peak = std::max(std::fabs(fb[0]), std::fabs(fb[1]));
    loopEnvelope = peak > loopEnvelope ? peak : flushTiny(loopEnvelope * loopRelease);
    const float drive = std::clamp(0.38f / std::max(loopEnvelope, 1e-9f), 1.0f, 31.6f) * driveGain;
    for (std::size_t c = 0; c < 2; ++c)
    {
        const float x = fb[c];
        const float y = softClip(x * drive) / drive;
        const float saturated = x + (y - x) * loopSaturation;
        loopLp[c] = flushTiny(loopLp[c] + (saturated - loopLp[c]) * loopLpCoef);
        fb[c] = loopLp[c];
    }
    read.feedbackLeft = fb[0];
    read.feedbackRight = fb[1];
}

[[gnu::always_inline]] inline bool DelayFx::loopWriteStep(float inLeft, float inRight, const LoopRead& read,
                                                          std::size_t w) noexcept
{
    const float age = read.age;
    const float g = feedbackGain(read.repeats);
    std::array<float, 2> fb = {read.feedbackLeft, read.feedbackRight};
    if (sympathize.isActive())
    {
        sympathize.notchBoth(fb[0], fb[1]);
    }

    const float returnLeft = g * fb[0];
    const float returnRight = g * fb[1];
    const float writeLeft = flushTiny(inLeft + returnLeft);
    const float writeRight = flushTiny(inRight + returnRight);
    lineLeft[w] = writeLeft;
    lineRight[w] = writeRight;
    const float returned = std::fabs(returnLeft) + std::fabs(returnRight);
    lineLevel[w] = flushTiny(std::fabs(inLeft) + std::fabs(inRight) + returned);
    lineAgeLevel[w] = flushTiny((age + 1.0f) * returned);
    return inLeft == 0.0f && inRight == 0.0f && std::fabs(writeLeft) < kSilence && std::fabs(writeRight) < kSilence;
}

[[gnu::always_inline]] inline bool DelayFx::loopStep(float inLeft, float inRight, float repeats, float& echoLeft,
                                                     float& echoRight) noexcept
{
    LoopRead read;
    readStep(repeats, read);
    loopFilterStep(read);
    const bool quiet = loopWriteStep(inLeft, inRight, read, static_cast<std::size_t>(writeIndex));
    advanceWrite();
    echoLeft = read.echoLeft;
    echoRight = read.echoRight;

    if (quiet)
    {
        const int tail = crossfadeLength + static_cast<int>(std::max(crossfadeFrom, delaySmooth2)) + 64;
        return ++silentCount >= tail;
    }
    silentCount = 0;
    return false;
}

[[gnu::always_inline]] inline void DelayFx::outputStep(float& left, float& right, float echoLeft, float echoRight,
                                                       float mix) noexcept
{
    const float inLeft = left;
    const float inRight = right;
    std::array<float, 2> out = {echoLeft, echoRight};
    for (std::size_t c = 0; c < 2; ++c)
    {
        outHp[c] = flushTiny(outHp[c] + (out[c] - outHp[c]) * outHpCoef);
        const float highpassed = out[c] - outHp[c];
        outLp[c] = flushTiny(outLp[c] + (highpassed - outLp[c]) * outLpCoef);
        out[c] = outLp[c];
    }
    if (sympathize.isActive())
        sympathize.output(out[0], out[1]);

    const float duck = advanceDucker(std::max(std::fabs(inLeft), std::fabs(inRight)),
                                     std::max(std::fabs(out[0]), std::fabs(out[1])));
    if (mix > 0.0f)
    {
        left = inLeft * (1.0f - mix) + out[0] * duck * mix;
        right = inRight * (1.0f - mix) + out[1] * duck * mix;
    }
}

ZAVRIN_WIDE_CLONES void DelayFx::processSample(float& left, float& right, float repeats, float mix, bool on) noexcept
{
    if (!on || !wake(left, right))
        return;
    float echoLeft = 0.0f;
    float echoRight = 0.0f;
    const bool tailGone = loopStep(left, right, repeats, echoLeft, echoRight);
    outputStep(left, right, echoLeft, echoRight, mix);
    if (tailGone)
        fallAsleep();
}

bool DelayFx::canReadAhead(int count) const noexcept
{
    // Every tap lies at least 0.9 of its base time back (readPosition holds the modulation to a
    // tenth of the base), and its newest sample one less than the tap's whole part; the echo age
    // reads at the rounded base. A base is delaySmooth2 or the cross-fade's old time, and over the
    // run the smoothing only moves delaySmooth1 and delaySmooth2 between themselves, the target and
    // a pending target (each step lands between two of them, within rounding), so with all of these
    // at least 2 count + 8 every read of the run reaches more than count samples back: behind all
    // that the run writes. Each of the run's samples then reads the same line whether the earlier
    // ones have written it or not.
    double lowest = std::min({delaySmooth1, delaySmooth2, delayTarget});
    if (crossfading)
        lowest = std::min(lowest, crossfadeFrom);
    if (pendingValid)
        lowest = std::min(lowest, pending.samples);
    // The tail lasts at least crossfadeLength + 64 silent samples: short of that no sample of the
    // run can park the delay, which would have to stop the time and modulation where it parked.
    return lowest >= 2.0 * count + 8.0 && silentCount + count < crossfadeLength + 64;
}

ZAVRIN_WIDE_CLONES void DelayFx::processPiece(float* left, float* right, int count, const float* repeats,
                                              const float* mix, const bool* on) noexcept
{
    for (int start = 0; start < count;)
    {
        // Sample by sample while parked or switched off: waking and stopping reset the output path.
        if (idle || !on[start])
        {
            processSample(left[start], right[start], repeats[start], mix[start], on[start]);
            ++start;
            continue;
        }
        // The loop pass runs ahead of the output pass over the samples that stay on; the two touch
        // disjoint state (the output filters, the tuned output and the ducker read only the echo the
        // loop pass read from the line and the untouched input), so each sample sees what it would
        // one at a time, while the processor overlaps several samples of each shorter pass.
        const int limit = std::min(count, start + kMaxPiece);
        int run = start + 1;
        while (run < limit && on[run])
            ++run;
        if (canReadAhead(run - start))
        {
            // The loop pass itself in two: the reads of the whole run (time, echo age, modulation,
            // taps), whose only chains are the short ones of the time smoothing and the phasors,
            // then the feedback loops and writes, which no read of the run depends on.
            std::array<LoopRead, kMaxPiece> reads;
            const int n = run - start;
            const int firstWrite = writeIndex;
            for (int i = 0; i < n; ++i)
            {
                readStep(repeats[start + i], reads[static_cast<std::size_t>(i)]);
                advanceWrite();
            }
            // The feedback loop in two passes as well: its filters and saturation, then the notches
            // and the writes, two long chains that no longer wait on each other sample by sample.
            for (int i = 0; i < n; ++i)
                loopFilterStep(reads[static_cast<std::size_t>(i)]);
            int w = firstWrite;
            for (int i = 0; i < n; ++i)
            {
                const bool quiet = loopWriteStep(left[start + i], right[start + i],
                                                 reads[static_cast<std::size_t>(i)], static_cast<std::size_t>(w));
                silentCount = quiet ? silentCount + 1 : 0;
                if (++w >= lineLength)
                    w = 0;
            }
            for (int i = 0; i < n; ++i)
            {
                const LoopRead& read = reads[static_cast<std::size_t>(i)];
                outputStep(left[start + i], right[start + i], read.echoLeft, read.echoRight, mix[start + i]);
            }
            start = run;
            continue;
        }
        std::array<float, kMaxPiece> echoLeft;
        std::array<float, kMaxPiece> echoRight;
        int end = start;
        bool tailGone = false;
        while (end < limit && on[end] && !tailGone)
        {
            const auto at = static_cast<std::size_t>(end - start);
            tailGone = loopStep(left[end], right[end], repeats[end], echoLeft[at], echoRight[at]);
            ++end;
        }
        for (int i = start; i < end; ++i)
        {
            const auto at = static_cast<std::size_t>(i - start);
            outputStep(left[i], right[i], echoLeft[at], echoRight[at], mix[i]);
        }
        if (tailGone)
            fallAsleep();
        start = end;
    }
}

void DelayFx::processSilence(float* left, float* right, int count, float repeats, float mix, bool on) noexcept
{
    if (!on || idle)
        return;
    // The echoes ringing out over silent input take processPiece's passes too (it parks the same way).
    std::array<float, kMaxPiece> pieceRepeats;
    std::array<float, kMaxPiece> pieceMix;
    std::array<bool, kMaxPiece> pieceOn;
    pieceRepeats.fill(repeats);
    pieceMix.fill(mix);
    pieceOn.fill(true);
    for (int start = 0; start < count && !idle; start += kMaxPiece)
        processPiece(left + start, right + start, std::min(kMaxPiece, count - start), pieceRepeats.data(),
                     pieceMix.data(), pieceOn.data());
}

} // namespace zavrin
