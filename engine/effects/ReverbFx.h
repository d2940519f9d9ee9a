#pragma once

#include "engine/core/TickRecords.h"
#include "engine/effects/ReverbBiquad.h"
#include "engine/effects/ReverbPlate.h"
#include "engine/effects/ReverbRoomCloud.h"
#include "engine/effects/ReverbSpring.h"
#include "engine/effects/ReverbSympathize.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace zavrin
{

// Lowers the reverb while the input is loud: a held peak follower, a soft-knee 2:1 reduction
// above -15 dBFS capped at 12 dB, smoothed once per 32 samples (1 ms attack, 110 ms release) and
// ramped linearly between.
struct ReverbDucker
{
    float sampleRate = 48000.0f;
    float peakRelease = 0.0f;
    int holdSamples = 0;
    int holdCounter = 0;
    float attack = 0.0f;
    float release = 0.0f;
    float peak = 0.0f;
    float reductionDb = 0.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    bool active = false;
    int countdown = 0;

    void prepare(double rate) noexcept;
    void clear() noexcept;
    // The wet gain for this sample of the chain input. In the header so that the reverb's
    // per-sample loop follows the peak and steps the gain without a call.
    float process(float left, float right) noexcept
    {
        const float m = std::max(std::fabs(left), std::fabs(right));
        if (m >= 0.999f * peak)
        {
            peak = m;
            holdCounter = holdSamples;
        }
        else if (holdCounter > 0)
            --holdCounter;
        else
        {
            peak += (m - peak) * peakRelease;
            if (peak < 1e-10f)
                peak = 0.0f;
        }

        if (countdown > 0)
        {
            --countdown;
            gain += gainStep;
            return gain;
        }
        return retarget();
    }
    // Once every 32 samples: a new reduction from the peak and a new ramp of the gain.
    float retarget() noexcept;
};

// The reverb slot of the effect chain. It owns three families (spring, plate and continuous
// room), of which one receives input at a time; a change of family crossfades over about 80 ms
// with equal power while the old family rings out. Around them: an input ducker, the chord-tuned
// stage, a mono low end (the wet side signal is high-passed at 160 Hz), an equal-power wet/dry
// law, and a detector that parks the whole reverb once the mix is 0 and the tail has died.
struct ReverbFx
{
    double sampleRate = 0.0;
    ReverbDucker ducker;
    ReverbSympathize sympathize; // the rack calls its setTick directly
    int tickCountdown = 0;
    bool idle = true;
    // Parked: input and tail have stayed silent (input below 1e-15, tail below -120 dBFS) for the
    // silence limit while the reverb was mixed in; it was cleared and passes the dry signal until
    // sound arrives again.
    bool asleep = false;
    int quietSamples = 0;
    int silentSamples = 0;
    int silenceLimit = 36000;
    ReverbFamily currentFamily = ReverbFamily::room;
    ReverbFamily previousFamily = ReverbFamily::room;
    bool fading = false;
    int fadeStep = 0;
    int fadeTicks = 120;
    float currentGain = 1.0f;
    float previousGain = 0.0f;
    float currentGainStep = 0.0f;
    float previousGainStep = 0.0f;
    float roomAmount = 0.0f;
    ReverbBiquad sideHighpass;
    std::unique_ptr<ReverbSpring> spring;
    std::unique_ptr<ReverbPlate> plate;
    std::unique_ptr<ReverbRoomCloud> room;

    ReverbFx();

    // Must run before the first sample and at every rate change. Allocates.
    void prepare(double rate);
    // Whether processSample would return at once without touching anything: not parked, idle and
    // mixed out.
    bool restsWhileMixedOut(float mix) const noexcept { return !asleep && idle && mix <= 0.0f; }

    // Silences everything and parks the reverb.
    void reset() noexcept;
    // `count` samples in place whose every value is a zero of either sign, with constant
    // controls; the same result and state as processSample on each. Asleep with silent sends
    // the zeros only meet the dry gain, which leaves them as they are.
    void processSilence(float* left, float* right, int count, ReverbFamily family, float space, float character,
                        float mix, const float* sendL, const float* sendR) noexcept;

    void processSample(float& left, float& right, ReverbFamily family, float space, float character,
                       float mix, float sendL, float sendR) noexcept;
    // processSample on each of `count` samples with sample i's controls at index i and one family.
    void processPiece(float* left, float* right, int count, ReverbFamily family, const float* space,
                      const float* character, const float* mix, const float* sendL,
                      const float* sendR) noexcept;
    void controlTick(ReverbFamily requested) noexcept;
    void renderFamily(ReverbFamily family, float inL, float inR, float amount, float character, float duck,
                      bool sympathizeOn, float& outL, float& outR) noexcept;
    void clear(ReverbFamily family) noexcept;
    void finishSample(float& left, float& right, ReverbFamily family, float space, float character, float mix,
                      float inL, float inR, bool sympathizeOn) noexcept;

    // Installs the spring's recorded response once (see ReverbSpring::installImpulse) and, when the
    // reverb has been prepared, prepares the spring for the running rate. Returns whether it
    // installed. Allocates; call it only while no audio is being processed.
    bool installSpringImpulse(const float* left, const float* right, int frames, double rate);
};

} // namespace zavrin
