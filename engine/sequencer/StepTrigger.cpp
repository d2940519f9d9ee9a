// What one phrase step plays: which voices of the armed chord sound, at which notes and velocities,
// together or strummed, and for how long; ratchet retriggers; the gate and strum slot pools.

#include "engine/core/ModMatrix.h"
#include "engine/phrases/PhraseTerms.h"
#include "engine/sequencer/PhraseSequencer.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

namespace
{

// Turns one step of a phrase into engine notes. triggerStep works out the voices of the armed
// chord, finds which phrase rows have an onset, and either starts them at once or spreads them as
// a strum. Sounding notes live in a pool of gate slots and later strum onsets in a pool of strum
// slots. advanceGatesAndStrums counts both down in samples, ending gates and moving due strum
// onsets into gate slots. retriggerRatchet derives voices, level and velocity the same way as
// triggerStep, so the two have to stay in step.
constexpr int kPercussionHitVelocity = 37;

// Steps of the lurch pattern per group, by step grid: triplet grids group in threes.
constexpr std::array<int, 9> kLurchGroupSize = {4, 3, 4, 3, 4, 3, 4, 4, 4};

int lurchGroupSize(Subdivision subdivision) noexcept
{
    // A value outside the table, including a negative one that wraps to a huge index, falls back
    // to groups of four.
    const auto index = static_cast<std::size_t>(subdivision);
    return index < kLurchGroupSize.size() ? kLurchGroupSize[index] : 4;
}

int positiveModulo(int value, int divisor) noexcept
{
    // C++ `%` keeps the sign of the dividend, so -1 % 4 is -1; adding the divisor gives 3, which
    // is a valid table index.
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// The length factor of step `s` after swing or per-beat lurch.
double stepFactor(const Phrase& phrase, int s, const PhrasePerformance& performance) noexcept
{
    const PhraseLoop loop = phraseLoop(phrase);
    const int k = s - loop.start;
    if (performance.lurchPerBeat)
    {
        const int g = lurchGroupSize(phrase.subdivision);
        // Each lurch value shifts a step's start by half its amount: the step loses its own shift
        // and gains that of the next step. With lurch 0, 0.4, 0 the first two factors are 1.2 and
        // 0.8, so the pair still spans two steps. The loop's first step never loses time, and the
        // floor of 0.05 keeps every length positive.
        const double a =
            k != 0 ? performance.lurch[static_cast<std::size_t>(positiveModulo(k, g))] * 0.5 : 0.0;
        const int next = s + 1 < loop.end ? k + 1 : 0;
        const double b = performance.lurch[static_cast<std::size_t>(positiveModulo(next, g))] * 0.5;
        return std::max(0.05, b + 1.0 - a);
    }
    const double swing = performance.swing;
    // Even steps gain what odd ones lose: swing 0.5 gives 1.25 and 0.75, so a pair keeps its
    // length of two steps. Parity counts from the loop start, not from step 0.
    return positiveModulo(k, 2) == 0 ? 1.0 + swing / 2.0 : 1.0 - swing / 2.0;
}

// The voices one step plays and the notes and rows of each.
struct StepVoices
{
    int count = 0;     // V
    int chordSize = 1; // n
    bool singleLibraryNote = false;
};

StepVoices stepVoices(const Chord& chord, ChordInputSource source, PolyphonyCount voices) noexcept
{
    StepVoices result;
    result.chordSize = std::clamp<int>(voices, 1, kPhraseRows);
    // Chords are read as at most six notes, here and in the helpers below. An empty chord ends
    // with a count of 0, so the voice loops do nothing.
    const int c = std::clamp(chord.count, 0, 6);
    const bool fewNotes = c < 2;
    if (source == ChordInputSource::piano || chord.captured || fewNotes)
        result.count = std::min(c, result.chordSize);
    else
        result.count = result.chordSize; // a library chord always fills the chord size
    result.singleLibraryNote = fewNotes && !chord.captured && source != ChordInputSource::piano;
    return result;
}

int rowForVoice(const StepVoices& v, const Chord& chord, int j) noexcept
{
    // A single library note has a count of 1, so voice 0 lands on row 0 instead of the row
    // voiceRow would give it.
    if (v.singleLibraryNote)
        return std::min(std::clamp(chord.count, 0, 6), v.chordSize) - 1 - j;
    return voiceRow(j);
}

int noteForVoice(const Chord& chord, int j) noexcept
{
    const int c = std::clamp(chord.count, 0, 6);
    if (c <= 0)
        return 0;
    if (c < 2)
        return std::clamp<int>(chord.notes[0], 0, 127);
    // Voices beyond the chord's own notes repeat it an octave higher: with notes 60, 64, 67, voice
    // 4 takes index 1 plus 12, which is 76. The clamp can make high voices share note 127.
    return std::clamp(chord.notes[static_cast<std::size_t>(j % c)] + 12 * (j / c), 0, 127);
}

// The cell that sounds from `step` in `row`: a note starting there or, at the loop start only, the
// row's latest earlier note when it still covers the step (a note carried into the loop start
// sounds again). Returns the onset step, or -1.
int onsetStepAt(const Phrase& phrase, int row, int step) noexcept
{
    const PhraseLoop loop = phraseLoop(phrase);
    if (row < 0 || row >= kPhraseRows || step < loop.start || step >= loop.end)
        return -1;
    const auto& cells = phrase.rows[static_cast<std::size_t>(row)];
    if (cells[static_cast<std::size_t>(step)].on)
        return step;
    if (step != loop.start)
        return -1;
    // Only the nearest earlier note counts. With the loop starting at 4, a note at step 2 with dur
    // 3 reaches step 5 and is returned; with dur 2 it ends exactly at 4 and gives -1.
    for (int s = step - 1; s >= 0; --s)
    {
        const PhraseCell& cell = cells[static_cast<std::size_t>(s)];
        if (cell.on)
            return s + cell.dur > step ? s : -1;
    }
    return -1;
}

// True when the row's latest note at or before `step` still sounds there.
bool rowHeldAt(const Phrase& phrase, int row, int step) noexcept
{
    if (row < 0 || row >= kPhraseRows)
        return false;
    const auto& cells = phrase.rows[static_cast<std::size_t>(row)];
    // Unlike onsetStepAt this ignores the loop bounds and works for any step, not just the loop
    // start. The cap protects the array index, and a negative step gives false.
    for (int s = std::min(step, kPhraseSteps - 1); s >= 0; --s)
    {
        const PhraseCell& cell = cells[static_cast<std::size_t>(s)];
        if (cell.on)
            return s + cell.dur > step;
    }
    return false;
}

// The MIDI velocity of a step with dynamics d: 0 plays everything at 127, 1 the stored velocities.
int stepVelocity(int velocity, float dynamics) noexcept
{
    // A stored 0 counts as 10. Dynamics scale the distance down from 127, and the 0.5 rounds to
    // nearest: velocity 64 at dynamics 0.5 gives 127 - 31.5 + 0.5 = 96.
    const double v = velocity == 0 ? 10.0 : velocity;
    const double d = std::clamp(static_cast<double>(dynamics), 0.0, 1.0);
    return std::clamp(static_cast<int>(127.0 - (127.0 - v) * d + 0.5), 0, 127);
}

float strumAccent(PolyphonyCount voices, bool percussion, int k) noexcept
{
    // Here k is the position in the strum order, not the voice number. Percussion loses 5% per
    // position, so the fourth hit plays at 0.85; the tables repeat their last entry for positions
    // past their end.
    if (percussion)
        return 1.0f - 0.05f * static_cast<float>(k);
    const auto pick = [k](const auto& table)
    { return table[static_cast<std::size_t>(std::clamp<int>(k, 0, static_cast<int>(table.size()) - 1))]; };
    switch (voices)
    {
    case 5:
        return pick(kStrumAccent5);
    case 6:
        return pick(kStrumAccent6);
    default:
        return pick(kStrumAccent4);
    }
}

struct Onset
{
    int voice = 0;
    int note = 0;
    int length = 0; // steps
    bool tied = false;
};

} // namespace

double PhraseSequencer::spanSamplesFor(double stepSamples, const Phrase& phrase, int fromStep, int steps,
                                       const PhrasePerformance& perf) const noexcept
{
    if (steps < 1)
        return 0.0;
    // With neither swing nor lurch all steps are equal and no loop is needed. This branch does not
    // cut at the loop end, while the sum below does, so callers pass a step count already limited
    // to the loop.
    if (!perf.lurchPerBeat && perf.swing == 0.0f)
        return steps * stepSamples;
    const int loopEnd = phraseLoop(phrase).end;
    double total = 0.0;
    for (int s = fromStep; s < fromStep + steps && s < loopEnd; ++s)
        total += stepFactor(phrase, s, perf) * stepSamples;
    return total;
}

void PhraseSequencer::triggerStep(const Phrase& phrase, double duration, double stepSamples,
                                  SynthEngine& engine, const ModMatrix& modMatrix) noexcept
{
    // Set ahead of the guard, so the shown step and its duration keep following the sequence even
    // when no chord is armed or a strike is sounding.
    displayStep = step;
    stepDuration = duration;
    if (!chordArmed || strikeSounding || step < 0 || step >= kPhraseSteps)
        return;

    const StepVoices v = stepVoices(armedChord, armedSource, voices);
    const int n = v.chordSize;
    const int level = phraseVoiceLevel(phrase.velocities[static_cast<std::size_t>(step)], n);
    // Level 0 means a quiet percussion hit at a fixed velocity when percussion is active, and a
    // rest otherwise. Any higher level plays normal notes in both cases.
    const bool percussionHit = performance.percussionActive && level == 0;
    const bool rest = !performance.percussionActive && level == 0;
    const int velocity =
        percussionHit ? kPercussionHitVelocity
                      : stepVelocity(phrase.velocities[static_cast<std::size_t>(step)], performance.dynamics);
    const float levelShare = static_cast<float>(level) / static_cast<float>(n);

    std::array<Onset, kPhraseRows> onsets{};
    int onsetCount = 0;
    bool held = false;
    const int loopEnd = phraseLoop(phrase).end;
    for (int j = 0; j < v.count; ++j)
    {
        const int row = rowForVoice(v, armedChord, j);
        // Collected before the onset test, because a row that merely sustains through this step
        // has no onset but still counts for the chord velocity below.
        held = held || rowHeldAt(phrase, row, step);
        const int onsetStep = onsetStepAt(phrase, row, step);
        if (onsetStep < 0)
            continue;
        const PhraseCell& cell =
            phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(onsetStep)];
        Onset& onset = onsets[static_cast<std::size_t>(onsetCount++)];
        onset.voice = j;
        onset.note = noteForVoice(armedChord, j);
        // Measured from the current step, not from the onset: a note from step 2 with dur 6,
        // carried into a loop start at 4, has 4 steps left. It is also cut at the loop end.
        onset.length = std::min(onsetStep + static_cast<int>(cell.dur), loopEnd) - step;
        onset.tied = cell.dur >= 2;
    }

