#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace zavrin
{

// What the audio callback plays around a block it could not render. Stepping from music to zeros
// and back is a click, so such a block plays the end of the previous output backwards (which joins
// it without a step) fading to nothing, and the next rendered block fades in from nothing. Audio
// thread only; fixed storage, no allocation.
class ContendedBlockFade
{
public:
    static constexpr int kChannels = 2;
    // At most this many samples fade (about 5 ms at 48 kHz); a block shorter than that fades over
    // its whole length.
    static constexpr int kLength = 256;

    // Forgets the previous output (a new stream starts).
    void reset() noexcept
    {
        kept = 0;
        fadeInPending = false;
    }

    // After a rendered block: fades it in when the block before it was faded out, and keeps its end.
    void rendered(float* const* channels, int numChannels, int numSamples) noexcept
    {
        const int used = std::min(numChannels, kChannels);
        if (fadeInPending && numSamples > 0)
        {
            const int length = std::min(numSamples, kLength);
            for (int c = 0; c < used; ++c)
                for (int i = 0; i < length; ++i)
                    channels[c][i] *= static_cast<float>(i) / static_cast<float>(length);
        }
        fadeInPending = false;
        keep(channels, used, numSamples);
    }

    // A block that could not render, over a cleared buffer: the previous output's end mirrored and
    // faded out. Channels beyond the kept ones stay silent.
    void fadeOut(float* const* channels, int numChannels, int numSamples) noexcept
    {
        const int used = std::min(numChannels, kChannels);
        const int length = std::min(numSamples, kept);
        for (int c = 0; c < used; ++c)
        {
            const auto& source = tail[static_cast<std::size_t>(c)];
            for (int i = 0; i < length; ++i)
                channels[c][i] = source[static_cast<std::size_t>(kept - 1 - i)] *
                                 (1.0f - static_cast<float>(i) / static_cast<float>(length));
        }
        fadeInPending = true;
        keep(channels, used, numSamples);
    }

private:
    void keep(float* const* channels, int used, int numSamples) noexcept
    {
        kept = std::clamp(numSamples, 0, kLength);
        for (int c = 0; c < kChannels; ++c)
        {
            auto& target = tail[static_cast<std::size_t>(c)];
            if (c < used)
                std::copy(channels[c] + numSamples - kept, channels[c] + numSamples, target.begin());
            else
                std::fill(target.begin(), target.begin() + kept, 0.0f);
        }
    }

    std::array<std::array<float, kLength>, kChannels> tail{};
    int kept = 0;
    bool fadeInPending = false;
};

} // namespace zavrin
