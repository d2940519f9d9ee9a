/*
 * Filters recordings and measures their loudness, ending level and pitch. Pitch is always sought
 * around an expected frequency: a spectral and a period-based estimate settle the octave, then
 * several short frames are measured within a semitone of it and their median is taken. A separate
 * fit works on one long spectrum and refines the fundamental together with the stretch of its
 * partials. The spectral work shares one FFT that needs a power-of-two length, which its users
 * here get by rounding up or from fixed sizes. No state is kept between calls.
 */
#include "tools/resgen/Dsp.h"

#include <algorithm>
#include <cmath>

namespace zavrin::resgen
{

// In-place radix-2 transform. The size must be a power of two, since both the reordering and the
// doubling of the block length depend on it. Forward is unscaled and the inverse divides by n, so
// one after the other gives the input back.
void fft(std::vector<std::complex<double>>& data, bool inverse)
{
    const size_t n = data.size();
    // Puts the data in bit-reversed order. j counts with its bits mirrored, carrying downwards
    // from the top bit: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges
    // each pair once; otherwise the second visit would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Each round joins pairs of finished transforms of half the length into one, until a single
    // transform covers the whole array.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = 2.0 * kPi / static_cast<double>(length) * (inverse ? 1.0 : -1.0);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const std::complex<double> u = data[i + k];
                const std::complex<double> v = data[i + k + length / 2] * w;
                data[i + k] = u + v;
                data[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (auto& value : data)
            value /= static_cast<double>(n);
}

// Powers of two are returned unchanged: 4096 stays 4096, 4097 gives 8192. Zero and negative values
// give 1. The value must not exceed 2^30, the largest power of two an int holds.
int nextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

namespace
{

// Second-order filter section in transposed direct form II, with coefficients already divided by
// a0. z1 and z2 carry the signal's past, so one instance serves one signal, fed in order. The
// default coefficients pass the input through unchanged.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    float process(float input)
    {
        const double x = input;
        const double y = b0 * x + z1;
        // Order matters: y needs the old z1, and z1 needs the old z2, so z2 is replaced last.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return static_cast<float>(y);
    }
};

Biquad butterworth(double cutoffHz, double sampleRate, bool highpass)
{
    // The clamp keeps the cutoff below half the sample rate. There the sine, and with it alpha,
    // would reach zero and the poles would land on the unit circle, so the filter would ring
    // without decaying.
    const double w0 = 2.0 * kPi * std::clamp(cutoffHz, 1.0, sampleRate * 0.49) / sampleRate;
    const double c = std::cos(w0);
    // alpha is sin(w0) / (2Q); with the Butterworth Q of 1/sqrt(2) the factor is 0.7071, which
    // gives a flat passband and -3 dB at the cutoff.
    const double alpha = std::sin(w0) * 0.70710678118654752;
    const double a0 = 1.0 + alpha;
    Biquad filter;
    if (highpass)
    {
        // b0 + b1 + b2 comes to zero, so a constant offset in the recording is removed completely.
        filter.b0 = (1.0 + c) / 2.0 / a0;
        filter.b1 = -(1.0 + c) / a0;
    }
    else
    {
        // The numerator and denominator sums are both 2(1 - c) / a0, so the gain at zero frequency
        // is exactly 1.
        filter.b0 = (1.0 - c) / 2.0 / a0;
        filter.b1 = (1.0 - c) / a0;
    }
    filter.b2 = filter.b0;
    filter.a1 = -2.0 * c / a0;
    filter.a2 = (1.0 - alpha) / a0;
    return filter;
}

} // namespace

// One forward pass from a silent filter state: phase is shifted, and a recording that starts away
// from zero gets a short settling at its beginning.
void lowpassInPlace(std::vector<float>& samples, double cutoffHz, double sampleRate)
{
    Biquad filter = butterworth(cutoffHz, sampleRate, false);
    for (auto& sample : samples)
        sample = filter.process(sample);
}

void highpassInPlace(std::vector<float>& samples, double cutoffHz, double sampleRate)
{
    Biquad filter = butterworth(cutoffHz, sampleRate, true);
    for (auto& sample : samples)
        sample = filter.process(sample);
}

double peakAbsolute(const std::vector<float>& samples)
{
    double peak = 0.0;
    for (float sample : samples)
        peak = std::max(peak, static_cast<double>(std::fabs(sample)));
    return peak;
}

// The highest RMS of any 50 ms window, moved in 10 ms steps through the first second, so a long
// decay does not lower the figure for a short-lived note. The test for start == 0 lets a recording
// shorter than one window still be measured once.
double noteLoudness(const std::vector<float>& samples, double sampleRate)
{
    const auto window = static_cast<size_t>(sampleRate * 0.05);
    const auto hop = static_cast<size_t>(sampleRate * 0.01);
    const auto end = std::min(samples.size(), static_cast<size_t>(sampleRate));
    double loudest = 0.0;
    for (size_t start = 0; start == 0 || start + window <= end; start += hop)
        loudest = std::max(loudest, rms(samples, start, window));
    return loudest;
}

// Divides by the samples really present, so a window that runs over the end is not made quieter by
// the missing part. A start past the end gives 0.
double rms(const std::vector<float>& samples, size_t start, size_t count)
{
    const size_t end = std::min(samples.size(), start + count);
    if (start >= end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = start; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - start));
}