    // This comes before the rest check, so a rest under held notes still updates the chord
    // velocity, to 0. The parity flips once per step with onsets, however many notes start, and
    // ratchet retriggers leave it alone.
    if (onsetCount > 0 || held)
        engine.chordVelocity = levelShare;
    if (rest)
        return;
    if (onsetCount > 0)
        engine.chordParity = !engine.chordParity;

    // A negative gateUnmodulated marks that performance.gate is to be used as it is; otherwise the
    // gate is resolved from the step's level share.
    const float gate = performance.gateUnmodulated < 0.0f
                           ? performance.gate
                           : modMatrix.resolveGateForVelocity(performance.gateUnmodulated, levelShare);
    // Maps gate 0..1 to 0.05..1, so even a closed gate leaves a short note; gate 0.5 gives 0.525.
    const double gateFactor = gate * 0.95 + 0.05;
    gateSamples = duration * gateFactor;

    const float strum = modMatrix.resolveStrumAmountForVelocity(performance.strumUnmodulated, levelShare);
    const int direction = phrase.strumDirections[static_cast<std::size_t>(step)];
    const bool strummed = onsetCount >= 2 && direction != 0 && strum > 0.0f && ratchetCount < 2;
    const float velocity01 = static_cast<float>(velocity) / 127.0f;

