#include "app/assets/EngineAudioInstall.h"

#include "app/assets/EmbeddedAudio.h"
#include "app/assets/FlacRecordings.h"
#include "app/assets/MaterialCache.h"
#include "engine/effects/ReverbFx.h"
#include "engine/effects/ReverbSpring.h"
#include "engine/engine/Engine.h"
#include "engine/voices/PercussionLibrary.h"
#include "resources/MaterialBuildKey.h"
#include "resources/ZavrinImpulsesData.h"
#include "resources/ZavrinSamplesData.h"
#include "resources/ZavrinWavetablesData.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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
    // The mapped cache file, while some recording taken from it lives.
    std::weak_ptr<const MaterialCacheFile> cache;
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

// The lookups a plan reads from: the ones handed in, else the program's own resources.
struct Lookups
{
    EmbeddedResourceLookup recordings = &ZavrinSamplesData::getNamedResource;
    EmbeddedResourceLookup wavetables = &ZavrinWavetablesData::getNamedResource;
    EmbeddedResourceLookup impulses = &ZavrinImpulsesData::getNamedResource;
    // Material of the program's own resources is shared between the engines of the process;
    // material read through other lookups is the caller's alone.
    bool shared = true;

    Lookups() = default;
    explicit Lookups(const EmbeddedAudioSources& sources) : shared(sources.programOwn())
    {
        if (sources.recordings != nullptr)
            recordings = sources.recordings;
        if (sources.wavetables != nullptr)
            wavetables = sources.wavetables;
        if (sources.impulses != nullptr)
            impulses = sources.impulses;
    }
};

enum class JobOutcome
{
    notDecoded,  // taken from the shared material, or not tried
    decoded,
    notFound,    // no resource of that name
    undecodable, // present, but no format reads it, it is empty, or (a table) not 2048 samples long
};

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
    JobOutcome outcome = JobOutcome::notDecoded;
    // A recording's FLAC stream and the length its header declares, when it has one.
    const char* flac = nullptr;
    int flacSize = 0;
    int flacLength = 0;
};

struct Placement
{
    std::size_t job = 0;
    SampleBank* bank = nullptr;
    WavetableBank* tableBank = nullptr;
    int slot = 0;
    int* installed = nullptr;
    int* failed = nullptr;
    bool ok = false; // set when placed
};

// The jobs of one installation: each distinct piece of material once, placed in as many slots as
// ask for it.
struct InstallPlan
{
    std::vector<InstallJob> jobs;
    std::vector<Placement> placements;
    std::map<std::string, std::size_t> byKey;
    // Slots already dealt with (filled, or given up), which the plan leaves out; none when empty.
    std::function<bool(const void* bank, int slot)> skip;
    // Slots a bank did not have (it was not sized yet); counted as failed.
    int unsizedSlots = 0;

    bool skipped(const void* bank, int slot) const { return skip && skip(bank, slot); }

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
                ++unsizedSlots;
                continue;
            }
            if (skipped(&bank, slot))
                continue;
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
                ++unsizedSlots;
                return;
            }
            if (skipped(&tables, slot))
                return;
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

bool resourcePresent(EmbeddedResourceLookup lookup, const std::string& name)
{
    int size = 0;
    return lookup(name.c_str(), size) != nullptr;
}

// The material key of every recording the program's libraries and percussion play, sorted: what a
// cache file holds.
const std::vector<std::string>& programRecordingKeys()
{
    static const std::vector<std::string> keys = []
    {
        std::vector<std::string> all;
        const auto addInstrument = [&](const SampleInstrument& instrument, float highpassHz)
        {
            for (int z = 0; z < instrument.zoneCount; ++z)
                all.push_back(materialKey(instrument.zones[z].sampleName, instrument.zones[z].gain, highpassHz));
        };
        for (const auto* library : {&voice1Library(), &voice2Library()})
            for (const VoiceLibraryEntry& entry : *library)
                if (entry.kind == VoiceSourceKind::Sampled && entry.instrument != nullptr)
                    addInstrument(*entry.instrument, entry.instrument->highpassHz);
        for (const PercussionLibraryEntry& entry : percussionLibrary())
            if (entry.instrument != nullptr)
                addInstrument(*entry.instrument, 0.0f);
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return keys;
}

// The key of this build's cache file: the embedded recordings, how they are stored, and what is
// made of them (every recording's name, gain and high-pass).
std::uint64_t materialCacheKey()
{
    static const std::uint64_t key = []
    {
        std::uint64_t hash = materialHash(std::to_string(kMaterialBuildKey) + "/" + std::to_string(kMaterialCacheFormat));
        for (const std::string& k : programRecordingKeys())
            hash = materialHash(k + "\n", hash);
        return hash;
    }();
    return key;
}

} // namespace

