#include "engine/voices/SampleBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

// 2-pole Butterworth high-pass, transposed direct form II.
struct RecordingHighpass
{
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    RecordingHighpass(float sampleRate, float cornerHz) noexcept
    {
        const double w0 = kTwoPi * cornerHz / sampleRate;
        const double c = std::cos(w0);
        const double alpha = std::sin(w0) * 0.70710677;
        const double a0 = 1.0 + alpha;
        b0 = static_cast<float>((1.0 + c) / 2.0 / a0);
        b1 = static_cast<float>(-(1.0 + c) / a0);
        b2 = b0;
        a1 = static_cast<float>(-2.0 * c / a0);
        a2 = static_cast<float>((1.0 - alpha) / a0);
    }

    float step(float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The high-pass over a recording in one forward pass; returns the peak absolute output.
float highpassInPlace(float* samples, int count, float sampleRate, float cornerHz) noexcept
{
    RecordingHighpass filter(sampleRate, cornerHz);
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float y = filter.step(samples[i]);
        samples[i] = y;
        peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

// High-passes a recording in place and keeps it inside the 16-bit range: a filtered peak above 1.0
// is divided out of the samples and into the returned gain.
float highpassForStorage(float* samples, int count, float sampleRate, float cornerHz, float gain) noexcept
{
    const float peak = highpassInPlace(samples, count, sampleRate, cornerHz);
    if (peak > 1.0f)
    {
        for (int i = 0; i < count; ++i)
            samples[i] /= peak;
        gain *= peak;
    }
    return gain;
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

// How a decoder's integer sample becomes a float: moved to the top of 32 bits, then scaled by
// 1 / (2^31 - 1) as a float, which is exactly 2^-31. Exact for up to 24 bits.
constexpr float kFixedToFloat = 1.0f / static_cast<float>(0x7fffffff);

std::int32_t widenedSample(std::int32_t sample, int shift) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) << shift);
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
            slotGain = highpassForStorage(filtered.data(), count, sampleRate, highpassHz, slotGain);
            source = filtered.data();
        }

