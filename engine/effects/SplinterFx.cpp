/*
 * Records stereo input into a ring, plays short windowed grains back from it at shifted pitch and
 * blends them with the dry signal. Once per tick setTick turns the settings into ramps, grain
 * length, density and chances, and may fire clusters; the sample methods then record, count down
 * to the next free grain, sum the playing grains and write the output. processSample and
 * processBlock must agree bit for bit, so they share one order of random draws, slot searches and
 * float additions, and a change to one has to be mirrored in the other.
 */
#include "engine/effects/SplinterFx.h"

#include "engine/core/FloatLanes.h"

#include "engine/effects/StageOutput.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace zavrin
{

namespace
{

constexpr float kMinMakeup = 0.5011872f; // -6 dB
constexpr float kMaxMakeup = 1.0f;

// Amplitude factor for a level in decibels: 0 gives 1, 6 gives about 1.995 and -20 gives 0.1.
float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

} // namespace

void SplinterFx::prepare(double newSampleRate, int newTickLength)
{
    sampleRate = newSampleRate;
    tickLength = std::max(1, newTickLength);
    // Half a second plus 64 spare samples, 24064 at 48 kHz. spawn takes the same 64 off again when
    // it limits how old a read may be.
    bufferLength = static_cast<int>(0.5 * sampleRate) + 64;
    captureLeft.assign(static_cast<std::size_t>(bufferLength), 0.0f);
    captureRight.assign(static_cast<std::size_t>(bufferLength), 0.0f);
    // A Hann curve that is 0 at index 0 and 1 at index 1024. The extra last entry closes it at 0,
    // so interpolation from index 2047 can read its upper neighbour.
    for (int i = 0; i < kWindowLength; ++i)
        window[static_cast<std::size_t>(i)] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / static_cast<double>(kWindowLength)));
    window[kWindowLength] = 0.0f;
    // Share of a 20 ms fade covered by one tick: 32 samples at 48 kHz give about 0.0333, or some
    // 30 ticks for the whole fade.
    fadeStep = static_cast<float>(tickLength / sampleRate / 0.02);
    // Smoothing factor per tick that covers 95 % of a change in 30 ms, since 1 - exp(-3) is 0.95.
    // With 32 samples at 48 kHz it is about 0.0645.
    settingsCoef = static_cast<float>(1.0 - std::exp(-3.0 * tickLength / (0.03 * sampleRate)));
    sleepAfter = static_cast<int>(0.5 * sampleRate);
    loudness.prepare(sampleRate, kMinMakeup, kMaxMakeup);
    // Runs after the rings are sized, because it fills them at their present length.
    clearState();
    active = false;
    onFade.current = 0.0f;
    onFade.target = 0.0f;
}

// Leaves `active`, the smoothed settings and the onset counter alone; setTick sets those itself
// when it activates the stage. A timer of 1 makes the first recorded sample a spawn attempt.
void SplinterFx::clearState() noexcept
{
    std::fill(captureLeft.begin(), captureLeft.end(), 0.0f);
    std::fill(captureRight.begin(), captureRight.end(), 0.0f);
    written = 0;
    for (Grain& g : grains)
        g.active = false;
    activeGrains = 0;
    activeSlots = 0u;
    sinceOnset = 0;
    silentCount = 0;
    asleep = false;
    spawnTimer = 1.0f;
    loudness.clear();
    tunedFade = 0.0f;
    onFade.step = 0.0f;
    mixRamp.step = 0.0f;
    gainRamp.step = 0.0f;
    rngState = kSeed;
    lastGridIndex = -1;
    lastGridPosition = 0.0;
    onsetPrimed = false;
}

// The generator would stay at 0 forever if it got there, but its steps never turn a nonzero state
// into 0, so the seed must be nonzero. Dropping 8 bits leaves 24, which a float holds exactly; the
// largest result is 1 - 2^-24.
float SplinterFx::draw() noexcept
{
    std::uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    return static_cast<float>(x >> 8) * 5.9604645e-8f; // 2^-24
}

