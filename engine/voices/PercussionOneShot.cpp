#include "engine/voices/PercussionOneShot.h"

// The lanes of several hits travel in 32-byte vectors between this file's own inline helpers, never
// across a call between files, so the note on their passing convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/core/FloatLanes.h"
#include "engine/core/ProcessorFeatures.h"
#include "engine/voices/FilterStateLimit.h"
#include "engine/voices/SeedHash.h"
#include "engine/voices/SourceReads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>

namespace zavrin
{

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;

PercussionBiquad designHighpass(float frequency, float rate, float q) noexcept
{
    const float w0 = static_cast<float>(kTwoPi) * frequency / rate;
    const float cosw = std::cos(w0);
    const float alpha = std::sin(w0) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    PercussionBiquad f;
    f.on = true;
    f.b0 = (1.0f + cosw) * 0.5f / a0;
    f.b1 = -(1.0f + cosw) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0f * cosw / a0;
    f.a2 = (1.0f - alpha) / a0;
    return f;
}

PercussionBiquad designNotch(float frequency, float rate, float q) noexcept
{
    const float w0 = static_cast<float>(kTwoPi) * frequency / rate;
    const float cosw = std::cos(w0);
    const float alpha = std::sin(w0) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    PercussionBiquad f;
    f.on = true;
    f.b0 = 1.0f / a0;
    f.b1 = -2.0f * cosw / a0;
    f.b2 = f.b0;
    f.a1 = f.b1;
    f.a2 = (1.0f - alpha) / a0;
    return f;
}

// A high shelf of slope 1 (the cookbook design), normalised by a0.
PercussionShelf designHighShelf(double gainDb, double cornerHz, double rate) noexcept
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPi * std::min(0.45 * rate, cornerHz) / rate;
    const double cosw = std::cos(w0);
    const double alpha = std::sin(w0) / 2.0 * std::sqrt(2.0);
    const double rootA = std::sqrt(a);
    const double a0 = (a + 1.0) - (a - 1.0) * cosw + 2.0 * rootA * alpha;
    PercussionShelf s;
    s.on = true;
    s.b0 = a * ((a + 1.0) + (a - 1.0) * cosw + 2.0 * rootA * alpha) / a0;
    s.b = PercussionShelf::Pair{-2.0 * a * ((a - 1.0) + (a + 1.0) * cosw) / a0,
                                a * ((a + 1.0) + (a - 1.0) * cosw - 2.0 * rootA * alpha) / a0};
    s.a = PercussionShelf::Pair{2.0 * ((a - 1.0) - (a + 1.0) * cosw) / a0,
                                ((a + 1.0) - (a - 1.0) * cosw - 2.0 * rootA * alpha) / a0};
    return s;
}

using WordPair = std::int64_t __attribute__((vector_size(16)));

// PercussionShelf::process, inline for the per-sample loops. Both states are worked out side by
// side, each lane the scalar arithmetic (b * in - a * y) + s of its state: the second state's lane
// adds -0.0, which leaves every double as it is. A state whose magnitude is below 1e-20 (or NaN) is
// flushed to +0.0, so a silent shelf settles at exact zeros.
[[gnu::always_inline]] inline float shelfStep(PercussionShelf& shelf, float x) noexcept
{
    using Pair = PercussionShelf::Pair;
    const double in = x;
    const double y = shelf.b0 * in + shelf.state[0];
    const Pair carried{shelf.state[1], -0.0};
    const Pair next = (shelf.b * in - shelf.a * y) + carried;
    const WordPair bits = std::bit_cast<WordPair>(next);
    const Pair magnitude = std::bit_cast<Pair>(bits & std::numeric_limits<std::int64_t>::max());
    shelf.state = std::bit_cast<Pair>(bits & (magnitude >= Pair{1e-20, 1e-20}));
    return static_cast<float>(y);
}

float catmullRom(float y0, float y1, float y2, float y3, float t) noexcept
{
    return y1 + 0.5f * t * (y2 - y0) + t * t * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) +
           t * t * t * (1.5f * (y1 - y2) + 0.5f * (y3 - y0));
}

// The recording at position + fraction, samples as value / 32768, indices held to the recording.
float readRecording(const std::int16_t* pcm, int count, int position, float fraction) noexcept
{
    if (pcm == nullptr || count <= 0)
        return 0.0f;
    const auto at = [pcm, count](int i) noexcept
    { return static_cast<float>(pcm[std::clamp(i, 0, count - 1)]) * (1.0f / 32768.0f); };
    return catmullRom(at(position - 1), at(position), at(position + 1), at(position + 2), fraction);
}

// Four reads at once, lane for lane the arithmetic of readRecording (the same operations in the
// same order), for positions in ascending order with all their neighbours inside the recording.
FloatLanes readRecordingQuad(const std::int16_t* pcm, const std::array<std::int32_t, 4>& positions,
                             FloatLanes fractions) noexcept
{
    const std::array<FloatLanes, 4> y = gatherNeighbours(pcm, positions);
    const FloatLanes scale = splatLanes(1.0f / 32768.0f);
    const FloatLanes y0 = y[0] * scale;
    const FloatLanes y1 = y[1] * scale;
    const FloatLanes y2 = y[2] * scale;
    const FloatLanes y3 = y[3] * scale;
    const FloatLanes t = fractions;
    return y1 + splatLanes(0.5f) * t * (y2 - y0) +
           t * t * (y0 - splatLanes(2.5f) * y1 + splatLanes(2.0f) * y2 - splatLanes(0.5f) * y3) +
           t * t * t * (splatLanes(1.5f) * (y1 - y2) + splatLanes(0.5f) * (y3 - y0));
}

void advance(std::int32_t& position, float& fraction, float step) noexcept
{
    const float m = fraction + step;
    const int whole = static_cast<int>(m);
    position += whole;
    fraction = m - static_cast<float>(whole);
}

} // namespace

PercussionDecayTables::Table& PercussionDecayTables::find(PercussionDecayWindow window) noexcept
{
    ++uses;
    Table* oldest = &tables[0];
    for (Table& table : tables)
    {
        if (table.window.fadeStart == window.fadeStart && table.window.fadeEnd == window.fadeEnd)
        {
            table.lastUse = uses;
            return table;
        }
        if (table.lastUse < oldest->lastUse)
            oldest = &table;
    }
    oldest->window = window;
    oldest->filled = 0;
    oldest->lastUse = uses;
    return *oldest;
}

void PercussionDecayTables::clear() noexcept
{
    for (Table& table : tables)
    {
        table.window = PercussionDecayWindow{};
        table.filled = 0;
        table.lastUse = 0;
    }
    uses = 0;
}

float PercussionBiquad::process(float x) noexcept
{
    const float y = b0 * x + s1;
    s1 = flushFilterState(b1 * x - a1 * y + s2);
    s2 = flushFilterState(b2 * x - a2 * y);
    return y;
}

float PercussionShelf::process(float x) noexcept
{
    return shelfStep(*this, x);
}

void PercussionOneShot::prepare(double rate, int crossfade, std::uint32_t noiseSeed) noexcept
{
    sampleRate = static_cast<float>(rate);
    crossfadeSamples = crossfade;
    trigger(0, 60.0f, nullptr, false, PercussionVariation{0.0f, 0.0f, 4000.0f}, 0);
    noiseState = noiseSeed;
}