        auto recording = std::make_shared<SampleRecording>();
        // Every sample is written below, so the storage is left uninitialised.
        const std::shared_ptr<std::int16_t[]> storage(new std::int16_t[static_cast<std::size_t>(count)]);
        for (int i = 0; i < count; ++i)
            storage[static_cast<std::size_t>(i)] = toPcm16(source[i]);
        recording->pcm = {storage.get(), static_cast<std::size_t>(count)};
        recording->storage = storage;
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

std::size_t SampleStorageBlock::roomFor(std::size_t count) noexcept
{
    // Every piece starts on a 64-byte line.
    return (count + 31) / 32 * 32;
}

std::shared_ptr<SampleStorageBlock> SampleStorageBlock::make(std::size_t samples)
{
    std::shared_ptr<SampleStorageBlock> block;
    try
    {
        block.reset(new SampleStorageBlock());
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    const std::size_t wanted = roomFor(samples) * sizeof(std::int16_t);
#if defined(__linux__)
    // Mapped whole, with a spare large page so that the samples can start on a large-page boundary;
    // the pages are only used once written.
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    const std::size_t mappedBytes = (wanted + kLargePage - 1) / kLargePage * kLargePage + kLargePage;
    void* mapping = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(mapping);
        const std::uintptr_t aligned = (address + kLargePage - 1) / kLargePage * kLargePage;
        // A hint only: without large pages the block works all the same.
        madvise(reinterpret_cast<void*>(aligned), mappedBytes - (aligned - address), MADV_HUGEPAGE);
        block->memory = mapping;
        block->bytes = mappedBytes;
        block->mapped = true;
        block->start = reinterpret_cast<std::int16_t*>(aligned);
        block->capacity = wanted / sizeof(std::int16_t);
        return block;
    }
#endif
    block->memory = ::operator new(wanted + 64, std::nothrow);
    if (block->memory == nullptr)
        return nullptr;
    block->bytes = wanted + 64;
    const auto address = reinterpret_cast<std::uintptr_t>(block->memory);
    block->start = reinterpret_cast<std::int16_t*>((address + 63) / 64 * 64);
    block->capacity = wanted / sizeof(std::int16_t);
    return block;
}

SampleStorageBlock::~SampleStorageBlock()
{
#if defined(__linux__)
    if (mapped)
    {
        munmap(memory, bytes);
        return;
    }
#endif
    ::operator delete(memory);
}

std::int16_t* SampleStorageBlock::take(std::size_t count) noexcept
{
    const std::size_t room = roomFor(count);
    std::size_t at = used.load(std::memory_order_relaxed);
    do
    {
        if (room > capacity - at)
            return nullptr;
    } while (!used.compare_exchange_weak(at, at + room, std::memory_order_relaxed));
    return start + at;
}

bool SampleRecordingWriter::start(int sampleCount, int bits, float assetSampleRate, float slotGain,
                                  float highpass, std::int16_t* pcmOut) noexcept
{
    if (sampleCount <= 0 || bits < 1 || bits > 24 || pcmOut == nullptr)
        return false;
    // makeSampleRecording filters only with both a rate and a corner; then the whole recording is
    // needed first, for the filtered peak.
    const bool filtered = assetSampleRate > 0.0f && highpass > 0.0f;
    // Up to 16 bits the decoded samples wait in the 16-bit storage itself; deeper ones as floats.
    if (filtered && bits > 16 && scratch.size() < static_cast<std::size_t>(sampleCount))
    {
        try
        {
            scratch.resize(static_cast<std::size_t>(sampleCount));
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    pcm = pcmOut;
    count = sampleCount;
    position = 0;
    shift = 32 - bits;
    rate = assetSampleRate;
    gain = slotGain;
    highpassHz = highpass;
    convertAsWritten = !filtered;
    sixteenBitsOrFewer = bits <= 16;
    fall = rate != 0.0f ? std::exp(-1.0f / (rate * 0.005f)) : 0.0f;
    peak = 0.0f;
    threshold = 0.0f;
    envelope = 0.0f;
    searching = false;
    fallenAt = 0;
    return true;
}

void SampleRecordingWriter::follow(float magnitude, int index) noexcept
{
    // transientEndSamples finds the first loudest sample, then walks on from it until the falling
    // envelope is 3 dB down. Along the way: each new loudest sample starts that walk again, and a
    // walk that arrived stops. What is left at the end is the walk from the first loudest sample.
    if (magnitude > peak)
    {
        peak = magnitude;
        threshold = 0.707f * peak;
        envelope = peak;
        searching = true;
    }
    if (searching)
    {
        envelope = std::max(envelope * fall, magnitude);
        if (threshold >= envelope)
        {
            searching = false;
            fallenAt = index;
        }
    }
}

int SampleRecordingWriter::followedTransientEnd() const noexcept
{
    return !(peak > 0.0f) ? 0 : searching ? count / 4 : std::min(fallenAt, count / 4);
}

bool SampleRecordingWriter::write(const std::int32_t* samples, int n) noexcept
{
    if (n < 0 || n > count - position || (n > 0 && samples == nullptr))
        return false;
    if (!convertAsWritten)
    {
        if (sixteenBitsOrFewer)
        {
            // The top 16 bits hold the whole sample: its float is that times 2^-15, exactly.
            std::int16_t* waiting = pcm + position;
            for (int i = 0; i < n; ++i)
                waiting[i] = static_cast<std::int16_t>(widenedSample(samples[i], shift) >> 16);
        }
        else
        {
            float* floats = scratch.data() + position;
            for (int i = 0; i < n; ++i)
                floats[i] = static_cast<float>(widenedSample(samples[i], shift)) * kFixedToFloat;
        }
        position += n;
        return true;
    }
    std::int16_t* out = pcm + position;
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    if (sixteenBitsOrFewer)
    {
        // toPcm16 of top x 2^-15, whose product with 32767 stays inside the 16-bit range (so needs
        // no clamp) and is never NaN: the same arithmetic without branches, which the compiler
        // can run several samples at a time.
        for (int i = 0; i < n; ++i)
        {
            const std::int32_t widened = widenedSample(samples[i], shift);
            const float product = static_cast<float>(widened >> 16) * (1.0f / 32768.0f) * 32767.0f;
            const auto whole = static_cast<std::int32_t>(product);
            const float rest = product - static_cast<float>(whole);
            out[i] = static_cast<std::int16_t>(whole + (rest >= 0.5f ? 1 : 0) - (rest <= -0.5f ? 1 : 0));
            lowest = std::min(lowest, widened);
            highest = std::max(highest, widened);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const std::int32_t widened = widenedSample(samples[i], shift);
            out[i] = toPcm16(static_cast<float>(widened) * kFixedToFloat);
            lowest = std::min(lowest, widened);
            highest = std::max(highest, widened);
        }
    }
    // Most pieces of a recording neither hold a new loudest sample nor a walk still going.
    const float piecePeak =
        std::max(std::fabs(static_cast<float>(lowest)), std::fabs(static_cast<float>(highest))) * kFixedToFloat;
    if (n > 0 && (searching || piecePeak > peak))
        for (int i = 0; i < n; ++i)
            follow(std::fabs(static_cast<float>(widenedSample(samples[i], shift)) * kFixedToFloat), position + i);
    position += n;
    return true;
}

bool SampleRecordingWriter::finish(SampleRecording& out) noexcept
{
    if (count <= 0 || position != count)
        return false;
    float slotGain = gain;
    if (convertAsWritten)
    {
        out.transientEndSamples = followedTransientEnd();
    }
    else if (sixteenBitsOrFewer)
    {
        // As makeSampleRecording does it, without a float copy: one pass of the filter finds the
        // filtered peak, a second one (the same arithmetic from the same start) gives the samples
        // again, scaled, converted and followed for the transient.
        constexpr float kSixteenBitToFloat = 1.0f / 32768.0f;
        RecordingHighpass measure(rate, highpassHz);
        float filteredPeak = 0.0f;
        for (int i = 0; i < count; ++i)
            filteredPeak = std::max(filteredPeak, std::fabs(measure.step(static_cast<float>(pcm[i]) * kSixteenBitToFloat)));
        const bool scaled = filteredPeak > 1.0f;
        if (scaled)
            slotGain *= filteredPeak;
        RecordingHighpass filter(rate, highpassHz);
        for (int i = 0; i < count; ++i)
        {
            const float y = filter.step(static_cast<float>(pcm[i]) * kSixteenBitToFloat);
            const float sample = scaled ? y / filteredPeak : y;
            pcm[i] = toPcm16(sample);
            follow(std::fabs(sample), i);
        }
        out.transientEndSamples = followedTransientEnd();
    }
    else
    {
        // As makeSampleRecording does it, on the scratch copy in place.
        float* floats = scratch.data();
        slotGain = highpassForStorage(floats, count, rate, highpassHz, slotGain);
        for (int i = 0; i < count; ++i)
            pcm[i] = toPcm16(floats[i]);
        out.transientEndSamples = transientEndSamples(floats, count, rate);
    }
    out.pcm = {pcm, static_cast<std::size_t>(count)};
    out.assetSampleRate = rate;
    out.gain = slotGain > 0.0f ? slotGain : 1.0f;
    return true;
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

std::uint32_t touchRecordingPages(const SampleRecording& recording) noexcept
{
    // 4 KiB is the smallest page of the systems this runs on; larger pages are touched several times.
    constexpr std::size_t kStep = 4096;
    const auto* bytes = reinterpret_cast<const volatile unsigned char*>(recording.pcm.data());
    const std::size_t count = recording.pcm.size_bytes();
    if (bytes == nullptr || count == 0)
        return 0;
    std::uint32_t sum = 0;
    // The first byte, each page boundary after it and the last byte: every page the span touches.
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(recording.pcm.data()) % kStep;
    sum += bytes[0];
    for (std::size_t at = kStep - misalignment; at < count; at += kStep)
        sum += bytes[at];
    sum += bytes[count - 1];
    return sum;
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