// With shifts -5, 0 and 7, a request of 4.2 gives 7, at distance 2.8. The result can therefore lie
// outside the random range set by pitchSpread. The count is clamped to the array, so a wrong
// shiftCount cannot cause a read past its end.
float SplinterFx::snapToShift(float semitones, const HarmonyAnalysis& analysis) noexcept
{
    const int count =
        std::clamp(static_cast<int>(analysis.shiftCount), 0, static_cast<int>(analysis.shifts.size()));
    float best = semitones;
    float bestDistance = INFINITY;
    for (int i = 0; i < count; ++i)
    {
        const float shift = analysis.shifts[static_cast<std::size_t>(i)];
        const float distance = std::fabs(shift - semitones);
        if (distance < bestDistance)
        {
            best = shift;
            bestDistance = distance;
        }
    }
    return best;
}

// Switching on clears and activates the stage; switching off keeps it active until the fade has
// reached 0. Switching on again during that fade clears nothing and climbs from the level reached.
void SplinterFx::setTick(const SplinterSettings& settings, const HarmonyFrame& frame,
                         const HarmonyAnalysis& passed) noexcept
{
    if (settings.on)
    {
        if (!active)
        {
            clearState();
            active = true;
            onFade.snap(0.0f);
            // Smoothed values and ramps start at the current settings, so a new activation does
            // not glide in from values left by an earlier one.
            smoothedGrain = settings.grain;
            smoothedSpread = settings.spread;
            smoothedSnap = settings.snap;
            smoothedClusters = settings.clusters;
            mixRamp.snap(settings.mix);
            gainRamp.snap(dbToGain(settings.gainDb));
            // Notes counted before activation are taken as seen, so they do not fire a cluster on
            // this tick.
            onsetCounter = frame.noteOnCount;
            onsetPrimed = true;
        }
    }
    else if (!active)
        return;

    // The target reached 0 on an earlier tick, whose samples still had to play the last step down.
    // Stopping on that tick would cut the step off.
    if (!settings.on && onFade.target <= 0.0f)
    {
        active = false; // the fade-out has finished
        return;
    }

    if (passed.valid)
        analysis = passed;

    // Each tick begins exactly on the value the last one aimed at, so rounding in the per-sample
    // steps does not pile up.
    onFade.current = onFade.target;
    mixRamp.current = mixRamp.target;
    gainRamp.current = gainRamp.target;
    const float onTarget =
        settings.on ? std::min(1.0f, onFade.target + fadeStep) : std::max(0.0f, onFade.target - fadeStep);
    // This looks at `passed`, not at the stored analysis: when valid analyses stop coming,
    // snapping and clusters fade out over 20 ms while spawn can still use the last valid shifts.
    tunedFade = settings.tuned && passed.valid ? std::min(1.0f, tunedFade + fadeStep)
                                               : std::max(0.0f, tunedFade - fadeStep);

    smoothedGrain += (settings.grain - smoothedGrain) * settingsCoef;
    smoothedSpread += (settings.spread - smoothedSpread) * settingsCoef;
    smoothedSnap += (settings.snap - smoothedSnap) * settingsCoef;
    smoothedClusters += (settings.clusters - smoothedClusters) * settingsCoef;
    onFade.aim(onTarget, tickLength);
    mixRamp.aim(settings.mix, tickLength);
    gainRamp.aim(dbToGain(settings.gainDb), tickLength);

    // 100 ms at grain 0 down to 5 ms at 1, never shorter than 16 samples.
    const float g = smoothedGrain > 0.0f ? std::min(1.0f, smoothedGrain) : 0.0f;
    // A grain setting of 0.5 gives 100 * sqrt(0.05) = 22.36 ms, which is 1073 samples at 48 kHz.
    grainLength =
        std::max(16, static_cast<int>(100.0 * std::pow(0.05, static_cast<double>(g)) * sampleRate / 1000.0));
    const float s = smoothedSpread;
    overlap = 11.0f * s + 1.0f;
    scatter = static_cast<float>(100.0 * s * sampleRate / 1000.0);
    pitchSpread = 12.0f * s * s;
    // The mean of a squared Hann window is 0.375, so `overlap` unrelated grains add up to a power
    // of about 0.375 * overlap. An overlap of 4.3 gives a norm of 0.787; the floor of 1 keeps
    // sparse grains from being boosted.
    norm = 1.0f / std::sqrt(std::max(1.0f, 0.375f * overlap));
    snapChance = tunedFade * smoothedSnap;
    clusterChance = tunedFade * smoothedClusters;

    timing = frame.timing;
    // The onset counter moves on even while asleep, and only after spawnClusters has compared it,
    // so a note that arrives during sleep does not fire a late cluster.
    if (!asleep)
        spawnClusters(frame);
    onsetCounter = frame.noteOnCount;
}

