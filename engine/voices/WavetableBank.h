#pragma once

// Single-cycle wavetables kept as band-limited copies (mip levels), so that a note of any pitch
// plays a copy without harmonics above the Nyquist frequency.

#include <array>
#include <memory>
#include <vector>

namespace zavrin
{

inline constexpr int kWavetableLength = 2048;
inline constexpr int kWavetableMipLevels = 11;

// Harmonics kept by a level: 1024 >> level, the level clamped to 0..10.
int wavetableHarmonicCapForLevel(int level) noexcept;

// The level for a phase increment in cycles per sample: the richest one whose harmonics all lie
// below the Nyquist frequency of the note. 0 for an increment that is not above 0 (or NaN).
int wavetableMipLevelForInc(float phaseIncrement) noexcept;

// Writes a copy of one 2048-sample cycle that keeps DC and harmonics 1 .. harmonicCap.
void buildBandLimitedMip(const float* source, int harmonicCap, float* destination) noexcept;

// Sized and filled on the thread that prepares the processor; read on the audio thread. The tables
// are immutable once built, so the banks of several engines in one process can hold the same ones.
struct WavetableBank
{
    struct Slot
    {
        std::array<std::array<float, kWavetableLength>, kWavetableMipLevels> levels{};
    };

    // Builds every level of one cycle scaled by gain. Null for a length other than 2048, no
    // samples or a failed allocation.
    static std::shared_ptr<const Slot> makeTable(const float* samples, int count, float gain);

    // max(0, slotCount) slots; the slots that remain keep their tables, new ones are all zeros.
    void resizePreservingContent(int slotCount);
    // Installs one cycle scaled by gain and rebuilds all its levels. Ignored for a bad slot, a
    // length other than 2048 or no samples.
    void installTable(int slot, const float* samples, int count, float gain) noexcept;
    // Installs built tables that may be shared with other banks; ignored for a bad slot or none.
    void installShared(int slot, std::shared_ptr<const Slot> table) noexcept;
    // The tables a slot holds, null when nothing is installed.
    const std::shared_ptr<const Slot>& table(int slot) const noexcept;
    // The 2048 samples of the level that fits the increment; null for a bad slot. Allocates nothing.
    const float* mipFor(int slot, float phaseIncrement) const noexcept;
    int slotCount() const noexcept { return static_cast<int>(slots.size()); }

private:
    std::vector<std::shared_ptr<const Slot>> slots;
};

} // namespace zavrin
