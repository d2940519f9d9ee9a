/*
 * Turns single cycles into sets of band-limited copies and picks the copy that suits a note's
 * pitch. Building scales a cycle, then filters it in the frequency domain once per level, each
 * level keeping half the harmonics of the one before. A finished set is stored in a slot as a
 * shared pointer to const data. Playback converts the phase increment to a level and reads that
 * slot's set through a raw pointer.
 */
#include "engine/voices/WavetableBank.h"

#include "engine/core/Fft.h"

#include <algorithm>
#include <bit>
#include <new>

namespace zavrin
{

int wavetableHarmonicCapForLevel(int level) noexcept
{
    return 1024 >> std::clamp(level, 0, kWavetableMipLevels - 1);
}

int wavetableMipLevelForInc(float phaseIncrement) noexcept
{
    // Written as a negated test so that NaN, which fails every comparison, also ends here.
    if (!(phaseIncrement > 0.0f))
        return 0;
    const float harmonics = 0.5f / phaseIncrement;
    int available = 1;
    // Tested before the cast, because a tiny increment gives a quotient too large for int.
    if (harmonics >= 1024.0f)
        available = 1024;
    else if (harmonics >= 1.0f)
        available = static_cast<int>(harmonics);
    // The first level whose cap (1024 halved per level) is at most `available` (1 .. 1024): one
    // level per bit below the 11 of 1024.
    static_assert(kWavetableMipLevels == 11);
    // An increment of 0.003 leaves 166 harmonics, whose bit width is 8, so level 3 with cap 128 is
    // used.
    return 11 - static_cast<int>(std::bit_width(static_cast<unsigned>(available)));
}

void buildBandLimitedMip(const float* source, int harmonicCap, float* destination) noexcept
{
    float real[kWavetableLength];
    float imag[kWavetableLength];
    std::copy(source, source + kWavetableLength, real);
    std::fill(imag, imag + kWavetableLength, 0.0f);
    fftForward(real, imag, kWavetableLength);
    // DC stays; a harmonic h sits in bins h and 2048 - h.
    for (int k = 1; k < kWavetableLength; ++k)
    {
        const int harmonic = std::min(k, kWavetableLength - k);
        if (harmonic > harmonicCap)
        {
            // Both mirror bins of a harmonic go together, which keeps the inverse transform real.
            real[k] = 0.0f;
            imag[k] = 0.0f;
        }
    }
    fftInverse(real, imag, kWavetableLength);
    std::copy(real, real + kWavetableLength, destination);
}

void WavetableBank::resizePreservingContent(int slotCount)
{
    slots.resize(static_cast<std::size_t>(std::max(0, slotCount)));
}

std::shared_ptr<const WavetableBank::Slot> WavetableBank::makeTable(const float* samples, int count, float gain)
{
    if (count != kWavetableLength || samples == nullptr)
        return nullptr;
    try
    {
        float scaled[kWavetableLength];
        for (int n = 0; n < kWavetableLength; ++n)
            scaled[n] = samples[n] * gain;
        auto table = std::make_shared<Slot>();
        for (int level = 0; level < kWavetableMipLevels; ++level)
            buildBandLimitedMip(scaled, wavetableHarmonicCapForLevel(level), table->levels[level].data());
        return table;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void WavetableBank::installTable(int slot, const float* samples, int count, float gain) noexcept
{
    if (slot < 0 || slot >= slotCount())
        return;
    // A null result is ignored by installShared, so a failed build leaves the slot's previous
    // table in place.
    installShared(slot, makeTable(samples, count, gain));
}

void WavetableBank::installShared(int slot, std::shared_ptr<const Slot> table) noexcept
{
    if (slot < 0 || slot >= slotCount() || table == nullptr)
        return;
    slots[static_cast<std::size_t>(slot)] = std::move(table);
}

const std::shared_ptr<const WavetableBank::Slot>& WavetableBank::table(int slot) const noexcept
{
    // The function returns a reference, so the empty case needs an object that outlives the call.
    static const std::shared_ptr<const Slot> none;
    return slot >= 0 && slot < slotCount() ? slots[static_cast<std::size_t>(slot)] : none;
}

const float* WavetableBank::mipFor(int slot, float phaseIncrement) const noexcept
{
    if (slot < 0 || slot >= slotCount())
        return nullptr;
    // An empty slot plays the all-zero cycle it held before anything was installed.
    static const Slot silent{};
    const Slot* table = slots[static_cast<std::size_t>(slot)].get();
    return (table != nullptr ? table : &silent)->levels[wavetableMipLevelForInc(phaseIncrement)].data();
}

} // namespace zavrin