// Pitch by the YIN difference function: a window is compared with itself shifted by each lag, and
// the lag with the lowest normalised difference is the period. The dip is that lowest value, near
// 0 for a clean repeat and around 1 for noise. A frame that does not fit, or is nearly silent,
// gives a default result.
Periodicity periodicityPitch(const std::vector<float>& samples, size_t start, double lowestHz,
                             double highestHz, double sampleRate)
{
    // A high frequency means a short lag: 100 Hz at 48 kHz repeats after 480 samples. The floor of
    // 2 keeps a lag of at least 1 to the left of the chosen one for the interpolation.
    const int minTau = std::max(2, static_cast<int>(std::floor(sampleRate / highestHz)));
    const int maxTau = static_cast<int>(std::ceil(sampleRate / lowestHz));
    // At least two of the longest periods are compared; 1024 samples keep the estimate steady for
    // high notes.
    const int window = std::max(1024, 2 * maxTau);
    const size_t frameLength = static_cast<size_t>(window + maxTau + 2);
    if (start + frameLength > samples.size())
        return {};

    // The product of two spectra gives a circular correlation. The zero padding keeps
    // wrapped-round products out of the lags that are read.
    const int size = nextPowerOfTwo(static_cast<int>(frameLength) + window);
    std::vector<std::complex<double>> head(static_cast<size_t>(size)), frame(static_cast<size_t>(size));
    for (size_t i = 0; i < frameLength; ++i)
    {
        frame[i] = samples[start + i];
        if (i < static_cast<size_t>(window))
            head[i] = samples[start + i];
    }
    fft(head, false);
    fft(frame, false);
    for (size_t i = 0; i < head.size(); ++i)
        frame[i] *= std::conj(head[i]);
    fft(frame, true); // frame[tau] now holds the correlation of the head with the frame shifted by tau

    // Running sums of squares: the energy of samples a up to b is energy[b] - energy[a], so each
    // shifted window costs one subtraction.
    std::vector<double> energy(frameLength + 1, 0.0);
    for (size_t i = 0; i < frameLength; ++i)
        energy[i + 1] = energy[i] + static_cast<double>(samples[start + i]) * samples[start + i];
    const double headEnergy = energy[static_cast<size_t>(window)];
    if (headEnergy < 1e-9)
        return {};

    // Difference function with cumulative mean normalisation.
    std::vector<double> normalised(static_cast<size_t>(maxTau + 2), 1.0);
    double runningSum = 0.0;
    // Starts at 1, not minTau, because the running mean needs every shorter lag, and goes one past
    // maxTau to give the interpolation its right neighbour.
    for (int tau = 1; tau <= maxTau + 1; ++tau)
    {
        // The sum of (x[i] - x[i + tau])^2 expands into the two window energies minus twice the
        // correlation. Rounding can push that slightly below zero, hence the max.
        const double shifted = energy[static_cast<size_t>(tau + window)] - energy[static_cast<size_t>(tau)];
        const double difference =
            std::max(0.0, headEnergy + shifted - 2.0 * frame[static_cast<size_t>(tau)].real());
        runningSum += difference;
        // Dividing by the mean difference up to this lag stops very short lags from winning merely
        // because the signal has hardly moved yet.
        normalised[static_cast<size_t>(tau)] = runningSum > 0.0 ? difference * tau / runningSum : 1.0;
    }

    // Takes the deepest dip in the whole range. Multiples of the period dip nearly as deep, so the
    // range has to be narrow enough to leave them out; the callers here search a semitone either
    // way.
    int chosen = -1;
    for (int tau = minTau; tau <= maxTau; ++tau)
        if (chosen < 0 || normalised[static_cast<size_t>(tau)] < normalised[static_cast<size_t>(chosen)])
            chosen = tau;
    if (chosen <= 1)
        return {};
    const double left = normalised[static_cast<size_t>(chosen - 1)];
    const double centre = normalised[static_cast<size_t>(chosen)];
    const double right = normalised[static_cast<size_t>(chosen + 1)];
    // The lowest point of a parabola through three lags, since whole lags are too coarse: at 48
    // kHz lags 100 and 101 are 17 cents apart. Values 0.3, 0.1, 0.2 give a curvature of 0.3 and a
    // shift of 0.17 towards the lower right side.
    const double curvature = left - 2.0 * centre + right;
    const double shift = curvature > 1e-12 ? 0.5 * (left - right) / curvature : 0.0;
    return {sampleRate / (chosen + std::clamp(shift, -0.5, 0.5)), centre};
}

