/*
 * Computes tempo-synchronised modulation values and decides when they run or start over. advance()
 * turns samples into beats, carries out a pending rate change at a suitable beat, steps past
 * finished cycles and evaluates lfoShapeValue() at the phase left over. beatPosition and
 * cycleStart share one scale, beats since the last restart, and must be reset together. advance()
 * leaves the output unchanged until prepare() has been called, and setRate() only stores a request
 * that advance() or restart() applies. LfoRunGate is independent of Lfo: it turns event counters
 * into flags for its caller to act on.
 */
#include "engine/core/Lfo.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin
{

namespace
{

// Indexed by the numeric value of LfoRate, so the order must follow that enum.
constexpr std::array<double, kLfoRateCount> kLfoPeriods = {0.125, 0.25, 1.0 / 3.0, 0.5,  2.0 / 3.0, 1.0,
                                                           2.0,   4.0,  8.0,       12.0, 16.0};
constexpr float kTwoPi = 6.2831855f;

// An exponential rise from 0 at t = 0 to 1 at t = 1.
float expRise(float t) noexcept
{
    // Subtracting 1 and dividing by e^4 - 1 pins both ends; the factor 4 sets the bend: at t = 0.5
    // the result is about 0.12.
    return (std::exp(4.0f * t) - 1.0f) / (std::exp(4.0f) - 1.0f);
}

// The clamp matters at p = 1, where n * p is n itself: four steps give index 3, not 4.
int stepIndex(int n, float p) noexcept
{
    return std::clamp(static_cast<int>(static_cast<float>(n) * p), 0, n - 1);
}

// Position inside the current one of n pulses, 0..1.
float pulsePosition(int n, float p, int* index = nullptr) noexcept
{
    const float x = static_cast<float>(n) * p;
    // At p = 1 the index stays on the last pulse, so the position comes out as 1 rather than
    // wrapping to 0. For n = 3 and p = 0.5, x is 1.5: pulse 1, position 0.5.
    const int k = std::clamp(static_cast<int>(x), 0, n - 1);
    if (index != nullptr)
        *index = k;
    return std::min(x - static_cast<float>(k), 1.0f);
}

// Samples the plain triangle at the start of each step. An even n puts a step exactly on the peak
// at u = 0.5: four steps give -1, 0, 1, 0.
float steppedTriangle(int n, float p) noexcept
{
    const float u = static_cast<float>(stepIndex(n, p)) / static_cast<float>(n);
    return u < 0.5f ? 4.0f * u - 1.0f : 3.0f - 4.0f * u;
}

float steppedSawUp(int n, float p) noexcept
{
    // Dividing by n - 1 lets the last step reach 1, so n must be at least 2: four steps give -1,
    // -1/3, 1/3, 1.
    return 2.0f * static_cast<float>(stepIndex(n, p)) / static_cast<float>(n - 1) - 1.0f;
}

} // namespace

double lfoPeriodBeats(LfoRate rate, bool dotted) noexcept
{
    const auto index = static_cast<std::size_t>(rate);
    const double period = index < kLfoPeriods.size() ? kLfoPeriods[index] : 1.0;
    return dotted ? period * 1.5 : period;
}

float lfoShapeValue(LfoShape shape, float p) noexcept
{
    switch (shape)
    {
    case LfoShape::sine:
        // Negated so that the cycle starts at its low point and peaks halfway, in step with the
        // triangle.
        return -std::cos(kTwoPi * p);
    case LfoShape::triangle:
        return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case LfoShape::square:
        return p < 0.5f ? -1.0f : 1.0f;
    case LfoShape::sawUp:
        return 2.0f * p - 1.0f;
    case LfoShape::sawDown:
        return 1.0f - 2.0f * p;
    case LfoShape::random:
        return 0.0f;
    case LfoShape::expTriangle:
        return 2.0f * expRise(p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p) - 1.0f;
    case LfoShape::expSawDown:
        return 2.0f * expRise(1.0f - p) - 1.0f;
    case LfoShape::expSawUp:
        return 2.0f * expRise(p) - 1.0f;
    case LfoShape::step4Triangle:
        return steppedTriangle(4, p);
    case LfoShape::step6Triangle:
        return steppedTriangle(6, p);
    case LfoShape::step8Triangle:
        return steppedTriangle(8, p);
    case LfoShape::step4SawDown:
        return -steppedSawUp(4, p);
    case LfoShape::step6SawDown:
        return -steppedSawUp(6, p);
    case LfoShape::step8SawDown:
        return -steppedSawUp(8, p);
    case LfoShape::step4SawUp:
        return steppedSawUp(4, p);
    case LfoShape::step6SawUp:
        return steppedSawUp(6, p);
    case LfoShape::step8SawUp:
        return steppedSawUp(8, p);
    case LfoShape::pulse2Gate:
    case LfoShape::pulse3Gate:
    case LfoShape::pulse4Gate:
    {
        // The pulse count comes from the enumerator's distance to the first of its group, so each
        // pulse group must stay consecutive in LfoShape: pulse3Gate gives 2 + 1 = 3.
        const int n = 2 + static_cast<int>(shape) - static_cast<int>(LfoShape::pulse2Gate);
        return pulsePosition(n, p) < 0.5f ? 1.0f : -1.0f;
    }
    case LfoShape::pulse2Pluck:
    case LfoShape::pulse3Pluck:
    case LfoShape::pulse4Pluck:
    {
        const int n = 2 + static_cast<int>(shape) - static_cast<int>(LfoShape::pulse2Pluck);
        return 2.0f * expRise(1.0f - pulsePosition(n, p)) - 1.0f;
    }
    case LfoShape::pulse2Swell:
    case LfoShape::pulse3Swell:
    case LfoShape::pulse4Swell:
    {
        const int n = 2 + static_cast<int>(shape) - static_cast<int>(LfoShape::pulse2Swell);
        return 2.0f * expRise(pulsePosition(n, p)) - 1.0f;
    }
    case LfoShape::pulse2Bump:
    case LfoShape::pulse3Bump:
    case LfoShape::pulse4Bump:
    {
        const int n = 2 + static_cast<int>(shape) - static_cast<int>(LfoShape::pulse2Bump);
        return -std::cos(kTwoPi * pulsePosition(n, p));
    }
    case LfoShape::bounce:
    {
        int k = 0;
        const float f = pulsePosition(4, p, &k);
        // Heights run 1, 0.75, 0.5, 0.25, so the four peaks are 1, 0.5, 0 and -0.5, each decaying
        // to -1.
        const float height = 1.0f - 0.25f * static_cast<float>(k);
        return 2.0f * height * expRise(1.0f - f) - 1.0f;
    }
    case LfoShape::tresillo:
    {
        // Three-three-two: hits at 0, 3 and 6 eighths of the cycle.
        const float x = 8.0f * p;
        // Each hit is high for the first half of its span: 1.5 of 3 eighths twice, then 1 of 2.
        if (x < 1.5f)
            return 1.0f;
        if (x < 3.0f)
            return -1.0f;
        if (x < 4.5f)
            return 1.0f;
        if (x < 6.0f)
            return -1.0f;
        if (x < 7.0f)
            return 1.0f;
        return -1.0f;
    }
    }
    // Reached only by a value that matches no enumerator.
    return 0.0f;
}

namespace
{
// More whole cycles than this in one advance are skipped arithmetically.
constexpr double kMaxSteppedLfoCycles = 8.0;
// Far beyond any real session (about 400 days at 300 BPM), yet exact in a double.
constexpr double kMaxLfoBeatPosition = 1.0e9;
} // namespace

void Lfo::prepare(double newSampleRate) noexcept
{
    // A rate that is not a positive finite number counts as 48 kHz, as in the rest of the engine.
    sampleRate = newSampleRate > 0.0 && std::isfinite(newSampleRate) ? newSampleRate : 48000.0;
    prepared = true;
}

void Lfo::setRate(LfoRate newRate, bool newDotted) noexcept
{
    // A later call before the switch replaces this request, and asking for the current rate again
    // cancels it.
    pendingRate = newRate;
    pendingDotted = newDotted;
}

// A xorshift step: a nonzero state never becomes zero, but zero would stay zero, so the seed must
// be nonzero.
void Lfo::stepRandom() noexcept
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
}

