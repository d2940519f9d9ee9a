// Measurements of the embedded material itself, decoded the way the processor decodes it.

#include "app/assets/EmbeddedAudio.h"
#include "engine/effects/SpringImpulsePreparation.h"

#include "resources/ExpectedRecordings.h"
#include "resources/ZavrinImpulsesData.h"
#include "resources/ZavrinSamplesData.h"
#include "tools/LoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using zavrin::test::ExpectedInstrument;
using zavrin::test::MeasuredZone;

constexpr double kPi = 3.14159265358979323846;

// Recordings whose pitch is checked against their measured root, across instruments and registers,
// including ones the generator had to retune or play from a neighbouring key.
const std::set<std::string> kPitchProbes = {
    "Flute_A4",
    "Violin_G4",
    "Choir_D3",
    "Dulcitone_Cs3",
    "Marimba_C4_v3",
    "Vibraphone_A4_v2",
    "Mark_II_Rhodes_A4_v6",
    "Kalimba_G4",
    "Harpsichord_C4",
    "Picked_Upright_C3",
    "Guitar_Harmonics_E4",
    "Upright_Piano_A4",
    "Wurlitzer_200A_A4_v3",
    "Electric_Celeste_C4",
    "Taped_Piano_A4",
    "Roland_EP_09_A3",
    "Pianet_A4_v4",
    "Spoon_Guitar_C4",
    "Cembalo_D4",
    "Muted_Grand_Fs4",
};

// What the tests need to know about one recording, without its samples, so that hundreds of
// decoded recordings need not stay in memory. The two pointers lead into the list from
// expectedInstruments(), which therefore has to outlive these summaries.
struct DecodedZone
{
    const ExpectedInstrument* instrument = nullptr;
    const MeasuredZone* zone = nullptr;
    bool decoded = false;
    double sampleRate = 0.0;
    size_t length = 0;
    // Channels and bits come from the file header, because the decoder hands out one channel of
    // floats and hides both. They stay 0 when the header cannot be read, which the format test
    // then reports.
    int channels = 0;
    int bitsPerSample = 0;
    float peak = 0.0f;
    bool finite = true;
    double level = 0.0; // loudness (maximum momentary, K-weighted) as an amplitude ratio
};

// Magnitude of a Hann-windowed stretch of samples at one frequency.
double magnitudeAt(const std::vector<float>& samples, size_t start, size_t length, double hz,
                   double sampleRate)
{
    // The angle by which the probing wave turns per sample. For 440 Hz at 48000 Hz that is 360 *
    // 440 / 48000 = 3.3 degrees, backwards. Multiplying by it again and again replaces a sine and
    // cosine call for each sample.
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * hz / sampleRate);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    // A recording that ends early adds nothing for the rest, while the window keeps its full
    // length.
    for (size_t i = 0; i < length && start + i < samples.size(); ++i)
    {
        // The window fades in from zero and out again, so a strong partial spills little into the
        // neighbouring frequencies being compared.
        const double window =
            0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(length));
        sum += phasor * (samples[start + i] * window);
        phasor *= step;
    }
    return std::abs(sum);
}

// Adds the magnitudes of selected harmonics, up to the eighth and below 0.45 of the sample rate,
// which is 21600 Hz at 48000 Hz. First and step choose the set: 1 and 1 take all of them, 1 and 2
// the odd ones 1, 3, 5, 7, and 2 and 2 the even ones 2, 4, 6, 8.
double harmonicSum(const std::vector<float>& samples, size_t start, size_t length, double hz,
                   double sampleRate, int firstHarmonic, int step)
{
    double sum = 0.0;
    for (int h = firstHarmonic; h <= 8 && h * hz < 0.45 * sampleRate; h += step)
        sum += magnitudeAt(samples, start, length, h * hz, sampleRate);
    return sum;
}

// Reads the channel count and bit depth from a recording's own header.
void readFormat(const char* sampleName, DecodedZone& decoded)
{
    int size = 0;
    // Looks for the FLAC name alone; a recording found just as a wave would keep 0 channels and so
    // fail the format test.
    const char* data = ZavrinSamplesData::getNamedResource((std::string(sampleName) + "_flac").c_str(), size);
    if (data == nullptr)
        return;
    // The stream reads the embedded bytes in place without a copy, and the reader owns the stream.
    std::unique_ptr<juce::AudioFormatReader> reader(zavrin::sharedAudioFormatManager().createReaderFor(
        std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false)));
    if (reader != nullptr)
    {
        decoded.channels = static_cast<int>(reader->numChannels);
        decoded.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    }
}