void PercussionOneShot::latchVintage(bool vintageOn, PercussionVariation variation) noexcept
{
    vintage = vintageOn;
    if (vintageOn)
    {
        cents = variation.cents;
        shelfDb = std::clamp(variation.shelfDb, -12.0f, 0.0f);
        cornerHz = variation.cornerHz;
        pitchRatio = std::exp2(cents / 1200.0f);
    }
    else
    {
        cents = 0.0f;
        shelfDb = 0.0f;
        cornerHz = 4000.0f;
        pitchRatio = 1.0f;
    }
    shelf = shelfDb != 0.0f ? designHighShelf(shelfDb, cornerHz, sampleRate) : PercussionShelf{};
    readIndex = 0;
    generatedIndex = -1;
    readFraction = 0.0f;
    history.fill(0.0f);
}

void PercussionOneShot::trigger(int soundIndex, float note, const SampleBank* bank, bool vintageOn,
                                PercussionVariation variation, int take) noexcept
{
    const auto& library = percussionLibrary();
    const bool valid = soundIndex >= 0 && soundIndex < static_cast<int>(library.size());
    const PercussionLibraryEntry* entry = valid ? &library[static_cast<std::size_t>(soundIndex)] : nullptr;
    if (entry != nullptr && entry->sampled && bank != nullptr)
    {
        triggerSampled(*entry, note, *bank, vintageOn, variation, take);
        return;
    }

    latchVintage(vintageOn, variation);
    playingSample = false;
    data = nullptr;
    tailData = nullptr;
    tailLength = 0;
    crossfadeTotal = 0;
    crossfadeRemaining = 0;
    highpass = PercussionBiquad{};
    notch = PercussionBiquad{};
    slotGain = 1.0f;
    samplePosition = 0;
    sampleFraction = 0.0f;
    sampleStep = 1.0f;

    synthKind = PercussionSynthKind::None;
    length = 0;
    envelopeSamples = 1.0f;
    if (entry != nullptr && !entry->sampled)
    {
        synthKind = entry->synthKind;
        synthPosition = 0;
        pinkState.fill(0.0f);
        length = static_cast<std::int32_t>(entry->soundSeconds * sampleRate);
        switch (synthKind)
        {
        case PercussionSynthKind::Click:
            envelopeSamples = 0.02f * sampleRate;
            break;
        case PercussionSynthKind::WhiteNoise:
        case PercussionSynthKind::PinkNoise:
            envelopeSamples = 0.03f * sampleRate;
            break;
        default:
            break;
        }
    }
    synthPosition = 0;
    transientEnd = 0;
    sourceRate = sampleRate;
    tailAllowance = static_cast<std::int32_t>(0.5f * sampleRate);
    decayGain = 1.0f;
    done = false;
    window = percussionDecayWindow(0, length, 1.0f, sampleRate);
    windowDecay = 1.0f;
}

void PercussionOneShot::triggerSampled(const PercussionLibraryEntry& entry, float note,
                                       const SampleBank& bank, bool vintageOn, PercussionVariation variation,
                                       int take) noexcept
{
    if (playingSample && !done && samplePosition < std::min(window.fadeEnd + tailAllowance, length))
    {
        tailData = data;
        tailLength = length;
        tailWindow = window;
        tailPosition = samplePosition;
        tailFraction = sampleFraction;
        tailStep = sampleStep;
        tailGain = slotGain;
        tailShelf = shelf;
        tailHighpass = highpass;
        tailNotch = notch;
        crossfadeTotal = crossfadeSamples;
        crossfadeRemaining = crossfadeSamples;
    }
    else
    {
        tailData = nullptr;
        tailLength = 0;
        crossfadeTotal = 0;
        crossfadeRemaining = 0;
    }

    latchVintage(vintageOn, variation);

    const SampleInstrument* instrument = entry.instrument;
    highpass = PercussionBiquad{};
    notch = PercussionBiquad{};
    if (instrument != nullptr && instrument->highpassHz > 0.0f)
        highpass = designHighpass(instrument->highpassHz, sampleRate, 0.70710677f);
    if (instrument != nullptr && instrument->notchHz > 0.0f && instrument->notchQ > 0.0f)
        notch = designNotch(instrument->notchHz, sampleRate, instrument->notchQ);

    float semitoneOffset = 0.0f;
    int zone = percussionZoneForNote(entry, note, semitoneOffset);
    if (instrument != nullptr && !instrument->pitched && instrument->zoneCount > 1)
    {
        const int count = instrument->zoneCount;
        zone = ((take % count) + count) % count;
    }
    const int slot = zone >= 0 ? zone + entry.firstSampleSlot : -1;

    synthKind = PercussionSynthKind::None;
    data = bank.data(slot);
    length = data != nullptr ? bank.lengthSamples(slot) : 0;
    sourceRate = bank.assetSampleRate(slot);
    slotGain = bank.gain(slot);
    transientEnd = bank.transientEndSamples(slot);
    sampleStep = sourceRate / sampleRate * std::exp2(semitoneOffset / 12.0f);
    if (vintage)
        sampleStep *= pitchRatio;
    tailAllowance = std::max(1, static_cast<int>(std::ceil(0.5f * sampleRate * sampleStep)));
    if (data == nullptr || length <= 0)
    {
        crossfadeTotal = 0;
        crossfadeRemaining = 0;
    }
    samplePosition = 0;
    sampleFraction = 0.0f;
    decayGain = 1.0f;
    done = false;
    window = percussionDecayWindow(transientEnd, length, 1.0f, sourceRate);
    windowDecay = 1.0f;
    playingSample = true;
}

void PercussionOneShot::followDecay(float decay) noexcept
{
    if (std::bit_cast<std::uint32_t>(decay) == std::bit_cast<std::uint32_t>(windowDecay))
        return;
    window = percussionDecayWindow(transientEnd, length, decay, sourceRate);
    windowDecay = decay;
}

float PercussionOneShot::decayGainStep() const noexcept
{
    // Full scale in 5 ms, so a decay change on a sounding hit does not click.
    return sampleRate > 0.0f ? 1.0f / (sampleRate * 0.005f) : 1.0f;
}

float PercussionOneShot::stepDecayGain(float target) noexcept
{
    const float maxStep = decayGainStep();
    if (decayGain < target)
        decayGain = std::min(target, decayGain + maxStep);
    else if (decayGain > target)
        decayGain = std::max(target, decayGain - maxStep);
    return decayGain;
}