std::string materialCachePath()
{
    const std::string folder = materialCacheFolder();
    if (folder.empty())
        return {};
    char name[48];
    std::snprintf(name, sizeof(name), "/material-%016llx.bin", static_cast<unsigned long long>(materialCacheKey()));
    return folder + name;
}

namespace
{

// The cache file of this build, mapped: the one already mapped in the process, else the file on
// disk when it checks out. Called with the shared material's lock held.
std::shared_ptr<const MaterialCacheFile> openMaterialCache(SharedMaterial& shared)
{
    if (auto mapped = shared.cache.lock())
        return mapped;
    const std::string path = materialCachePath();
    auto file = path.empty() ? nullptr : MaterialCacheFile::open(path, materialCacheKey());
    shared.cache = file;
    return file;
}

// Writes every recording of the program into a new cache file and maps it, when all of them are
// at hand (in the plan or the shared material) and none came from a cache. Older builds' files in
// the folder go. Null when the file could not be written or mapped. Lock held.
std::shared_ptr<const MaterialCacheFile> writeMaterialCache(SharedMaterial& shared, const InstallPlan& plan)
{
    const std::string path = materialCachePath();
    if (path.empty())
        return nullptr;
    std::vector<std::pair<std::string, std::shared_ptr<const SampleRecording>>> recordings;
    recordings.reserve(programRecordingKeys().size());
    for (const std::string& key : programRecordingKeys())
    {
        std::shared_ptr<const SampleRecording> recording;
        if (const auto job = plan.byKey.find(key); job != plan.byKey.end())
            recording = plan.jobs[job->second].recording;
        if (recording == nullptr)
            if (const auto found = shared.recordings.find(key); found != shared.recordings.end())
                recording = found->second.lock();
        if (recording == nullptr)
            return nullptr;
        recordings.emplace_back(key, std::move(recording));
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error || !MaterialCacheFile::write(path, materialCacheKey(), recordings))
        return nullptr;
    // Files of other builds would only fill the disk: the processes that map them keep their pages.
    const std::string ownName = std::filesystem::path(path).filename().string();
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path(), error))
    {
        const std::string name = item.path().filename().string();
        if (name != ownName && name.rfind("material-", 0) == 0 && name.find(".bin") != std::string::npos)
            std::filesystem::remove(item.path(), error);
    }
    auto file = MaterialCacheFile::open(path, materialCacheKey());
    shared.cache = file;
    return file;
}

// The pages of the embedded recordings that decoding read: the program never reads them again once
// everything is decoded, and they are the file's own, so the system may drop them from memory.
void releaseEmbeddedRecordingPages()
{
#if defined(__linux__)
    const char* lowest = nullptr;
    const char* highest = nullptr;
    for (int i = 0; i < ZavrinSamplesData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = ZavrinSamplesData::getNamedResource(ZavrinSamplesData::namedResourceList[i], size);
        if (data == nullptr)
            continue;
        lowest = lowest == nullptr ? data : std::min(lowest, data);
        highest = std::max(highest, data + size);
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    if (lowest == nullptr || page <= 0)
        return;
    // Whole pages inside the recordings only: the bytes around them are other data.
    const auto pageBytes = static_cast<std::uintptr_t>(page);
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(lowest) + pageBytes - 1) / pageBytes * pageBytes;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(highest) / pageBytes * pageBytes;
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#endif
}

// What one decoding thread reuses from one recording to the next.
struct DecodeTools
{
    std::vector<float> buffer;
    FlacRecordingDecoder flac;
};

