/*
 * Turns encoded audio held in memory into float samples. Single-channel material takes one path:
 * the sample and wavetable functions fetch bytes through a lookup and hand them to
 * decodeEmbeddedAudioMaybeMemoized. Two-channel material takes the other, decodeStereoAsset, which
 * both spring functions call with names of impulses. Each decode builds its own reader, and the
 * shared format manager is the one object that outlives a call. Failures come back as false, and a
 * sample rate is written only after the samples have been read.
 */
#include "app/assets/EmbeddedAudio.h"

#include "resources/ZavrinImpulsesData.h"
#include "resources/ZavrinSamplesData.h"
#include "resources/ZavrinWavetablesData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace zavrin
{

juce::AudioFormatManager& sharedAudioFormatManager()
{
    struct Formats
    {
        juce::AudioFormatManager manager;
        // Registering in the constructor makes it part of the static's initialisation, so no
        // caller can get the manager before its formats are in place.
        Formats() { manager.registerBasicFormats(); }
    };
    static Formats formats; // made once, safely, by whichever thread asks first
    return formats.manager;
}

bool decodeEmbeddedAudioMaybeMemoized(const char* data, int size, std::vector<float>& out, double& sampleRate)
{
    // Must come before the cast to size_t below, which would turn a negative size into a huge one.
    if (data == nullptr || size <= 0)
        return false;
    auto& formats = sharedAudioFormatManager();
    // The stream reads the embedded bytes in place; each format that declines rewinds it for the next.
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(
        std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false)));
    if (reader == nullptr)
        return false;
    const juce::int64 length = reader->lengthInSamples;
    // The read takes its sample count as an int, so a longer recording is refused here rather than
    // cut short by the cast.
    if (length <= 0 || length > std::numeric_limits<int>::max())
        return false;
    try
    {
        // Straight into the caller's buffer, which a caller decoding many recordings reuses. The
        // first channel only: a stereo recording becomes its left channel.
        out.resize(static_cast<std::size_t>(length));
        float* destination = out.data();
        // By now out has its new length and its old samples are gone, so a failed read empties it
        // rather than leave partial audio behind.
        if (!reader->read(&destination, 1, 0, static_cast<int>(length)))
        {
            out.clear();
            return false;
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    sampleRate = reader->sampleRate;
    return true;
}

bool decodeStereoAsset(EmbeddedResourceLookup lookup, const char* resourceName, std::vector<float>& left,
                       std::vector<float>& right, double& sampleRate)
{
    if (lookup == nullptr || resourceName == nullptr)
        return false;
    int size = 0;
    const char* data = lookup(resourceName, size);
    if (data == nullptr || size <= 0)
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader(sharedAudioFormatManager().createReaderFor(
        std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false)));
    if (reader == nullptr || reader->numChannels < 1)
        return false;
    const juce::int64 length = reader->lengthInSamples;
    if (length <= 0 || length > std::numeric_limits<int>::max())
        return false;
    try
    {
        const int frames = static_cast<int>(length);
        juce::AudioBuffer<float> buffer(2, frames);
        // With one channel in the file the reader leaves the second buffer channel alone.
        if (!reader->read(&buffer, 0, frames, 0, true, reader->numChannels > 1))
            return false;
        const float* l = buffer.getReadPointer(0);
        const float* r = reader->numChannels > 1 ? buffer.getReadPointer(1) : l;
        // Both copies are complete before either swap. If an allocation throws, left and right
        // still hold what the caller had, and they never end up with different lengths.
        std::vector<float> newLeft(l, l + frames);
        std::vector<float> newRight(r, r + frames);
        left.swap(newLeft);
        right.swap(newRight);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    sampleRate = reader->sampleRate;
    return true;
}

bool decodeSpringImpulse(std::vector<float>& left, std::vector<float>& right, double& sampleRate)
{
    return decodeStereoAsset(&ZavrinImpulsesData::getNamedResource, "Spring_verb_wav", left, right,
                             sampleRate);
}

bool decodeResampledSpringImpulse(double processRate, std::vector<float>& left, std::vector<float>& right)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // upper bound keeps the cast to long in range.
    if (!(processRate > 0.0 && processRate < 1e6))
        return false;
    const std::string name = "Spring_verb_" + std::to_string(static_cast<long>(processRate)) + "_wav";
    double rate = 0.0;
    std::vector<float> newLeft;
    std::vector<float> newRight;
    // The name carries only the whole part of the rate, so the decoded rate has to confirm the
    // match: 24000.5 would find the 24000 resource, then fail here because 24000 differs from
    // 24000.5. Decoding into locals keeps the caller's vectors untouched in that case.
    if (!decodeStereoAsset(&ZavrinImpulsesData::getNamedResource, name.c_str(), newLeft, newRight, rate) ||
        rate != processRate)
        return false;
    left.swap(newLeft);
    right.swap(newRight);
    return true;
}

bool decodeSampleAsset(EmbeddedResourceLookup lookup, const char* sampleName, std::vector<float>& out,
                       double& sampleRate)
{
    if (lookup == nullptr || sampleName == nullptr)
        return false;
    int size = 0;
    // The "_wav" name is tried only when this lookup returns null; a "_flac" resource that is
    // found but fails to decode is not retried as WAV.
    const char* data = lookup((std::string(sampleName) + "_flac").c_str(), size);
    if (data == nullptr)
        data = lookup((std::string(sampleName) + "_wav").c_str(), size);
    if (data == nullptr)
        return false;
    // The suffix only served to find the bytes; the format is recognised from their content.
    return decodeEmbeddedAudioMaybeMemoized(data, size, out, sampleRate);
}

bool decodeSampleAsset(const char* sampleName, std::vector<float>& out, double& sampleRate)
{
    return decodeSampleAsset(&ZavrinSamplesData::getNamedResource, sampleName, out, sampleRate);
}

bool decodeWavetableAsset(EmbeddedResourceLookup lookup, const std::string& assetName,
                          std::array<float, 2048>& out)
{
    if (lookup == nullptr)
        return false;
    int size = 0;
    const char* data = lookup((assetName + "_wav").c_str(), size);
    if (data == nullptr)
        return false;
    std::vector<float> samples;
    double sampleRate = 0.0;
    // The length is known only after decoding, hence the temporary vector. The exact match lets
    // the copy below fill the array without overrunning it or leaving old values at its end: 2047
    // or 4096 samples are both refused.
    if (!decodeEmbeddedAudioMaybeMemoized(data, size, samples, sampleRate) || samples.size() != out.size())
        return false;
    std::copy(samples.begin(), samples.end(), out.begin());
    return true;
}

bool decodeWavetableAsset(const std::string& assetName, std::array<float, 2048>& out)
{
    return decodeWavetableAsset(&ZavrinWavetablesData::getNamedResource, assetName, out);
}

} // namespace zavrin