float PercussionOneShot::raw() noexcept
{
    if (synthKind == PercussionSynthKind::None)
        return 0.0f;
    const std::uint32_t x = xorshift32(noiseState);
    const float w = static_cast<float>(x >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    switch (synthKind)
    {
    case PercussionSynthKind::Click:
        return w * 2.30028f;
    case PercussionSynthKind::WhiteNoise:
        return w * 2.66729f;
    case PercussionSynthKind::PinkNoise:
        pinkState[0] = 0.99765f * pinkState[0] + 0.099046f * w;
        pinkState[1] = 0.963f * pinkState[1] + 0.2965164f * w;
        pinkState[2] = 0.57f * pinkState[2] + 1.0526913f * w;
        return (pinkState[0] + pinkState[1] + pinkState[2] + 0.1848f * w) * 0.2f * 6.52636f;
    default:
        return 0.0f;
    }
}

float PercussionOneShot::vintageRaw() noexcept
{
    if (synthKind == PercussionSynthKind::None)
        return 0.0f;
    const int r = readIndex;
    const int last = length - 1;
    while (generatedIndex < std::min(last, r + 2))
    {
        ++generatedIndex;
        history[static_cast<std::size_t>(generatedIndex & 7)] = raw();
    }
    const auto at = [this, last](int i) noexcept
    { return history[static_cast<std::size_t>(std::max(0, std::min(last, i)) & 7)]; };
    const float y0 = r < 1 ? 0.0f : at(r - 1);
    const float y1 = r < 0 ? 0.0f : at(r);
    const float y2 = r < -1 ? 0.0f : at(r + 1);
    const float y3 = r < -2 ? 0.0f : at(r + 2);
    const float t = readFraction;
    advance(readIndex, readFraction, pitchRatio);
    return catmullRom(y0, y1, y2, y3, t);
}

void PercussionOneShot::renderAdd(float* out, int n, float decay) noexcept
{
    if (playingSample)
    {
        renderAddSampled(out, n, decay);
        return;
    }
    if (done)
        return;
    followDecay(decay);
    const int end = endPosition();
    for (int i = 0; i < n && synthPosition < end; ++i)
    {
        const float envelope = std::exp(-static_cast<float>(synthPosition) / envelopeSamples);
        const float gain = stepDecayGain(percussionDecayGain(synthPosition, window));
        const float x = vintage ? vintageRaw() : raw();
        float y = envelope * x * gain;
        if (shelf.on)
            y = shelf.process(y);
        out[i] += y;
        ++synthPosition;
    }
    if (synthPosition >= end)
        done = true;
}

float PercussionOneShot::growDecayTable(PercussionDecayTables::Table& table, int position) const noexcept
{
    const int at = position - window.fadeStart - 1;
    if (position <= window.fadeStart || position >= window.fadeEnd || at >= PercussionDecayTables::kCapacity ||
        at > table.filled + PercussionDecayTables::kReach)
        return percussionDecayGain(position, window);
    for (int i = table.filled; i <= at; ++i)
        table.gains[static_cast<std::size_t>(i)] = percussionDecayGain(window.fadeStart + 1 + i, window);
    table.filled = at + 1;
    return table.gains[static_cast<std::size_t>(at)];
}

void PercussionOneShot::renderRecordingAlone(float* out, int n, int end) noexcept
{
    // The same steps as the general loop below, four samples at a time: the read positions and the
    // fade's gain one sample after another (the gain's step size, and the fade's gain while the read
    // position stays on one source sample, taken out of the loop), the four reads at once, then the
    // filters, gains and shelf in order. Every sample sees the same operations in the same order as
    // in the general loop; working in quads rather than in long passes lets the position chain of
    // one quad run beside the shelf's chain of the quad before.
    const float maxStep = decayGainStep();
    const bool filtered = highpass.on || notch.on;
    PercussionDecayTables::Table* table = decayTables != nullptr ? &decayTables->find(window) : nullptr;
    const float step = sampleStep;
    // advance's split of fraction + step into whole samples and a fraction, with the conversions to
    // and from int taken off the fraction's chain. The sum is at least step and, the fraction being
    // under one, below step's whole part plus two, a bound it cannot round up to: so its whole part
    // is step's or one more. Both subtractions are exact (a float less part of its whole part), so
    // the fraction is the same float.
    const int stepWhole = static_cast<int>(step);
    const float stepBase = static_cast<float>(stepWhole);
    const float level = slotGain;
    std::int32_t gainPosition = -1;
    float target = 1.0f;
    std::int32_t position = samplePosition;
    float fraction = sampleFraction;
    float gain = decayGain;
    // The filters' states held in registers over the call.
    PercussionBiquad heldHighpass = highpass;
    PercussionBiquad heldNotch = notch;
    PercussionShelf heldShelf = shelf;
    // The most a quad's position moves before its last sample.
    const int quadReach = 3 * (stepWhole + 1);
    struct Step
    {
        std::int32_t position;
        float fraction;
        float gain;
    };
    const auto stepSample = [&]() noexcept
    {
        if (position != gainPosition)
        {
            // A position the table holds is one inside the fade (the gains of positions
            // fadeStart + 1 onwards); the others go by way of growDecayTable.
            const std::uint32_t index = static_cast<std::uint32_t>(position - window.fadeStart - 1);
            if (table == nullptr)
                target = percussionDecayGain(position, window);
            else if (index < static_cast<std::uint32_t>(table->filled))
                target = table->gains[index];
            else
                target = growDecayTable(*table, position);
            gainPosition = position;
        }
        if (gain < target)
            gain = std::min(target, gain + maxStep);
        else if (gain > target)
            gain = std::max(target, gain - maxStep);
        const Step taken{position, fraction, gain};
        float rest = (fraction + step) - stepBase;
        int whole = stepWhole;
        if (rest >= 1.0f)
        {
            rest -= 1.0f;
            ++whole;
        }
        position += whole;
        fraction = rest;
        return taken;
    };
    // A shelved hit without filters runs its shelf one quad behind the reads, each of the shelf's
    // four steps placed beside one step of the next quad's positions, so that the two chains run
    // side by side. The owed quad is always paid before any later sample is shelved.
    const bool shelved = !filtered && heldShelf.on;
    bool shelfOwed = false;
    FloatLanes owedValues = splatLanes(0.0f);
    float* owedTo = out;
    const auto payShelf = [&]() noexcept
    {
        if (!shelfOwed)
            return;
        owedTo[0] += shelfStep(heldShelf, owedValues[0]);
        owedTo[1] += shelfStep(heldShelf, owedValues[1]);
        owedTo[2] += shelfStep(heldShelf, owedValues[2]);
        owedTo[3] += shelfStep(heldShelf, owedValues[3]);
        shelfOwed = false;
    };
    int done = 0;
    while (done < n && position < end)
    {
        // The reads; a faded-out sample is not read unless a filter still needs its input.
        int count = 0;
        FloatLanes values = splatLanes(0.0f);
        FloatLanes gains = splatLanes(0.0f);
        if (n - done >= 4 && position < end - quadReach)
        {
            // The quad's lanes are put together in registers: four single stores read back as one
            // vector would stall the load.
            Step s0;
            Step s1;
            Step s2;
            Step s3;
            if (shelfOwed)
            {
                s0 = stepSample();
                owedTo[0] += shelfStep(heldShelf, owedValues[0]);
                s1 = stepSample();
                owedTo[1] += shelfStep(heldShelf, owedValues[1]);
                s2 = stepSample();
                owedTo[2] += shelfStep(heldShelf, owedValues[2]);
                s3 = stepSample();
                owedTo[3] += shelfStep(heldShelf, owedValues[3]);
                shelfOwed = false;
            }
            else
            {
                s0 = stepSample();
                s1 = stepSample();
                s2 = stepSample();
                s3 = stepSample();
            }
            count = 4;
            gains = FloatLanes{s0.gain, s1.gain, s2.gain, s3.gain};
            const IntLanes heard = gains > splatLanes(0.0001f);
            const auto heardHalves = std::bit_cast<std::array<std::uint64_t, 2>>(heard);
            if (filtered || (heardHalves[0] | heardHalves[1]) != 0)
            {
                const std::array<std::int32_t, 4> at{s0.position, s1.position, s2.position, s3.position};
                const FloatLanes fractions{s0.fraction, s1.fraction, s2.fraction, s3.fraction};
                // The positions ascend, so the first and last bound the neighbours read.
                FloatLanes x;
                if (at[0] >= 1 && at[3] + 2 < length)
                    x = readRecordingQuad(data, at, fractions);
                else
                    x = FloatLanes{readRecording(data, length, at[0], fractions[0]),
                                   readRecording(data, length, at[1], fractions[1]),
                                   readRecording(data, length, at[2], fractions[2]),
                                   readRecording(data, length, at[3], fractions[3])};
                values = filtered ? x : heard ? x * gains * splatLanes(level) : splatLanes(0.0f);
            }
        }
        else
        {
            payShelf();
            for (const int limit = std::min(4, n - done); count < limit && position < end; ++count)
            {
                const Step taken = stepSample();
                float value = 0.0f;
                if (taken.gain > 0.0001f || filtered)
                    value = readRecording(data, length, taken.position, taken.fraction);
                if (!filtered)
                    value = taken.gain > 0.0001f ? value * taken.gain * level : 0.0f;
                values[count] = value;
                gains[count] = taken.gain;
            }
        }

        float* const to = out + done;
        if (shelved && count == 4)
        {
            owedValues = values;
            owedTo = to;
            shelfOwed = true;
        }
        else
        {
            for (int j = 0; j < count; ++j)
            {
                float value = values[j];
                if (filtered)
                {
                    if (heldHighpass.on)
                        value = heldHighpass.process(value);
                    if (heldNotch.on)
                        value = heldNotch.process(value);
                    value = value * gains[j] * level;
                }
                if (heldShelf.on)
                    value = shelfStep(heldShelf, value);
                to[j] += value;
            }
        }
        done += count;
    }
    payShelf();
    samplePosition = position;
    sampleFraction = fraction;
    decayGain = gain;
    highpass = heldHighpass;
    notch = heldNotch;
    shelf = heldShelf;
}

int PercussionOneShot::laneCount() noexcept
{
    return processorHasAvx2() ? 8 : 4;
}

namespace
{

using ShortOctet = std::int16_t __attribute__((vector_size(16)));
using WordPairU = std::uint64_t __attribute__((vector_size(16)));

template <int... I>
[[gnu::always_inline]] inline ShortOctet shuffleShorts(ShortOctet a, ShortOctet b) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector(a, b, I...);
#else
    return __builtin_shuffle(a, b, ShortOctet{I...});
#endif
}

// Each lane's four neighbours, one 64-bit word a lane, packed into the two vectors that
// turnNeighbours interleaves.
[[gnu::always_inline]] inline std::array<ShortOctet, 2>
packNeighbours(const std::array<std::uint64_t, 4>& words) noexcept
{
    return {std::bit_cast<ShortOctet>(WordPairU{words[0], words[1]}),
            std::bit_cast<ShortOctet>(WordPairU{words[2], words[3]})};
}

// Packed neighbours turned: a register holds one neighbour of every lane.
[[gnu::always_inline]] inline std::array<FloatLanes, 4>
turnNeighbours(const std::array<ShortOctet, 2>& packed) noexcept
{
    const ShortOctet first = packed[0];
    const ShortOctet second = packed[1];
    const ShortOctet low = shuffleShorts<0, 8, 1, 9, 2, 10, 3, 11>(first, second);
    const ShortOctet high = shuffleShorts<4, 12, 5, 13, 6, 14, 7, 15>(first, second);
    const ShortOctet pairs01 = shuffleShorts<0, 8, 1, 9, 2, 10, 3, 11>(low, high);
    const ShortOctet pairs23 = shuffleShorts<4, 12, 5, 13, 6, 14, 7, 15>(low, high);
    const auto widen = [](ShortOctet doubled) noexcept
    { return toFloatLanes(std::bit_cast<IntLanes>(doubled) >> 16); };
    return {widen(shuffleShorts<0, 0, 1, 1, 2, 2, 3, 3>(pairs01, pairs01)),
            widen(shuffleShorts<4, 4, 5, 5, 6, 6, 7, 7>(pairs01, pairs01)),
            widen(shuffleShorts<0, 0, 1, 1, 2, 2, 3, 3>(pairs23, pairs23)),
            widen(shuffleShorts<4, 4, 5, 5, 6, 6, 7, 7>(pairs23, pairs23))};
}

[[gnu::always_inline]] inline std::array<FloatLanes, 4>
turnNeighbours(const std::array<std::uint64_t, 4>& words) noexcept
{
    return turnNeighbours(packNeighbours(words));
}

using ShortSixteen = std::int16_t __attribute__((vector_size(32)));
using WordQuadU = std::uint64_t __attribute__((vector_size(32)));
using FloatLanesWide = float __attribute__((vector_size(32)));
using IntLanesWide = std::int32_t __attribute__((vector_size(32)));

// The low and the high four shorts of each 128-bit half of a and b, interleaved.
[[gnu::always_inline]] inline ShortSixteen interleaveLows(ShortSixteen a, ShortSixteen b) noexcept
{
    return __builtin_shuffle(a, b, ShortSixteen{0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27});
}

[[gnu::always_inline]] inline ShortSixteen interleaveHighs(ShortSixteen a, ShortSixteen b) noexcept
{
    return __builtin_shuffle(a, b, ShortSixteen{4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31});
}

// The same for eight lanes, lanes 0..3 and 4..7 turned side by side in the two halves of each
// 256-bit register (the interleaving shuffles work within halves).
[[gnu::always_inline]] inline std::array<ShortSixteen, 2>
packNeighbours(const std::array<std::uint64_t, 8>& words) noexcept
{
    return {(ShortSixteen)WordQuadU{words[0], words[1], words[4], words[5]},
            (ShortSixteen)WordQuadU{words[2], words[3], words[6], words[7]}};
}

[[gnu::always_inline]] inline std::array<FloatLanesWide, 4>
turnNeighbours(const std::array<ShortSixteen, 2>& packed) noexcept
{
    const ShortSixteen first = packed[0];
    const ShortSixteen second = packed[1];
    const ShortSixteen low = interleaveLows(first, second);
    const ShortSixteen high = interleaveHighs(first, second);
    const ShortSixteen pairs01 = interleaveLows(low, high);
    const ShortSixteen pairs23 = interleaveHighs(low, high);
    return {__builtin_convertvector((IntLanesWide)interleaveLows(pairs01, pairs01) >> 16, FloatLanesWide),
            __builtin_convertvector((IntLanesWide)interleaveHighs(pairs01, pairs01) >> 16, FloatLanesWide),
            __builtin_convertvector((IntLanesWide)interleaveLows(pairs23, pairs23) >> 16, FloatLanesWide),
            __builtin_convertvector((IntLanesWide)interleaveHighs(pairs23, pairs23) >> 16, FloatLanesWide)};
}

[[gnu::always_inline]] inline std::array<FloatLanesWide, 4>
turnNeighbours(const std::array<std::uint64_t, 8>& words) noexcept
{
    return turnNeighbours(packNeighbours(words));
}

// The hits' states, lane by lane: field by field, so that the lanes of one field load as one
// vector (filled one hit at a time, they need no reshuffling). Position, fraction, gain and the
// shelf's states are read as the chunk starts and written back as it ends.
struct LaneSet
{
    static constexpr int kL = PercussionOneShot::kLanes;
    alignas(32) std::array<std::int32_t, kL> position;
    alignas(32) std::array<std::int32_t, kL> end;
    alignas(32) std::array<std::int32_t, kL> stepWhole;
    alignas(32) std::array<std::int32_t, kL> fadeStart;
    alignas(32) std::array<std::int32_t, kL> filled; // of the hit's table, as the chunk starts
    alignas(32) std::array<std::int32_t, kL> shelved; // -1 shelved, 0 not
    alignas(32) std::array<float, kL> fraction;
    alignas(32) std::array<float, kL> step;
    alignas(32) std::array<float, kL> stepBase;
    alignas(32) std::array<float, kL> gain;
    alignas(32) std::array<float, kL> level;
    alignas(32) std::array<float, kL> maxStep;
    alignas(32) std::array<double, kL> b0;
    alignas(32) std::array<double, kL> b1;
    alignas(32) std::array<double, kL> b2;
    alignas(32) std::array<double, kL> a1;
    alignas(32) std::array<double, kL> a2;
    alignas(32) std::array<double, kL> s1;
    alignas(32) std::array<double, kL> s2;
    std::array<const std::int16_t*, kL> data;
    std::array<std::int32_t, kL> length;
    std::array<const float*, kL> gains;
};

// The first lanes of a field as one vector, and the same stored back.
template <typename V, typename T, std::size_t N>
[[gnu::always_inline]] inline V loadField(const std::array<T, N>& field) noexcept
{
    static_assert(sizeof(V) <= sizeof field);
    V v;
    std::memcpy(&v, field.data(), sizeof v);
    return v;
}

template <typename V, typename T, std::size_t N>
[[gnu::always_inline]] inline void storeField(std::array<T, N>& field, const V& v) noexcept
{
    static_assert(sizeof(V) <= sizeof field);
    std::memcpy(field.data(), &v, sizeof v);
}

// The vectors of W lanes, of floats and of ints.
template <int W>
struct LaneVectors;

template <>
struct LaneVectors<4>
{
    using F = float __attribute__((vector_size(16)));
    using I = std::int32_t __attribute__((vector_size(16)));
};

template <>
struct LaneVectors<8>
{
    using F = float __attribute__((vector_size(32)));
    using I = std::int32_t __attribute__((vector_size(32)));
};

// The shelf's doubles, four lanes to a vector.
using DoubleQuad = double __attribute__((vector_size(32)));
using WordQuad = std::int64_t __attribute__((vector_size(32)));

// Quarter `part` of a vector of W lanes (lanes 4 part .. 4 part + 3), and the same put back.
template <typename V>
[[gnu::always_inline]] inline auto quarterOf(const V& v, int part) noexcept
{
    using Lane = std::remove_cvref_t<decltype(v[0])>;
    Lane __attribute__((vector_size(16))) q;
    std::memcpy(&q, reinterpret_cast<const char*>(&v) + sizeof q * static_cast<std::size_t>(part), sizeof q);
    return q;
}

template <typename V, typename Q>
[[gnu::always_inline]] inline void putQuarter(V& v, int part, const Q& q) noexcept
{
    std::memcpy(reinterpret_cast<char*>(&v) + sizeof q * static_cast<std::size_t>(part), &q, sizeof q);
}

template <typename V, typename S>
[[gnu::always_inline]] inline V splat(S value) noexcept
{
    V v;
    for (std::size_t k = 0; k < sizeof(V) / sizeof(S); ++k)
        v[k] = value;
    return v;
}

// n samples of W hits side by side, lane j's added to to[j] for j below count: a lane ends at its
// end (keeping its state and adding -0.0, which leaves every float as it is), reads near the ends of
// its recording with its indices held to it, and asks `lookupTarget(j, position)` for its fade gain.
// Groups whose lanes take no such decisions go by way of stepSettledLanes.
template <int W, typename Lookup>
[[gnu::always_inline]] inline void stepHitLanes(LaneSet& lanes, float* const* to, int count, int n,
                                                const Lookup& lookupTarget) noexcept
{
    using F = typename LaneVectors<W>::F;
    using I = typename LaneVectors<W>::I;
    constexpr int kQuarters = W / 4;
    using DoubleQuarters = std::array<DoubleQuad, kQuarters>;
    I position = loadField<I>(lanes.position);
    const I end = loadField<I>(lanes.end);
    const I stepWhole = loadField<I>(lanes.stepWhole);
    const I shelved = loadField<I>(lanes.shelved);
    F fraction = loadField<F>(lanes.fraction);
    const F step = loadField<F>(lanes.step);
    const F stepBase = loadField<F>(lanes.stepBase);
    F gain = loadField<F>(lanes.gain);
    const F level = loadField<F>(lanes.level);
    const F maxStep = loadField<F>(lanes.maxStep);
    const auto b0 = loadField<DoubleQuarters>(lanes.b0);
    const auto b1 = loadField<DoubleQuarters>(lanes.b1);
    const auto b2 = loadField<DoubleQuarters>(lanes.b2);
    const auto a1 = loadField<DoubleQuarters>(lanes.a1);
    const auto a2 = loadField<DoubleQuarters>(lanes.a2);
    auto s1 = loadField<DoubleQuarters>(lanes.s1);
    auto s2 = loadField<DoubleQuarters>(lanes.s2);
    const std::array<const std::int16_t*, LaneSet::kL>& data = lanes.data;
    const std::array<std::int32_t, LaneSet::kL>& length = lanes.length;

    const F scale = splat<F>(1.0f / 32768.0f);
    const F one = splat<F>(1.0f);
    const F zero = splat<F>(0.0f);
    for (int i = 0; i < n;)
    {
        bool any = false;
        for (int j = 0; j < W; ++j)
            any = any || position[j] < end[j];
        if (!any)
            break;
        const int quad = std::min(4, n - i);
        std::array<F, 4> v;
        for (int q = 0; q < quad; ++q)
        {
            const I current = position;
            const I active = current < end;
            F target = gain;
            std::array<std::uint64_t, W> words{};
            for (int j = 0; j < W; ++j)
            {
                const auto k = static_cast<std::size_t>(j);
                if (active[j] == 0)
                    continue;
                const std::int32_t at = current[j];
                target[j] = lookupTarget(j, at);
                if (at >= 1 && at + 2 < length[k])
                {
                    std::memcpy(&words[k], data[k] + at - 1, sizeof words[k]);
                }
                else
                {
                    std::array<std::int16_t, 4> near{};
                    for (int m = 0; m < 4; ++m)
                        near[static_cast<std::size_t>(m)] = data[k][std::clamp(at - 1 + m, 0, length[k] - 1)];
                    std::memcpy(&words[k], near.data(), sizeof words[k]);
                }
            }

            // stepDecayGain: std::min(target, gain + step) rising, std::max(target, gain - step)
            // falling.
            const F up = gain + maxStep;
            const F down = gain - maxStep;
            const F raised = up < target ? up : target;
            const F lowered = target < down ? down : target;
            const F ramped = gain < target ? raised : (gain > target ? lowered : gain);

            // Each lane's four neighbours came in one load; turned, a register holds one
            // neighbour of every lane.
            std::array<F, 4> y = turnNeighbours(words);
            for (F& neighbour : y)
                neighbour = neighbour * scale;
            const F y0 = y[0];
            const F y1 = y[1];
            const F y2 = y[2];
            const F y3 = y[3];
            const F t = fraction;
            const F x = y1 + 0.5f * t * (y2 - y0) + t * t * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) +
                        t * t * t * (1.5f * (y1 - y2) + 0.5f * (y3 - y0));
            const F value = ramped > splat<F>(0.0001f) ? x * ramped * level : zero;

            // shelfStep in lanes, four at a time. Casts between vectors of one size keep the bits.
            F heard = value;
            const I shelvingLanes = active & shelved;
            for (int part = 0; part < kQuarters; ++part)
            {
                const auto k = static_cast<std::size_t>(part);
                const DoubleQuad in = __builtin_convertvector(quarterOf(value, part), DoubleQuad);
                const DoubleQuad out = b0[k] * in + s1[k];
                const DoubleQuad next1 = (b1[k] * in - a1[k] * out) + s2[k];
                const DoubleQuad next2 = (b2[k] * in - a2[k] * out) + DoubleQuad{-0.0, -0.0, -0.0, -0.0};
                const DoubleQuad floor{1e-20, 1e-20, 1e-20, 1e-20};
                const auto bits1 = (WordQuad)next1;
                const auto bits2 = (WordQuad)next2;
                const auto magnitude1 = (DoubleQuad)(bits1 & std::numeric_limits<std::int64_t>::max());
                const auto magnitude2 = (DoubleQuad)(bits2 & std::numeric_limits<std::int64_t>::max());
                const WordQuad shelving = __builtin_convertvector(quarterOf(shelvingLanes, part), WordQuad);
                s1[k] = shelving != 0 ? (DoubleQuad)(bits1 & (magnitude1 >= floor)) : s1[k];
                s2[k] = shelving != 0 ? (DoubleQuad)(bits2 & (magnitude2 >= floor)) : s2[k];
                putQuarter(heard, part, __builtin_convertvector(out, FloatLanes));
            }
            heard = shelved != 0 ? heard : value;

            // advance, as renderRecordingAlone splits it.
            F rest = (fraction + step) - stepBase;
            const I carry = rest >= one;
            rest = carry != 0 ? rest - one : rest;
            const I moved = current + (stepWhole - carry);
            position = active != 0 ? moved : current;
            fraction = active != 0 ? rest : fraction;
            gain = active != 0 ? ramped : gain;
            v[static_cast<std::size_t>(q)] = active != 0 ? heard : splat<F>(-0.0f);
        }
        if (quad == 4)
        {
            for (int half = 0; half < W / 4; ++half)
            {
                std::array<FloatLanes, 4> part;
                for (std::size_t m = 0; m < 4; ++m)
                    std::memcpy(&part[m],
                                reinterpret_cast<const char*>(&v[m]) +
                                    sizeof(FloatLanes) * static_cast<std::size_t>(half),
                                sizeof(FloatLanes));
                // Lane j of the four samples, in order: hit j's next four samples.
                const FloatLanes low01 = shuffleLanes<0, 4, 1, 5>(part[0], part[1]);
                const FloatLanes low23 = shuffleLanes<0, 4, 1, 5>(part[2], part[3]);
                const FloatLanes high01 = shuffleLanes<2, 6, 3, 7>(part[0], part[1]);
                const FloatLanes high23 = shuffleLanes<2, 6, 3, 7>(part[2], part[3]);
                const std::array<FloatLanes, 4> perHit{
                    shuffleLanes<0, 1, 4, 5>(low01, low23), shuffleLanes<2, 3, 6, 7>(low01, low23),
                    shuffleLanes<0, 1, 4, 5>(high01, high23), shuffleLanes<2, 3, 6, 7>(high01, high23)};
                for (int j = 0; j < 4 && 4 * half + j < count; ++j)
                {
                    float* const at = to[4 * half + j] + i;
                    storeLanes(at, loadLanes(at) + perHit[static_cast<std::size_t>(j)]);
                }
            }
        }
        else
        {
            for (int q = 0; q < quad; ++q)
                for (int j = 0; j < count; ++j)
                    to[j][i + q] += v[static_cast<std::size_t>(q)][j];
        }
        i += quad;
    }

    storeField(lanes.position, position);
    storeField(lanes.fraction, fraction);
    storeField(lanes.gain, gain);
    storeField(lanes.s1, s1);
    storeField(lanes.s2, s2);
}