void SplinterFx::spawnClusters(const HarmonyFrame& frame) noexcept
{
    if (clusterChance <= 0.0f)
    {
        lastGridIndex = -1;
        return;
    }
    // Half the overlap plus one, capped by the free slots: an overlap of 4.3 asks for 3 grains.
    const int n = std::min(kGrainSlots - activeGrains, static_cast<int>(std::lround(overlap * 0.5f)) + 1);

    bool fired = false;
    if (onsetPrimed && frame.noteOnCount != onsetCounter)
    {
        sinceOnset = 0;
        if (clusterChance > draw())
        {
            for (int i = 0; i < n; ++i)
                spawn(static_cast<float>(sinceOnset) + 4.0f);
            fired = true;
        }
    }

    const HarmonyTiming& t = frame.timing;
    // The negated comparison also turns away NaN, and a zero length must not reach the division
    // below.
    if (!t.phraseRunning || !(t.stepLengthSamples > 0.0))
    {
        lastGridIndex = -1;
        return;
    }
    // Quarter, half or whole steps, whichever leaves room for two grains per point.
    const double twoGrains = 2.0 * grainLength;
    // With grains of 1073 samples, two need 2146. A step of 12000 is cut into quarters of 3000; a
    // step of 6000 has quarters of only 1500, so it is cut into halves.
    const int per =
        0.25 * t.stepLengthSamples >= twoGrains ? 4 : (twoGrains <= 0.5 * t.stepLengthSamples ? 2 : 1);
    const double sub = t.stepLengthSamples / per;
    const int point = static_cast<int>(std::floor(t.stepPositionSamples / sub));
    // A position that moved back means a new step has begun. Otherwise the point must have
    // advanced from a known one, so the first tick after a reset of lastGridIndex does not fire
    // merely for having no predecessor.
    const bool newPoint =
        t.stepPositionSamples < lastGridPosition || (lastGridIndex >= 0 && point > lastGridIndex);
    // An onset cluster takes the place of a grid cluster on the same tick. Points at or past the
    // gate's end stay silent: with points 3000 apart and a gate of 7000, points 0 to 2 can fire
    // and point 3 cannot.
    if (!fired && newPoint && t.gateLengthSamples > sub * point)
        if (clusterChance > draw() && n > 0)
            for (int i = 0; i < n; ++i)
                spawn(4.0f);
    lastGridIndex = point;
    lastGridPosition = t.stepPositionSamples;
}

// Without a free slot this returns before drawing; with too little recorded it returns after, so
// the generator has moved on although no grain started.
void SplinterFx::spawn(float offset) noexcept
{
    Grain* slot = nullptr;
    for (Grain& g : grains)
        if (!g.active)
        {
            slot = &g;
            break;
        }
    if (slot == nullptr)
        return;

    float semitones = (2.0f * draw() - 1.0f) * pitchSpread;
    if (snapChance > 0.0f && analysis.valid && analysis.shiftCount > 0 && snapChance > draw())
        semitones = snapToShift(semitones, analysis);
    const float ratio = std::exp2(semitones / 12.0f);

    // A fast grain must not overtake the recording, and no grain may read older than the ring holds.
    const double newest = static_cast<double>(written) - 2.0;
    // At ratio 2 a grain of 1073 samples gains 1073 on the recording while it plays, so it must
    // start at least 1077 behind.
    const double lo = std::max(4.0, (ratio - 1.0) * grainLength + 4.0);
    // A slow grain falls behind by up to its own length, and processPiece records up to 63 samples
    // ahead of the one a grain is playing. The 64 covers that lead, so a larger kPiece needs a
    // larger margin.
    const double oldest = bufferLength - 64.0 - grainLength * std::max(static_cast<double>(ratio), 1.0) - 1.0;
    const double hi = std::min(newest, std::max(lo, oldest));
    if (lo > newest)
        return;

    slot->active = true;
    // The bit, the flag and activeGrains must change together: the slot search reads the flag, the
    // playing loops read the bits, and sleep and cluster size depend on the count.
    activeSlots |= 1u << static_cast<unsigned>(slot - grains.data());
    slot->position = static_cast<double>(written) - std::clamp(static_cast<double>(offset), lo, hi);
    slot->ratio = ratio;
    slot->length = grainLength;
    slot->age = 0;
    ++activeGrains;
}

