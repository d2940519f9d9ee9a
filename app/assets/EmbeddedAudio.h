#pragma once

// Decoding of the audio embedded in the program (recordings, wavetables, the spring impulse) into
// floats, for installation into the engine's banks and reverb. Runs on the thread that prepares the
// processor, never on the audio thread.

#include <array>
#include <string>
#include <vector>

namespace juce
{
class AudioFormatManager;
}

namespace zavrin
{

// One process-wide format manager with the basic formats (WAV, AIFF, FLAC, ...), made on first use.
juce::AudioFormatManager& sharedAudioFormatManager();

// Decodes a block of encoded audio (any registered format) into the samples of its first channel and
// its sample rate, straight into out (whose storage is reused when large enough). False, leaving out
// and sampleRate alone, when no format can read the block or it holds no samples; false with out
// emptied when reading fails part way. Every call decodes anew; nothing is cached.
bool decodeEmbeddedAudioMaybeMemoized(const char* data, int size, std::vector<float>& out,
                                      double& sampleRate);

// A lookup of one resource namespace: the bytes of a resource and their count, or null.
using EmbeddedResourceLookup = const char* (*)(const char* resourceName, int& size);

// A recording by its base name ("Marimba_C3_v1"): looked up with "_flac" added, then with "_wav"
// added. False when neither exists or decoding fails.
bool decodeSampleAsset(const char* sampleName, std::vector<float>& out, double& sampleRate);
bool decodeSampleAsset(EmbeddedResourceLookup lookup, const char* sampleName, std::vector<float>& out,
                       double& sampleRate);

// A single-cycle wavetable by its name ("VS_035_WmBell"), looked up with "_wav" added. True only when
// it decodes to exactly 2048 samples, which are then copied into out; otherwise out is unchanged.
bool decodeWavetableAsset(const std::string& assetName, std::array<float, 2048>& out);
bool decodeWavetableAsset(EmbeddedResourceLookup lookup, const std::string& assetName,
                          std::array<float, 2048>& out);

// A stereo recording by its full resource name ("Spring_verb_wav"): the first two channels, a mono
// file copied into both. False, with the outputs unchanged, when the name is absent, no format can
// read it, or it holds no samples or no channels.
bool decodeStereoAsset(EmbeddedResourceLookup lookup, const char* resourceName, std::vector<float>& left,
                       std::vector<float>& right, double& sampleRate);

// The spring reverb's recorded response, "Spring_verb_wav" among the impulses.
bool decodeSpringImpulse(std::vector<float>& left, std::vector<float>& right, double& sampleRate);

// The same response trimmed and resampled to one of the spring's process rates (kSpringProcessRates),
// "Spring_verb_24000_wav" for 24 kHz. False for a rate that was not shipped.
bool decodeResampledSpringImpulse(double processRate, std::vector<float>& left, std::vector<float>& right);

} // namespace zavrin