// stepHitLanes for a settled group: every lane sounds through all n samples, reads inside its
// recording, and finds each position's fade gain in its table (or before the fade's start, or past
// its end), so no lane takes a decision of its own. All shelved: every lane runs its shelf, so the
// shelf's output needs no choosing lane by lane. The steps run skewed: one pass of the loop shelves
// step i, interpolates step i + 1 (the gain's ramp and the four-point read) and fetches step i + 2
// (its fade target and recording words, and the next read position). Within one step each stage
// waits on the one before, so a pass over one step at a time leaves the core idle between them;
// three steps in flight keep it busy. Every lane and step sees the operations of stepHitLanes in
// the same order.
template <int W, bool kAllShelved>
[[gnu::always_inline]] inline void stepSettledLanes(LaneSet& lanes, float* const* to, int count,
                                                    int n) noexcept
{
    using F = typename LaneVectors<W>::F;
    using I = typename LaneVectors<W>::I;
    constexpr int kQuarters = W / 4;
    using DoubleQuarters = std::array<DoubleQuad, kQuarters>;
    using Packed = decltype(packNeighbours(std::array<std::uint64_t, W>{}));
    using Heard = std::array<FloatLanes, kQuarters>;
    I position = loadField<I>(lanes.position);
    const I stepWhole = loadField<I>(lanes.stepWhole);
    const I fadeStart = loadField<I>(lanes.fadeStart);
    const I filled = loadField<I>(lanes.filled);
    [[maybe_unused]] const I shelved = loadField<I>(lanes.shelved);
    F fraction = loadField<F>(lanes.fraction);
    const F step = loadField<F>(lanes.step);
    const F stepBase = loadField<F>(lanes.stepBase);
    F gain = loadField<F>(lanes.gain);
    const F level = loadField<F>(lanes.level);
    const F maxStep = loadField<F>(lanes.maxStep);
    const auto b0 = loadField<DoubleQuarters>(lanes.b0);
    const auto b1 = loadField<DoubleQuarters>(lanes.b1);
    const auto b2 = loadField<DoubleQuarters>(lanes.b2);
    const auto a1 = loadField<DoubleQuarters>(lanes.a1);
    const auto a2 = loadField<DoubleQuarters>(lanes.a2);
    auto s1 = loadField<DoubleQuarters>(lanes.s1);
    auto s2 = loadField<DoubleQuarters>(lanes.s2);
    const std::array<const std::int16_t*, LaneSet::kL>& data = lanes.data;
    const std::array<const float*, LaneSet::kL>& gains = lanes.gains;

    const F scale = splat<F>(1.0f / 32768.0f);
    const F one = splat<F>(1.0f);
    const F zero = splat<F>(0.0f);

    struct Fetched
    {
        F target;
        F t;
        Packed words;
    };
    // The fade's target and the four neighbours at the read position, then the position moved on.
    const auto fetch = [&]() noexcept
    {
        Fetched f;
        const I current = position;
        // A position the table holds is one inside the fade; the others lie before its start
        // (gain 1) or past its end (gain 0).
        const I index = current - fadeStart - 1;
        const I held = (index >= 0) & (index < filled);
        const I at = held != 0 ? index : splat<I>(0);
        F tabled;
        for (int j = 0; j < W; ++j)
            tabled[j] = gains[static_cast<std::size_t>(j)][at[j]];
        f.target = held != 0 ? tabled : (current <= fadeStart ? one : zero);
        std::array<std::uint64_t, W> words;
        for (int j = 0; j < W; ++j)
            std::memcpy(&words[static_cast<std::size_t>(j)],
                        data[static_cast<std::size_t>(j)] + current[j] - 1, sizeof(std::uint64_t));
        f.words = packNeighbours(words);
        f.t = fraction;
        // advance, as renderRecordingAlone splits it.
        F rest = (fraction + step) - stepBase;
        const I carry = rest >= one;
        rest = carry != 0 ? rest - one : rest;
        position = current + (stepWhole - carry);
        fraction = rest;
        return f;
    };
    // stepDecayGain's ramp towards the target, the four-point read and the level.
    const auto interpolate = [&](const Fetched& f) noexcept
    {
        const F target = f.target;
        const F up = gain + maxStep;
        const F down = gain - maxStep;
        const F raised = up < target ? up : target;
        const F lowered = target < down ? down : target;
        const F ramped = gain < target ? raised : (gain > target ? lowered : gain);
        gain = ramped;
        std::array<F, 4> y = turnNeighbours(f.words);
        for (F& neighbour : y)
            neighbour = neighbour * scale;
        const F y0 = y[0];
        const F y1 = y[1];
        const F y2 = y[2];
        const F y3 = y[3];
        const F t = f.t;
        const F x = y1 + 0.5f * t * (y2 - y0) + t * t * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) +
                    t * t * t * (1.5f * (y1 - y2) + 0.5f * (y3 - y0));
        return F{ramped > splat<F>(0.0001f) ? x * ramped * level : zero};
    };
    // shelfStep in lanes, four at a time; a lane without its shelf hears its value.
    const auto shelve = [&](const F& value) noexcept
    {
        Heard heard;
        for (int part = 0; part < kQuarters; ++part)
        {
            const auto k = static_cast<std::size_t>(part);
            const FloatLanes quarter = quarterOf(value, part);
            const DoubleQuad in = __builtin_convertvector(quarter, DoubleQuad);
            const DoubleQuad out = b0[k] * in + s1[k];
            const DoubleQuad next1 = (b1[k] * in - a1[k] * out) + s2[k];
            const DoubleQuad next2 = (b2[k] * in - a2[k] * out) + DoubleQuad{-0.0, -0.0, -0.0, -0.0};
            const DoubleQuad floor{1e-20, 1e-20, 1e-20, 1e-20};
            const auto bits1 = (WordQuad)next1;
            const auto bits2 = (WordQuad)next2;
            const auto magnitude1 = (DoubleQuad)(bits1 & std::numeric_limits<std::int64_t>::max());
            const auto magnitude2 = (DoubleQuad)(bits2 & std::numeric_limits<std::int64_t>::max());
            const FloatLanes shelvedOut = __builtin_convertvector(out, FloatLanes);
            if constexpr (kAllShelved)
            {
                s1[k] = (DoubleQuad)(bits1 & (magnitude1 >= floor));
                s2[k] = (DoubleQuad)(bits2 & (magnitude2 >= floor));
                heard[k] = shelvedOut;
            }
            else
            {
                const IntLanes shelving = quarterOf(shelved, part);
                const WordQuad shelvingWide = __builtin_convertvector(shelving, WordQuad);
                s1[k] = shelvingWide != 0 ? (DoubleQuad)(bits1 & (magnitude1 >= floor)) : s1[k];
                s2[k] = shelvingWide != 0 ? (DoubleQuad)(bits2 & (magnitude2 >= floor)) : s2[k];
                heard[k] = shelving != 0 ? shelvedOut : quarter;
            }
        }
        return heard;
    };

    // Four steps' outputs, turned so that each hit adds its four samples in one vector.
    std::array<Heard, 4> v;
    const auto addQuad = [&](int i) noexcept
    {
        for (int half = 0; half < kQuarters; ++half)
        {
            const auto h = static_cast<std::size_t>(half);
            const FloatLanes low01 = shuffleLanes<0, 4, 1, 5>(v[0][h], v[1][h]);
            const FloatLanes low23 = shuffleLanes<0, 4, 1, 5>(v[2][h], v[3][h]);
            const FloatLanes high01 = shuffleLanes<2, 6, 3, 7>(v[0][h], v[1][h]);
            const FloatLanes high23 = shuffleLanes<2, 6, 3, 7>(v[2][h], v[3][h]);
            const std::array<FloatLanes, 4> perHit{
                shuffleLanes<0, 1, 4, 5>(low01, low23), shuffleLanes<2, 3, 6, 7>(low01, low23),
                shuffleLanes<0, 1, 4, 5>(high01, high23), shuffleLanes<2, 3, 6, 7>(high01, high23)};
            for (int j = 0; j < 4 && 4 * half + j < count; ++j)
            {
                float* const at = to[4 * half + j] + i;
                storeLanes(at, loadLanes(at) + perHit[static_cast<std::size_t>(j)]);
            }
        }
    };

    // Step 0 interpolated and step 1 fetched ahead of the loop; while two more steps follow a
    // quad, its passes need no check of how far the steps go.
    Fetched next = fetch();
    F value = interpolate(next);
    if (n > 1)
        next = fetch();
    int i = 0;
    for (; i + 6 <= n; i += 4)
    {
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q)
        {
            v[static_cast<std::size_t>(q)] = shelve(value);
            value = interpolate(next);
            next = fetch();
        }
        addQuad(i);
    }
    for (; i < n; ++i)
    {
        v[static_cast<std::size_t>(i & 3)] = shelve(value);
        if (i + 1 < n)
        {
            value = interpolate(next);
            if (i + 2 < n)
                next = fetch();
        }
        if ((i & 3) == 3)
            addQuad(i - 3);
    }
    for (i = n & ~3; i < n; ++i)
        for (int j = 0; j < count; ++j)
            to[j][i] += v[static_cast<std::size_t>(i & 3)][static_cast<std::size_t>(j / 4)][j % 4];

    storeField(lanes.position, position);
    storeField(lanes.fraction, fraction);
    storeField(lanes.gain, gain);
    storeField(lanes.s1, s1);
    storeField(lanes.s2, s2);
}

} // namespace

