#pragma once

#include <cstdint>

namespace zavrin
{

// The output buffers of one audio block as the processor hands them to the engine, which writes
// every channel.
struct AudioBlock
{
    float* const* channels = nullptr;
    std::int32_t numChannels = 0;
    std::int32_t numSamples = 0;
};

} // namespace zavrin