void decode(InstallJob& job, DecodeTools& tools, const Lookups& lookups,
            const std::shared_ptr<SampleStorageBlock>& block)
{
    const std::string name = job.name != nullptr ? job.name : "";
    if (job.table)
    {
        std::array<float, 2048> table{};
        if (decodeWavetableAsset(lookups.wavetables, name, table))
            job.tables = WavetableBank::makeTable(table.data(), static_cast<int>(table.size()), job.gain);
        job.outcome = job.tables != nullptr                              ? JobOutcome::decoded
                      : resourcePresent(lookups.wavetables, name + "_wav") ? JobOutcome::undecodable
                                                                         : JobOutcome::notFound;
        return;
    }
    // Straight into the block when the stream allows; the general decoder otherwise.
    if (job.flac != nullptr)
        job.recording = tools.flac.decode(job.flac, job.flacSize, job.gain, job.highpassHz, block);
    double rate = 0.0;
    if (job.recording == nullptr && decodeSampleAsset(lookups.recordings, job.name, tools.buffer, rate))
        job.recording = makeSampleRecording(tools.buffer.data(), static_cast<int>(tools.buffer.size()),
                                            static_cast<float>(rate), job.gain, job.highpassHz);
    job.outcome = job.recording != nullptr ? JobOutcome::decoded
                  : resourcePresent(lookups.recordings, name + "_flac") ||
                          resourcePresent(lookups.recordings, name + "_wav")
                      ? JobOutcome::undecodable
                      : JobOutcome::notFound;
}

// The threads that decode beside the calling one: one for each further core (at most 15), none
// for a handful of pieces.
unsigned decodingHelpers(std::size_t pieces)
{
    if (pieces <= 8)
        return 0;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({cores - 1u, 15u, pieces - 1u}));
}