    const auto start = [&](int note, float vel, int voice)
    {
        return percussionHit ? engine.percussionNoteOn(note, vel, voice, v.count)
                             : engine.noteOn(note, vel, voice, v.count);
    };

    if (!strummed)
    {
        for (int i = 0; i < onsetCount; ++i)
        {
            const Onset& onset = onsets[static_cast<std::size_t>(i)];
            // A ratcheted note gets one share of the step whatever its written length: 12000
            // samples in 4 ratchets give 3000 before the gate factor.
            const double span = ratchetCount >= 2
                                    ? duration / ratchetCount
                                    : spanSamplesFor(stepSamples, phrase, step, onset.length, performance);
            // The slot is taken before the note starts, since a full pool ends an older note here.
            // It has to be marked active before the next request, or the same slot would be handed
            // out again.
            GateSlot& slot = gateSlotFor(engine);
            slot.handle = start(onset.note, velocity01, onset.voice);
            slot.remaining = span * gateFactor;
            slot.voice = onset.voice;
            slot.tied = onset.tied;
            slot.active = true;
        }
        return;
    }

    // Spacing divides by the chord size, not by the number of onsets: strum 0.5 over 12000 samples
    // with size 4 puts the onsets 1500 apart, even if only two sound.
    const double spacing = strum * duration / n;
    const double spanToLoopEnd = spanSamplesFor(stepSamples, phrase, step, loopEnd - step, performance);
    for (int k = 0; k < onsetCount; ++k)
    {
        // A positive direction plays the voices in rising index order, a negative one in reverse.
        // The accent follows that playing order.
        const Onset& onset = onsets[static_cast<std::size_t>(direction > 0 ? k : onsetCount - 1 - k)];
        const double delay = k * spacing;
        const float vel = velocity01 * strumAccent(voices, percussionHit, k);
        double length = spanSamplesFor(stepSamples, phrase, step, onset.length, performance) * gateFactor;
        // A late tied note must not ring past the loop end. With 6000 samples to go and a delay of
        // 1500 its length is capped at 4500, and one that would start at or after the end is
        // dropped.
        if (onset.tied)
        {
            if (delay >= spanToLoopEnd)
                continue;
            length = std::min(length, spanToLoopEnd - delay);
        }
        if (k == 0)
        {
            GateSlot& slot = gateSlotFor(engine);
            slot.handle = start(onset.note, vel, onset.voice);
            slot.remaining = length;
            slot.voice = onset.voice;
            slot.tied = onset.tied;
            slot.active = true;
            continue;
        }
        // Later onsets carry everything they need, including the voice count, because
        // advanceGatesAndStrums starts them from the slot alone without looking at the armed
        // chord.
        StrumSlot& slot = strumOnsetSlotFor();
        slot.note = onset.note;
        slot.velocity = vel;
        slot.voice = onset.voice;
        slot.voiceCount = v.count;
        slot.percussion = percussionHit;
        slot.delay = delay;
        slot.length = length;
        slot.tied = onset.tied;
        slot.active = true;
    }
}