// Every recording decoded once per test process, kept as a summary.
const std::vector<DecodedZone>& decodedZones()
{
    // The lambda runs on the first call and the result stays for the rest of the process, so
    // several tests share one costly pass.
    static const std::vector<DecodedZone> zones = []
    {
        std::vector<DecodedZone> list;
        // One buffer serves all recordings, so the fields measured from it mean something only
        // where decoded is true.
        std::vector<float> samples;
        for (const auto& instrument : zavrin::test::expectedInstruments())
            for (const auto& zone : instrument.zones)
            {
                DecodedZone decoded;
                decoded.instrument = &instrument;
                decoded.zone = &zone;
                decoded.decoded = zavrin::decodeSampleAsset(zone.sampleName, samples, decoded.sampleRate);
                decoded.length = samples.size();
                for (float sample : samples)
                {
                    // Once false it stays false. A separate flag is needed because a NaN loses the
                    // comparison inside std::max and would leave no trace in the peak.
                    decoded.finite = decoded.finite && std::isfinite(sample);
                    decoded.peak = std::max(decoded.peak, std::fabs(sample));
                }
                // From decibels to a ratio, so that a zone gain can simply be multiplied on: -20
                // becomes 0.1.
                decoded.level =
                    std::pow(10.0, zavrin::loudness::maxMomentaryLufs(samples, decoded.sampleRate) / 20.0);
                readFormat(zone.sampleName, decoded);
                list.push_back(decoded);
            }
        return list;
    }();
    return zones;
}

std::vector<float> decode(const char* sampleName)
{
    std::vector<float> samples;
    double sampleRate = 0.0;
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(zavrin::decodeSampleAsset(sampleName, samples, sampleRate)) << sampleName;
    return samples;
}

} // namespace

TEST(EmbeddedMaterial, EveryRecordingDecodesAsMono16Bit48kHzOfItsMeasuredLength)
{
    // Fixes the number of recordings first; with an empty list the loop below would check nothing
    // and pass.
    ASSERT_EQ(decodedZones().size(), 814u);
    // The largest size_t, so the first length replaces it.
    size_t shortest = ~size_t{0};
    size_t longest = 0;
    for (const auto& decoded : decodedZones())
    {
        SCOPED_TRACE(decoded.zone->sampleName);
        ASSERT_TRUE(decoded.decoded);
        EXPECT_EQ(decoded.sampleRate, 48000.0);
        EXPECT_EQ(decoded.channels, 1);
        EXPECT_EQ(decoded.bitsPerSample, 16);
        // The tolerance of 0.00006 s is just under 3 samples at 48000 Hz.
        EXPECT_NEAR(static_cast<double>(decoded.length) / 48000.0, decoded.zone->lengthSeconds, 0.00006);
        EXPECT_TRUE(decoded.finite);
        // Stored at -1 dBFS peak, so installation never clips.
        EXPECT_NEAR(decoded.peak, 0.8913f, 0.001f);
        shortest = std::min(shortest, decoded.length);
        longest = std::max(longest, decoded.length);
    }
    // 4839 samples are about 0.1 s and 2080063 about 43 s. The test that compares takes relies on
    // the smaller number as a length which all recordings have.
    EXPECT_EQ(shortest, 4839u);
    EXPECT_EQ(longest, 2080063u);
}