// Order matters: the ramps move even while asleep, and the input is recorded before a spawn, so a
// new grain measures its offset from a ring that holds this sample and already sounds on it.
ZAVRIN_WIDE_CLONES void SplinterFx::processSample(float& left, float& right) noexcept
{
    onFade.advance();
    mixRamp.advance();
    gainRamp.advance();

    const float inLeft = left;
    const float inRight = right;
    if (inLeft == 0.0f && inRight == 0.0f)
    {
        if (asleep)
            return;
        // Sleep needs half a second of zeros and no playing grain, so a grain's tail is not cut
        // off.
        if (++silentCount >= sleepAfter && activeGrains == 0)
        {
            asleep = true;
            return;
        }
    }
    else
    {
        asleep = false;
        silentCount = 0;
    }

    const auto slot = static_cast<std::size_t>(written % bufferLength);
    captureLeft[slot] = inLeft;
    captureRight[slot] = inRight;
    ++written;
    if (sinceOnset < INT_MAX)
        ++sinceOnset;

    spawnTimer -= 1.0f;
    if (spawnTimer <= 0.0f)
    {
        const float u = draw();
        // Adding to the timer keeps its fraction, so rounding to whole samples does not shift the
        // average rate. A length of 1073 at overlap 4.3 and spread 0.3 gives gaps from about 231
        // to 268 samples.
        spawnTimer += std::max(1.0f, ((u - 0.5f) * smoothedSpread * 0.5f + 1.0f) *
                                         static_cast<float>(grainLength) / overlap);
        // After a ring's length of zeros there is nothing left to hear, so free grains stop and no
        // longer hold off sleep.
        if (silentCount < bufferLength)
        {
            // While clusters follow a running phrase, free grains give way to them by chance.
            const bool free = clusterChance <= 0.0f || !timing.phraseRunning || clusterChance <= draw();
            if (free)
                spawn(draw() * scatter + 4.0f);
        }
    }

    float sumLeft = 0.0f;
    float sumRight = 0.0f;
    // The playing grains in slot order, as a scan of every slot would add them.
    for (std::uint32_t playing = activeSlots; playing != 0u; playing &= playing - 1u)
    {
        const int slotIndex = std::countr_zero(playing);
        Grain& g = grains[static_cast<std::size_t>(slotIndex)];
        // A grain starts at least two samples behind the recording and only moves forward.
        float sampleLeft = 0.0f;
        float sampleRight = 0.0f;
        readCapture(g.position, sampleLeft, sampleRight);

        const float p = std::clamp(static_cast<float>(g.age) / static_cast<float>(g.length), 0.0f, 1.0f) *
                        static_cast<float>(kWindowLength);
        // The cap keeps index + 1 within the window table.
        const int index = std::min(static_cast<int>(p), kWindowLength - 1);
        const float w0 = window[static_cast<std::size_t>(index)];
        const float w1 = window[static_cast<std::size_t>(index + 1)];
        const float envelope = w0 + (w1 - w0) * (p - static_cast<float>(index));

        sumLeft += envelope * sampleLeft;
        sumRight += envelope * sampleRight;
        g.position += g.ratio;
        if (++g.age >= g.length)
        {
            g.active = false;
            --activeGrains;
            activeSlots &= ~(1u << static_cast<unsigned>(slotIndex));
        }
    }
    const float wetLeft = sumLeft * norm;
    const float wetRight = sumRight * norm;

    // Tracking comes before makeupGain is read, so the output uses the gain as it stands after
    // this sample.
    loudness.track(inLeft, inRight, wetLeft, wetRight);
    left = fadedStageOutput(inLeft, wetLeft * loudness.makeupGain, mixRamp.current, gainRamp.current,
                            onFade.current);
    right = fadedStageOutput(inRight, wetRight * loudness.makeupGain, mixRamp.current, gainRamp.current,
                             onFade.current);
}