void PhraseSequencer::retriggerRatchet(const Phrase& phrase, int ratchetStep, double ratchetGateSamples,
                                       SynthEngine& engine) noexcept
{
    if (!chordArmed || strikeSounding || ratchetStep < 0 || ratchetStep >= kPhraseSteps)
        return;
    const StepVoices v = stepVoices(armedChord, armedSource, voices);
    const int stored = phrase.velocities[static_cast<std::size_t>(ratchetStep)];
    const int level = phraseVoiceLevel(stored, v.chordSize);
    if (!performance.percussionActive && level == 0)
        return;
    const bool percussionHit = performance.percussionActive && level == 0;
    const int velocity = percussionHit ? kPercussionHitVelocity : stepVelocity(stored, performance.dynamics);
    const float velocity01 = static_cast<float>(velocity) / 127.0f;

    for (int j = 0; j < v.count; ++j)
    {
        const int row = rowForVoice(v, armedChord, j);
        const int onsetStep = onsetStepAt(phrase, row, ratchetStep);
        if (onsetStep < 0)
            continue;
        // Matching is by voice, not by note, so whatever this voice still holds ends before its
        // new hit and the two never overlap. Rows that only sustain were skipped above and keep
        // sounding.
        for (auto& gate : gates)
        {
            if (gate.active && gate.voice == j)
            {
                engine.noteOff(gate.handle);
                gate.active = false;
            }
        }
        const int note = noteForVoice(armedChord, j);
        GateSlot& slot = gateSlotFor(engine);
        slot.handle = percussionHit ? engine.percussionNoteOn(note, velocity01, j, v.count)
                                    : engine.noteOn(note, velocity01, j, v.count);
        slot.remaining = ratchetGateSamples;
        slot.voice = j;
        slot.tied = phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(onsetStep)].dur >= 2;
        slot.active = true;
    }
}