// Takes what the process already holds, decodes the rest on a few threads (the decoders only read
// the embedded bytes and the shared format manager) and publishes it for later installations.
// `alongside`, when given, runs on the calling thread while the helper threads start decoding;
// what it throws is thrown again once they are done. Returns how many pieces were decoded.
int decodePlan(InstallPlan& plan, const Lookups& lookups, const std::function<void()>& alongside = {})
{
    SharedMaterial& shared = sharedMaterial();
    std::vector<std::size_t> missing;
    {
        const std::lock_guard<std::mutex> hold(shared.lock);
        for (std::size_t i = 0; i < plan.jobs.size(); ++i)
        {
            InstallJob& job = plan.jobs[i];
            if (!lookups.shared)
                missing.push_back(i);
            else if (job.table)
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
        // Recordings in this build's cache file are mapped from it rather than decoded.
        const bool recordingMissing =
            std::any_of(missing.begin(), missing.end(), [&](std::size_t i) { return !plan.jobs[i].table; });
        if (lookups.shared && recordingMissing)
            if (const auto cache = openMaterialCache(shared))
                std::erase_if(missing, [&](std::size_t i)
                              {
                                  InstallJob& job = plan.jobs[i];
                                  if (job.table || (job.recording = cache->find(job.key)) == nullptr)
                                      return false;
                                  shared.recordings[job.key] = job.recording;
                                  return true;
                              });
    }

    // The FLAC recordings' lengths, from their headers: all of their samples go into one block.
    std::size_t room = 0;
    for (std::size_t i : missing)
    {
        InstallJob& job = plan.jobs[i];
        if (job.table || job.name == nullptr)
            continue;
        int size = 0;
        const char* data = lookups.recordings((std::string(job.name) + "_flac").c_str(), size);
        job.flacLength = flacDeclaredLength(data, size);
        if (job.flacLength > 0)
        {
            job.flac = data;
            job.flacSize = size;
            room += SampleStorageBlock::roomFor(static_cast<std::size_t>(job.flacLength));
        }
    }
    const std::shared_ptr<SampleStorageBlock> block = room > 0 ? SampleStorageBlock::make(room) : nullptr;
    // Longest first, so that the threads run out of work together.
    std::stable_sort(missing.begin(), missing.end(), [&](std::size_t a, std::size_t b)
                     { return plan.jobs[a].flacLength > plan.jobs[b].flacLength; });

    std::atomic<std::size_t> next{0};
    const auto work = [&]
    {
        try
        {
            // One set of decoding tools per thread, reused for every recording.
            const auto tools = std::make_unique<DecodeTools>();
            for (std::size_t n = next++; n < missing.size(); n = next++)
                decode(plan.jobs[missing[n]], *tools, lookups, block);
        }
        catch (const std::bad_alloc&)
        {
            // Out of memory: the pieces this thread was on stay undecoded, and their slots empty.
        }
    };
    const unsigned helpers = decodingHelpers(missing.size());
    std::vector<std::thread> threads;
    try
    {
        for (unsigned t = 0; t < helpers; ++t)
            threads.emplace_back(work);
    }
    catch (const std::system_error&)
    {
        // Fewer helpers than hoped: the calling thread decodes what they leave.
    }
    std::exception_ptr alongsideFailure;
    if (alongside)
    {
        try
        {
            alongside();
        }
        catch (...)
        {
            alongsideFailure = std::current_exception();
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();

    if (lookups.shared)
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
    const bool recordingsDecoded = std::any_of(missing.begin(), missing.end(), [&](std::size_t i)
                                               { return !plan.jobs[i].table && plan.jobs[i].recording != nullptr; });
    if (lookups.shared && recordingsDecoded)
    {
        // Decoded here, so there was no cache file for this build: make one, and play from its
        // pages rather than from this process's own copy, which goes once placed.
        {
            const std::lock_guard<std::mutex> hold(shared.lock);
            if (shared.cache.lock() == nullptr)
                if (const auto file = writeMaterialCache(shared, plan))
                    for (InstallJob& job : plan.jobs)
                        if (!job.table && job.recording != nullptr)
                            if (auto mapped = file->find(job.key))
                            {
                                job.recording = mapped;
                                shared.recordings[job.key] = std::move(mapped);
                            }
        }
        releaseEmbeddedRecordingPages();
    }
    if (alongsideFailure)
        std::rethrow_exception(alongsideFailure);
    return static_cast<int>(missing.size());
}

// Places every decoded piece in its slots; quick, so it can run under the engine lock.
void placePlan(InstallPlan& plan)
{
    for (Placement& place : plan.placements)
    {
        const InstallJob& job = plan.jobs[place.job];
        place.ok = false;
        if (place.tableBank != nullptr && job.tables != nullptr)
        {
            place.tableBank->installShared(place.slot, job.tables);
            place.ok = true;
        }
        else if (place.bank != nullptr)
        {
            place.ok = place.bank->installRecording(place.slot, job.recording);
        }
        ++*(place.ok ? place.installed : place.failed);
    }
}

void runPlan(InstallPlan& plan)
{
    decodePlan(plan, Lookups{});
    placePlan(plan);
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

namespace
{

// Every slot of the engine's banks into one plan, so the decoding threads share out the whole of it.
void planEngine(InstallPlan& plan, Engine& engine, EmbeddedAudioInstallResult& result)
{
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
}

// "voice 2 recording slot 17", for the lines that say what could not be filled.
std::string slotName(const Engine& engine, const Placement& place)
{
    const void* bank = place.tableBank != nullptr ? static_cast<const void*>(place.tableBank)
                                                  : static_cast<const void*>(place.bank);
    const char* kind = bank == &engine.voice1Wavetables   ? "voice 1 wavetable"
                       : bank == &engine.voice2Wavetables ? "voice 2 wavetable"
                       : bank == &engine.voice1Samples    ? "voice 1 recording"
                       : bank == &engine.voice2Samples    ? "voice 2 recording"
                                                          : "percussion recording";
    return std::string(kind) + " slot " + std::to_string(place.slot);
}

} // namespace

EmbeddedAudioInstallResult installEmbeddedAudio(Engine& engine)
{
    EmbeddedAudioInstallResult result;
    InstallPlan plan;
    planEngine(plan, engine, result);
    // The spring's response is decoded and prepared while the helpers decode the recordings.
    decodePlan(plan, Lookups{},
               [&] { result.springImpulseInstalled = installEmbeddedSpringImpulse(engine.effects.reverb); });
    placePlan(plan);
    result.springImpulsePresent =
        engine.effects.reverb.spring != nullptr && engine.effects.reverb.spring->hasInstalledImpulse();
    return result;
}

// What decodePending hands to installDecoded. The plan's counters point into `result`, so this
// lives on the heap and never moves.
struct EmbeddedAudioInstaller::Decoded
{
    EmbeddedAudioInstallResult result;
    InstallPlan plan;
    bool springDecoded = false;
    bool springTried = false;
    std::vector<float> springLeft;
    std::vector<float> springRight;
    double springRate = 0.0;
    double resampledRate = 0.0;
    std::vector<float> resampledLeft;
    std::vector<float> resampledRight;
};

EmbeddedAudioInstaller::EmbeddedAudioInstaller(EmbeddedAudioSources sourcesToUse) : sources(sourcesToUse) {}

EmbeddedAudioInstaller::~EmbeddedAudioInstaller() = default;

void EmbeddedAudioInstaller::decodePending(Engine& engine)
{
    const Lookups lookups(sources);
    auto work = std::make_unique<Decoded>();
    // A slot that holds its material, or whose material is known to be missing, is left alone.
    work->plan.skip = [this, &engine](const void* bank, int slot)
    {
        if (givenUp.count({bank, slot}) != 0)
            return true;
        // The banks are only resized on this thread, so reading them here needs no lock.
        for (const WavetableBank* tables : {&engine.voice1Wavetables, &engine.voice2Wavetables})
            if (bank == tables)
                return tables->table(slot) != nullptr;
        return static_cast<const SampleBank*>(bank)->recording(slot) != nullptr;
    };
    planEngine(work->plan, engine, work->result);
    attempted += static_cast<int>(work->plan.placements.size());
    // The spring's response is decoded while the helpers decode the recordings.
    const ReverbFx& reverb = engine.effects.reverb;
    Decoded& made = *work;
    const auto decodeSpring = [&]
    {
        if (reverb.spring == nullptr || reverb.spring->hasInstalledImpulse() || springGivenUp)
            return;
        made.springTried = true;
        made.springDecoded = decodeStereoAsset(lookups.impulses, "Spring_verb_wav", made.springLeft,
                                               made.springRight, made.springRate) &&
                             made.springRate > 0.0;
        // The copy shipped at the running rate spares the resampling; other rates resample as usual.
        const double processRate = springProcessRate(reverb.sampleRate);
        if (made.springDecoded && lookups.shared && reverb.sampleRate > 0.0 &&
            decodeResampledSpringImpulse(processRate, made.resampledLeft, made.resampledRight))
            made.resampledRate = processRate;
    };
    decoded += decodePlan(work->plan, lookups, decodeSpring);
    pending = std::move(work);
}

EmbeddedAudioInstallResult EmbeddedAudioInstaller::installDecoded(Engine& engine)
{
    if (pending == nullptr)
        return {};
    const std::unique_ptr<Decoded> work = std::move(pending);
    EmbeddedAudioInstallResult& result = work->result;
    placePlan(work->plan);

    for (const Placement& place : work->plan.placements)
    {
        if (place.ok)
            continue;
        const InstallJob& job = work->plan.jobs[place.job];
        const std::string what = slotName(engine, place) + " (\"" + (job.name != nullptr ? job.name : "") + "\")";
        if (job.outcome == JobOutcome::notFound || job.outcome == JobOutcome::undecodable)
        {
            givenUp.insert({place.tableBank != nullptr ? static_cast<const void*>(place.tableBank)
                                                       : static_cast<const void*>(place.bank),
                            place.slot});
            result.failures.push_back(what + " stays silent: its embedded audio " +
                                      (job.outcome == JobOutcome::notFound ? "is missing" : "cannot be decoded"));
        }
        else
        {
            result.failures.push_back(what + " was refused by its bank; it is tried again at the next preparation");
        }
    }
    if (work->plan.unsizedSlots > 0)
        result.failures.push_back(std::to_string(work->plan.unsizedSlots) +
                                  " slots were not filled because the banks were not sized yet; they are tried "
                                  "again at the next preparation");

    ReverbFx& reverb = engine.effects.reverb;
    if (work->springDecoded)
    {
        if (work->resampledRate > 0.0)
            reverb.spring->installResampledImpulse(work->resampledRate, work->resampledLeft.data(),
                                                   work->resampledRight.data(),
                                                   static_cast<int>(work->resampledLeft.size()));
        result.springImpulseInstalled = reverb.installSpringImpulse(
            work->springLeft.data(), work->springRight.data(), static_cast<int>(work->springLeft.size()),
            work->springRate);
    }
    else if (work->springTried)
    {
        springGivenUp = true;
        result.failures.push_back("the spring reverb's recorded response (\"Spring_verb_wav\") is missing or "
                                  "cannot be decoded; the spring family stays silent");
    }
    result.springImpulsePresent = reverb.spring != nullptr && reverb.spring->hasInstalledImpulse();
    lastComplete = result.complete() && givenUp.empty();
    return result;
}

} // namespace zavrin