// Needs n of at most kPiece. The first pass leaves positions and ages in `grains` as they were at
// the piece's start or at the spawn; the second works from copies in the segments and writes the
// final values back.
[[gnu::always_inline]] inline void SplinterFx::processPiece(float* left, float* right, int n) noexcept
{
    // A stretch of samples through which one grain plays, from `first` to `last` inclusive, with the
    // grain's read position and age at `first`.
    struct Segment
    {
        int slot;
        int first;
        int last;
        double position;
        float ratio;
        int age;
        int length;
    };
    // Room for every slot already playing plus one spawn per sample, as the timer can fire only
    // once on each.
    std::array<Segment, kGrainSlots + kPiece> segments;
    std::array<int, kGrainSlots> open{}; // the open segment of each playing slot
    std::array<int, kGrainSlots> endsAt{};
    int segmentCount = 0;
    // The copy is needed because a slot can retire and be taken again within the piece, which
    // overwrites its grain before the second pass runs.
    const auto begin = [&](int slot, int first)
    {
        const Grain& g = grains[static_cast<std::size_t>(slot)];
        segments[static_cast<std::size_t>(segmentCount)] = {slot, first, first, g.position, g.ratio, g.age, g.length};
        open[static_cast<std::size_t>(slot)] = segmentCount++;
        // A grain of length 1073 at age 1070 on sample 0 has three samples left, so it ends on
        // sample 2.
        endsAt[static_cast<std::size_t>(slot)] = first + (g.length - g.age) - 1;
    };
    for (std::uint32_t playing = activeSlots; playing != 0u; playing &= playing - 1u)
        begin(std::countr_zero(playing), 0);

    // First every sample's clocks, capture and spawns in order, with each grain retired on the
    // sample it plays out on (as the grain loop would retire it), so that spawns find the slots
    // and counts they would find sample by sample; a grain's playing then depends only on its own
    // stretch and the capture, which no spawn or later capture write of the piece disturbs (grains
    // read at least two samples behind the recording and far less than the ring's length behind).
    std::array<bool, kPiece> plays{};
    std::array<float, kPiece> fades{};
    std::array<float, kPiece> mixes{};
    std::array<float, kPiece> gains{};
    for (int k = 0; k < n; ++k)
    {
        const auto at = static_cast<std::size_t>(k);
        onFade.advance();
        mixRamp.advance();
        gainRamp.advance();
        fades[at] = onFade.current;
        mixes[at] = mixRamp.current;
        gains[at] = gainRamp.current;

        const float inLeft = left[k];
        const float inRight = right[k];
        if (inLeft == 0.0f && inRight == 0.0f)
        {
            // Sleep starts only when no grain plays, and no spawn happens during it, so a skipped
            // sample never falls inside a segment.
            if (asleep)
                continue;
            if (++silentCount >= sleepAfter && activeGrains == 0)
            {
                asleep = true;
                continue;
            }
        }
        else
        {
            asleep = false;
            silentCount = 0;
        }
        plays[at] = true;

        const auto slot = static_cast<std::size_t>(written % bufferLength);
        captureLeft[slot] = inLeft;
        captureRight[slot] = inRight;
        ++written;
        if (sinceOnset < INT_MAX)
            ++sinceOnset;

        spawnTimer -= 1.0f;
        if (spawnTimer <= 0.0f)
        {
            const float u = draw();
            spawnTimer += std::max(1.0f, ((u - 0.5f) * smoothedSpread * 0.5f + 1.0f) *
                                             static_cast<float>(grainLength) / overlap);
            if (silentCount < bufferLength)
            {
                const bool free = clusterChance <= 0.0f || !timing.phraseRunning || clusterChance <= draw();
                if (free)
                {
                    // spawn reports nothing, so the bit that appears in activeSlots shows both
                    // that a grain started and in which slot.
                    const std::uint32_t before = activeSlots;
                    spawn(draw() * scatter + 4.0f);
                    if (activeSlots != before)
                        begin(std::countr_zero(activeSlots & ~before), k);
                }
            }
        }

        // Retiring comes after the spawn, so a slot that ends on this sample is free only from the
        // next one, as in processSample.
        for (std::uint32_t playing = activeSlots; playing != 0u; playing &= playing - 1u)
        {
            const int index = std::countr_zero(playing);
            const auto i = static_cast<std::size_t>(index);
            if (endsAt[i] != k)
                continue;
            grains[i].active = false;
            --activeGrains;
            activeSlots &= ~(1u << static_cast<unsigned>(index));
            segments[static_cast<std::size_t>(open[i])].last = k;
        }
    }
    // Grains still playing sound through to the end of the piece and carry on in the next.
    for (std::uint32_t playing = activeSlots; playing != 0u; playing &= playing - 1u)
        segments[static_cast<std::size_t>(open[static_cast<std::size_t>(std::countr_zero(playing))])].last = n - 1;

    // Then the grains, slot after slot, each slot's stretches in time order: every sample's sums
    // take the grains in slot order, as the grain loop adds them.
    std::array<float, kPiece> sumLeft{};
    std::array<float, kPiece> sumRight{};
    for (int slot = 0; slot < kGrainSlots; ++slot)
        for (int j = 0; j < segmentCount; ++j)
        {
            const Segment& segment = segments[static_cast<std::size_t>(j)];
            if (segment.slot != slot)
                continue;
            double position = segment.position;
            int age = segment.age;
            // The ring slot of the read position, as readCapture finds it, followed without a
            // division: a grain moves forward by less than the ring's length per sample.
            auto whole = static_cast<std::int64_t>(std::floor(position));
            auto slotIndex = whole % bufferLength;
            for (int k = segment.first; k <= segment.last; ++k)
            {
                const double base = std::floor(position);
                const auto now = static_cast<std::int64_t>(base);
                slotIndex += now - whole;
                whole = now;
                // One subtraction is enough: with a ring of 24064, slot 24063 advanced by 2 gives
                // 24065, which wraps to 1.
                if (slotIndex >= bufferLength)
                    slotIndex -= bufferLength;
                const float fraction = static_cast<float>(position - base);
                const auto i0 = static_cast<std::size_t>(slotIndex);
                const std::size_t i1 = i0 + 1 == static_cast<std::size_t>(bufferLength) ? 0 : i0 + 1;
                const float sampleLeft = captureLeft[i0] + (captureLeft[i1] - captureLeft[i0]) * fraction;
                const float sampleRight = captureRight[i0] + (captureRight[i1] - captureRight[i0]) * fraction;
                const float p = std::clamp(static_cast<float>(age) / static_cast<float>(segment.length), 0.0f,
                                           1.0f) *
                                static_cast<float>(kWindowLength);
                const int index = std::min(static_cast<int>(p), kWindowLength - 1);
                const float w0 = window[static_cast<std::size_t>(index)];
                const float w1 = window[static_cast<std::size_t>(index + 1)];
                const float envelope = w0 + (w1 - w0) * (p - static_cast<float>(index));
                sumLeft[static_cast<std::size_t>(k)] += envelope * sampleLeft;
                sumRight[static_cast<std::size_t>(k)] += envelope * sampleRight;
                position += segment.ratio;
                ++age;
            }
            // Segments of one slot come in time order, so the last one written leaves the state
            // that the next piece continues from.
            Grain& g = grains[static_cast<std::size_t>(slot)];
            g.position = position;
            g.age = age;
        }

    // `left` and `right` still hold the input here, since the earlier passes only read them. This
    // pass runs in sample order because loudness carries state from one sample to the next.
    for (int k = 0; k < n; ++k)
    {
        const auto at = static_cast<std::size_t>(k);
        if (!plays[at])
            continue;
        const float inLeft = left[k];
        const float inRight = right[k];
        const float wetLeft = sumLeft[at] * norm;
        const float wetRight = sumRight[at] * norm;
        loudness.track(inLeft, inRight, wetLeft, wetRight);
        left[k] = fadedStageOutput(inLeft, wetLeft * loudness.makeupGain, mixes[at], gains[at], fades[at]);
        right[k] = fadedStageOutput(inRight, wetRight * loudness.makeupGain, mixes[at], gains[at], fades[at]);
    }
}

// A count of 150 becomes pieces of 64, 64 and 22; a count of 0 does nothing.
ZAVRIN_WIDE_CLONES void SplinterFx::processBlock(float* left, float* right, int count) noexcept
{
    if (!active)
        return;
    for (int start = 0; start < count; start += kPiece)
        processPiece(left + start, right + start, std::min(kPiece, count - start));
}

// Awake, zeros still have to be recorded and playing grains heard, so each sample takes the full
// path, which may fall asleep midway. Like processSample, it leaves the check of `active` to the
// caller.
void SplinterFx::processSilence(float* left, float* right, int count) noexcept
{
    if (!asleep)
    {
        for (int i = 0; i < count; ++i)
            processSample(left[i], right[i]);
        return;
    }
    onFade.advanceBy(count);
    mixRamp.advanceBy(count);
    gainRamp.advanceBy(count);
}

} // namespace zavrin