TEST(EmbeddedMaterial, GainsBringLoudestLayersToOneLevelAndSofterLayersBelowIt)
{
    // Level as the player hears it: the recording's loudness times its zone gain; a percussion
    // take's peak times its gain.
    std::map<const ExpectedInstrument*, std::vector<std::vector<double>>> byLayer;
    std::vector<double> percussionPeaks;
    for (const auto& decoded : decodedZones())
    {
        // Unpitched instruments are the percussion takes; they are compared by peak and stay out
        // of the layer table.
        if (!decoded.instrument->pitched)
        {
            percussionPeaks.push_back(decoded.peak * decoded.zone->gain);
            continue;
        }
        auto& layers = byLayer[decoded.instrument];
        // Repeating this for each zone is harmless, as resizing to the same count keeps the
        // contents. The layer number of a zone is used as an index and must be below the
        // instrument's layer count.
        layers.resize(static_cast<size_t>(decoded.instrument->layers));
        layers[static_cast<size_t>(decoded.zone->velocityLayer)].push_back(decoded.level *
                                                                           decoded.zone->gain);
    }
    const auto [lowPeak, highPeak] = std::minmax_element(percussionPeaks.begin(), percussionPeaks.end());
    // Less than 0.1 dB between the extremes means a ratio below about 1.012.
    EXPECT_LT(20.0 * std::log10(*highPeak / *lowPeak), 0.1) << "percussion takes differ in peak";

    // Takes a copy because it sorts. With an even count it picks the upper of the two middle
    // values, such as the third of four, and it needs at least one value.
    auto medianDb = [](std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return 20.0 * std::log10(values[values.size() / 2]);
    };
    std::vector<double> instrumentLevels;
    for (const auto& [instrument, layers] : byLayer)
    {
        SCOPED_TRACE(instrument->name);
        // The last layer is the loudest and serves as the reference for the softer ones.
        const auto [low, high] = std::minmax_element(layers.back().begin(), layers.back().end());
        EXPECT_LT(20.0 * std::log10(*high / *low), 0.1) << "loudest layer zones differ in level";
        const double top = medianDb(layers.back());
        instrumentLevels.push_back(top);
        // Written as layer + 1 < size, which leaves out the reference layer without subtracting
        // from an unsigned size.
        for (size_t layer = 0; layer + 1 < layers.size(); ++layer)
        {
            SCOPED_TRACE(layer);
            // Relative to the loudest layer in decibels, so a softer layer comes out negative.
            const double below = medianDb(layers[layer]) - top;
            // Without a table the layers play at one level and the velocity makes them softer, so
            // that they meet where the velocity switches from one to the next.
            const double expected =
                instrument->layerLevelsDb.empty() ? 0.0 : instrument->layerLevelsDb[layer];
            EXPECT_NEAR(below, expected, 0.2);
        }
    }
    // Instruments differ only by the trims that bring their chords to one loudness.
    const auto [quietest, loudest] = std::minmax_element(instrumentLevels.begin(), instrumentLevels.end());
    // These levels are already in decibels, so their spread is a difference and not a ratio.
    EXPECT_LT(*loudest - *quietest, 6.0);
}

TEST(EmbeddedMaterial, KeyedRecordingsSoundAtTheirMeasuredRoot)
{
    std::vector<const MeasuredZone*> probes;
    for (const auto& instrument : zavrin::test::expectedInstruments())
        for (const auto& zone : instrument.zones)
            if (kPitchProbes.count(zone.sampleName) != 0)
                probes.push_back(&zone);
    // A probe name that matches no zone would otherwise be skipped without notice.
    ASSERT_EQ(probes.size(), kPitchProbes.size());
    for (const MeasuredZone* zone : probes)
    {
        SCOPED_TRACE(zone->sampleName);
        const auto samples = decode(zone->sampleName);
        const size_t start = 2400;   // 50 ms in, past the attack
        const size_t length = 19200; // 400 ms
        // Note 69 is 440 Hz and 12 notes make an octave: a root of 60 gives about 261.6 Hz.
        const double root = 440.0 * std::pow(2.0, (zone->rootNote - 69.0) / 12.0);

        // The harmonic series fits best within a fifth of a semitone of the root...
        double bestCents = 0.0;
        // Below any possible score, so the first candidate is taken whatever its value.
        double bestScore = -1.0;
        // Tries 41 tunings, from a semitone below the root to a semitone above it in steps of 5
        // cents.
        for (double cents = -100.0; cents <= 100.0; cents += 5.0)
        {
            const double score =
                harmonicSum(samples, start, length, root * std::pow(2.0, cents / 1200.0), 48000.0, 1, 1);
            if (score > bestScore)
            {
                bestScore = score;
                bestCents = cents;
            }
        }
        EXPECT_LE(std::fabs(bestCents), 20.0);
        // ...and the sound is not an octave lower: nothing between the root's harmonics.
        const double between = harmonicSum(samples, start, length, root / 2.0, 48000.0, 1, 2);
        // Taking odd multiples of half the root gives 0.5, 1.5, 2.5 and 3.5 times the root, none
        // of which is a harmonic of the root. A tone an octave lower would be strong there.
        EXPECT_LT(between, 0.25 * harmonicSum(samples, start, length, root, 48000.0, 1, 1));
        // Nor an octave higher: the root itself or its odd harmonics carry energy.
        const double odd = harmonicSum(samples, start, length, root, 48000.0, 1, 2);
        // If the tone were an octave higher, its partials would fall on the even multiples of the
        // root and leave the odd ones nearly empty.
        EXPECT_GT(odd, 0.2 * harmonicSum(samples, start, length, root, 48000.0, 2, 2));
    }
}

