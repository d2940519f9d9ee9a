#include "ui/pads/AuditionPress.h"

#include "engine/sequencer/ChordPress.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFullVelocity = 127.0f;
}

AuditionPress::AuditionPress(ZavrinAudioProcessor& owner) : processor(owner) {}

AuditionPress::~AuditionPress()
{
    stopTimer();
    for (const Pending& press : pending)
        release(press.pressId);
}

void AuditionPress::play(const zavrin::Chord& chord)
{
    // Voiced without the lock from a copy of what voicing reads; the lock covers arming it.
    zavrin::ChordPressInputs inputs;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        inputs = processor.engine.chordPressInputs();
    }
    const zavrin::VoicedChordPress press =
        zavrin::voiceChordPress(chord, zavrin::makeChordRealizationSet(chord), inputs);
    std::uint32_t id = 0;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        id = zavrin::pressResultId(processor.engine.playVoicedChord(press, kFullVelocity));
    }
    if (id == 0)
        return;
    pending.push_back({id, clock() + kLengthMs});
    scheduleNext();
}

void AuditionPress::releaseDue(double nowMs)
{
    // Taken out before releasing, in the order they fell due.
    std::vector<Pending> due;
    const auto firstKept = std::stable_partition(pending.begin(), pending.end(),
                                                 [nowMs](const Pending& p) { return p.dueMs <= nowMs; });
    due.assign(pending.begin(), firstKept);
    pending.erase(pending.begin(), firstKept);
    for (const Pending& press : due)
        release(press.pressId);
    scheduleNext();
}

void AuditionPress::timerCallback() { releaseDue(clock()); }

void AuditionPress::scheduleNext()
{
    if (pending.empty())
    {
        stopTimer();
        return;
    }
    double earliest = pending.front().dueMs;
    for (const Pending& p : pending)
        earliest = std::min(earliest, p.dueMs);
    startTimer(std::max(1, static_cast<int>(std::ceil(earliest - clock()))));
}

void AuditionPress::release(std::uint32_t pressId)
{
    // The engine resets the voicer when the audition was the last chord armed, so the next press starts
    // without leading from it.
    const zavrin::EngineLockGuard guard(processor.engineLock);
    processor.engine.releaseChordPress(pressId);
}
