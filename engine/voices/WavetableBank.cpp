#include "engine/voices/WavetableBank.h"

#include "engine/core/Fft.h"

#include <algorithm>

namespace zavrin
{

int wavetableHarmonicCapForLevel(int level) noexcept
{
    return 1024 >> std::clamp(level, 0, kWavetableMipLevels - 1);
}

int wavetableMipLevelForInc(float phaseIncrement) noexcept
{
    if (!(phaseIncrement > 0.0f))
        return 0;
    const float harmonics = 0.5f / phaseIncrement;
    int available = 1;
    if (harmonics >= 1024.0f)
        available = 1024;
    else if (harmonics >= 1.0f)
        available = static_cast<int>(harmonics);
    for (int level = 0; level < kWavetableMipLevels; ++level)
    {
        if (wavetableHarmonicCapForLevel(level) <= available)
            return level;
    }
    return kWavetableMipLevels - 1;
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

void WavetableBank::installTable(int slot, const float* samples, int count, float gain) noexcept
{
    if (slot < 0 || slot >= slotCount() || count != kWavetableLength || samples == nullptr)
        return;
    float scaled[kWavetableLength];
    for (int n = 0; n < kWavetableLength; ++n)
        scaled[n] = samples[n] * gain;
    Slot& target = slots[static_cast<std::size_t>(slot)];
    for (int level = 0; level < kWavetableMipLevels; ++level)
        buildBandLimitedMip(scaled, wavetableHarmonicCapForLevel(level), target.levels[level].data());
}

const float* WavetableBank::mipFor(int slot, float phaseIncrement) const noexcept
{
    if (slot < 0 || slot >= slotCount())
        return nullptr;
    return slots[static_cast<std::size_t>(slot)].levels[wavetableMipLevelForInc(phaseIncrement)].data();
}

} // namespace zavrin