TEST(EmbeddedMaterial, TakesOfOneSoundDiffer)
{
    for (const auto& instrument : zavrin::test::expectedInstruments())
    {
        // Pitched instruments are passed over, and a single take has no partner to compare with.
        if (instrument.pitched || instrument.zones.size() < 2)
            continue;
        SCOPED_TRACE(instrument.name);
        for (size_t a = 0; a < instrument.zones.size(); ++a)
            for (size_t b = a + 1; b < instrument.zones.size(); ++b)
            {
                const auto x = decode(instrument.zones[a].sampleName);
                const auto y = decode(instrument.zones[b].sampleName);
                // Keeps the fixed loop length below within both recordings.
                ASSERT_GE(std::min(x.size(), y.size()), 4839u);
                // The sums for a normalized correlation, taken without any shift in time. It is 1
                // for two identical takes and also for a take and a louder copy of it, so changing
                // the gain does not make a take count as different.
                double xy = 0.0, xx = 0.0, yy = 0.0;
                for (size_t i = 0; i < 4839; ++i)
                {
                    xy += static_cast<double>(x[i]) * y[i];
                    xx += static_cast<double>(x[i]) * x[i];
                    yy += static_cast<double>(y[i]) * y[i];
                }
                EXPECT_LT(xy / std::sqrt(xx * yy), 0.98)
                    << instrument.zones[a].sampleName << " and " << instrument.zones[b].sampleName;
            }
    }
}

TEST(EmbeddedWavetables, EveryTableIsOneCycleThatItsTrimBringsToACommonLoudness)
{
    std::vector<double> trimmedLevels;
    for (const auto& [name, trim] : zavrin::test::kExpectedWavetables)
    {
        SCOPED_TRACE(name);
        std::array<float, 2048> table{};
        ASSERT_TRUE(zavrin::decodeWavetableAsset(name, table));
        double sum = 0.0, energy = 0.0, peak = 0.0;
        for (float sample : table)
        {
            sum += sample;
            energy += static_cast<double>(sample) * sample;
            peak = std::max(peak, static_cast<double>(std::fabs(sample)));
        }
        // The root mean square over the 2048 samples of the cycle.
        const double level = std::sqrt(energy / 2048.0);
        EXPECT_GT(level, 0.01);
        EXPECT_LT(peak, 1.0);
        // Measured against the table's own level: the mean must stay below one percent of it, so a
        // quiet table gets no more room than a loud one.
        EXPECT_LT(std::fabs(sum / 2048.0), 0.01 * level) << "a cycle has no DC";
        // The trim is a plain factor, so level times trim is what should agree between tables.
        trimmedLevels.push_back(level * trim);
    }
    const auto [low, high] = std::minmax_element(trimmedLevels.begin(), trimmedLevels.end());
    EXPECT_LT(20.0 * std::log10(*high / *low), 0.1);
}

TEST(EmbeddedWavetables, TwoOctaveTablesAddTheirShapeTwoOctavesUp)
{
    const char* names[] = {"VS_117_Sine_2Oct", "VS_120_Saw_2Oct", "VS_123_Square_2Oct", "VS_129_Pulse_2Oct",
                           "VS_130_Triangle_2Oct"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        std::array<float, 2048> table{};
        ASSERT_TRUE(zavrin::decodeWavetableAsset(name, table));
        // The table is exactly one cycle, so harmonic h makes h whole turns over the 2048 samples
        // and needs no window.
        auto harmonic = [&](int h)
        {
            std::complex<double> sum = 0.0;
            for (int n = 0; n < 2048; ++n)
                sum += std::polar(static_cast<double>(table[static_cast<size_t>(n)]),
                                  -2.0 * kPi * h * n / 2048.0);
            return std::abs(sum);
        };
        const double fundamental = harmonic(1);
        // Of the base shapes only the saw has a fourth harmonic, at a quarter of its fundamental.
        EXPECT_GT(harmonic(4), 0.2 * fundamental);
        // A sine with another one two octaves up has harmonics 1 and 4 and no others. The other
        // shapes bring harmonics of their own, so this stricter check cannot apply to them.
        if (std::string(name) == "VS_117_Sine_2Oct")
        {
            // 8 and 12 are the second and third harmonics of the added part, and would show that
            // it is not a sine.
            for (int h : {2, 3, 5, 6, 8, 12})
            {
                EXPECT_LT(harmonic(h), 0.01 * fundamental) << "harmonic " << h;
            }
        }
    }
}

