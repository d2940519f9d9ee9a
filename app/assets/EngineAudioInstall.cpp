#include "app/assets/EngineAudioInstall.h"

#include "app/assets/EmbeddedAudio.h"
#include "engine/effects/ReverbFx.h"
#include "engine/effects/ReverbSpring.h"
#include "engine/engine/Engine.h"
#include "engine/voices/PercussionLibrary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace zavrin
{

namespace
{

// The decoded material of every engine in the process. Entries are weak: a recording or table lives
// as long as some bank holds it, and the last bank to let go frees it.
struct SharedMaterial
{
    std::mutex lock;
    std::map<std::string, std::weak_ptr<const SampleRecording>> recordings;
    std::map<std::string, std::weak_ptr<const WavetableBank::Slot>> tables;
};

SharedMaterial& sharedMaterial()
{
    static SharedMaterial material;
    return material;
}

// What a cached piece of material was made from, bit for bit.
std::string materialKey(const char* name, float a, float b)
{
    std::string key = name != nullptr ? name : "";
    for (float v : {a, b})
    {
        key += '|';
        key += std::to_string(std::bit_cast<std::uint32_t>(v));
    }
    return key;
}

// One recording to decode and place in a bank slot, or one wavetable.
struct InstallJob
{
    std::string key;
    const char* name = nullptr;
    float gain = 1.0f;
    float highpassHz = 0.0f; // recordings only
    bool table = false;
    std::shared_ptr<const SampleRecording> recording;
    std::shared_ptr<const WavetableBank::Slot> tables;
};

struct Placement
{
    std::size_t job = 0;
    SampleBank* bank = nullptr;
    WavetableBank* tableBank = nullptr;
    int slot = 0;
    int* installed = nullptr;
    int* failed = nullptr;
};

// The jobs of one installation: each distinct piece of material once, placed in as many slots as
// ask for it.
struct InstallPlan
{
    std::vector<InstallJob> jobs;
    std::vector<Placement> placements;
    std::map<std::string, std::size_t> byKey;

    std::size_t jobFor(InstallJob job)
    {
        const auto found = byKey.find(job.key);
        if (found != byKey.end())
            return found->second;
        byKey.emplace(job.key, jobs.size());
        jobs.push_back(std::move(job));
        return jobs.size() - 1;
    }

    void addZones(const SampleInstrument& instrument, int firstSlot, float highpassHz, SampleBank& bank,
                  int& installed, int& failed)
    {
        for (int z = 0; z < instrument.zoneCount; ++z)
        {
            const SampleZone& zone = instrument.zones[z];
            const int slot = firstSlot + z;
            // A slot the bank lacks (it was not sized yet) is not worth decoding for.
            if (slot < 0 || slot >= bank.slotCount())
            {
                ++failed;
                continue;
            }
            InstallJob job;
            job.key = materialKey(zone.sampleName, zone.gain, highpassHz);
            job.name = zone.sampleName;
            job.gain = zone.gain;
            job.highpassHz = highpassHz;
            placements.push_back({jobFor(std::move(job)), &bank, nullptr, slot, &installed, &failed});
        }
    }

    void addEntry(const VoiceLibraryEntry& entry, int index, WavetableBank& tables, SampleBank& samples,
                  EmbeddedAudioInstallResult& result)
    {
        if (entry.kind == VoiceSourceKind::Wavetable)
        {
            // The bank ignores a slot it does not have, so check it here to count it as a failure.
            const int slot = index - 4;
            if (slot < 0 || slot >= tables.slotCount())
            {
                ++result.wavetablesFailed;
                return;
            }
            InstallJob job;
            job.key = "table:" + materialKey(entry.assetName.c_str(), entry.gainTrim, 0.0f);
            job.name = entry.assetName.c_str();
            job.gain = entry.gainTrim;
            job.table = true;
            placements.push_back({jobFor(std::move(job)), nullptr, &tables, slot, &result.wavetablesInstalled,
                                  &result.wavetablesFailed});
            return;
        }
        if (entry.kind == VoiceSourceKind::Sampled && entry.instrument != nullptr)
            addZones(*entry.instrument, entry.firstSampleSlot, entry.instrument->highpassHz, samples,
                     result.recordingsInstalled, result.recordingsFailed);
    }
};

void decode(InstallJob& job, std::vector<float>& buffer)
{
    if (job.table)
    {
        std::array<float, 2048> table{};
        if (decodeWavetableAsset(job.name, table))
            job.tables = WavetableBank::makeTable(table.data(), static_cast<int>(table.size()), job.gain);
        return;
    }
    double rate = 0.0;
    if (decodeSampleAsset(job.name, buffer, rate))
        job.recording = makeSampleRecording(buffer.data(), static_cast<int>(buffer.size()),
                                            static_cast<float>(rate), job.gain, job.highpassHz);
}

// Takes what the process already holds, decodes the rest on a few threads (the decoders only read
// the embedded bytes and the shared format manager), publishes it for later installations and
// places everything in its slots.
void runPlan(InstallPlan& plan)
{
    SharedMaterial& shared = sharedMaterial();
    std::vector<std::size_t> missing;
    {
        const std::lock_guard<std::mutex> hold(shared.lock);
        for (std::size_t i = 0; i < plan.jobs.size(); ++i)
        {
            InstallJob& job = plan.jobs[i];
            if (job.table)
            {
                const auto found = shared.tables.find(job.key);
                job.tables = found != shared.tables.end() ? found->second.lock() : nullptr;
                if (job.tables == nullptr)
                    missing.push_back(i);
            }
            else
            {
                const auto found = shared.recordings.find(job.key);
                job.recording = found != shared.recordings.end() ? found->second.lock() : nullptr;
                if (job.recording == nullptr)
                    missing.push_back(i);
            }
        }
    }

    std::atomic<std::size_t> next{0};
    const auto work = [&]
    {
        std::vector<float> buffer; // one decode buffer per thread, reused for every recording
        for (std::size_t n = next++; n < missing.size(); n = next++)
            decode(plan.jobs[missing[n]], buffer);
    };
    const unsigned helpers =
        std::min<unsigned>(3u, std::max(1u, std::thread::hardware_concurrency()) - 1u);
    std::vector<std::thread> threads;
    if (missing.size() > 8)
    {
        try
        {
            for (unsigned t = 0; t < helpers; ++t)
                threads.emplace_back(work);
        }
        catch (const std::system_error&)
        {
            // Fewer helpers than hoped: the calling thread decodes what they leave.
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();

    {
        // Another engine may have published the same material meanwhile: keep one copy.
        const std::lock_guard<std::mutex> hold(shared.lock);
        for (std::size_t i : missing)
        {
            InstallJob& job = plan.jobs[i];
            if (job.table && job.tables != nullptr)
            {
                auto& entry = shared.tables[job.key];
                if (auto existing = entry.lock())
                    job.tables = std::move(existing);
                else
                    entry = job.tables;
            }
            else if (!job.table && job.recording != nullptr)
            {
                auto& entry = shared.recordings[job.key];
                if (auto existing = entry.lock())
                    job.recording = std::move(existing);
                else
                    entry = job.recording;
            }
        }
    }

    for (const Placement& place : plan.placements)
    {
        const InstallJob& job = plan.jobs[place.job];
        bool ok = false;
        if (place.tableBank != nullptr && job.tables != nullptr)
        {
            place.tableBank->installShared(place.slot, job.tables);
            ok = true;
        }
        else if (place.bank != nullptr)
        {
            ok = place.bank->installRecording(place.slot, job.recording);
        }
        ++*(ok ? place.installed : place.failed);
    }
}

} // namespace

void installVoiceLibraryEntry(const VoiceLibraryEntry& entry, int index, WavetableBank& tables,
                              SampleBank& samples, EmbeddedAudioInstallResult& result)
{
    InstallPlan plan;
    plan.addEntry(entry, index, tables, samples, result);
    runPlan(plan);
}

void installPercussionRecordings(SampleBank& percussion, EmbeddedAudioInstallResult& result)
{
    InstallPlan plan;
    for (const PercussionLibraryEntry& entry : percussionLibrary())
        if (entry.instrument != nullptr)
            plan.addZones(*entry.instrument, entry.firstSampleSlot, 0.0f, percussion, result.percussionInstalled,
                          result.percussionFailed);
    runPlan(plan);
}

std::size_t sharedMaterialBytes()
{
    SharedMaterial& shared = sharedMaterial();
    const std::lock_guard<std::mutex> hold(shared.lock);
    std::size_t bytes = 0;
    for (const auto& [key, weak] : shared.recordings)
        if (const auto recording = weak.lock())
            bytes += recording->pcm.size() * sizeof(std::int16_t);
    for (const auto& [key, weak] : shared.tables)
        if (weak.lock() != nullptr)
            bytes += sizeof(WavetableBank::Slot);
    return bytes;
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
    // The copy shipped at the running rate spares the resampling; other rates resample as usual.
    std::vector<float> resampledLeft;
    std::vector<float> resampledRight;
    const double processRate = springProcessRate(reverb.sampleRate);
    if (reverb.sampleRate > 0.0 && decodeResampledSpringImpulse(processRate, resampledLeft, resampledRight))
        reverb.spring->installResampledImpulse(processRate, resampledLeft.data(), resampledRight.data(),
                                               static_cast<int>(resampledLeft.size()));
    return reverb.installSpringImpulse(left.data(), right.data(), static_cast<int>(left.size()), rate);
}

EmbeddedAudioInstallResult installEmbeddedAudio(Engine& engine)
{
    EmbeddedAudioInstallResult result;
    // One plan for everything, so the decoding threads share out the whole of it.
    InstallPlan plan;
    const auto addLibrary = [&](const std::vector<VoiceLibraryEntry>& library, WavetableBank& tables,
                                SampleBank& samples)
    {
        for (std::size_t i = 0; i < library.size(); ++i)
            plan.addEntry(library[i], static_cast<int>(i), tables, samples, result);
    };
    addLibrary(voice1Library(), engine.voice1Wavetables, engine.voice1Samples);
    addLibrary(voice2Library(), engine.voice2Wavetables, engine.voice2Samples);
    for (const PercussionLibraryEntry& entry : percussionLibrary())
        if (entry.instrument != nullptr)
            plan.addZones(*entry.instrument, entry.firstSampleSlot, 0.0f, engine.percussionSamples,
                          result.percussionInstalled, result.percussionFailed);
    runPlan(plan);
    result.springImpulseInstalled = installEmbeddedSpringImpulse(engine.effects.reverb);
    result.springImpulsePresent =
        engine.effects.reverb.spring != nullptr && engine.effects.reverb.spring->hasInstalledImpulse();
    return result;
}

} // namespace zavrin
