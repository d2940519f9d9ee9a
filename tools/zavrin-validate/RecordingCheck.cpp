// zavrin-recording-check: judges recordings of the plug-in made in a real host (WAV files as jack_rec
// writes them), with the validator's measures.
//
//     zavrin-recording-check chord <recording.wav>
//         the recording (started before the press) holds no NaN or infinity, and from the press on
//         sounds the pitch classes of chord pad 1 of the bank a new instance starts with;
//     zavrin-recording-check transport <stopped.wav> <rolling.wav>
//         the phrase stays quiet while the host's transport stands and plays while it rolls;
//     zavrin-recording-check tempo <first.wav> <first bpm> <second.wav> <second bpm>
//         the rhythm of the second recording runs faster than the first by the ratio of the tempi.
//
// Prints what it measured; exits 0 when the recordings pass, 1 when they do not, 64 on bad usage.
//
// jack_rec writes integer samples: a NaN or infinity the plug-in sent arrives as a full-scale
// sample (libsndfile turns them into the most negative integer), and the plug-in's limiter keeps
// every honest sample near -1 dBFS, so any sample at full scale counts as one.

#include "SignalChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{

struct Recording
{
    double sampleRate = 0.0;
    int channels = 0;
    std::vector<float> mono;
    std::size_t nonFinite = 0; // NaN, infinity, or full-scale integer samples standing for them
    float peak = 0.0f;
};

std::uint32_t littleEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

bool readWav(const std::string& path, Recording& recording, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a WAV file";
        return false;
    }
    int format = 0;
    int bits = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::size_t size = littleEndian(bytes.data() + at + 4, 4);
        const unsigned char* body = bytes.data() + at + 8;
        const std::size_t available = std::min(size, bytes.size() - at - 8);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && available >= 16)
        {
            format = static_cast<int>(littleEndian(body, 2));
            recording.channels = static_cast<int>(littleEndian(body + 2, 2));
            recording.sampleRate = littleEndian(body + 4, 4);
            bits = static_cast<int>(littleEndian(body + 14, 2));
            if (format == 0xFFFE && available >= 26)
                format = static_cast<int>(littleEndian(body + 24, 2));
        }
        else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            data = body;
            dataSize = available;
        }
        at += 8 + size + (size & 1);
    }
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == 3 && bits == 32;
    if (data == nullptr || recording.channels < 1 || recording.sampleRate <= 0.0 || (!pcm && !floats))
    {
        error =
            "unsupported WAV format " + std::to_string(format) + " with " + std::to_string(bits) + " bits";
        return false;
    }
    const int width = bits / 8;
    const std::size_t frames = dataSize / static_cast<std::size_t>(width * recording.channels);
    recording.mono.assign(frames, 0.0f);
    for (std::size_t f = 0; f < frames; ++f)
    {
        double sum = 0.0;
        for (int c = 0; c < recording.channels; ++c)
        {
            const unsigned char* at =
                data + (f * static_cast<std::size_t>(recording.channels) + static_cast<std::size_t>(c)) *
                           static_cast<std::size_t>(width);
            float sample = 0.0f;
            bool fullScale = false;
            if (floats)
            {
                const std::uint32_t raw = littleEndian(at, 4);
                std::memcpy(&sample, &raw, 4);
            }
            else
            {
                const std::uint32_t raw = littleEndian(at, width) << (32 - bits);
                const auto value = static_cast<std::int32_t>(raw);
                fullScale = value == INT32_MIN;
                sample = static_cast<float>(static_cast<double>(value) / 2147483648.0);
            }
            if (!std::isfinite(sample) || fullScale)
            {
                ++recording.nonFinite;
                continue;
            }
            recording.peak = std::max(recording.peak, std::fabs(sample));
            sum += sample;
        }
        recording.mono[f] = static_cast<float>(sum / recording.channels);
    }
    return true;
}

double decibels(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -300.0;
}

