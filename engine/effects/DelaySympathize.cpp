/*
 * Runs the chord-tuned stage of the delay at control rate. Each setTick compares the held chord
 * with the previous one, moves the stage's fade and the notch envelope, aims the echo bands and
 * the notches, and sets the ramps that output follows sample by sample until the next tick. Left
 * and right banks get the same aims. The fade scales the notch depth, the mix and the gain
 * together, so the stage comes in and leaves as one. prepare has to run first, since every step
 * size depends on its rate and tick length.
 */
#include "engine/effects/DelaySympathize.h"

#include "engine/chords/InsertionSort.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zavrin
{

namespace
{

constexpr float kNotchQ = 10.0f;
constexpr float kMaxMakeup = 2.818383f; // +9 dB
constexpr int kMaxDepartedNotes = 12;

float bandHz(float hz)
{
    return std::clamp(hz, 20.0f, 16000.0f);
}

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

// The second modulo brings negative notes into 0..11: -1 gives -1 + 12 = 11, where a bare
// remainder would give a negative shift count in trackChord.
int pitchClass(int note)
{
    return ((note % 12) + 12) % 12;
}

} // namespace

void DelaySympathize::prepare(double newSampleRate, int newTickLength) noexcept
{
    sampleRate = newSampleRate;
    tickLength = std::max(1, newTickLength);
    // Full fade in 20 ms, full notches in 30 ms: at 48 kHz with 32-sample ticks the steps are
    // 32/960 and 32/1440, so 30 and 45 ticks. The hold after the fade-out is 54 + 1 = 55 ticks.
    fadeStep = static_cast<float>(tickLength / (0.02 * sampleRate));
    riseStep = static_cast<float>(tickLength / (0.03 * sampleRate));
    offHoldTicks = static_cast<int>(0.036 * sampleRate / tickLength) + 1;
    bandsLeft.prepare(sampleRate, tickLength);
    bandsRight.prepare(sampleRate, tickLength);
    notchLeft.prepare(sampleRate, tickLength);
    notchRight.prepare(sampleRate, tickLength);
    loudness.prepare(sampleRate, 1.0f, kMaxMakeup);
    reset();
}

void DelaySympathize::clearState() noexcept
{
    bandsLeft.reset();
    bandsRight.reset();
    notchLeft.reset();
    notchRight.reset();
    bandLanes.ready = false;
    notchLanes.ready = false;
    loudness.clear();
    mixRamp.snap(0.0f);
    gainRamp.snap(1.0f);
}

void DelaySympathize::reset() noexcept
{
    clearState();
    notchLevel = 0.0f;
    departedCount = 0;
    notchState = notchOff;
    notchHold = 0;
    fade = 0.0f;
    offHold = 0;
    prevNoteCount = 0;
    prevNotes = {};
    prevMask = 0;
    lastChange = 0;
    echoAge = 0;
}

ZAVRIN_WIDE_CLONES void DelaySympathize::setTick(const DelaySympathySettings& settings, const HarmonyAnalysis& passed,
                              const HarmonyFrame& frame) noexcept
{
    // An invalid analysis fades the stage out just as the switch does. The chord is still tracked
    // while off, so that switching on later compares with the latest chord, and the last valid
    // analysis keeps the bands tuned during the fade-out.
    const bool on = passed.valid && settings.enabled;
    trackChord(frame, on);
    if (passed.valid)
        analysis = passed;

    if (on)
    {
        // Only a start from full rest clears the banks. Switching on again during the fade-out or
        // the hold goes on with the filters as they are.
        if (fade <= 0.0f && offHold < 1)
            clearState(); // from idle the bands start on the current chord at once
        fade = std::min(1.0f, fade + fadeStep);
        offHold = 0;
    }
    else if (fade > 0.0f)
    {
        fade = std::max(0.0f, fade - fadeStep);
        if (fade <= 0.0f)
            offHold = offHoldTicks;
    }
    else if (offHold > 0)
        --offHold;

    if (!isActive())
        return;

    switch (notchState)
    {
    case notchRising:
        // The rise starts from the level in force, so a chord change during the release climbs
        // from there instead of dropping to 0 first.
        notchLevel += riseStep;
        if (notchLevel >= 1.0f)
        {
            notchState = notchHolding;
            notchLevel = 1.0f;
            // An echo of 0.125 s at 48 kHz with 32-sample ticks holds for 187 ticks (187.5 cut
            // down).
            notchHold = static_cast<int>(settings.echoSeconds * sampleRate / tickLength);
        }
        break;
    case notchHolding:
        if (notchHold-- <= 1)
            notchState = notchFalling;
        break;
    case notchFalling:
        // The release takes about one echo too, at the current setting: 32/6000 of the level per
        // tick for 0.125 s. The 0.01 s floor keeps the divisor above zero.
        notchLevel -= static_cast<float>(
            tickLength / (std::max(static_cast<double>(settings.echoSeconds), 0.01) * sampleRate));
        if (notchLevel <= 0.0f)
        {
            notchState = notchOff;
            notchLevel = 0.0f;
        }
        break;
    default:
        break;
    }

    updateEchoBands(settings);

    // Notches that have run out stay aimed at their notes with a depth of 0 until another chord
    // change replaces them.
    const float depth = settings.notchDepthDb * notchLevel * fade;
    for (int i = 0; i < departedCount; ++i)
    {
        const float hz = bandHz(departedHz[at(i)]);
        const float logHz = std::log(hz);
        notchLeft.aimLog(i, logHz, kNotchQ, depth);
        notchRight.aimLog(i, logHz, kNotchQ, depth);
    }
    notchLeft.setActiveCount(departedCount);
    notchRight.setActiveCount(departedCount);
    // The banks' ticks work on the banks themselves, so the lanes give before them and take after
    // them.
    bandLanes.give(bandsLeft, bandsRight);
    notchLanes.give<SvfNotchBank<6>>({&notchLeft, &notchRight, nullptr, nullptr});
    bandsLeft.tick();
    notchLeft.tick();
    // The right banks are aimed like the left ones and have been since they were prepared: with
    // the lanes on, they take over what the left ones' ticks worked out.
    if (useLanes)
    {
        bandsRight.tickLike(bandsLeft);
        notchRight.tickLike(notchLeft);
    }
    else
    {
        bandsRight.tick();
        notchRight.tick();
    }
    bandLanes.ready = false;
    notchLanes.ready = false;
    if (useLanes)
    {
        bandLanes.take(bandsLeft, bandsRight);
        notchLanes.take<SvfNotchBank<6>>({&notchLeft, &notchRight, nullptr, nullptr});
    }

    mixRamp.aim(std::clamp(settings.echoMix * fade, 0.0f, 1.0f), tickLength);
    // With the stage and the notches fully in, the default settings give 0.4 - 3 = -2.6 dB, a gain
    // of about 0.74; at fade 0 the gain is 1.
    gainRamp.aim(std::pow(10.0f, (fade * settings.liftDb - settings.duckDb * notchLevel * fade) / 20.0f),
                 tickLength);
}

void DelaySympathize::trackChord(const HarmonyFrame& frame, bool collect) noexcept
{
    if (frame.changeCount == lastChange)
        return;

    const HeldNoteList& held = frame.heldNotes;
    const int count = std::clamp(static_cast<int>(held.count), 0, static_cast<int>(held.notes.size()));
    const unsigned newMask = frame.pitchClassMask & 0xFFFu;

    if (lastChange != 0 && prevNoteCount > 0 && collect)
    {
        std::array<float, 2 * kMaxDepartedNotes> taken{};
        int takenCount = 0;
        int notes = 0;
        for (int i = 0; i < prevNoteCount && notes < kMaxDepartedNotes; ++i)
        {
            const int note = prevNotes[at(i)];
            const unsigned bit = 1u << pitchClass(note);
            // A note counts as gone only when its pitch class has left the chord: moving from 60
            // to 72 notches nothing.
            if ((prevMask & bit) == 0 || (newMask & bit) != 0)
                continue;
            const float hz = 440.0f * std::exp2(static_cast<float>(note - 69) / 12.0f);
            taken[at(takenCount++)] = hz;
            taken[at(takenCount++)] = 2.0f * hz;
            ++notes;
        }
        if (takenCount > 0)
        {
            insertionSort(taken.data(), taken.data() + takenCount, [](float a, float b) { return a < b; });
            // Sorted upwards, so the lowest six survive. Notes 57, 60, 64 and 67 make eight
            // frequencies, and the octaves of 64 and 67 drop out.
            departedCount = std::min(takenCount, kMaxDeparted);
            for (int i = 0; i < departedCount; ++i)
                departedHz[at(i)] = taken[at(i)];
            notchState = notchRising;
            notchHold = 0;
        }
    }

    lastChange = frame.changeCount;
    prevNoteCount = count;
    prevNotes = held.notes;
    prevMask = static_cast<std::uint16_t>(newMask);
}

void DelaySympathize::updateEchoBands(const DelaySympathySettings& settings) noexcept
{
    const int n =
        std::clamp(static_cast<int>(analysis.noteCount), 0, static_cast<int>(analysis.noteHz.size()));
    if (n < 1)
    {
        bandsLeft.setActiveCount(0);
        bandsRight.setActiveCount(0);
        return;
    }

    struct Candidate
    {
        float hz = 0.0f;
        float weight = 0.0f;
        int note = 0;
    };
    std::array<Candidate, 6> candidates{};
    int count = 0;
    const float limit = std::min(16000.0f, static_cast<float>(0.45 * sampleRate));
    const int notes = std::min(n, 6);
    // Notes first, then their octaves, then their twelfths, while there is room.
    for (int multiple = 1; multiple <= 3; ++multiple)
        for (int i = 0; i < notes && count < 6; ++i)
        {
            const float hz = static_cast<float>(multiple) * analysis.noteHz[at(i)];
            // A frequency over the limit takes up no place, so a later candidate can use it.
            if (hz >= limit)
                continue;
            candidates[at(count++)] = {hz, analysis.noteWeights[at(i)] / static_cast<float>(multiple), i};
        }

    // With three notes, echo age 4 leans on note 4 % 3 = 1.
    const int generation = echoAge < 0 ? 0 : echoAge % notes;
    const float focus = settings.generationFocus;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        Candidate& c = candidates[at(i)];
        // The octave or twelfth of the favoured note gets the full focus as well. Three notes of
        // weight 1 at focus 0.8 give 1.0 and 0.9 for the favoured note and its octave, 0.2 and 0.1
        // for each other pair; divided by the sum 2.5, the favoured gains are 0.4 and 0.36.
        c.weight = c.weight * (1.0f - focus) + (c.note == generation ? focus : 0.0f);
        sum += c.weight;
    }

    const float q = std::max(settings.bandQ, 0.1f);
    for (int i = 0; i < count; ++i)
    {
        const Candidate& c = candidates[at(i)];
        const float gain = sum > 0.0f ? c.weight / sum : 0.0f;
        const float logHz = std::log(bandHz(c.hz));
        bandsLeft.aimLog(i, logHz, q, gain);
        bandsRight.aimLog(i, logHz, q, gain);
    }
    bandsLeft.setActiveCount(count);
    bandsRight.setActiveCount(count);
}

} // namespace zavrin