void Lfo::advance(int samples, float tempo) noexcept
{
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || samples <= 0 || !prepared || !(sampleRate > 0.0))
        return;
    const double old = beatPosition;
    // Tempo is in beats per minute: 480 samples at 120 BPM and 48 kHz add 0.02 beats.
    beatPosition = old + static_cast<double>(tempo) * samples / (sampleRate * 60.0);
    // A position that ran out of range (an absurd tempo, a very long run) starts over on the grid.
    if (!std::isfinite(beatPosition) || beatPosition > kMaxLfoBeatPosition)
    {
        beatPosition = 0.0;
        cycleStart = 0.0;
    }

    // This runs before cycles are stepped, while cycleStart still marks the cycle in which the
    // change was waiting; otherwise the end of that cycle could already be passed.
    if (pendingRate != rate || pendingDotted != dotted)
    {
        const double currentPeriod = lfoPeriodBeats(rate, dotted);
        const double newPeriod = lfoPeriodBeats(pendingRate, pendingDotted);
        // Finds the new rate's first grid line after the old position, counted from beat 0; the
        // tolerance treats a position within rounding of a line as on it. From a quarter cycle
        // begun at 1, with old = 1.3 and a new period of 0.5, the line is 1.5, earlier than the
        // cycle's end at 2.
        double boundary = std::floor(old / newPeriod + 1e-9) * newPeriod;
        if (boundary <= old + 1e-9)
            boundary += newPeriod;
        const double switchAt = std::min(cycleStart + currentPeriod, boundary);
        if (beatPosition >= switchAt - 1e-9)
        {
            cycleStart = switchAt;
            rate = pendingRate;
            dotted = pendingDotted;
        }
    }

    const double period = lfoPeriodBeats(rate, dotted);
    bool wrappedRandom = false;
    // Whole cycles passed: a few are stepped one by one (the random shape draws once per cycle); more
    // than that can only come from an absurd tempo, and are skipped in one step, so the work stays
    // bounded whatever the tempo.
    const double cyclesPassed = std::floor((beatPosition - cycleStart) / period);
    if (cyclesPassed > kMaxSteppedLfoCycles)
    {
        // One whole cycle is left for the loop below: at 20.4 cycles, 19 are skipped and the loop
        // steps one, leaving phase 0.4.
        cycleStart += (cyclesPassed - 1.0) * period;
        if (shape == LfoShape::random)
        {
            stepRandom();
            wrappedRandom = true;
        }
    }
    while (beatPosition - cycleStart >= period)
    {
        cycleStart += period;
        if (shape == LfoShape::random)
        {
            stepRandom();
            wrappedRandom = true;
        }
    }
    // Only the last draw is heard. The 32-bit state maps linearly onto -1..1, with 0x80000000
    // giving 0.
    if (wrappedRandom)
        heldRandom = static_cast<float>(static_cast<double>(randomState) * 0x1p-32 * 2.0 - 1.0);

    // A switch can fire up to 1e-9 beats early, leaving cycleStart just ahead of beatPosition,
    // hence the floor at 0.
    value =
        shape == LfoShape::random
            ? heldRandom
            : lfoShapeValue(shape, static_cast<float>(std::max(0.0, (beatPosition - cycleStart) / period)));
}

