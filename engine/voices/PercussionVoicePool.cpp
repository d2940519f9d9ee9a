#include "engine/voices/PercussionVoicePool.h"

namespace zavrin
{

void PercussionVoicePool::prepare(double rate) noexcept
{
    sampleRate = static_cast<float>(rate);
}

void PercussionVoicePool::trigger(float, float, int, float, bool, std::uint32_t, std::uint32_t, int) noexcept
{
}

void PercussionVoicePool::render(float*, float*, int, const VoiceParams&, float*, float*) noexcept {}

} // namespace zavrin