GateSlot& PhraseSequencer::gateSlotFor(SynthEngine& engine) noexcept
{
    GateSlot* chosen = nullptr;
    for (auto& gate : gates)
    {
        if (!gate.active)
        {
            chosen = &gate;
            break;
        }
    }
    if (chosen == nullptr)
    {
        // With the pool full, the note closest to its end gives way, which cuts the least sound.
        // The slot comes back inactive, and the caller has to fill it and set active.
        chosen = &gates[0];
        for (auto& gate : gates)
            if (gate.remaining < chosen->remaining)
                chosen = &gate;
        // The slot's note would otherwise never be ended by the sequencer and could keep sounding.
        engine.noteOff(chosen->handle);
        chosen->active = false;
    }
    chosen->tied = false;
    return *chosen;
}

StrumSlot& PhraseSequencer::strumOnsetSlotFor() noexcept
{
    for (auto& slot : strums)
        if (!slot.active)
            return slot;
    // With the pool full, the onset due soonest is overwritten and never plays. No note-off is
    // needed, as it has not started yet.
    StrumSlot* chosen = &strums[0];
    for (auto& slot : strums)
        if (slot.delay < chosen->delay)
            chosen = &slot;
    return *chosen;
}

void PhraseSequencer::releaseAllGates(SynthEngine& engine) noexcept
{
    // Pending strum onsets are left in place and would still start later; dropStrumOnsets clears
    // those.
    for (auto& gate : gates)
    {
        if (gate.active)
        {
            engine.noteOff(gate.handle);
            gate.active = false;
        }
    }
}

void PhraseSequencer::dropStrumOnsets() noexcept
{
    for (auto& slot : strums)
        slot.active = false;
}

void PhraseSequencer::advanceGatesAndStrums(double samples, SynthEngine& engine) noexcept
{
    // Gates run first, so expired notes free their slots for the strum onsets below, and a gate
    // opened in this call does not lose these samples at once.
    for (auto& gate : gates)
    {
        if (!gate.active)
            continue;
        gate.remaining -= samples;
        if (gate.remaining <= 0.0)
        {
            engine.noteOff(gate.handle);
            gate.active = false;
        }
    }
    for (auto& slot : strums)
    {
        if (!slot.active)
            continue;
        // An onset starts in the call where its delay runs out. Its length begins to count down
        // only with the next call, without taking off the overshoot.
        slot.delay -= samples;
        if (slot.delay > 0.0)
            continue;
        slot.active = false;
        GateSlot& gate = gateSlotFor(engine);
        gate.handle = slot.percussion
                          ? engine.percussionNoteOn(slot.note, slot.velocity, slot.voice, slot.voiceCount)
                          : engine.noteOn(slot.note, slot.velocity, slot.voice, slot.voiceCount);
        gate.remaining = slot.length;
        gate.voice = slot.voice;
        gate.tied = slot.tied;
        gate.active = true;
    }
}

} // namespace zavrin