void Lfo::restart() noexcept
{
    beatPosition = 0.0;
    cycleStart = 0.0;
    // Beat 0 lies on every rate's grid, so a pending rate needs no waiting here.
    rate = pendingRate;
    dotted = pendingDotted;
    // The generator moves on instead of being reseeded, and does so for every shape, so a later
    // change to random finds a fresh held value.
    stepRandom();
    heldRandom = static_cast<float>(static_cast<double>(randomState) * 0x1p-32 * 2.0 - 1.0);
    value = shape == LfoShape::random ? heldRandom : lfoShapeValue(shape, 0.0f);
}

// Stops are handled before starts, so a start event in the same tick wins. Counters are compared
// for inequality only, so wrapping is harmless and several events between two calls count as one.
LfoRunGate::Decision LfoRunGate::update(bool active, bool playing, std::uint32_t phraseStarts,
                                        std::uint32_t chordStrikes, bool restartOnChordPress,
                                        std::uint32_t playStarts) noexcept
{
    Decision decision;
    // Only the change from playing to stopped clears the flag, so a chord struck while stopped can
    // keep it running.
    if (!playing && lastPlaying)
        running = false;
    lastPlaying = playing;
    if (!active)
        running = false;
    if (playStarts != lastPlayStarts)
    {
        lastPlayStarts = playStarts;
        // No restart is requested here: playback alone resumes from the position already reached.
        running = true;
    }
    if (phraseStarts != lastPhraseStarts)
    {
        lastPhraseStarts = phraseStarts;
        running = true;
        decision.restart = true;
    }
    if (chordStrikes != lastChordStrikes)
    {
        lastChordStrikes = chordStrikes;
        // running already reflects this tick's play and phrase starts, so a chord arriving with a
        // play start restarts only when restartOnChordPress is set.
        if (!running || restartOnChordPress)
            decision.restart = true;
        running = true;
    }
    decision.run = running;
    return decision;
}

} // namespace zavrin