ZAVRIN_WIDE_CLONES
void PercussionOneShot::renderRecordingLanes(PercussionOneShot* const* hits, float* const* outs, int count,
                                             int n, float decay) noexcept
{
    // The steps of renderRecordingAlone, one hit to a lane: for each sample the read position and
    // fraction, the fade's gain and its ramp, the four-point read, the level and the shelf (its two
    // states in double precision, lane for lane the arithmetic of shelfStep). Lanes past `count`
    // copy the first hit, and start ended where lanes may end.
    constexpr int kL = kLanes;
    count = std::clamp(count, 0, kL);
    if (count == 0 || n <= 0)
        return;
    std::array<PercussionOneShot*, kL> hit{};
    std::array<PercussionDecayTables::Table*, kL> table{};
    for (int j = 0; j < count; ++j)
    {
        hit[static_cast<std::size_t>(j)] = hits[j];
        hits[j]->followDecay(decay);
        table[static_cast<std::size_t>(j)] = &hits[j]->decayTables->find(hits[j]->window);
    }
    // A later hit's window may have taken over the table of an earlier one: that hit works its
    // gains out instead (the same floats).
    for (int j = 0; j < count; ++j)
    {
        const auto k = static_cast<std::size_t>(j);
        if (table[k]->window.fadeStart != hit[k]->window.fadeStart ||
            table[k]->window.fadeEnd != hit[k]->window.fadeEnd)
            table[k] = nullptr;
    }

    // Whether every lane settles over the n samples (see stepSettledLanes). A lane's positions ascend
    // from its first by at most its step's whole part plus one a sample. Its table is grown over
    // the fade positions the chunk reaches: only gains that would be worked out anyway, a few at a
    // time as growDecayTable takes them. A later hit may grow a shared table further; the count a
    // lane starts with already holds every fade position it reaches in the chunk.
    bool settled = true;
    bool allShelved = true;
    LaneSet lanes;
    std::uint32_t stepRate = 0;
    float stepForRate = 0.0f;
    for (int j = 0; j < count; ++j)
    {
        const auto k = static_cast<std::size_t>(j);
        const PercussionOneShot& h = *hit[k];
        PercussionDecayTables::Table* const own = table[k];
        const int fadeStart = h.window.fadeStart;
        if (settled)
        {
            const std::int64_t first = h.samplePosition;
            const std::int64_t last =
                first + static_cast<std::int64_t>(n - 1) * (static_cast<std::int64_t>(h.sampleStep) + 1);
            const std::int64_t need = std::min<std::int64_t>(last, h.window.fadeEnd - 1) - fadeStart;
            settled = own != nullptr && first >= 1 && last < h.endPosition() && last + 2 < h.length &&
                      need <= PercussionDecayTables::kCapacity;
            while (settled && own->filled < need)
            {
                const int at =
                    std::min(static_cast<int>(need) - 1, own->filled + PercussionDecayTables::kReach);
                h.growDecayTable(*own, fadeStart + 1 + at);
            }
        }
        // The hits of a pool share one rate: its step is worked out once.
        if (j == 0 || std::bit_cast<std::uint32_t>(h.sampleRate) != stepRate)
        {
            stepRate = std::bit_cast<std::uint32_t>(h.sampleRate);
            stepForRate = h.decayGainStep();
        }
        const int stepWhole = static_cast<int>(h.sampleStep);
        lanes.position[k] = h.samplePosition;
        lanes.end[k] = h.endPosition();
        lanes.stepWhole[k] = stepWhole;
        lanes.fadeStart[k] = fadeStart;
        lanes.filled[k] = own != nullptr ? own->filled : 0;
        lanes.shelved[k] = h.shelf.on ? -1 : 0;
        lanes.fraction[k] = h.sampleFraction;
        lanes.step[k] = h.sampleStep;
        lanes.stepBase[k] = static_cast<float>(stepWhole);
        lanes.gain[k] = h.decayGain;
        lanes.level[k] = h.slotGain;
        lanes.maxStep[k] = stepForRate;
        lanes.b0[k] = h.shelf.b0;
        lanes.b1[k] = h.shelf.b[0];
        lanes.b2[k] = h.shelf.b[1];
        lanes.a1[k] = h.shelf.a[0];
        lanes.a2[k] = h.shelf.a[1];
        lanes.s1[k] = h.shelf.state[0];
        lanes.s2[k] = h.shelf.state[1];
        lanes.data[k] = h.data;
        lanes.length[k] = h.length;
        lanes.gains[k] = own != nullptr ? own->gains.data() : nullptr;
        allShelved = allShelved && h.shelf.on;
    }
    // The lanes past `count` copy the first hit, ended from the start.
    const int width = count > 4 ? 8 : 4;
    for (int j = count; j < width; ++j)
    {
        const auto k = static_cast<std::size_t>(j);
        lanes.position[k] = lanes.position[0];
        lanes.end[k] = std::numeric_limits<std::int32_t>::min();
        lanes.stepWhole[k] = lanes.stepWhole[0];
        lanes.fadeStart[k] = lanes.fadeStart[0];
        lanes.filled[k] = lanes.filled[0];
        lanes.shelved[k] = lanes.shelved[0];
        lanes.fraction[k] = lanes.fraction[0];
        lanes.step[k] = lanes.step[0];
        lanes.stepBase[k] = lanes.stepBase[0];
        lanes.gain[k] = lanes.gain[0];
        lanes.level[k] = lanes.level[0];
        lanes.maxStep[k] = lanes.maxStep[0];
        lanes.b0[k] = lanes.b0[0];
        lanes.b1[k] = lanes.b1[0];
        lanes.b2[k] = lanes.b2[0];
        lanes.a1[k] = lanes.a1[0];
        lanes.a2[k] = lanes.a2[0];
        lanes.s1[k] = lanes.s1[0];
        lanes.s2[k] = lanes.s2[0];
        lanes.data[k] = lanes.data[0];
        lanes.length[k] = lanes.length[0];
        lanes.gains[k] = lanes.gains[0];
    }

    // renderRecordingAlone's lookup: 1 up to the fade's start, then the table's gain, or
    // growDecayTable's for one it does not hold yet.
    const auto lookup = [&hit, &table](int j, std::int32_t at) noexcept
    {
        const auto k = static_cast<std::size_t>(j);
        const PercussionOneShot& h = *hit[k];
        if (at <= h.window.fadeStart)
            return 1.0f;
        if (table[k] == nullptr)
            return percussionDecayGain(at, h.window);
        const auto index = static_cast<std::uint32_t>(at - h.window.fadeStart - 1);
        if (index < static_cast<std::uint32_t>(table[k]->filled))
            return table[k]->gains[index];
        return h.growDecayTable(*table[k], at);
    };
    // Vintage hits all have their shelf, so a settled group of them skips the choice between
    // shelved and unshelved output (lanes past `count` copy the first hit, shelf and all).
    if (width == 8)
    {
        if (settled && allShelved)
            stepSettledLanes<8, true>(lanes, outs, count, n);
        else if (settled)
            stepSettledLanes<8, false>(lanes, outs, count, n);
        else
            stepHitLanes<8>(lanes, outs, count, n, lookup);
    }
    else
    {
        if (settled && allShelved)
            stepSettledLanes<4, true>(lanes, outs, count, n);
        else if (settled)
            stepSettledLanes<4, false>(lanes, outs, count, n);
        else
            stepHitLanes<4>(lanes, outs, count, n, lookup);
    }

    for (int j = 0; j < count; ++j)
    {
        const auto k = static_cast<std::size_t>(j);
        PercussionOneShot& h = *hit[k];
        h.samplePosition = lanes.position[k];
        h.sampleFraction = lanes.fraction[k];
        h.decayGain = lanes.gain[k];
        h.shelf.state = PercussionShelf::Pair{lanes.s1[k], lanes.s2[k]};
        if (h.samplePosition >= lanes.end[k])
            h.done = true;
    }
}

