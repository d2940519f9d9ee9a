/*
 * Computes one cycle of each catalogue wavetable and converts it to 16-bit samples. A recipe,
 * chosen by name, usually fills a Spectrum of harmonic amplitudes and phases, sometimes by mixing
 * simpler shapes, and synthesise sums it into samples; one recipe writes its cycle directly by
 * phase feedback. makeWavetables works in two passes: the first renders and normalises the shapes
 * and finds the highest level they can all share without clipping, the second applies it. No table
 * can therefore be scaled before all of them are rendered.
 */
#include "tools/resgen/Wavetables.h"

#include "tools/resgen/AudioFiles.h"
#include "tools/resgen/Dsp.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zavrin::resgen
{

namespace
{

constexpr int kHarmonics = 1023;

// Amplitude and phase of each harmonic, index 0 unused: a cycle is sum of a[h] sin(h x + p[h]).
struct Spectrum
{
    std::vector<double> amplitude = std::vector<double>(kHarmonics + 1, 0.0);
    std::vector<double> phase = std::vector<double>(kHarmonics + 1, 0.0);

    void add(int harmonic, double value, double phaseOffset = 0.0)
    {
        if (harmonic < 1 || harmonic > kHarmonics || value == 0.0)
            return;
        // Adds as vectors so that two shapes sharing a harmonic combine correctly.
        const double re = amplitude[harmonic] * std::cos(phase[harmonic]) + value * std::cos(phaseOffset);
        const double im = amplitude[harmonic] * std::sin(phase[harmonic]) + value * std::sin(phaseOffset);
        // In VS_120_Saw_2Oct harmonic 4 holds about 0.25 at phase pi when the upper saw adds 0.5
        // at phase 0: the two partly cancel and leave about 0.25 at phase 0. Adding the amplitudes
        // alone would give 0.75.
        amplitude[harmonic] = std::hypot(re, im);
        phase[harmonic] = std::atan2(im, re);
    }

    void mix(const Spectrum& other, double gain, int harmonicStep = 1)
    {
        // With a step of 4 the last harmonic that fits is 255, which lands on 1020. The shapes
        // mixed in that way end at 250, so they are not cut off partway.
        for (int h = 1; h * harmonicStep <= kHarmonics; ++h)
            add(h * harmonicStep, other.amplitude[h] * gain, other.phase[h]);
    }
};

// Smooths the Gibbs ripple of a truncated series (Lanczos sigma factors).
double sigma(int harmonic, int highest)
{
    // The harmonic must be at least 1, as 0 would divide zero by zero. The + 1 keeps the top
    // harmonic just above zero: for 400 of 400 the factor is about 0.0025.
    const double x = kPi * harmonic / (highest + 1);
    return std::sin(x) / x;
}

Spectrum saw(int highest = 400)
{
    Spectrum s;
    for (int h = 1; h <= highest; ++h)
        s.add(h, sigma(h, highest) / h, (h % 2 == 0) ? kPi : 0.0);
    return s;
}

Spectrum square(int highest = 400)
{
    Spectrum s;
    for (int h = 1; h <= highest; h += 2)
        s.add(h, sigma(h, highest) / h);
    return s;
}

Spectrum triangle(int highest = 200)
{
    // Odd harmonics alternate between phase 0 and pi: h = 1, 3, 5 give h / 2 = 0, 1, 2. The series
    // falls with the square of h and its shape has no jump, so it needs no sigma factors.
    Spectrum s;
    for (int h = 1; h <= highest; h += 2)
        s.add(h, 1.0 / (static_cast<double>(h) * h), ((h / 2) % 2 == 0) ? 0.0 : kPi);
    return s;
}

Spectrum pulse(double width, int highest = 400)
{
    // The sign of sin(pi h width) goes into the phase and its magnitude into the amplitude. At a
    // width of 0.125 every eighth harmonic all but vanishes.
    Spectrum s;
    for (int h = 1; h <= highest; ++h)
        s.add(h, sigma(h, highest) * std::fabs(std::sin(kPi * h * width)) / h,
              std::sin(kPi * h * width) >= 0.0 ? kPi / 2 : -kPi / 2);
    return s;
}

Spectrum partials(std::initializer_list<std::pair<int, double>> list, uint32_t seed)
{
    // Fixed pseudo-random phases keep the peak of sparse partial sets low.
    XorShift32 random(seed);
    // Each partial draws its phase in list order, so inserting or reordering entries changes the
    // phases of those after them and with that the waveform.
    Spectrum s;
    for (const auto& [h, a] : list)
        s.add(h, a, kPi * random.nextBipolar());
    return s;
}

struct Formant
{
    double hz;
    double bandwidth;
    double gain;
};

// A glottal-like source whose harmonics are shaped by resonances, as a sung vowel at pitch f0.
Spectrum vowel(double f0, std::initializer_list<Formant> formants, double sourceSlope)
{
    Spectrum s;
    // Stops at 6 kHz: harmonic 45 for an f0 of 130.8 Hz. The formants lie at their stated
    // frequencies only while the cycle is played at f0; at other pitches they move with it.
    const int highest = std::min(kHarmonics, static_cast<int>(6000.0 / f0));
    for (int h = 1; h <= highest; ++h)
    {
        const double hz = h * f0;
        double shape = 0.02;
        for (const auto& formant : formants)
        {
            // A resonance adds its full gain at its centre and half of it one bandwidth away. The
            // 0.02 that shape starts from keeps harmonics far from any formant from vanishing.
            const double x = (hz - formant.hz) / formant.bandwidth;
            shape += formant.gain / (1.0 + x * x);
        }
        s.add(h, shape / std::pow(h, sourceSlope));
    }
    return s;
}

Spectrum reed(double evenShare, double slope, int brightHarmonic)
{
    Spectrum s;
    for (int h = 1; h <= 160; ++h)
    {
        double a = 1.0 / std::pow(h, slope);
        if (h % 2 == 0)
            a *= evenShare;
        // The extra fall starts from a factor of 1 at the corner, so the spectrum has no step
        // there. With the corner at 12, harmonic 24 is multiplied by 0.25.
        if (h > brightHarmonic)
            a *= std::pow(static_cast<double>(brightHarmonic) / h, 2.0);
        s.add(h, a * sigma(h, 160));
    }
    return s;
}

// Sine oscillator feeding back into its own phase, one steady cycle of it.
std::vector<double> feedbackCycle(double beta)
{
    std::vector<double> cycle(kWavetableLength);
    // Carried over from one pass to the next, so the effect of starting at zero dies out. Each
    // pass overwrites the cycle, and the last one stays.
    double previous = 0.0;
    for (int pass = 0; pass < 6; ++pass)
        for (int n = 0; n < kWavetableLength; ++n)
        {
            // Averaging the last two outputs keeps the feedback loop from flipping between values.
            const double value = std::sin(2.0 * kPi * n / kWavetableLength + beta * previous);
            previous = 0.5 * (previous + value);
            cycle[static_cast<size_t>(n)] = value;
        }
    return cycle;
}

std::vector<double> synthesise(const Spectrum& s)
{
    std::vector<double> cycle(kWavetableLength, 0.0);
    // Each harmonic makes a whole number of turns over the table, so the cycle repeats without a
    // step.
    for (int h = 1; h <= kHarmonics; ++h)
    {
        if (s.amplitude[h] == 0.0)
            continue;
        for (int n = 0; n < kWavetableLength; ++n)
            cycle[static_cast<size_t>(n)] +=
                s.amplitude[h] * std::sin(2.0 * kPi * h * n / kWavetableLength + s.phase[h]);
    }
    return cycle;
}

Spectrum bell()
{
    return partials({{1, 1.0},
                     {2, 0.55},
                     {3, 0.35},
                     {4, 0.1},
                     {5, 0.3},
                     {6, 0.05},
                     {7, 0.22},
                     {9, 0.15},
                     {11, 0.1},
                     {13, 0.07}},
                    35);
}

bool recipeFor(const std::string& name, std::vector<double>& cycle)
{
    const Spectrum ahh = vowel(130.8, {{730, 90, 1.0}, {1090, 110, 0.5}, {2440, 170, 0.25}}, 0.7);
    Spectrum s;
    if (name == "VS_035_WmBell")
        s = bell();
    else if (name == "VS_042_FmtAhh")
        s = ahh;
    else if (name == "VS_043_TriPlus")
    {
        s = triangle();
        s.add(2, 0.2);
        s.add(4, 0.1);
        s.add(6, 0.05);
    }
    else if (name == "VS_046_Pulse_2")
        s = pulse(0.125);
    else if (name == "VS_048_Ohhh")
        s = vowel(130.8, {{450, 70, 1.0}, {800, 80, 0.6}, {2830, 150, 0.1}}, 0.8);
    else if (name == "VS_050_Feedback")
    {
        // Returns early because the cycle is already finished; going on to synthesise would
        // replace it with an empty spectrum.
        cycle = feedbackCycle(1.3);
        return true;
    }
    else if (name == "VS_052_EPiano")
        s = partials({{1, 1.0}, {2, 0.45}, {3, 0.15}, {4, 0.06}, {5, 0.03}, {7, 0.12}, {14, 0.05}}, 52);
    else if (name == "VS_055_WmReed")
        s = reed(0.35, 1.3, 12);
    else if (name == "VS_061_Tine1")
        s = partials({{1, 1.0}, {3, 0.05}, {7, 0.25}, {8, 0.15}, {15, 0.07}}, 61);
    else if (name == "VS_071_AhhFem")
        s = vowel(220.0, {{850, 80, 1.0}, {1220, 100, 0.6}, {2810, 150, 0.3}}, 0.6);
    else if (name == "VS_072_AhhhHom")
        s = vowel(98.0, {{700, 120, 1.0}, {1100, 140, 0.55}, {2450, 200, 0.2}}, 0.8);
    else if (name == "VS_082_Oboe")
    {
        s = vowel(440.0, {{1100, 400, 1.0}, {2800, 600, 0.4}}, 0.3);
        s.amplitude[1] *= 0.4;
    }
    else if (name == "VS_088_Pinch")
    {
        const Spectrum narrow = pulse(0.06);
        for (int h = 1; h <= kHarmonics; ++h)
            s.add(h, narrow.amplitude[h] * std::pow(std::min(h, 20), 0.3), narrow.phase[h]);
    }
    else if (name == "VS_089_BelHrm")
        s = partials({{1, 0.6}, {2, 1.0}, {3, 0.5}, {4, 0.7}, {6, 0.4}, {8, 0.3}, {10, 0.15}, {12, 0.1}}, 89);
    else if (name == "VS_090_BellVox")
    {
        s = bell();
        // The strongest harmonic of the vowel, the sixth, is only about 0.23 after the source
        // slope. The gain of 4 lifts it to about 0.92, close to the bell's fundamental of 1.
        s.mix(ahh, 4.0);
    }
    else if (name == "VS_092_HiReed")
        s = reed(0.6, 1.0, 24);
    else if (name == "VS_093_BelReed")
    {
        s = bell();
        s.mix(reed(0.35, 1.3, 12), 0.8);
    }
    else if (name == "VS_097_MedPure")
        s = partials({{1, 1.0}, {2, 0.12}, {3, 0.05}}, 97);
    else if (name == "VS_104_VoxPunch")
        s = vowel(130.8, {{300, 60, 1.0}, {2300, 150, 0.8}, {3000, 200, 0.6}}, 0.4);
    else if (name == "VS_117_Sine_2Oct")
    {
        s.add(1, 1.0);
        s.add(4, 0.5);
    }
    else if (name == "VS_120_Saw_2Oct")
    {
        s = saw();
        s.mix(saw(250), 0.5, 4); // the same shape two octaves up
    }
    else if (name == "VS_123_Square_2Oct")
    {
        s = square();
        s.mix(square(250), 0.5, 4);
    }
    else if (name == "VS_129_Pulse_2Oct")
    {
        // At a width of 0.25 every fourth harmonic is practically zero, and those are the places
        // the copy two octaves up fills, so the two hardly overlap.
        s = pulse(0.25);
        s.mix(pulse(0.25, 250), 0.5, 4);
    }
    else if (name == "VS_130_Triangle_2Oct")
    {
        s = triangle();
        s.mix(triangle(250), 0.5, 4);
    }
    else
        return false;
    cycle = synthesise(s);
    return true;
}

} // namespace

bool makeWavetables(const std::vector<CatalogueWavetable>& tables, std::vector<std::vector<int16_t>>& cycles,
                    std::string& error)
{
    std::vector<std::vector<double>> shapes(tables.size());
    // The smallest limit wins. At a trim of 1 a sine, whose peak is 1.414 times its level, allows
    // 0.686; a shape with a ratio of 4 allows only 0.243, which then holds for both.
    double commonLevel = 1e9;
    for (size_t i = 0; i < tables.size(); ++i)
    {
        if (!recipeFor(tables[i].name, shapes[i]))
        {
            error = "no recipe for the wavetable " + tables[i].name;
            return false;
        }
        auto& shape = shapes[i];
        double mean = 0.0;
        for (double v : shape)
            mean += v;
        mean /= kWavetableLength;
        double energy = 0.0;
        double peak = 0.0;
        for (auto& v : shape)
        {
            // The mean goes first so that an offset counts neither in the level nor in the peak.
            v -= mean;
            energy += v * v;
            peak = std::max(peak, std::fabs(v));
        }
        const double level = std::sqrt(energy / kWavetableLength);
        for (auto& v : shape)
            v /= level;
        // Table i is stored at a level of commonLevel / trim, which must not clip.
        commonLevel = std::min(commonLevel, 0.97 * tables[i].gainTrim / (peak / level));
    }

    // Cleared only once every name has found its recipe, so a failure leaves the caller's cycles
    // as they were.
    cycles.clear();
    for (size_t i = 0; i < tables.size(); ++i)
    {
        // Stored level times trim comes out the same for every table, apart from the rounding to
        // 16 bits.
        std::vector<float> samples(kWavetableLength);
        for (int n = 0; n < kWavetableLength; ++n)
            samples[static_cast<size_t>(n)] =
                static_cast<float>(shapes[i][static_cast<size_t>(n)] * commonLevel / tables[i].gainTrim);
        cycles.push_back(toPcm16(samples));
    }
    return true;
}

} // namespace zavrin::resgen