namespace
{

// Subharmonic summation: the weighted magnitudes at the first harmonics of f. The true pitch of a
// harmonic sound scores above its octaves: the octave up misses the odd harmonics, the octave down
// collects mostly noise between them.
double harmonicScore(const std::vector<double>& magnitude, double binHz, double f)
{
    double score = 0.0;
    double weight = 1.0;
    // Later harmonics count for less, so a candidate cannot win on a long run of weak high ones.
    for (int k = 1; k <= 16 && k * f < 6000.0; ++k, weight *= 0.84)
    {
        // Takes the strongest bin within 1.5 % of the harmonic, to allow for partials slightly out
        // of tune. Bin 0 is left out because it holds the constant offset.
        const double centre = k * f / binHz;
        const auto low = static_cast<size_t>(std::max(1.0, std::floor(centre * 0.985)));
        const auto high = std::min(magnitude.size() - 1, static_cast<size_t>(std::ceil(centre * 1.015)));
        double peak = 0.0;
        for (size_t bin = low; bin <= high; ++bin)
            peak = std::max(peak, magnitude[bin]);
        score += weight * peak;
    }
    return score;
}

} // namespace

// Scores five octaves, each at 29 tunings from -70 to +70 cents, and returns the best octave as an
// offset from the expected one, -2 to 2. The result is 0 when no candidate lies in the usable
// range.
int octaveBySpectrum(const std::vector<float>& samples, size_t start, double expectedHz, double sampleRate)
{
    // Low notes have closely spaced harmonics and need finer bins: at 48 kHz, 16384 samples give
    // 2.9 Hz per bin against 5.9 Hz for 8192.
    const int length = expectedHz < 60.0 ? 16384 : 8192;
    std::vector<std::complex<double>> frame(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        const size_t index = start + static_cast<size_t>(i);
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * i / length);
        frame[static_cast<size_t>(i)] = index < samples.size() ? samples[index] * window : 0.0;
    }
    fft(frame, false);
    std::vector<double> magnitude(static_cast<size_t>(length / 2));
    for (size_t i = 0; i < magnitude.size(); ++i)
        magnitude[i] = std::abs(frame[i]);
    const double binHz = sampleRate / length;

    int bestOctave = 0;
    double bestScore = -1.0;
    for (int octave = -2; octave <= 2; ++octave)
        for (double cents = -70.0; cents <= 70.0; cents += 5.0)
        {
            const double f = expectedHz * std::pow(2.0, octave + cents / 1200.0);
            // Below two bins a candidate's harmonics cannot be told apart.
            if (f < 2.0 * binHz || f > sampleRate * 0.4)
                continue;
            const double score = harmonicScore(magnitude, binHz, f);
            if (score > bestScore)
            {
                bestScore = score;
                bestOctave = octave;
            }
        }
    return bestOctave;
}

