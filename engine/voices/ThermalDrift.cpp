#include "engine/voices/ThermalDrift.h"

#include "engine/voices/SeedHash.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zavrin
{

void ThermalDrift::prepare(double rate, std::uint32_t seed, float frequencyHz) noexcept
{
    const long rounded = std::isfinite(rate) ? std::lround(rate) : 0;
    sampleRate = rounded > 0 ? static_cast<std::int32_t>(rounded) : 48000;
    inverseSampleRate = 1.0f / static_cast<float>(sampleRate);
    counter = 0;

    // A rate of 0 would never move and its warm-up would never end.
    if (!(frequencyHz >= 0.001f))
        frequencyHz = 0.001f;
    coefficient = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * frequencyHz /
                                  static_cast<float>(kUpdatesPerSecond));
    // Two cascaded one-poles y += c (x - y) have the power gain c^4 (1 + a^2) / (1 - a^2)^3 with
    // a = 1 - c; white noise in -1..1 has the variance 1/3.
    const double c = coefficient;
    const double a = 1.0 - c;
    const double variance = (a * a + 1.0) * c * c * c * c / std::pow(1.0 - a * a, 3.0) / 3.0;
    normalisation = static_cast<float>(static_cast<double>(1.0f / 3.0f) / std::sqrt(variance));

    state = fmixSeed(seed);
    stage1 = 0.0f;
    stage2 = 0.0f;
    const int warmUp = static_cast<int>(8.0f / coefficient) + 1;
    for (int i = 0; i < warmUp; ++i)
        stepNoise();
    previous = output();
    stepNoise();
    current = output();
}

void ThermalDrift::stepNoise() noexcept
{
    const float white = uniform24(xorshift32(state)) * 2.0f - 1.0f;
    stage1 += (white - stage1) * coefficient;
    stage2 += (stage1 - stage2) * coefficient;
}

float ThermalDrift::output() const noexcept
{
    return std::clamp(stage2 * normalisation, -1.0f, 1.0f);
}

void ThermalDrift::update() noexcept
{
    previous = current;
    stepNoise();
    current = output();
}

} // namespace zavrin
