#pragma once

// The impulse response of the spring reverb, synthesised: per channel a few feedback loops whose
// long chains of allpasses smear every echo into the chirp of a spring.

#include <vector>

namespace zavrin::resgen
{

constexpr int kImpulseSampleRate = 48000;
constexpr int kImpulseFrames = 288000;
constexpr double kImpulseReverbSeconds = 4.8;

struct SpringImpulse
{
    std::vector<float> left;
    std::vector<float> right;
    double leftRt60 = 0.0;
    double rightRt60 = 0.0;
};

SpringImpulse makeSpringImpulse();

// Reverberation time by Schroeder's backward integration, from the -5 dB to the -35 dB point of the
// energy decay curve, extrapolated to 60 dB. 0 when the decay never reaches -35 dB.
double schroederRt60(const std::vector<float>& response, double sampleRate);

} // namespace zavrin::resgen
