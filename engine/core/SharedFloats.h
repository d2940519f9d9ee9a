#pragma once

// Read-only float arrays that every engine of a process would otherwise hold a copy of (a reverb's
// recorded response and the spectra its convolution is made of): equal arrays are kept once, and the
// copy lives as long as one holder does. Runs where engines are prepared, never on the audio thread.

#include <cstddef>
#include <memory>
#include <vector>

namespace zavrin
{

// The array itself, or the copy of it an engine already holds when one with the same bits lives.
// Either way the result never changes again.
std::shared_ptr<const std::vector<float>> shareFloats(std::vector<float>&& values);

// The arrays kept alive by their holders now, and their bytes.
struct SharedFloatsUse
{
    std::size_t arrays = 0;
    std::size_t bytes = 0;
};
SharedFloatsUse sharedFloatsUse();

} // namespace zavrin
