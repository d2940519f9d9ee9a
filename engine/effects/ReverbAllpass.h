#pragma once

#include <algorithm>
#include <cmath>

namespace zavrin
{

// A Schroeder allpass over a buffer that its owning reverb family keeps in one shared block.
// With a coefficient of 0 it is a pure delay of `length` samples.
struct ReverbAllpass
{
    float* buffer = nullptr;
    int length = 1;
    int position = 0;
    float coefficient = 0.0f;

    void clear() noexcept
    {
        if (buffer != nullptr)
            for (int i = 0; i < length; ++i)
                buffer[i] = 0.0f;
        position = 0;
    }

    float process(float x) noexcept
    {
        const float d = buffer[position];
        float v = x + coefficient * d;
        if (std::fabs(v) < 1e-20f)
            v = 0.0f;
        buffer[position] = v;
        if (++position >= length)
            position = 0;
        return d - coefficient * v;
    }

    // process() on each of `count` samples in place, in order. Between two wraps of the position
    // every sample reads and writes its own slot of the buffer, so such a stretch has no sample
    // waiting on another and runs in vector lanes with each sample's own arithmetic.
    void processRun(float* __restrict x, int count) noexcept
    {
        const float c = coefficient;
        float* __restrict line = buffer;
        int done = 0;
        while (done < count)
        {
            const int stretch = std::min(count - done, length - position);
            float* __restrict slot = line + position;
            float* __restrict in = x + done;
            for (int i = 0; i < stretch; ++i)
            {
                const float d = slot[i];
                const float sum = in[i] + c * d;
                const float v = std::fabs(sum) < 1e-20f ? 0.0f : sum;
                slot[i] = v;
                in[i] = d - c * v;
            }
            done += stretch;
            position += stretch;
            if (position >= length)
                position = 0;
        }
    }
};

// Hands each allpass of a family the next stretch of the family's shared block, in the order
// they are placed. The block must hold the sum of their lengths.
struct ReverbAllpassPlacer
{
    float* next = nullptr;

    void place(ReverbAllpass& ap, int length, float coefficient) noexcept
    {
        ap.buffer = next;
        ap.length = length;
        ap.position = 0;
        ap.coefficient = coefficient;
        next += length;
    }
};

} // namespace zavrin