void PercussionOneShot::renderAddSampled(float* out, int n, float decay) noexcept
{
    if (done)
        return;
    followDecay(decay);
    const int end = endPosition();
    if (crossfadeRemaining <= 0)
    {
        renderRecordingAlone(out, n, end);
        if (samplePosition >= end)
            done = true;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        float value = 0.0f;
        if (samplePosition < end)
        {
            const float gain = stepDecayGain(percussionDecayGain(samplePosition, window));
            // A faded-out recording is not read unless a filter still needs its input.
            if (gain > 0.0001f || highpass.on || notch.on)
            {
                float x = readRecording(data, length, samplePosition, sampleFraction);
                if (highpass.on)
                    x = highpass.process(x);
                if (notch.on)
                    x = notch.process(x);
                value = x * gain * slotGain;
            }
            if (shelf.on)
                value = shelf.process(value);
            advance(samplePosition, sampleFraction, sampleStep);
        }
        else if (crossfadeRemaining <= 0)
        {
            break;
        }

        if (crossfadeRemaining > 0)
        {
            float x = readRecording(tailData, tailLength, tailPosition, tailFraction);
            if (tailHighpass.on)
                x = tailHighpass.process(x);
            if (tailNotch.on)
                x = tailNotch.process(x);
            x *= percussionDecayGain(tailPosition, tailWindow) * tailGain *
                 (static_cast<float>(crossfadeRemaining) / static_cast<float>(crossfadeTotal));
            if (tailShelf.on)
                x = tailShelf.process(x);
            advance(tailPosition, tailFraction, tailStep);
            crossfadeRemaining = tailPosition < tailWindow.fadeEnd ? crossfadeRemaining - 1 : 0;
            value += x;
        }
        out[i] += value;
    }
    if (samplePosition >= end && crossfadeRemaining == 0)
        done = true;
}

} // namespace zavrin
