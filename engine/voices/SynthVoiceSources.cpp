// The sources of a synth voice: the oscillators, recordings and their layer choice, the vintage
// pitch drift and the thicken copies.

#include "engine/voices/RecordingRead.h"
#include "engine/voices/SampleBank.h"
#include "engine/voices/SeedHash.h"
#include "engine/voices/SourceReads.h"
#include "engine/voices/SynthVoice.h"
#include "engine/voices/WavetableBank.h"

#include <algorithm>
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

void SynthVoice::advancePhasesWithinInterval(float increment1, float increment2, int count) noexcept
{
    if (count <= 0)
        return;
    const std::array<float, 2> increments = {increment1, increment2};
    for (int s = 0; s < 2; ++s)
    {
        const auto i = static_cast<std::size_t>(s);
        ThermalDrift& drift = drifts[i];
        VintagePitchRatio& ratio = vintageRatio[i];
        if (vintageAmount[i] != ratio.amount)
            refreshRatio(ratio, drift, s, vintageAmount[i]);
        // The sum over k = 1..count of the ratio at counter + 200 k, in one step.
        const double n = count;
        const double counterSum = n * static_cast<double>(drift.counter) +
                                  static_cast<double>(ThermalDrift::kUpdatesPerSecond) * n * (n + 1.0) * 0.5;
        const double ratioSum = n * ratio.from + static_cast<double>(ratio.to - ratio.from) *
                                                     drift.inverseSampleRate * counterSum;
        const double phase =
            static_cast<double>(driftPhases[i]) + static_cast<double>(increments[i]) * ratioSum;
        driftPhases[i] = static_cast<float>(phase - std::floor(phase));
        if (driftPhases[i] >= 1.0f)
            driftPhases[i] = 0.0f;
        drift.counter += ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(count);
    }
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

    // Low notes get less detune, where beating would be heard as wobble; a twin detunes the other way.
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
    layer.mainRate = sampledRate;
    layer.table =
        (shape >= 4 && bank != nullptr && !main.valid) ? bank->mipFor(shape - 4, largestIncrement) : nullptr;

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

} // namespace zavrin