// Searches a semitone either side of the expected pitch in each of five octaves and compares the
// dips; dips[0] belongs to octave -2.
int octaveByPeriodicity(const std::vector<float>& samples, size_t start, double expectedHz, double sampleRate)
{
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    double dips[5];
    double deepest = 1e9;
    for (int octave = -2; octave <= 2; ++octave)
    {
        const double centre = expectedHz * std::pow(2.0, octave);
        const auto result =
            periodicityPitch(samples, start, centre / semitone, centre * semitone, sampleRate);
        // A search without a result gets a huge dip so that it cannot set the depth the others are
        // measured against.
        dips[octave + 2] = result.hz > 0.0 ? result.dip : 1e9;
        deepest = std::min(deepest, dips[octave + 2]);
    }
    // A sound also repeats after two and four of its periods, so the octaves below the true one
    // dip about as deep. The highest octave close to the deepest dip is therefore taken: 0.05,
    // 0.06, 0.08, 0.7, 0.9 from -2 to 2 give octave 0.
    for (int octave = 2; octave >= -2; --octave)
        if (dips[octave + 2] <= deepest + 0.1)
            return octave;
    return 0;
}

int octaveOfPitch(const std::vector<float>& samples, size_t start, double expectedHz, double sampleRate)
{
    // The two methods fail in opposite ways: a weak fundamental pulls the spectrum up an octave,
    // a sound with energy below its pitch pulls the period down one. An octave away from the key
    // counts only when both agree.
    const int bySpectrum = octaveBySpectrum(samples, start, expectedHz, sampleRate);
    const int byPeriodicity = octaveByPeriodicity(samples, start, expectedHz, sampleRate);
    if (bySpectrum == byPeriodicity)
        return bySpectrum;
    // If either method stays with the key's octave, so does the result. When both leave it but
    // differ, the spectrum decides: 1 against 2 gives 1.
    return bySpectrum == 0 || byPeriodicity == 0 ? 0 : bySpectrum;
}

double measurePitchHz(const std::vector<float>& samples, size_t onset, double expectedHz, double sampleRate,
                      double spanSeconds, int frames)
{
    // Frames spread over the body of the sound, past the attack: some patches glide or change
    // sample after their first tenth of a second, and the pitch that lasts is the one that counts.
    const double peak = peakAbsolute(samples);
    // Skips the first 40 ms after the onset, where the attack hides the steady pitch.
    const size_t first = onset + static_cast<size_t>(sampleRate * 0.04);
    const size_t available = samples.size() > first ? samples.size() - first : 0;
    // At most 60 % of what remains is used, which keeps the frame starts out of the faint tail of
    // a short recording.
    const size_t span = std::min(static_cast<size_t>(sampleRate * spanSeconds), available * 6 / 10);
    const int octave = octaveOfPitch(samples, first, expectedHz, sampleRate);
    const double centreHz = expectedHz * std::pow(2.0, octave);
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    std::vector<double> estimates;
    // Two frames at least, because the spacing below divides by frames - 1.
    frames = std::max(2, frames);
    for (int frame = 0; frame < frames; ++frame)
    {
        const size_t start = first + span * static_cast<size_t>(frame) / static_cast<size_t>(frames - 1);
        // Frames more than about 50 dB below the peak are mostly noise and would give random
        // pitches.
        if (rms(samples, start, 2048) < peak * 0.003)
            continue;
        const auto result =
            periodicityPitch(samples, start, centreHz / semitone, centreHz * semitone, sampleRate);
        // A shallow dip means the frame hardly repeats, so its pitch is not counted.
        if (result.hz > 0.0 && result.dip < 0.6)
            estimates.push_back(result.hz);
    }
    if (estimates.empty())
        return 0.0;
    // The median ignores a few stray frames that would pull a mean away. With an even count the
    // upper of the two middle values is taken: of four, the third smallest.
    std::sort(estimates.begin(), estimates.end());
    return estimates[estimates.size() / 2];
}

namespace
{

// The spectrum of a Hann-windowed stretch, zero-padded to at least twice its length so that the
// neighbouring bins of a peak lie close together.
std::vector<std::complex<double>> hannSpectrum(const std::vector<float>& samples, size_t start, size_t length)
{
    // The stretch must lie inside the samples; both callers shorten the length before the call. A
    // length of 5000 asks for 10000 and gets 16384 bins.
    std::vector<std::complex<double>> frame(
        static_cast<size_t>(nextPowerOfTwo(static_cast<int>(length) * 2)));
    for (size_t i = 0; i < length; ++i)
    {
        const double window =
            0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(length));
        frame[i] = samples[start + i] * window;
    }
    fft(frame, false);
    return frame;
}

} // namespace

