#include "engine/voices/PercussionVoicePool.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

void PercussionVoicePool::prepare(double rate) noexcept
{
    rngState = 0x70657263u;
    sampleRate = static_cast<float>(rate);
    crossfadeSamples = std::max(1, static_cast<int>(0.004 * rate));
}

void PercussionVoicePool::trigger(float, float, int, float, bool, std::uint32_t, std::uint32_t, int) noexcept
{
}

void PercussionVoicePool::render(float*, float*, int, const VoiceParams&, float*, float*) noexcept {}

} // namespace zavrin
