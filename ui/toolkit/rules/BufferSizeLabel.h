#pragma once

#include <string>

namespace zavrin
{

// The text of one buffer size in the audio-device panel: "512 (10.7 ms)", the size and the latency
// it stands for at the sample rate; only "512" while the rate is unknown (not above 0).
std::string formatBufferSizeLabel(int samples, double sampleRate);

} // namespace zavrin