// Models partial k at k * f0 * sqrt(1 + stretch * k * k), the law of a stiff string, whose upper
// partials run sharp. Each pass looks for peaks where the model puts them and then refits the
// model to the peaks found. Stretches under 4096 samples, silence, or a pass without any partial
// give a default fit.
PartialFit fitPartials(const std::vector<float>& samples, size_t start, size_t length, double expectedHz,
                       double sampleRate, int maxPartials)
{
    PartialFit fit;
    if (start >= samples.size() || expectedHz <= 0.0)
        return fit;
    length = std::min(length, samples.size() - start);
    if (length < 4096)
        return fit;
    const auto frame = hannSpectrum(samples, start, length);
    const auto size = static_cast<int>(frame.size());
    std::vector<double> magnitude(static_cast<size_t>(size / 2));
    double loudest = 0.0;
    for (size_t i = 0; i < magnitude.size(); ++i)
    {
        magnitude[i] = std::abs(frame[i]);
        loudest = std::max(loudest, magnitude[i]);
    }
    if (loudest <= 0.0)
        return fit;
    const double binHz = sampleRate / size;

    double f0 = expectedHz;
    double stretch = 0.0;
    struct Partial
    {
        int k;
        double hz;
        double weight;
    };
    std::vector<Partial> partials;
    // A later pass can search more narrowly because the model has learnt the stretch. At a stretch
    // of 0.0004 the tenth partial lies 34 cents above ten times f0: within the first pass's 60
    // cents, but outside 30 if the stretch were still taken as 0.
    for (int pass = 0; pass < 3; ++pass)
    {
        partials.clear();
        for (int k = 1; k <= maxPartials; ++k)
        {
            const double centre = k * f0 * std::sqrt(1.0 + stretch * k * k);
            if (centre > std::min(16000.0, sampleRate * 0.45))
                break;
            // Search within a third of a semitone of where the partial should be, wider on the first pass.
            const double spread = std::pow(2.0, (pass == 0 ? 60.0 : 30.0) / 1200.0);
            // The limits of 2 here and size - 2 above keep both neighbours of the peak inside the
            // array.
            const auto low = static_cast<size_t>(std::max(2.0, std::floor(centre / spread / binHz)));
            const auto high =
                std::min(magnitude.size() - 2, static_cast<size_t>(std::ceil(centre * spread / binHz)));
            if (low >= high)
                continue;
            size_t peak = low;
            for (size_t bin = low; bin <= high; ++bin)
                if (magnitude[bin] > magnitude[peak])
                    peak = bin;
            if (peak == low || peak == high || magnitude[peak] < loudest * 0.01)
                continue; // no peak inside the search range, or one lost in the noise
            // On a logarithmic scale the top of a Hann-windowed peak is close to a parabola, so
            // three bins place it between bins. The tiny addend keeps the logarithm of an empty
            // bin finite.
            const double left = std::log(magnitude[peak - 1] + 1e-30);
            const double centreLog = std::log(magnitude[peak] + 1e-30);
            const double right = std::log(magnitude[peak + 1] + 1e-30);
            const double curvature = left - 2.0 * centreLog + right;
            const double shift =
                curvature < 0.0 ? std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5) : 0.0;
            partials.push_back({k, (static_cast<double>(peak) + shift) * binHz, magnitude[peak]});
        }
        if (partials.empty())
            return fit;
        if (partials.size() < 3 && partials.front().k == 1)
        {
            // Too few partials for a stretch (a high note): its fundamental alone, since a stretched
            // second partial would pull a mean sharp.
            f0 = partials.front().hz;
            stretch = 0.0;
            // Drops the unused partials so that the count and residual describe only what the fit
            // rests on: one partial and a residual of 0.
            partials.erase(partials.begin() + 1, partials.end());
        }
        else if (partials.size() < 3)
        {
            // Too few partials for a stretch: the magnitude-weighted mean of hz / k.
            double sum = 0.0, weights = 0.0;
            for (const auto& p : partials)
            {
                sum += p.weight * p.hz / p.k;
                weights += p.weight;
            }
            f0 = sum / weights;
            stretch = 0.0;
        }
        else
        {
            // (hz / k)^2 = f^2 + f^2 B k^2: a weighted straight line in k^2.
            double sw = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
            for (const auto& p : partials)
            {
                const double x = static_cast<double>(p.k) * p.k;
                const double y = (p.hz / p.k) * (p.hz / p.k);
                sw += p.weight;
                sx += p.weight * x;
                sy += p.weight * y;
                sxx += p.weight * x * x;
                sxy += p.weight * x * y;
            }
            // Weighted least squares: the intercept is f^2 and the slope f^2 * B, so slope /
            // intercept gives the stretch.
            const double denominator = sw * sxx - sx * sx;
            double slope = denominator > 1e-12 ? (sw * sxy - sx * sy) / denominator : 0.0;
            double intercept = (sy - slope * sx) / sw;
            // A falling line would mean partials crowding together, which the model does not
            // allow, and a non-positive intercept has no usable root. The weighted mean of (hz /
            // k)^2 without stretch replaces both.
            if (intercept <= 0.0 || slope < 0.0)
            {
                slope = 0.0;
                intercept = sy / sw;
            }
            f0 = std::sqrt(intercept);
            stretch = slope / intercept;
        }
    }
    double squares = 0.0, weights = 0.0;
    for (const auto& p : partials)
    {
        // Distance of each partial from the final model, in cents: 881 Hz where 880 Hz is
        // predicted counts as 1.97. Louder partials weigh more in the root mean square.
        const double cents = 1200.0 * std::log2(p.hz / (p.k * f0 * std::sqrt(1.0 + stretch * p.k * p.k)));
        squares += p.weight * cents * cents;
        weights += p.weight;
    }
    fit.hz = f0;
    fit.stretch = stretch;
    fit.partials = static_cast<int>(partials.size());
    fit.residualCents = std::sqrt(squares / weights);
    return fit;
}