TEST(EmbeddedImpulse, SpringImpulseIsSixSecondsOfTwoDifferentChannelsDecayingIn4Point8Seconds)
{
    int size = 0;
    const char* data = ZavrinImpulsesData::getNamedResource("Spring_verb_wav", size);
    ASSERT_NE(data, nullptr);
    std::unique_ptr<juce::AudioFormatReader> reader(zavrin::sharedAudioFormatManager().createReaderFor(
        std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false)));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    // Six seconds at 48000 Hz. The fixed buffer and loop bounds below rely on this exact length.
    ASSERT_EQ(reader->lengthInSamples, 288000);
    juce::AudioBuffer<float> buffer(2, 288000);
    ASSERT_TRUE(reader->read(&buffer, 0, 288000, 0, true, true));

    double cross = 0.0, leftEnergy = 0.0, rightEnergy = 0.0;
    for (int i = 0; i < 288000; ++i)
    {
        cross += static_cast<double>(buffer.getSample(0, i)) * buffer.getSample(1, i);
        leftEnergy += static_cast<double>(buffer.getSample(0, i)) * buffer.getSample(0, i);
        rightEnergy += static_cast<double>(buffer.getSample(1, i)) * buffer.getSample(1, i);
    }
    // The absolute value also rejects a right channel that is the left one with its sign turned.
    EXPECT_LT(std::fabs(cross) / std::sqrt(leftEnergy * rightEnergy), 0.5);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE(channel);
        const float* x = buffer.getReadPointer(channel);
        // Full scale is 1, so neither channel goes beyond it.
        EXPECT_LE(buffer.getMagnitude(channel, 0, 288000), 1.0f);
        // Reverberation time: a least-squares line through the energy decay curve (integrated
        // backwards) between -5 and -35 dB, extrapolated to 60 dB.
        std::vector<double> remaining(288001, 0.0);
        // remaining[i] is the energy from sample i to the end. The extra last element is 0, so the
        // final sample needs no special case.
        for (int i = 287999; i >= 0; --i)
            remaining[static_cast<size_t>(i)] =
                remaining[static_cast<size_t>(i) + 1] + static_cast<double>(x[i]) * x[i];
        // Running sums for the line fit: the count, time, level, time squared and time times
        // level.
        double n = 0.0, sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
        bool reached = false;
        // The curve cannot rise again, as squares are not negative, so the loop may stop at the
        // first point below -35 dB.
        for (int i = 0; i < 288000 && !reached; ++i)
        {
            // Relative to the total energy, so the curve starts at 0 dB.
            const double db = 10.0 * std::log10(remaining[static_cast<size_t>(i)] / remaining[0]);
            reached = db < -35.0;
            // Leaves out the first 5 dB and the point that ended the search.
            if (db > -5.0 || reached)
                continue;
            const double t = i / 48000.0;
            n += 1.0;
            sumT += t;
            sumL += db;
            sumTT += t * t;
            sumTL += t * db;
        }
        // Makes sure the fit covered the whole range down to -35 dB and not just a part of it.
        ASSERT_TRUE(reached);
        const double slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
        // The slope is in decibels per second and negative; -12.5 gives 60 / 12.5 = 4.8 seconds.
        EXPECT_NEAR(-60.0 / slope, 4.8, 0.05);
    }
}

TEST(EmbeddedImpulse, ShippedResampledSpringResponsesEqualResamplingTheInstalledOne)
{
    std::vector<float> left;
    std::vector<float> right;
    double rate = 0.0;
    ASSERT_TRUE(zavrin::decodeSpringImpulse(left, right, rate));
    // Trimming comes before resampling and takes both channels in one call. The shipped responses
    // match this order, so resampling the untrimmed response would not be expected to agree bit
    // for bit.
    zavrin::trimImpulseLeadIn(left, right, rate);
    for (double processRate : zavrin::kSpringProcessRates)
    {
        SCOPED_TRACE(processRate);
        std::vector<float> shippedLeft;
        std::vector<float> shippedRight;
        ASSERT_TRUE(zavrin::decodeResampledSpringImpulse(processRate, shippedLeft, shippedRight));
        // Bit for bit what the spring would make at run time.
        EXPECT_TRUE(shippedLeft == zavrin::resampleImpulse(left, rate, processRate));
        EXPECT_TRUE(shippedRight == zavrin::resampleImpulse(right, rate, processRate));
        // Five seconds' worth, 240000 samples at 48000 Hz. This also rules out that the equalities
        // above held between two empty vectors.
        EXPECT_GT(shippedLeft.size(), static_cast<std::size_t>(5.0 * processRate));
    }
    std::vector<float> none;
    // A rate without a shipped response is refused, not answered with a neighbouring one. The
    // outputs do not matter here, so one vector stands for both.
    EXPECT_FALSE(zavrin::decodeResampledSpringImpulse(32000.0, none, none));
}
