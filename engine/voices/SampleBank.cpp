#include "engine/voices/SampleBank.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace zavrin
{

namespace
{

constexpr double kTwoPi = 6.283185307179586;

// Nearest root among the zones that `accept`; the first candidate is kept until a later one is
// strictly nearer, so ties go to the earlier zone (and a NaN note keeps the first candidate).
template <typename Accept>
int nearestZone(const SampleInstrument& instrument, float note, Accept accept) noexcept
{
    int best = -1;
    float bestDistance = 0.0f;
    for (int z = 0; z < instrument.zoneCount; ++z)
    {
        const SampleZone& zone = instrument.zones[z];
        if (!accept(zone))
            continue;
        const float distance = std::fabs(note - zone.rootNote);
        if (best < 0 || distance < bestDistance)
        {
            best = z;
            bestDistance = distance;
        }
    }
    return best;
}

int chooseZone(const SampleInstrument& instrument, float note, int layer, float& semitoneOffset) noexcept
{
    semitoneOffset = 0.0f;
    if (instrument.zones == nullptr || instrument.zoneCount <= 0)
        return -1;
    if (!instrument.pitched)
        return 0;
    int zone = -1;
    if (layer >= 0)
        zone = nearestZone(instrument, note,
                           [layer](const SampleZone& candidate) { return candidate.velocityLayer == layer; });
    if (zone < 0)
        zone = nearestZone(instrument, note, [](const SampleZone&) { return true; });
    semitoneOffset = note - instrument.zones[zone].rootNote;
    return zone;
}

// 2-pole Butterworth high-pass, transposed direct form II, one forward pass; returns the peak
// absolute output.
float highpassInPlace(std::vector<float>& samples, float sampleRate, float cornerHz) noexcept
{
    const double w0 = kTwoPi * cornerHz / sampleRate;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) * 0.70710677;
    const double a0 = 1.0 + alpha;
    const float b0 = static_cast<float>((1.0 + c) / 2.0 / a0);
    const float b1 = static_cast<float>(-(1.0 + c) / a0);
    const float b2 = b0;
    const float a1 = static_cast<float>(-2.0 * c / a0);
    const float a2 = static_cast<float>((1.0 - alpha) / a0);

    float z1 = 0.0f;
    float z2 = 0.0f;
    float peak = 0.0f;
    for (float& sample : samples)
    {
        const float x = sample;
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        sample = y;
        peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

std::int16_t toPcm16(float sample) noexcept
{
    const float product = sample * 32767.0f;
    if (!(product == product)) // NaN has no 16-bit value; store silence rather than convert it
        return 0;
    const float limited = std::clamp(product, -32768.0f, 32767.0f);
    // std::round (half away from zero) without the library call, which the install makes once
    // per sample of every recording: the truncation and its exact remainder decide.
    const auto whole = static_cast<std::int32_t>(limited);
    const float rest = limited - static_cast<float>(whole);
    const std::int32_t rounded = whole + (rest >= 0.5f ? 1 : 0) - (rest <= -0.5f ? 1 : 0);
    return static_cast<std::int16_t>(std::clamp(rounded, -32768, 32767));
}

} // namespace

std::span<const SampleInstrument> voice1SampleInstruments() noexcept
{
    return {};
}

int nearestZoneForNote(const SampleInstrument& instrument, float note, int layer,
                       float& semitoneOffset) noexcept
{
    return chooseZone(instrument, note, layer, semitoneOffset);
}

int nearestZoneForNote(const SampleInstrument& instrument, float note, float& semitoneOffset) noexcept
{
    return chooseZone(instrument, note, -1, semitoneOffset);
}

int transientEndSamples(const float* samples, int count, float sampleRate) noexcept
{
    if (samples == nullptr || count <= 0)
        return 0;
    float peak = 0.0f;
    int peakIndex = 0;
    for (int i = 0; i < count; ++i)
    {
        const float magnitude = std::fabs(samples[i]);
        if (magnitude > peak)
        {
            peak = magnitude;
            peakIndex = i;
        }
    }
    if (!(peak > 0.0f))
        return 0;

    // A 5 ms exponential fall; a zero rate falls at once rather than dividing by zero.
    const float fall = sampleRate != 0.0f ? std::exp(-1.0f / (sampleRate * 0.005f)) : 0.0f;
    const float threshold = 0.707f * peak;
    float envelope = peak;
    for (int j = peakIndex; j < count; ++j)
    {
        envelope = std::max(envelope * fall, std::fabs(samples[j]));
        if (threshold >= envelope)
            return std::min(j, count / 4);
    }
    return count / 4;
}

void SampleBank::resizePreservingContent(int slotCount)
{
    slots.resize(static_cast<std::size_t>(std::max(0, slotCount)));
}

std::shared_ptr<const SampleRecording> makeSampleRecording(const float* samples, int count, float sampleRate,
                                                           float slotGain, float highpassHz)
{
    if (count <= 0 || samples == nullptr)
        return nullptr;
    try
    {
        const float* source = samples;
        std::vector<float> filtered;
        if (sampleRate > 0.0f && highpassHz > 0.0f)
        {
            filtered.assign(samples, samples + count);
            const float peak = highpassInPlace(filtered, sampleRate, highpassHz);
            // Keep the filtered recording inside the 16-bit range and its level in the gain.
            if (peak > 1.0f)
            {
                for (float& sample : filtered)
                    sample /= peak;
                slotGain *= peak;
            }
            source = filtered.data();
        }

        auto recording = std::make_shared<SampleRecording>();
        recording->pcm.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            recording->pcm[static_cast<std::size_t>(i)] = toPcm16(source[i]);
        recording->assetSampleRate = sampleRate;
        recording->gain = slotGain > 0.0f ? slotGain : 1.0f;
        recording->transientEndSamples = zavrin::transientEndSamples(source, count, sampleRate);
        return recording;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

bool SampleBank::installSample(int slot, const float* samples, int count, float sampleRate, float slotGain,
                               float highpassHz)
{
    if (slot < 0 || slot >= slotCount())
        return false;
    return installRecording(slot, makeSampleRecording(samples, count, sampleRate, slotGain, highpassHz));
}

bool SampleBank::installRecording(int slot, std::shared_ptr<const SampleRecording> recording) noexcept
{
    if (slot < 0 || slot >= slotCount() || recording == nullptr || recording->pcm.empty())
        return false;
    slots[static_cast<std::size_t>(slot)] = std::move(recording);
    return true;
}

const std::shared_ptr<const SampleRecording>& SampleBank::recording(int slot) const noexcept
{
    static const std::shared_ptr<const SampleRecording> none;
    return slot >= 0 && slot < slotCount() ? slots[static_cast<std::size_t>(slot)] : none;
}

const SampleRecording* SampleBank::find(int slot) const noexcept
{
    if (slot < 0 || slot >= slotCount())
        return nullptr;
    return slots[static_cast<std::size_t>(slot)].get();
}

const std::int16_t* SampleBank::data(int slot) const noexcept
{
    const SampleRecording* s = find(slot);
    return s != nullptr && !s->pcm.empty() ? s->pcm.data() : nullptr;
}

int SampleBank::lengthSamples(int slot) const noexcept
{
    const SampleRecording* s = find(slot);
    return s != nullptr ? static_cast<int>(s->pcm.size()) : 0;
}

float SampleBank::assetSampleRate(int slot) const noexcept
{
    const SampleRecording* s = find(slot);
    return s != nullptr && !s->pcm.empty() ? s->assetSampleRate : 0.0f;
}

float SampleBank::gain(int slot) const noexcept
{
    const SampleRecording* s = find(slot);
    return s != nullptr && !s->pcm.empty() ? s->gain : 1.0f;
}

int SampleBank::transientEndSamples(int slot) const noexcept
{
    const SampleRecording* s = find(slot);
    return s != nullptr ? s->transientEndSamples : 0;
}

} // namespace zavrin