// The power-weighted mean frequency within 70 cents of the expected pitch. A fundamental spread by
// vibrato or detuned voices gives its centre this way, where a peak search would settle on one of
// its sides. Returns 0 when there is too little sound to measure.
double fundamentalCentreHz(const std::vector<float>& samples, size_t start, size_t length, double expectedHz,
                           double sampleRate)
{
    if (start >= samples.size() || expectedHz <= 0.0)
        return 0.0;
    length = std::min(length, samples.size() - start);
    if (length < 4096)
        return 0.0;
    const auto frame = hannSpectrum(samples, start, length);
    const auto size = static_cast<int>(frame.size());
    const double binHz = sampleRate / size;
    const double spread = std::pow(2.0, 70.0 / 1200.0);
    const auto low = static_cast<size_t>(std::max(1.0, std::floor(expectedHz / spread / binHz)));
    const auto high = std::min(static_cast<size_t>(size / 2 - 1),
                               static_cast<size_t>(std::ceil(expectedHz * spread / binHz)));
    double strongest = 0.0;
    for (size_t bin = low; bin <= high; ++bin)
        strongest = std::max(strongest, std::norm(frame[bin]));
    if (strongest <= 0.0)
        return 0.0;
    double weighted = 0.0, total = 0.0;
    for (size_t bin = low; bin <= high; ++bin)
    {
        const double power = std::norm(frame[bin]);
        // Bins more than 20 dB below the strongest are left out, since a noise floor across the
        // range would draw the mean to its middle.
        if (power < strongest * 0.01)
            continue;
        weighted += power * static_cast<double>(bin) * binHz;
        total += power;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// How far the sound has died away where the recording stops: the loudest 10 ms RMS near the end
// against the highest sample. As RMS is set against a peak, a steady sine reads about -3 dB, not
// 0.
double endLevelDb(const std::vector<float>& samples, double sampleRate)
{
    const double peak = peakAbsolute(samples);
    // The last 50 ms, or the last tenth of a recording shorter than half a second.
    const auto window = static_cast<size_t>(0.01 * sampleRate);
    // At 48 kHz the span is 2400 samples for long recordings, 1000 for one of 10000 samples, and
    // never less than one window of 480.
    const auto span = std::max(window, std::min(static_cast<size_t>(0.05 * sampleRate), samples.size() / 10));
    const size_t first = samples.size() > span ? samples.size() - span : 0;
    double loudest = 0.0;
    for (size_t start = first; start < samples.size(); start += window)
        loudest = std::max(loudest, rms(samples, start, window));
    // Silence has no logarithm; -200 stands for it.
    if (peak <= 0.0 || loudest <= 0.0)
        return -200.0;
    return 20.0 * std::log10(loudest / peak);
}

// Note 69 is A at 440 Hz and each doubling adds 12, so 880 Hz gives 81. Fractions are kept, and hz
// must be above zero.
double midiNoteForFrequency(double hz)
{
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

// The inverse of midiNoteForFrequency; fractional notes are allowed, and 60 gives 261.63 Hz.
double frequencyForMidiNote(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

} // namespace zavrin::resgen
