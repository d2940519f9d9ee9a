#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zavrin
{

// The tapped predelay of the plate and the room: a left and a right line of one power-of-two length
// in one block, written once a sample and read back at fractional tap positions. The two channels
// never share a line.
struct ReverbPredelay
{
    std::vector<float> buffer; // left half, then right half
    float* left = nullptr;
    float* right = nullptr;
    std::size_t mask = 0;
    std::size_t writeIndex = 0;
    float maxTap = 0.0f; // the longest tap, in samples, that can be read

    // Room for taps up to `seconds` back (rates above 192 kHz get no more room than 192 kHz).
    // Allocates; never call it while audio runs.
    void prepare(double rate, double seconds)
    {
        const double r = std::min(rate, 192000.0);
        const std::size_t length = std::bit_ceil(static_cast<std::size_t>(std::floor(seconds * r)) + 4);
        buffer.assign(2 * length, 0.0f);
        left = buffer.data();
        right = buffer.data() + length;
        mask = length - 1;
        writeIndex = 0;
        maxTap = static_cast<float>(seconds * r - 2.0);
    }

    void clear() noexcept
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    void write(float l, float r) noexcept
    {
        left[writeIndex] = l;
        right[writeIndex] = r;
    }

    // A tap p samples back with linear interpolation; p = 0 is the sample just written.
    float readLeft(float p) const noexcept { return read(left, p); }
    float readRight(float p) const noexcept { return read(right, p); }

    void advance() noexcept { writeIndex = (writeIndex + 1) & mask; }

private:
    float read(const float* half, float p) const noexcept
    {
        const float floorP = std::floor(p);
        const auto n = static_cast<std::size_t>(floorP);
        const float x0 = half[(writeIndex - n) & mask];
        const float x1 = half[(writeIndex - n - 1) & mask];
        return x0 + (p - floorP) * (x1 - x0);
    }
};

} // namespace zavrin
