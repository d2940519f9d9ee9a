// The sources of a synth voice: the oscillators, recordings and their layer choice, the vintage
// pitch drift and the thicken copies.

#include "engine/voices/RecordingRead.h"
#include "engine/voices/SampleBank.h"
#include "engine/voices/SeedHash.h"
#include "engine/voices/SourceReads.h"
#include "engine/voices/SynthVoice.h"
#include "engine/voices/WavetableBank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace zavrin
{

namespace
{

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The polynomial band-limited step residual around a discontinuity at phase 0.
float polyBlep(float t, float increment) noexcept
{
    if (!(increment > 0.0f))
        return 0.0f;
    if (t < increment)
    {
        const float x = t / increment;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - increment)
    {
        const float x = (t - 1.0f) / increment;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}

float wrapPhase(float phase) noexcept
{
    const float wrapped = phase - std::floor(phase);
    // A tiny negative phase rounds up to exactly 1.
    return wrapped < 1.0f ? wrapped : 0.0f;
}

float frequencyOfPitch(float pitch) noexcept
{
    return 440.0f * std::exp2((pitch - 69.0f) / 12.0f);
}

} // namespace

float oscillator(int shape, float phase, float increment, const float* table, float duty) noexcept
{
    switch (shape)
    {
    case 0:
        return (2.0f * phase - 1.0f - polyBlep(phase, increment)) * 1.5708f;
    case 1:
    {
        const float s = phase < duty ? 1.0f : -1.0f;
        const float phase2 = wrapPhase(phase + 1.0f - duty);
        return (s + polyBlep(phase, increment) - polyBlep(phase2, increment)) * 0.92968f;
    }
    case 2:
        return (2.0f * std::fabs(2.0f * phase - 1.0f) - 1.0f) * 1.69051f;
    case 3:
        return std::sin(kTwoPi * phase) * 1.38226f;
    default:
        break;
    }
    if (shape < 0 || table == nullptr)
        return 0.0f;
    return readWavetable(table, kWavetableLength, phase);
}

float SynthVoice::readSampled(const SampledLayer& layer, std::int32_t position, float fraction) const noexcept
{
    return readRecordingAt({layer.data, layer.length, layer.gain}, position, fraction);
}

SynthVoice::SampledLayer resolveSampledLayer(const SampleInstrument* instrument, int firstSlot,
                                             const SampleBank* bank, int octave, int note, float velocity,
                                             int laneCount) noexcept
{
    SynthVoice::SampledLayer layer;
    if (instrument == nullptr || bank == nullptr)
        return layer;

    const int layers = instrument->velocityLayerCount;
    int velocityLayer = -1;
    if (layers >= 2)
    {
        // The chord size spreads the velocity range over as many tiers, and the tiers over the layers.
        const int e = std::max(2, laneCount);
        const long v = std::lround(velocity * 127.0f);
        const int tier = v < 11 ? 0 : static_cast<int>(std::min<long>(e, ((2 * v - 20) * e + 117) / 234));
        velocityLayer =
            std::min(layers - 1, (e + (2 * std::max(1, tier) - 2) * (layers - 1) - 1) / (2 * e - 2));
    }

    float offset = 0.0f;
    const int zone =
        nearestZoneForNote(*instrument, static_cast<float>(12 * octave + note), velocityLayer, offset);
    if (zone < 0)
        return layer;

    const int slot = firstSlot + zone;
    layer.data = bank->data(slot);
    layer.length = bank->lengthSamples(slot);
    if (layer.data == nullptr || layer.length <= 0)
        return SynthVoice::SampledLayer{};
    layer.sourceRate = bank->assetSampleRate(slot);
    layer.gain = bank->gain(slot);
    layer.rootNote = instrument->zones[zone].rootNote;

    if (layers >= 2 && instrument->layerLevelsDb != nullptr)
    {
        // The voice scales by the velocity again, so dividing it out here leaves each layer at the
        // level its recordings were made at relative to the others.
        const float* levels = instrument->layerLevelsDb;
        const float o = std::max(velocity, 1.0f / 127.0f);
        const int r = std::max(2, laneCount);
        const float t = (127.0f * o - 10.0f) * static_cast<float>(r) / 117.0f;
        float target = 0.0f;
        if (t <= 1.0f)
        {
            const float lowest = (static_cast<float>((r + 234) / (2 * r)) + 10.0f) / 127.0f;
            target = 20.0f * std::log10(o / lowest) + levels[0];
        }
        else if (t >= static_cast<float>(r))
        {
            target = levels[layers - 1];
        }
        else
        {
            const float x = static_cast<float>(layers - 1) * (t - 1.0f) / static_cast<float>(r - 1);
            const int k = std::min(layers - 2, static_cast<int>(std::floor(x)));
            target = levels[k] + (levels[k + 1] - levels[k]) * (x - static_cast<float>(k));
        }
        const int recorded = std::clamp(instrument->zones[zone].velocityLayer, 0, layers - 1);
        layer.gain *= std::pow(10.0f, (target - levels[recorded]) / 20.0f) / o;
    }

    layer.valid = true;
    return layer;
}

SynthVoice::SampledLayer SynthVoice::resolveSampledLayer(const SampleInstrument* instrument, int firstSlot,
                                                         const SampleBank* bank, int octave) const noexcept
{
    return zavrin::resolveSampledLayer(instrument, firstSlot, bank, octave, note, velocity, laneCount);
}

void SynthVoice::refreshRatio(VintagePitchRatio& ratio, const ThermalDrift& drift, int source,
                              float amount) const noexcept
{
    if (amount > 0.0f)
    {
        const float offset =
            3.5f * vintageCard[static_cast<std::size_t>(source == 0 ? kCardPitch1 : kCardPitch2)];
        ratio.from = std::exp2((offset + 9.0f * drift.previous) * amount / 1200.0f);
        ratio.to = std::exp2((offset + 9.0f * drift.current) * amount / 1200.0f);
    }
    else
    {
        ratio.from = 1.0f;
        ratio.to = 1.0f;
    }
    ratio.amount = amount;
}

void SynthVoice::clearThicken(ThickenLayer& layer) noexcept
{
    const float laneOffset = lane == VoiceLane::pair ? 0.5f : 0.0f;
    for (int k = 0; k < kThickenVoices; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        layer.phase[i] = (static_cast<float>(k + 1) + laneOffset) / 7.0f;
        layer.targetLevel[i] = 0.0f;
        layer.level[i] = 0.0f;
        layer.readPosition[i] = 0;
        layer.readFraction[i] = 0.0f;
        layer.rate[i] = 0.0f;
        layer.startCountdown[i] = 0;
        layer.readStarted[i] = false;
        layer.cents[i] = 0.0f;
        layer.increment[i] = 0.0f;
    }
    layer.targetNormaliser = 1.0f;
    layer.normaliser = 1.0f;
    layer.activeCount = 0;
    layer.table = nullptr;
    layer.mainRate = 0.0f;
    layer.active = false;
    layer.settled = true;
    layer.started = false;
    layer.detuneReady = false;
}

int SynthVoice::beginThicken(ThickenLayer& layer, float amount, float pitch, ThickenLane ownerLane,
                             bool firstBlock, const SampledLayer& main, float sampledRate, int shape,
                             const WavetableBank* bank) noexcept
{
    // Three pairs fade in over overlapping halves of the amount; the normaliser keeps the sum level.
    const float a = std::clamp(amount, 0.0f, 1.0f);
    const float l1 = std::clamp(2.0f * a, 0.0f, 1.0f);
    const float l2 = std::clamp(2.0f * (a - 0.25f), 0.0f, 1.0f);
    const float l3 = std::clamp(2.0f * (a - 0.5f), 0.0f, 1.0f);
    const float normaliser = 1.0f / std::sqrt(1.0f + 2.0f * l1 * l1 + 2.0f * l2 * l2 + 2.0f * l3 * l3);
    const std::array<float, kThickenVoices> targets = {l1, l1, l2, l2, l3, l3};

    const bool jump = firstBlock || !layer.started;
    const bool changed = targets != layer.targetLevel || normaliser != layer.targetNormaliser;
    layer.targetLevel = targets;
    layer.targetNormaliser = normaliser;
    if (jump)
    {
        layer.level = targets;
        layer.normaliser = normaliser;
    }
    if (jump || changed)
        layer.settled = false;
    layer.started = true;

    layer.activeCount = 0;
    bool any = false;
    for (int k = 0; k < kThickenVoices; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        if (layer.targetLevel[i] > 0.0f || layer.level[i] > 0.0f)
        {
            layer.activeList[static_cast<std::size_t>(layer.activeCount++)] = static_cast<std::uint8_t>(k);
            any = true;
        }
    }

    // The detuning is worked out again only when something it is made from moved (compared bit for
    // bit: the note's pitch and the amount mostly stand for the whole note).
    const auto bits = [](float v) noexcept { return std::bit_cast<std::uint32_t>(v); };
    const ThickenLayer::DetuneInputs inputs{a,
                                            pitch,
                                            sampleRate,
                                            main.valid ? main.sourceRate : 0.0f,
                                            main.valid ? main.rootNote : 0.0f,
                                            ownerLane,
                                            main.valid};
    const ThickenLayer::DetuneInputs& was = layer.detuneInputs;
    const bool same = layer.detuneReady && bits(inputs.amount) == bits(was.amount) &&
                      bits(inputs.pitch) == bits(was.pitch) &&
                      bits(inputs.sampleRate) == bits(was.sampleRate) &&
                      bits(inputs.sourceRate) == bits(was.sourceRate) &&
                      bits(inputs.rootNote) == bits(was.rootNote) && inputs.lane == was.lane &&
                      inputs.sampled == was.sampled;
    if (!same)
    {
        // Low notes get less detune, where beating would be heard as wobble; a twin detunes the other
        // way.
        const float registerScale =
            pitch >= 36.0f ? 1.0f : (pitch <= 12.0f ? 0.5f : 0.5f + 0.5f * (pitch - 12.0f) / 24.0f);
        const float width = 25.0f * a * a * registerScale * (ownerLane == VoiceLane::main ? 1.0f : -0.8f);
        const std::array<float, kThickenVoices> spread = {-0.18f, 0.18f, -0.55f, 0.55f, -1.0f, 1.0f};
        float largestIncrement = 0.0f;
        for (int k = 0; k < kThickenVoices; ++k)
        {
            const auto i = static_cast<std::size_t>(k);
            layer.cents[i] = spread[i] * width;
            const float subPitch = pitch + layer.cents[i] / 100.0f;
            layer.increment[i] = frequencyOfPitch(subPitch) / sampleRate;
            largestIncrement = std::max(largestIncrement, layer.increment[i]);
            if (main.valid)
                layer.rate[i] = main.sourceRate / sampleRate * std::exp2((subPitch - main.rootNote) / 12.0f);
        }
        layer.largestIncrement = largestIncrement;
        layer.detuneInputs = inputs;
        layer.detuneReady = true;
    }
    layer.mainRate = sampledRate;
    layer.table = (shape >= 4 && bank != nullptr && !main.valid)
                      ? bank->mipFor(shape - 4, layer.largestIncrement)
                      : nullptr;

    layer.active = layer.active || any;
    return layer.active ? 1 : 0;
}

float SynthVoice::thickenSample(ThickenLayer& layer, float mainSample, int shape, const SampledLayer& main,
                                float vintageRamp, float vintageRatio, float duty) noexcept
{
    if (!layer.settled)
    {
        bool arrived = true;
        for (int n = 0; n < layer.activeCount; ++n)
        {
            const auto i = static_cast<std::size_t>(layer.activeList[static_cast<std::size_t>(n)]);
            float& m = layer.level[i];
            m += (layer.targetLevel[i] - m) * smoothingCoefficient;
            if (std::fabs(layer.targetLevel[i] - m) < 1e-4f)
                m = layer.targetLevel[i];
            arrived = arrived && m == layer.targetLevel[i];
        }
        layer.normaliser += (layer.targetNormaliser - layer.normaliser) * smoothingCoefficient;
        // Near 1 a single-precision step stalls before it gets within 1e-6; snap from there on.
        if (std::fabs(layer.targetNormaliser - layer.normaliser) <
            std::max(1e-6f, layer.targetNormaliser * snapScale))
            layer.normaliser = layer.targetNormaliser;
        layer.settled = arrived && layer.normaliser == layer.targetNormaliser;
    }

    const float factor = vintageRamp > 0.0f ? (vintageRatio - 1.0f) * vintageRamp + 1.0f : 1.0f;
    float sum = 0.0f;
    // A wavetable copy's oscillator is a plain table read, done here without the shape dispatch.
    const bool tableRead = !main.valid && shape >= 4 && layer.table != nullptr;
    // The copies that read the recording on this sample: at what level, where.
    constexpr std::size_t kRoom = 8; // kThickenVoices rounded up to whole lanes
    static_assert(kRoom >= static_cast<std::size_t>(kThickenVoices) && kRoom % 4 == 0);
    std::array<float, kRoom> readLevel{};
    std::array<std::int32_t, kRoom> readPositions{};
    std::array<float, kRoom> readFractions{};
    int readCount = 0;
    bool added = false;
    for (int n = 0; n < layer.activeCount; ++n)
    {
        const auto i = static_cast<std::size_t>(layer.activeList[static_cast<std::size_t>(n)]);
        const float m = layer.level[i];
        if (!(m > 0.0f))
            continue;
        added = true;
        if (main.valid)
        {
            if (!layer.readStarted[i])
            {
                // Start the copy its delay behind the main read head, or wait until the head is
                // that far in.
                const float delay = kThickenStartDelayMs[i] * 0.001f * sampleRate;
                const float played =
                    layer.mainRate > 0.0f
                        ? (static_cast<float>(main.position) + main.fraction) / layer.mainRate
                        : 0.0f;
                if (played >= delay)
                {
                    const float start = std::max(0.0f, static_cast<float>(main.position) + main.fraction -
                                                           delay * layer.rate[i]);
                    const float whole = std::floor(start);
                    layer.readPosition[i] = static_cast<std::int32_t>(whole);
                    layer.readFraction[i] = start - whole;
                    layer.startCountdown[i] = 0;
                }
                else
                {
                    layer.readPosition[i] = 0;
                    layer.readFraction[i] = 0.0f;
                    layer.startCountdown[i] = static_cast<std::int32_t>(std::ceil(delay - played));
                }
                layer.readStarted[i] = true;
            }
            if (layer.startCountdown[i] > 0)
            {
                --layer.startCountdown[i];
            }
            else if (layer.readPosition[i] < main.length)
            {
                // Read below, four copies at a time; summed afterwards in this order.
                const auto k = static_cast<std::size_t>(readCount++);
                readLevel[k] = m;
                readPositions[k] = layer.readPosition[i];
                readFractions[k] = layer.readFraction[i];
                layer.readFraction[i] += layer.rate[i] * factor;
                const float whole = std::floor(layer.readFraction[i]);
                layer.readPosition[i] += static_cast<std::int32_t>(whole);
                layer.readFraction[i] -= whole;
            }
        }
        else if (tableRead)
        {
            sum += m * readWavetable(layer.table, kWavetableLength, layer.phase[i]);
            layer.phase[i] = wrapPhase(layer.phase[i] + layer.increment[i] * factor);
        }
        else
        {
            const float increment = layer.increment[i] * factor;
            sum += m * oscillator(shape, layer.phase[i], increment, layer.table, duty);
            layer.phase[i] = wrapPhase(layer.phase[i] + increment);
        }
    }

    for (int k = 0; k < readCount; k += 4)
    {
        const auto at = static_cast<std::size_t>(k);
        // Lanes past the last copy read where the first one does.
        const int lanes = std::min(4, readCount - k);
        std::array<std::int32_t, 4> positions{};
        for (std::size_t lane = 0; lane < 4; ++lane)
            positions[lane] = readPositions[at + (lane < static_cast<std::size_t>(lanes) ? lane : 0)];
        const FloatLanes values =
            readRecordingLanes(main.data, main.length, positions, loadLanes(&readFractions[at]), main.gain);
        for (int lane = 0; lane < lanes; ++lane)
            sum += readLevel[at + static_cast<std::size_t>(lane)] * values[lane];
    }

    if (!added && layer.settled)
    {
        layer.active = false;
        layer.normaliser = 1.0f;
        return mainSample;
    }
    return (mainSample + sum) * layer.normaliser;
}

// Compiled twice (ZAVRIN_WIDE_CLONES): the lanes stay four wide, but with 256-bit vectors on hand
// the same operations take three-operand forms and fewer register copies.
ZAVRIN_WIDE_CLONES void SynthVoice::thickenPiece(ThickenLayer& layer, int shape, const SampledLayer& main,
                                                 const float* vintageRamp, const float* vintageRatio,
                                                 const float* duty, int count, ThickenPiece& out) noexcept
{
    constexpr int kPiece = kThickenPiece;
    count = std::clamp(count, 0, kPiece);
    // Scratch, written for the samples of the piece before it is read.
    std::array<std::array<float, kPiece>, kThickenVoices> levels; // per entry of the active list
    std::array<float, kPiece> factor;
    float* const sum = out.sum.data();
    float* const normaliser = out.normaliser.data();
    const int copies = layer.activeCount;

    // Up to a whole four samples, for sums taken four samples at a time.
    std::fill(sum, sum + (count + 3) / 4 * 4, 0.0f);
    // The pitch factors four samples at a time, each lane with the arithmetic of one sample.
    int at = 0;
    for (; at + 4 <= count; at += 4)
    {
        const FloatLanes ramp = loadLanes(vintageRamp + at);
        const FloatLanes ramped = (loadLanes(vintageRatio + at) - 1.0f) * ramp + 1.0f;
        storeLanes(&factor[static_cast<std::size_t>(at)], ramp > 0.0f ? ramped : splatLanes(1.0f));
    }
    for (; at < count; ++at)
        factor[static_cast<std::size_t>(at)] =
            vintageRamp[at] > 0.0f ? (vintageRatio[at] - 1.0f) * vintageRamp[at] + 1.0f : 1.0f;

    // The levels, sample by sample while they glide, then held; the source passes through from
    // the first sample on which the layer is settled with no copy above 0.
    int passFrom = count;
    int i = 0;
    for (; i < count && !layer.settled; ++i)
    {
        bool arrived = true;
        bool added = false;
        for (int n = 0; n < copies; ++n)
        {
            const auto c = static_cast<std::size_t>(layer.activeList[static_cast<std::size_t>(n)]);
            float& m = layer.level[c];
            m += (layer.targetLevel[c] - m) * smoothingCoefficient;
            if (std::fabs(layer.targetLevel[c] - m) < 1e-4f)
                m = layer.targetLevel[c];
            arrived = arrived && m == layer.targetLevel[c];
            levels[static_cast<std::size_t>(n)][static_cast<std::size_t>(i)] = m;
            added = added || m > 0.0f;
        }
        layer.normaliser += (layer.targetNormaliser - layer.normaliser) * smoothingCoefficient;
        if (std::fabs(layer.targetNormaliser - layer.normaliser) <
            std::max(1e-6f, layer.targetNormaliser * snapScale))
            layer.normaliser = layer.targetNormaliser;
        layer.settled = arrived && layer.normaliser == layer.targetNormaliser;
        normaliser[i] = layer.normaliser;
        if (!added && layer.settled)
        {
            passFrom = i;
            break;
        }
    }
    // From `heldFrom` on a copy's level is its held level; the held stretch of its row in `levels`
    // is filled only for a copy that reads the row sample by sample.
    int heldFrom = count;
    std::array<float, kThickenVoices> heldLevels{};
    if (passFrom == count && i < count)
    {
        // Settled: every later sample has the same levels.
        bool added = false;
        for (int n = 0; n < copies; ++n)
        {
            const float m = layer.level[static_cast<std::size_t>(layer.activeList[static_cast<std::size_t>(n)])];
            heldLevels[static_cast<std::size_t>(n)] = m;
            added = added || m > 0.0f;
        }
        heldFrom = i;
        if (added)
            std::fill(normaliser + i, normaliser + count, layer.normaliser);
        else
            passFrom = i;
    }
    if (passFrom < count)
    {
        layer.active = false;
        layer.normaliser = 1.0f;
    }
    out.passFrom = passFrom;

    const bool tableRead = !main.valid && shape >= 4 && layer.table != nullptr;
    // What each copy adds on each sample, worked out copy by copy (several copies at a time in lanes
    // where they all sound on the whole piece), then summed sample by sample in the copies' order.
    // A copy that does not sound on a sample adds +0, which leaves the sum as it is: the sum starts
    // at +0 and so is never -0.
    std::array<std::array<float, kPiece>, kThickenVoices> added;
    std::array<bool, kThickenVoices> done{};

    // Whether a copy sounds on every sample of the piece, and whether the whole parts of the phase
    // and read steps can be taken by truncation (every step of a known, non-negative size).
    // Four samples at a time: each lane keeps its own largest, and the largest of those is the
    // largest of all (the factor only counts when every one is plain, so finite).
    FloatLanes largestLanes = splatLanes(0.0f);
    IntLanes plainLanes = {-1, -1, -1, -1};
    int j = 0;
    for (; j + 4 <= passFrom; j += 4)
    {
        const FloatLanes f = loadLanes(&factor[static_cast<std::size_t>(j)]);
        plainLanes &= (f >= 0.0f) & (f < 16.0f);
        largestLanes = largestLanes < f ? f : largestLanes;
    }
    bool factorsPlain = allLanes(plainLanes);
    float largestFactor = 0.0f;
    for (int lane = 0; lane < 4; ++lane)
        largestFactor = std::max(largestFactor, largestLanes[lane]);
    for (; j < passFrom; ++j)
    {
        const float f = factor[static_cast<std::size_t>(j)];
        factorsPlain &= (f >= 0.0f) & (f < 16.0f);
        largestFactor = std::max(largestFactor, f);
    }
    // The levels glide over the first `gliding` samples and hold from there on.
    const int gliding = std::min(i, passFrom);
    const auto fillHeld = [&](int n) noexcept
    {
        if (heldFrom < passFrom)
        {
            const auto k = static_cast<std::size_t>(n);
            std::fill(levels[k].begin() + heldFrom, levels[k].begin() + passFrom, heldLevels[k]);
        }
    };
    // Past the glide (when the piece goes on past it) the levels are the held ones.
    const auto soundsThroughout = [&](int n) noexcept
    {
        const float* const level = levels[static_cast<std::size_t>(n)].data();
        bool all = gliding == passFrom || heldLevels[static_cast<std::size_t>(n)] > 0.0f;
        for (int j = 0; j < gliding; ++j)
            all &= level[j] > 0.0f;
        return all;
    };
    // A lane group's products, a sample per entry, with room up to a whole four samples.
    std::array<FloatLanes, kPiece> products;
    std::array<int, kThickenVoices> laneCopies{};
    int laneCount = 0;
    if (factorsPlain && passFrom > 0 && (tableRead || main.valid))
    {
        for (int n = 0; n < copies; ++n)
        {
            const auto c = static_cast<std::size_t>(layer.activeList[static_cast<std::size_t>(n)]);
            bool fits = soundsThroughout(n);
            if (tableRead)
            {
                fits = fits && layer.phase[c] >= 0.0f && layer.phase[c] < 1.0f && layer.increment[c] >= 0.0f &&
                       layer.increment[c] < 1.0f;
            }
            else
            {
                // Started, and still reading on the last sample whatever the rounding.
                const double reach = static_cast<double>(layer.readPosition[c]) + 2.0 +
                                     static_cast<double>(layer.rate[c]) * largestFactor * passFrom;
                fits = fits && layer.readStarted[c] && layer.startCountdown[c] == 0 && layer.rate[c] >= 0.0f &&
                       layer.readFraction[c] >= 0.0f && layer.readFraction[c] < 1.0f &&
                       reach < static_cast<double>(main.length);
            }
            if (fits)
                laneCopies[static_cast<std::size_t>(laneCount++)] = n;
        }
    }

    // When every copy runs in lanes, the groups hold the copies in their order and each group's
    // products go straight into the sum, in the order the sum below takes them.
    const bool summedInLanes = laneCount == copies;
    for (int g = 0; g < laneCount; g += 4)
    {
        // Up to four copies side by side; spare lanes repeat the group's first copy and are dropped.
        std::array<int, 4> entry{};
        std::array<std::size_t, 4> copy{};
        const int lanes = std::min(4, laneCount - g);
        for (int lane = 0; lane < 4; ++lane)
        {
            entry[static_cast<std::size_t>(lane)] =
                laneCopies[static_cast<std::size_t>(g + (lane < lanes ? lane : 0))];
            copy[static_cast<std::size_t>(lane)] =
                layer.activeList[static_cast<std::size_t>(entry[static_cast<std::size_t>(lane)])];
        }
        const auto gather = [&](const auto& field)
        {
            return FloatLanes{field[copy[0]], field[copy[1]], field[copy[2]], field[copy[3]]};
        };
        std::array<float*, 4> out{};
        std::array<const float*, 4> level{};
        for (std::size_t lane = 0; lane < 4; ++lane)
        {
            out[lane] = added[static_cast<std::size_t>(entry[lane])].data();
            level[lane] = levels[static_cast<std::size_t>(entry[lane])].data();
        }
        // The copies' levels on sample j: gathered while they glide, then held.
        const auto heldAt = [&](std::size_t lane) noexcept
        { return heldLevels[static_cast<std::size_t>(entry[lane])]; };
        const int last = passFrom - 1;
        const FloatLanes heldLevel =
            gliding < passFrom ? FloatLanes{heldAt(0), heldAt(1), heldAt(2), heldAt(3)}
                               : FloatLanes{level[0][last], level[1][last], level[2][last], level[3][last]};
        const auto levelAt = [&](int j) noexcept
        { return j < gliding ? FloatLanes{level[0][j], level[1][j], level[2][j], level[3][j]} : heldLevel; };
        // A pair of copies fills only half the lanes. Its phase or read steps still run in lanes
        // sample by sample (each step follows from the one before), but the reads, the costly part,
        // then take two samples of both copies at a time: lanes 0 and 1 of one sample beside lanes 0
        // and 1 of the next. Each lane still does the arithmetic of one copy on one sample.
        const bool paired = lanes == 2;
        const auto pairedLevels = [&](int j) noexcept
        { return shuffleLanes<0, 1, 4, 5>(levelAt(j), levelAt(j + 1)); };
        // Products of two samples of a pair back into their samples' entries; the spare lanes are
        // dropped later, and an entry past the piece is overwritten with zeros.
        const auto storePairedProducts = [&](int j, FloatLanes product) noexcept
        {
            const FloatLanes zero = splatLanes(0.0f);
            products[static_cast<std::size_t>(j)] = shuffleLanes<0, 1, 4, 5>(product, zero);
            products[static_cast<std::size_t>(j + 1)] = shuffleLanes<2, 3, 4, 5>(product, zero);
        };
        if (tableRead)
        {
            const float* const table = layer.table;
            constexpr std::int32_t kLast = kWavetableLength - 1;
            FloatLanes phase = gather(layer.phase);
            const FloatLanes increment = gather(layer.increment);
            const FloatLanes length = splatLanes(static_cast<float>(kWavetableLength));
            // readWavetable, lane by lane.
            const auto tableValue = [&](FloatLanes at) noexcept
            {
                const FloatLanes scaled = at * length;
                const FloatLanes x = scaled > 0.0f ? scaled : splatLanes(0.0f);
                const IntLanes whole = __builtin_convertvector(x, IntLanes);
                const IntLanes below = whole < kLast;
                FloatLanes t;
                FloatLanes a;
                FloatLanes b;
                if (allLanes(below))
                {
                    // No lane wraps: each lane reads at its whole part, and its two samples sit
                    // side by side, one load apiece.
                    t = x - toFloatLanes(whole);
                    const FloatLanes ab01 = loadSamplePairs(table + whole[0], table + whole[1]);
                    const FloatLanes ab23 = loadSamplePairs(table + whole[2], table + whole[3]);
                    a = shuffleLanes<0, 2, 4, 6>(ab01, ab23);
                    b = shuffleLanes<1, 3, 5, 7>(ab01, ab23);
                }
                else
                {
                    const IntLanes i = below ? whole : IntLanes{kLast, kLast, kLast, kLast};
                    const IntLanes next = below ? i + 1 : IntLanes{0, 0, 0, 0};
                    t = x - toFloatLanes(i);
                    a = FloatLanes{table[i[0]], table[i[1]], table[i[2]], table[i[3]]};
                    b = FloatLanes{table[next[0]], table[next[1]], table[next[2]], table[next[3]]};
                }
                return (1.0f - t) * a + t * b;
            };
            // wrapPhase of a non-negative phase: its whole part by truncation.
            const auto step = [&](int j) noexcept
            {
                const FloatLanes stepped = phase + increment * factor[static_cast<std::size_t>(j)];
                const FloatLanes wrapped = stepped - toFloatLanes(__builtin_convertvector(stepped, IntLanes));
                phase = wrapped < 1.0f ? wrapped : splatLanes(0.0f);
            };
            if (paired)
            {
                // One more entry, for a last sample without a partner (read again, then dropped).
                std::array<FloatLanes, kPiece + 1> phases;
                for (int j = 0; j < passFrom; ++j)
                {
                    phases[static_cast<std::size_t>(j)] = phase;
                    step(j);
                }
                phases[static_cast<std::size_t>(passFrom)] = phases[static_cast<std::size_t>(passFrom - 1)];
                for (int j = 0; j < passFrom; j += 2)
                {
                    const auto k = static_cast<std::size_t>(j);
                    const FloatLanes both = shuffleLanes<0, 1, 4, 5>(phases[k], phases[k + 1]);
                    storePairedProducts(j, pairedLevels(j) * tableValue(both));
                }
            }
            else
            {
                for (int j = 0; j < passFrom; ++j)
                {
                    const FloatLanes value = tableValue(phase);
                    const FloatLanes m = levelAt(j);
                    products[static_cast<std::size_t>(j)] = m * value;
                    step(j);
                }
            }
            for (int lane = 0; lane < lanes; ++lane)
                layer.phase[copy[static_cast<std::size_t>(lane)]] = phase[lane];
        }
        else
        {
            IntLanes position = {layer.readPosition[copy[0]], layer.readPosition[copy[1]],
                                 layer.readPosition[copy[2]], layer.readPosition[copy[3]]};
            FloatLanes fraction = gather(layer.readFraction);
            const FloatLanes rate = gather(layer.rate);
            // The read step, its whole part by truncation of a non-negative sum.
            const auto step = [&](int j) noexcept
            {
                const FloatLanes moved = fraction + rate * factor[static_cast<std::size_t>(j)];
                const IntLanes whole = __builtin_convertvector(moved, IntLanes);
                position += whole;
                fraction = moved - toFloatLanes(whole);
            };
            if (paired)
            {
                // One more entry, for a last sample without a partner (read again, then dropped).
                std::array<IntLanes, kPiece + 1> positions;
                std::array<FloatLanes, kPiece + 1> fractions;
                for (int j = 0; j < passFrom; ++j)
                {
                    positions[static_cast<std::size_t>(j)] = position;
                    fractions[static_cast<std::size_t>(j)] = fraction;
                    step(j);
                }
                const auto last = static_cast<std::size_t>(passFrom);
                positions[last] = positions[last - 1];
                fractions[last] = fractions[last - 1];
                for (int j = 0; j < passFrom; j += 2)
                {
                    const auto k = static_cast<std::size_t>(j);
                    const IntLanes both = reinterpret_cast<IntLanes>(shuffleLanes<0, 1, 4, 5>(
                        reinterpret_cast<FloatLanes>(positions[k]), reinterpret_cast<FloatLanes>(positions[k + 1])));
                    const FloatLanes value = readRecordingLanes(
                        main.data, main.length, both, shuffleLanes<0, 1, 4, 5>(fractions[k], fractions[k + 1]),
                        main.gain);
                    storePairedProducts(j, pairedLevels(j) * value);
                }
            }
            else
            {
                for (int j = 0; j < passFrom; ++j)
                {
                    const FloatLanes value =
                        readRecordingLanes(main.data, main.length, position, fraction, main.gain);
                    const FloatLanes m = levelAt(j);
                    products[static_cast<std::size_t>(j)] = m * value;
                    step(j);
                }
            }
            for (int lane = 0; lane < lanes; ++lane)
            {
                layer.readPosition[copy[static_cast<std::size_t>(lane)]] = position[lane];
                layer.readFraction[copy[static_cast<std::size_t>(lane)]] = fraction[lane];
            }
        }
        // Each copy's products into its own row, four samples at a time (a 4 x 4 transpose); the
        // samples past the piece are written as zeros and never read.
        for (int j = passFrom; j % 4 != 0; ++j)
            products[static_cast<std::size_t>(j)] = splatLanes(0.0f);
        for (int j = 0; j < passFrom; j += 4)
        {
            const auto k = static_cast<std::size_t>(j);
            const FloatLanes low01 = shuffleLanes<0, 4, 1, 5>(products[k], products[k + 1]);
            const FloatLanes high01 = shuffleLanes<2, 6, 3, 7>(products[k], products[k + 1]);
            const FloatLanes low23 = shuffleLanes<0, 4, 1, 5>(products[k + 2], products[k + 3]);
            const FloatLanes high23 = shuffleLanes<2, 6, 3, 7>(products[k + 2], products[k + 3]);
            const std::array<FloatLanes, 4> rows = {
                shuffleLanes<0, 1, 4, 5>(low01, low23), shuffleLanes<2, 3, 6, 7>(low01, low23),
                shuffleLanes<0, 1, 4, 5>(high01, high23), shuffleLanes<2, 3, 6, 7>(high01, high23)};
            if (summedInLanes)
            {
                // The group's copies are the next ones in order: added to the sum right here.
                FloatLanes total = loadLanes(sum + j);
                for (int lane = 0; lane < lanes; ++lane)
                    total = total + rows[static_cast<std::size_t>(lane)];
                storeLanes(sum + j, total);
                continue;
            }
            for (int lane = 0; lane < lanes; ++lane)
                storeLanes(out[static_cast<std::size_t>(lane)] + j, rows[static_cast<std::size_t>(lane)]);
        }
        for (int lane = 0; lane < lanes; ++lane)
            done[static_cast<std::size_t>(entry[static_cast<std::size_t>(lane)])] = true;
    }

    // Where the main read head is on each sample, worked out only while a copy still waits to start.
    std::array<std::int32_t, kPiece> mainPosition;
    std::array<float, kPiece> mainFraction;
    bool headKnown = false;

    for (int n = 0; n < copies; ++n)
    {
        if (done[static_cast<std::size_t>(n)])
            continue;
        fillHeld(n);
        const auto c = static_cast<std::size_t>(layer.activeList[static_cast<std::size_t>(n)]);
        const float* const level = levels[static_cast<std::size_t>(n)].data();
        float* const out = added[static_cast<std::size_t>(n)].data();
        std::fill(out, out + passFrom, 0.0f);
        if (main.valid)
        {
            if (!layer.readStarted[c] && !headKnown)
            {
                std::int32_t position = main.position;
                float fraction = main.fraction;
                for (int j = 0; j < passFrom; ++j)
                {
                    mainPosition[static_cast<std::size_t>(j)] = position;
                    mainFraction[static_cast<std::size_t>(j)] = fraction;
                    if (position < main.length)
                    {
                        const float ramp = vintageRamp[j];
                        const float f = ramp > 0.0f ? 1.0f + ramp * (vintageRatio[j] - 1.0f) : 1.0f;
                        fraction += layer.mainRate * f;
                        const float whole = std::floor(fraction);
                        position += static_cast<std::int32_t>(whole);
                        fraction -= whole;
                    }
                }
                headKnown = true;
            }
            // Where this copy reads on each sample it sounds on, then the reads four samples at a time.
            std::array<std::int32_t, kPiece> at;
            std::array<std::int32_t, kPiece + 4> positions;
            std::array<float, kPiece + 4> fractions;
            int reads = 0;
            std::int32_t position = layer.readPosition[c];
            float fraction = layer.readFraction[c];
            std::int32_t countdown = layer.startCountdown[c];
            const float rate = layer.rate[c];
            for (int j = 0; j < passFrom; ++j)
            {
                if (!(level[j] > 0.0f))
                    continue;
                if (!layer.readStarted[c])
                {
                    // As thickenSample: start the copy its delay behind the main read head, or
                    // wait until the head is that far in.
                    const float headPosition = static_cast<float>(mainPosition[static_cast<std::size_t>(j)]);
                    const float headFraction = mainFraction[static_cast<std::size_t>(j)];
                    const float delay = kThickenStartDelayMs[c] * 0.001f * sampleRate;
                    const float played =
                        layer.mainRate > 0.0f ? (headPosition + headFraction) / layer.mainRate : 0.0f;
                    if (played >= delay)
                    {
                        const float start = std::max(0.0f, headPosition + headFraction - delay * rate);
                        const float whole = std::floor(start);
                        position = static_cast<std::int32_t>(whole);
                        fraction = start - whole;
                        countdown = 0;
                    }
                    else
                    {
                        position = 0;
                        fraction = 0.0f;
                        countdown = static_cast<std::int32_t>(std::ceil(delay - played));
                    }
                    layer.readStarted[c] = true;
                }
                if (countdown > 0)
                {
                    --countdown;
                }
                else if (position < main.length)
                {
                    at[static_cast<std::size_t>(reads)] = j;
                    positions[static_cast<std::size_t>(reads)] = position;
                    fractions[static_cast<std::size_t>(reads)] = fraction;
                    ++reads;
                    fraction += rate * factor[static_cast<std::size_t>(j)];
                    const float whole = std::floor(fraction);
                    position += static_cast<std::int32_t>(whole);
                    fraction -= whole;
                }
            }
            layer.readPosition[c] = position;
            layer.readFraction[c] = fraction;
            layer.startCountdown[c] = countdown;
            // Lanes past the last read read where the first one of the group does.
            for (int k = reads; k < reads + 3; ++k)
            {
                positions[static_cast<std::size_t>(k)] = positions[static_cast<std::size_t>(reads > 0 ? (reads - 1) & ~3 : 0)];
                fractions[static_cast<std::size_t>(k)] = 0.0f;
            }
            for (int k = 0; k < reads; k += 4)
            {
                const auto first = static_cast<std::size_t>(k);
                const std::array<std::int32_t, 4> quad = {positions[first], positions[first + 1],
                                                          positions[first + 2], positions[first + 3]};
                const FloatLanes values =
                    readRecordingLanes(main.data, main.length, quad, loadLanes(&fractions[first]), main.gain);
                const int lanes = std::min(4, reads - k);
                for (int lane = 0; lane < lanes; ++lane)
                {
                    const auto j = static_cast<std::size_t>(at[first + static_cast<std::size_t>(lane)]);
                    out[j] = level[j] * values[lane];
                }
            }
        }
        else if (tableRead)
        {
            float phase = layer.phase[c];
            const float increment = layer.increment[c];
            for (int j = 0; j < passFrom; ++j)
            {
                const float m = level[j];
                if (!(m > 0.0f))
                    continue;
                out[j] = m * readWavetable(layer.table, kWavetableLength, phase);
                phase = wrapPhase(phase + increment * factor[static_cast<std::size_t>(j)]);
            }
            layer.phase[c] = phase;
        }
    }

    if (!main.valid && !tableRead)
    {
        // Oscillator copies: sample by sample, every copy on each sample, so the copies' phase
        // steps (each a chain from one sample to the next) overlap.
        std::array<float, kThickenVoices> phase{};
        std::array<float, kThickenVoices> step{};
        for (int n = 0; n < copies; ++n)
        {
            const auto c = static_cast<std::size_t>(layer.activeList[static_cast<std::size_t>(n)]);
            phase[static_cast<std::size_t>(n)] = layer.phase[c];
            step[static_cast<std::size_t>(n)] = layer.increment[c];
        }
        for (int j = 0; j < passFrom; ++j)
        {
            const float f = factor[static_cast<std::size_t>(j)];
            for (int n = 0; n < copies; ++n)
            {
                const auto k = static_cast<std::size_t>(n);
                const float m = levels[k][static_cast<std::size_t>(j)];
                if (!(m > 0.0f))
                    continue;
                const float increment = step[k] * f;
                added[k][static_cast<std::size_t>(j)] =
                    m * oscillator(shape, phase[k], increment, layer.table, duty[j]);
                phase[k] = wrapPhase(phase[k] + increment);
            }
        }
        for (int n = 0; n < copies; ++n)
            layer.phase[layer.activeList[static_cast<std::size_t>(n)]] = phase[static_cast<std::size_t>(n)];
    }

    if (summedInLanes)
        return;
    for (int n = 0; n < copies; ++n)
    {
        const float* const from = added[static_cast<std::size_t>(n)].data();
        for (int j = 0; j < passFrom; ++j)
            sum[j] += from[j];
    }
}

} // namespace zavrin