// Reads a recording and prints what it holds; fails on NaN or infinity and, when `mustSound`, on a
// recording that is silent as a whole.
bool load(const std::string& path, Recording& recording, bool mustSound = true)
{
    std::string error;
    if (!readWav(path, recording, error))
    {
        std::printf("FAIL %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    const double level = zavrin::validate::rmsOf(recording.mono.data(), recording.mono.size());
    std::printf("%s: %.2f s at %.0f Hz, %d channels, level %.1f dBFS, peak %.1f dBFS, %zu NaN or infinite\n",
                path.c_str(), static_cast<double>(recording.mono.size()) / recording.sampleRate,
                recording.sampleRate, recording.channels, decibels(level), decibels(recording.peak),
                recording.nonFinite);
    bool ok = true;
    if (recording.nonFinite > 0)
    {
        std::printf("FAIL %s: %zu samples are NaN or infinite\n", path.c_str(), recording.nonFinite);
        ok = false;
    }
    if (mustSound && level < 1.0e-3)
    {
        std::printf("FAIL %s: silent\n", path.c_str());
        ok = false;
    }
    return ok;
}

// Where the press begins in a recording that started before it: the first sample within 20 dB of the
// recording's peak, or none when nothing sounds.
std::optional<std::size_t> pressOnset(const Recording& recording)
{
    if (recording.peak < 1.0e-3f)
        return std::nullopt;
    const float threshold = recording.peak * 0.1f;
    const auto found = std::find_if(recording.mono.begin(), recording.mono.end(),
                                    [threshold](float sample) { return std::fabs(sample) >= threshold; });
    if (found == recording.mono.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - recording.mono.begin());
}

int checkChord(const std::string& path)
{
    Recording recording;
    if (!load(path, recording, false))
        return 1;
    // The recording starts before the press, and the chord's sound fades while it is held: the pitches
    // are measured from half a second after the press, past the attack, for a second and a half.
    const std::vector<int> expected = zavrin::validate::firstChordPadPitchClasses();
    const std::optional<std::size_t> onset = pressOnset(recording);
    const auto afterOnset = [&](double seconds)
    {
        return std::min(recording.mono.size(),
                        *onset + static_cast<std::size_t>(seconds * recording.sampleRate));
    };
    if (!onset || afterOnset(2.0) - afterOnset(0.5) < static_cast<std::size_t>(recording.sampleRate))
    {
        std::printf("FAIL %s: %s\n", path.c_str(),
                    onset ? "less than 1.5 s of the chord after its press was recorded" : "silent");
        return 1;
    }
    const std::vector<float> middle(recording.mono.begin() + static_cast<std::ptrdiff_t>(afterOnset(0.5)),
                                    recording.mono.begin() + static_cast<std::ptrdiff_t>(afterOnset(2.0)));
    const double level = zavrin::validate::rmsOf(middle.data(), middle.size());
    std::printf("the press at %.2f s; from 0.5 s after it: level %.1f dBFS\n",
                static_cast<double>(*onset) / recording.sampleRate, decibels(level));
    if (level < 1.0e-3)
    {
        std::printf("FAIL %s: silent after the press\n", path.c_str());
        return 1;
    }
    const auto profile = zavrin::validate::pitchClassProfile(middle, recording.sampleRate);
    std::string why;
    if (!zavrin::validate::pitchClassesSound(profile, expected, why))
    {
        std::printf("FAIL %s: chord pad 1: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    std::printf("PASS %s: sounds chord pad 1 (", path.c_str());
    for (const int pitchClass : zavrin::validate::strongestPitchClasses(profile, expected.size()))
        std::printf(" %s", zavrin::validate::pitchClassName(pitchClass));
    std::printf(" )\n");
    return 0;
}

int checkTransport(const std::string& stoppedPath, const std::string& rollingPath)
{
    Recording stopped;
    Recording rolling;
    std::string error;
    if (!readWav(stoppedPath, stopped, error) || !load(rollingPath, rolling))
    {
        std::printf("FAIL: %s\n", error.empty() ? "the rolling recording" : error.c_str());
        return 1;
    }
    // The phrase waits while the transport stands: at least 30 dB quieter than while it rolls.
    const double quiet = zavrin::validate::rmsOf(stopped.mono.data(), stopped.mono.size());
    const double playing = zavrin::validate::rmsOf(rolling.mono.data(), rolling.mono.size());
    std::printf("transport stopped: %.1f dBFS, rolling: %.1f dBFS\n", decibels(quiet), decibels(playing));
    if (stopped.nonFinite > 0 || quiet > playing * 0.0316)
    {
        std::printf("FAIL: the phrase plays while the transport stands\n");
        return 1;
    }
    std::printf("PASS: the phrase waits for the transport and plays while it rolls\n");
    return 0;
}

int checkTempo(const std::string& firstPath, double firstBpm, const std::string& secondPath, double secondBpm)
{
    Recording first;
    Recording second;
    const bool loaded = load(firstPath, first) && load(secondPath, second);
    if (!loaded || firstBpm <= 0.0 || secondBpm <= 0.0 || first.sampleRate != second.sampleRate)
        return 1;
    // An instrument keeping its own tempo gives a factor of 1; one following the host, the ratio of
    // the tempi.
    const double expected = secondBpm / firstBpm;
    double match = 0.0;
    const double measured =
        zavrin::validate::rhythmSpeedRatio(first.mono, second.mono, first.sampleRate, 0.5, 2.5, match);
    std::printf(
        "the rhythm at %.1f bpm runs %.3f times as fast as at %.1f bpm (match %.2f); the tempi: %.3f\n",
        secondBpm, measured, firstBpm, match, expected);
    if (measured <= 0.0 || std::fabs(measured / expected - 1.0) > 0.05)
    {
        std::printf("FAIL: the phrase does not follow the tempo\n");
        return 1;
    }
    std::printf("PASS: the phrase follows the tempo\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "chord")
        return checkChord(args[1]);
    if (args.size() == 3 && args[0] == "transport")
        return checkTransport(args[1], args[2]);
    if (args.size() == 5 && args[0] == "tempo")
        return checkTempo(args[1], std::atof(args[2].c_str()), args[3], std::atof(args[4].c_str()));
    std::fprintf(stderr,
                 "usage: zavrin-recording-check chord <wav> | transport <stopped wav> <rolling wav> | "
                 "tempo <wav> <bpm> <wav> <bpm>\n");
    return 64;
}
