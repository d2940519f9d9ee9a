/*
 * Builds the two impulse responses by simulation. A short noise click is dispersed and softened,
 * then fed to three parallel delay loops per channel, and the weighted sum of the loops becomes
 * the response. The loop gain is found by rendering the whole response repeatedly and measuring
 * its decay, so the measurement steers the synthesis. Once both sides are tuned they are scaled by
 * one shared gain and faded out at the end.
 */
#include "tools/resgen/SpringImpulse.h"

#include "tools/resgen/Dsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin::resgen
{

namespace
{

struct LoopDesign
{
    double delayMs;
    double allpassCoefficient;
    double weight;
};

struct ChannelDesign
{
    std::array<LoopDesign, 3> loops;
    double lowpassHz;
    uint32_t seed;
};

// Left and right use different loop lengths and dispersion, so the two sides decorrelate.
constexpr ChannelDesign kLeft = {{{{37.1, -0.62, 1.0}, {44.3, -0.58, 0.8}, {52.7, -0.66, 0.65}}}, 4200.0, 11};
constexpr ChannelDesign kRight = {{{{39.7, -0.60, 1.0}, {47.9, -0.64, 0.8}, {50.3, -0.57, 0.7}}}, 3900.0, 23};

constexpr int kLoopAllpasses = 40;
constexpr int kInputAllpasses = 24;

// First-order allpass chain: y = a x + x[n-1] - a y[n-1] per stage. With a < 0 low frequencies
// are delayed more than high ones, the falling chirp of a spring.
struct AllpassChain
{
    double coefficient = 0.0;
    std::vector<double> lastInput;
    std::vector<double> lastOutput;

    AllpassChain(double a, int stages)
        : coefficient(a), lastInput(static_cast<size_t>(stages), 0.0),
          lastOutput(static_cast<size_t>(stages), 0.0)
    {
    }

    double process(double x)
    {
        for (size_t i = 0; i < lastInput.size(); ++i)
        {
            // At a = -0.62 a stage delays the lowest frequencies by (1 - a) / (1 + a) = 4.3
            // samples and the highest by about 0.23, so 40 stages spread one echo over roughly 160
            // samples.
            const double y = coefficient * x + lastInput[i] - coefficient * lastOutput[i];
            lastInput[i] = x;
            lastOutput[i] = y;
            x = y;
        }
        return x;
    }
};

struct OnePole
{
    double coefficient = 0.0;
    double state = 0.0;

    static OnePole lowpass(double hz, double rate) { return OnePole{std::exp(-2.0 * kPi * hz / rate), 0.0}; }

    double process(double x)
    {
        state = x + coefficient * (state - x);
        return state;
    }
};

std::vector<float> renderChannel(const ChannelDesign& design, double feedback,
                                 const std::vector<double>& input)
{
    struct Loop
    {
        std::vector<double> line;
        size_t position = 0;
        AllpassChain dispersion;
        OnePole damping;
        OnePole dc; // tracks the DC that is removed from the loop
        double weight;
    };
    std::vector<Loop> loops;
    // The delay is cut to whole samples: 37.1 ms at 48 kHz is 1780.8 and becomes 1780. The
    // dispersion adds its own frequency-dependent delay on top.
    for (const auto& loop : design.loops)
        loops.push_back(
            Loop{std::vector<double>(static_cast<size_t>(loop.delayMs * kImpulseSampleRate / 1000.0), 0.0), 0,
                 AllpassChain(loop.allpassCoefficient, kLoopAllpasses),
                 OnePole::lowpass(design.lowpassHz, kImpulseSampleRate),
                 OnePole::lowpass(40.0, kImpulseSampleRate), loop.weight});

    std::vector<float> out(input.size(), 0.0f);
    for (size_t n = 0; n < input.size(); ++n)
    {
        double sum = 0.0;
        for (auto& loop : loops)
        {
            double v = loop.line[loop.position];
            v = loop.damping.process(loop.dispersion.process(v));
            // Subtracting the 40 Hz lowpass leaves a highpass. The allpasses keep the level and
            // neither filter raises it at any frequency, so a feedback below 1 is enough to make
            // the loop die away.
            v -= loop.dc.process(v);
            const double y = input[n] + feedback * v;
            loop.line[loop.position] = y;
            loop.position = (loop.position + 1) % loop.line.size();
            sum += loop.weight * y;
        }
        out[n] = static_cast<float>(sum);
    }
    return out;
}

std::vector<double> excitation(const ChannelDesign& design)
{
    // A short click, dispersed and softened before it reaches the loops.
    std::vector<double> input(kImpulseFrames, 0.0);
    XorShift32 random(design.seed);
    AllpassChain chain(-0.6, kInputAllpasses);
    OnePole soften = OnePole::lowpass(6000.0, kImpulseSampleRate);
    for (size_t n = 0; n < input.size(); ++n)
    {
        // The 24 samples last 0.5 ms and their envelope falls from 1 to 1/24. The zeros after them
        // let the chain and the filter ring out.
        const double click = n < 24 ? random.nextBipolar() * (1.0 - n / 24.0) : 0.0;
        input[n] = soften.process(chain.process(click));
    }
    return input;
}

// The feedback whose decay meets the target reverberation time, by bisection on the logarithm of
// the loop gain, to about 5 ms.
std::vector<float> tunedChannel(const ChannelDesign& design, double& rt60)
{
    const auto input = excitation(design);
    // The first try is a gain of about 0.707, the geometric middle of the two limits. The upper
    // limit must stay below 1, or the loops would not decay.
    double low = std::log(0.5);
    double high = std::log(0.9995);
    std::vector<float> best;
    // Larger than the 1e6 that stands for an unmeasured decay, so the first response is kept in
    // any case and the result is never left empty.
    double bestError = 1e9;
    for (int iteration = 0; iteration < 24; ++iteration)
    {
        const double middle = 0.5 * (low + high);
        auto response = renderChannel(design, std::exp(middle), input);
        const double measured = schroederRt60(response, kImpulseSampleRate);
        // A decay that could not be measured counts as far too long, which sends the search to
        // lower gains.
        const double error = measured > 0.0 ? measured - kImpulseReverbSeconds : 1e6;
        if (std::fabs(error) < bestError)
        {
            bestError = std::fabs(error);
            best = std::move(response);
            rt60 = measured;
        }
        if (std::fabs(error) < 0.005)
            break;
        if (error > 0.0)
            high = middle;
        else
            low = middle;
    }
    return best;
}

} // namespace

double schroederRt60(const std::vector<float>& response, double sampleRate)
{
    std::vector<double> decay(response.size() + 1, 0.0);
    // Adds from the last sample backwards, so decay[i] is the energy still to come from sample i
    // on. The extra zero at the end starts the sum; an empty or silent response leaves decay[0] at
    // 0.
    for (size_t i = response.size(); i-- > 0;)
        decay[i] = decay[i + 1] + static_cast<double>(response[i]) * response[i];
    if (decay[0] <= 0.0)
        return 0.0;
    // Least-squares line through the curve between -5 and -35 dB.
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    int count = 0;
    bool reached = false;
    for (size_t i = 0; i < response.size(); ++i)
    {
        const double level = 10.0 * std::log10(std::max(decay[i] / decay[0], 1e-30));
        if (level > -5.0)
            continue;
        if (level < -35.0)
        {
            reached = true;
            break;
        }
        const double t = static_cast<double>(i) / sampleRate;
        sumT += t;
        sumL += level;
        sumTT += t * t;
        sumTL += t * level;
        ++count;
    }
    if (!reached || count < 2)
        return 0.0;
    // The line falls in dB per second: a slope of -12.5 gives 60 / 12.5 = 4.8 s.
    const double slope = (count * sumTL - sumT * sumL) / (count * sumTT - sumT * sumT);
    return slope < 0.0 ? -60.0 / slope : 0.0;
}

SpringImpulse makeSpringImpulse()
{
    SpringImpulse impulse;
    impulse.left = tunedChannel(kLeft, impulse.leftRt60);
    impulse.right = tunedChannel(kRight, impulse.rightRt60);

    // One peak for both sides keeps their balance; the louder side ends up peaking at 0.5.
    double peak = 0.0;
    for (float v : impulse.left)
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    for (float v : impulse.right)
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    const double gain = peak > 0.0 ? 0.5 / peak : 1.0;
    // 960 samples, or 20 ms. The responses are cut off at a fixed length, and the fade, down to
    // 1/960 on the last sample, avoids a step there.
    const size_t fade = static_cast<size_t>(kImpulseSampleRate / 50);
    for (auto* channel : {&impulse.left, &impulse.right})
        for (size_t i = 0; i < channel->size(); ++i)
        {
            const size_t fromEnd = channel->size() - i;
            const double tail = fromEnd < fade ? static_cast<double>(fromEnd) / fade : 1.0;
            (*channel)[i] = static_cast<float>((*channel)[i] * gain * tail);
        }
    return impulse;
}

} // namespace zavrin::resgen
