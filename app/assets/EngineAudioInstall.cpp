#include "app/assets/EngineAudioInstall.h"

#include "app/assets/EmbeddedAudio.h"
#include "engine/effects/ReverbFx.h"
#include "engine/engine/Engine.h"
#include "engine/voices/PercussionLibrary.h"

#include <array>
#include <vector>

namespace zavrin
{

namespace
{

void installLibrary(const std::vector<VoiceLibraryEntry>& library, WavetableBank& tables, SampleBank& samples,
                    EmbeddedAudioInstallResult& result)
{
    for (std::size_t i = 0; i < library.size(); ++i)
        installVoiceLibraryEntry(library[i], static_cast<int>(i), tables, samples, result);
}

// Installs every zone of an instrument into the bank from `firstSlot` on and counts what landed and
// what failed; a failed zone does not stop the others. One decode buffer serves every zone: the
// bank keeps its own converted copy.
void installZones(const SampleInstrument& instrument, int firstSlot, float highpassHz, SampleBank& bank,
                  int& installed, int& failed)
{
    std::vector<float> decoded;
    for (int z = 0; z < instrument.zoneCount; ++z)
    {
        const SampleZone& zone = instrument.zones[z];
        const int slot = firstSlot + z;
        double rate = 0.0;
        // A slot the bank lacks (it was not sized yet) is not worth decoding for.
        if (slot >= 0 && slot < bank.slotCount() && decodeSampleAsset(zone.sampleName, decoded, rate) &&
            bank.installSample(slot, decoded.data(), static_cast<int>(decoded.size()),
                               static_cast<float>(rate), zone.gain, highpassHz))
            ++installed;
        else
            ++failed;
    }
}

} // namespace

void installVoiceLibraryEntry(const VoiceLibraryEntry& entry, int index, WavetableBank& tables,
                              SampleBank& samples, EmbeddedAudioInstallResult& result)
{
    if (entry.kind == VoiceSourceKind::Wavetable)
    {
        // The bank ignores a slot it does not have, so check it here to count it as a failure.
        const int slot = index - 4;
        std::array<float, 2048> table{};
        if (slot < 0 || slot >= tables.slotCount() || !decodeWavetableAsset(entry.assetName, table))
        {
            ++result.wavetablesFailed;
            return;
        }
        tables.installTable(slot, table.data(), static_cast<int>(table.size()), entry.gainTrim);
        ++result.wavetablesInstalled;
        return;
    }
    if (entry.kind != VoiceSourceKind::Sampled || entry.instrument == nullptr)
        return;
    installZones(*entry.instrument, entry.firstSampleSlot, entry.instrument->highpassHz, samples,
                 result.recordingsInstalled, result.recordingsFailed);
}

void installPercussionRecordings(SampleBank& percussion, EmbeddedAudioInstallResult& result)
{
    for (const PercussionLibraryEntry& entry : percussionLibrary())
    {
        if (entry.instrument != nullptr)
            installZones(*entry.instrument, entry.firstSampleSlot, 0.0f, percussion,
                         result.percussionInstalled, result.percussionFailed);
    }
}

bool installEmbeddedSpringImpulse(ReverbFx& reverb)
{
    if (reverb.spring == nullptr || reverb.spring->hasInstalledImpulse())
        return false;
    std::vector<float> left;
    std::vector<float> right;
    double rate = 0.0;
    if (!decodeSpringImpulse(left, right, rate) || rate <= 0.0)
        return false;
    return reverb.installSpringImpulse(left.data(), right.data(), static_cast<int>(left.size()), rate);
}

EmbeddedAudioInstallResult installEmbeddedAudio(Engine& engine)
{
    EmbeddedAudioInstallResult result;
    installLibrary(voice1Library(), engine.voice1Wavetables, engine.voice1Samples, result);
    installLibrary(voice2Library(), engine.voice2Wavetables, engine.voice2Samples, result);
    installPercussionRecordings(engine.percussionSamples, result);
    result.springImpulseInstalled = installEmbeddedSpringImpulse(engine.effects.reverb);
    result.springImpulsePresent =
        engine.effects.reverb.spring != nullptr && engine.effects.reverb.spring->hasInstalledImpulse();
    return result;
}

} // namespace zavrin
