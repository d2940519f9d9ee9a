/*
 * Keeps decoded 16-bit recordings in one file that later runs map into memory instead of decoding
 * again. The writer lays out a fixed header, an index of keys with offsets, then the aligned
 * samples, and renames a finished temporary file into place. The reader maps that file, checks
 * header and index before it hands out an object, and sorts the entries for lookup by key. A
 * recording found this way points into the mapping and shares ownership of it. The writer's and
 * the reader's layouts must change together.
 */
#include "app/assets/MaterialCache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
// Where this is not defined, opening gives null and writing gives false, the same answers as for a
// file that cannot be used.
#define ZAVRIN_MATERIAL_CACHE 1
#endif

namespace zavrin
{

namespace
{

constexpr std::array<char, 8> kMagic{'Z', 'A', 'V', 'R', 'M', 'A', 'T', '\0'};
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kDataAlignment = 4096;   // the samples start on a page
constexpr std::size_t kRecordingAlignment = 64; // each recording on a cache line
// Holds for both directions: the writer leaves out a recording with a longer key, and the reader
// refuses a whole file that contains one.
constexpr std::size_t kLongestKey = 4096;

// The fixed header at the start of the file; every field little-endian as this machine writes it.
struct Header
{
    std::uint32_t format = 0;
    std::uint32_t entryCount = 0;
    std::uint64_t buildKey = 0;
    std::uint64_t indexBytes = 0; // the index follows the header
    std::uint64_t totalBytes = 0;
    std::uint64_t indexChecksum = 0;
};

// Offsets of the header's fields; the checksum of bytes 0..56 sits at 56.
constexpr std::size_t kFormatAt = 8, kCountAt = 12, kBuildKeyAt = 16, kIndexBytesAt = 24, kTotalAt = 32,
                      kIndexChecksumAt = 40, kHeaderChecksumAt = 56;

// Overwrites bytes that must already exist: `out` has to reach at least to at + sizeof(T), since
// nothing grows here.
template <typename T>
void put(std::string& out, std::size_t at, T value)
{
    std::memcpy(out.data() + at, &value, sizeof(T));
}

template <typename T>
void append(std::string& out, T value)
{
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    put(out, at, value);
}

// Copies the bytes out rather than casting the pointer, because index fields follow keys of any
// length and so may sit at unaligned addresses. The caller checks the range first.
template <typename T>
T get(const unsigned char* bytes, std::size_t at)
{
    T value;
    std::memcpy(&value, bytes + at, sizeof(T));
    return value;
}

// The next multiple of `to`, or the value itself when it is one already: with 64, 100 gives 163 /
// 64 * 64 = 128, and 128 stays 128.
std::size_t roundUp(std::size_t value, std::size_t to)
{
    return (value + to - 1) / to * to;
}

std::string headerBytes(const Header& header)
{
    std::string out(kHeaderBytes, '\0');
    std::memcpy(out.data(), kMagic.data(), kMagic.size());
    put(out, kFormatAt, header.format);
    put(out, kCountAt, header.entryCount);
    put(out, kBuildKeyAt, header.buildKey);
    put(out, kIndexBytesAt, header.indexBytes);
    put(out, kTotalAt, header.totalBytes);
    put(out, kIndexChecksumAt, header.indexChecksum);
    // Goes in last because it covers the fields put before it. Bytes 48 to 55 hold no field, stay
    // zero and are covered as well.
    put(out, kHeaderChecksumAt, materialHash({out.data(), kHeaderChecksumAt}));
    return out;
}

bool finitePositive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

#if defined(ZAVRIN_MATERIAL_CACHE)
bool writeAll(int fd, const void* data, std::size_t bytes)
{
    const auto* at = static_cast<const char*>(data);
    while (bytes > 0)
    {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped. Each
        // request is capped at 1 GiB.
        const ssize_t written = ::write(fd, at, std::min<std::size_t>(bytes, std::size_t{1} << 30));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too; otherwise a descriptor that accepts nothing would keep the
        // loop running forever.
        if (written <= 0)
            return false;
        at += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}
#endif

} // namespace

// Passing the result of one call as `hash` to the next continues the hash over the following
// piece. The stored checksums depend on this exact calculation, so a change here makes existing
// files unreadable.
std::uint64_t materialHash(std::string_view bytes, std::uint64_t hash) noexcept
{
    for (const char c : bytes)
    {
        // Without the cast, a byte above 0x7f would be sign-extended where char is signed, and the
        // same bytes would hash differently between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string materialCacheFolder()
{
    // A relative value is passed over as if unset, so the folder never depends on the working
    // directory. With only HOME=/home/u the result is /home/u/.cache/Zavrin.
    if (const char* cacheHome = std::getenv("XDG_CACHE_HOME"); cacheHome != nullptr && cacheHome[0] == '/')
        return std::string(cacheHome) + "/Zavrin";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/Zavrin";
    return {};
}

std::shared_ptr<const MaterialCacheFile> MaterialCacheFile::open(const std::string& path, std::uint64_t buildKey)
{
#if defined(ZAVRIN_MATERIAL_CACHE)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info{};
    // At least a full header must be there before its bytes are read through the mapping; this
    // also keeps fileBytes - kHeaderBytes below from wrapping.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(kHeaderBytes))
    {
        ::close(fd);
        return nullptr;
    }
    const auto fileBytes = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, fileBytes, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd); // the mapping keeps the file
    if (mapped == MAP_FAILED)
        return nullptr;
    std::shared_ptr<MaterialCacheFile> file(new MaterialCacheFile());
    // Handed over before any check, so each early return below unmaps the file through the
    // destructor.
    file->mapping = mapped;
    file->mappedBytes = fileBytes;

    const auto* bytes = static_cast<const unsigned char*>(mapped);
    const std::string_view headerView(reinterpret_cast<const char*>(bytes), kHeaderBytes);
    if (std::memcmp(bytes, kMagic.data(), kMagic.size()) != 0 ||
        get<std::uint64_t>(bytes, kHeaderChecksumAt) != materialHash(headerView.substr(0, kHeaderChecksumAt)))
        return nullptr;
    Header header;
    header.format = get<std::uint32_t>(bytes, kFormatAt);
    header.entryCount = get<std::uint32_t>(bytes, kCountAt);
    header.buildKey = get<std::uint64_t>(bytes, kBuildKeyAt);
    header.indexBytes = get<std::uint64_t>(bytes, kIndexBytesAt);
    header.totalBytes = get<std::uint64_t>(bytes, kTotalAt);
    header.indexChecksum = get<std::uint64_t>(bytes, kIndexChecksumAt);
    // The size comparison catches a file cut short or extended. Bounding indexBytes by the file
    // size keeps the hash and the index loop inside the mapping.
    if (header.format != kMaterialCacheFormat || header.buildKey != buildKey || header.totalBytes != fileBytes ||
        header.indexBytes > fileBytes - kHeaderBytes)
        return nullptr;
    const std::size_t indexEnd = kHeaderBytes + static_cast<std::size_t>(header.indexBytes);
    if (materialHash({reinterpret_cast<const char*>(bytes) + kHeaderBytes, static_cast<std::size_t>(header.indexBytes)}) !=
        header.indexChecksum)
        return nullptr;

    // Every entry read inside the index, every recording inside the samples.
    const std::size_t dataStart = roundUp(indexEnd, kDataAlignment);
    // The bytes of one entry besides its key: 4 + 8 + 4 + 8 + 4 = 28. An entry with a 10-byte key
    // takes 38.
    constexpr std::size_t kFixed = sizeof(std::uint32_t) + sizeof(std::uint64_t) + sizeof(std::uint32_t) +
                                   2 * sizeof(float) + sizeof(std::int32_t);
    std::size_t at = kHeaderBytes;
    try
    {
        // The count from the file is capped by how many entries the index could hold, so a wrong
        // count cannot ask for a huge allocation.
        file->entries.reserve(std::min<std::size_t>(header.entryCount, header.indexBytes / kFixed));
        for (std::uint32_t i = 0; i < header.entryCount; ++i)
        {
            if (indexEnd - at < kFixed)
                return nullptr;
            const auto keyLength = get<std::uint32_t>(bytes, at);
            // Subtracting kFixed cannot wrap, as the check above left at least that much. This
            // keeps `at` from passing indexEnd.
            if (keyLength == 0 || keyLength > kLongestKey || indexEnd - at - kFixed < keyLength)
                return nullptr;
            Entry entry;
            entry.key.assign(reinterpret_cast<const char*>(bytes) + at + sizeof(std::uint32_t), keyLength);
            at += sizeof(std::uint32_t) + keyLength;
            entry.offset = get<std::uint64_t>(bytes, at);
            entry.samples = get<std::uint32_t>(bytes, at + 8);
            entry.rate = get<float>(bytes, at + 12);
            entry.gain = get<float>(bytes, at + 16);
            entry.transientEnd = get<std::int32_t>(bytes, at + 20);
            // Steps over the 24 bytes after the key; the length field was already counted along
            // with the key.
            at += kFixed - sizeof(std::uint32_t);
            const std::uint64_t sampleBytes = std::uint64_t{entry.samples} * sizeof(std::int16_t);
            // The offset is compared with the file size before it is subtracted from it, so the
            // unsigned difference cannot wrap. The multiple of 64 also makes the samples correctly
            // aligned for 16-bit reads, since the mapping starts on a page.
            if (entry.samples == 0 || entry.samples > 0x7fffffffu || entry.offset < dataStart ||
                entry.offset % kRecordingAlignment != 0 || entry.offset > fileBytes ||
                sampleBytes > fileBytes - entry.offset || !finitePositive(entry.rate) || !finitePositive(entry.gain) ||
                entry.transientEnd < 0 || static_cast<std::uint32_t>(entry.transientEnd) > entry.samples)
                return nullptr;
            file->entries.push_back(std::move(entry));
        }
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    // Bytes left over mean that count and index disagree, so the file is refused.
    if (at != indexEnd)
        return nullptr;
    // The file keeps the writer's order; the binary search in `find` needs the entries sorted by
    // key.
    std::sort(file->entries.begin(), file->entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    const auto duplicate = std::adjacent_find(file->entries.begin(), file->entries.end(),
                                              [](const Entry& a, const Entry& b) { return a.key == b.key; });
    if (duplicate != file->entries.end())
        return nullptr;
    // A voice that starts must not wait for the disk on the audio thread: have the system read the
    // whole file into its page cache now, in the background. The pages only count for this process
    // once a voice touches them, and then without a read.
    ::madvise(mapped, fileBytes, MADV_WILLNEED);
    return file;
#else
    (void)path;
    (void)buildKey;
    return nullptr;
#endif
}

// The folder must exist already, and the keys must differ from one another, since `open` refuses a
// file with a repeated key. Recordings that are null, empty or without a usable key are skipped
// and do not make the write fail.
bool MaterialCacheFile::write(const std::string& path, std::uint64_t buildKey,
                              const std::vector<std::pair<std::string, std::shared_ptr<const SampleRecording>>>& recordings)
{
#if defined(ZAVRIN_MATERIAL_CACHE)
    try
    {
        // The index first, with the offsets the samples will have.
        std::vector<const std::pair<std::string, std::shared_ptr<const SampleRecording>>*> kept;
        // Measured before the index is built, because the first sample offset depends on it. The
        // sum must match what the loop below appends, field by field.
        std::size_t indexBytes = 0;
        for (const auto& item : recordings)
        {
            const SampleRecording* recording = item.second.get();
            if (recording == nullptr || recording->pcm.empty() || recording->pcm.size() > 0x7fffffffu ||
                item.first.empty() || item.first.size() > kLongestKey)
                continue;
            kept.push_back(&item);
            indexBytes += sizeof(std::uint32_t) + item.first.size() + sizeof(std::uint64_t) + sizeof(std::uint32_t) +
                          2 * sizeof(float) + sizeof(std::int32_t);
        }
        std::string index;
        index.reserve(indexBytes);
        // One 10-byte key with 1000 samples: 64 + 38 = 102 rounds up to 4096, the samples end at
        // 6096, and the next offset, here also the file size, is 6144.
        std::size_t offset = roundUp(kHeaderBytes + indexBytes, kDataAlignment);
        const std::size_t dataStart = offset;
        for (const auto* item : kept)
        {
            const SampleRecording& recording = *item->second;
            append(index, static_cast<std::uint32_t>(item->first.size()));
            index += item->first;
            append(index, static_cast<std::uint64_t>(offset));
            append(index, static_cast<std::uint32_t>(recording.pcm.size()));
            append(index, recording.assetSampleRate);
            append(index, recording.gain);
            append(index, recording.transientEndSamples);
            offset = roundUp(offset + recording.pcm.size() * sizeof(std::int16_t), kRecordingAlignment);
        }
        Header header;
        header.format = kMaterialCacheFormat;
        header.entryCount = static_cast<std::uint32_t>(kept.size());
        header.buildKey = buildKey;
        header.indexBytes = index.size();
        header.totalBytes = offset;
        header.indexChecksum = materialHash(index);

        static std::atomic<unsigned> counter{0};
        // Process id and counter keep simultaneous writers on separate files, and O_EXCL refuses a
        // name that already exists. Being beside the target keeps the rename within one folder.
        const std::string temporary =
            path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        bool ok = writeAll(fd, headerBytes(header).data(), kHeaderBytes) && writeAll(fd, index.data(), index.size());
        static const std::array<char, kDataAlignment> zeros{};
        std::size_t position = kHeaderBytes + index.size();
        // Fills the gap up to `to` with zeros. Gaps come from rounding up to 4096 or 64, so they
        // are at most 4095 bytes and fit the zero array. The position advances even after a failed
        // write, while `ok` remembers the failure.
        const auto padTo = [&](std::size_t to)
        {
            if (ok && to > position)
                ok = writeAll(fd, zeros.data(), to - position);
            position = to;
        };
        padTo(dataStart);
        for (const auto* item : kept)
        {
            const auto pcm = item->second->pcm;
            if (ok)
                ok = writeAll(fd, pcm.data(), pcm.size() * sizeof(std::int16_t));
            position += pcm.size() * sizeof(std::int16_t);
            padTo(roundUp(position, kRecordingAlignment));
        }
        // On the disk before it takes the name: a crash never leaves a named file with missing samples.
        ok = ok && position == offset && ::fsync(fd) == 0;
        // The close comes first in the expression so that it also runs after an earlier failure;
        // its own error counts as a failed write.
        ok = ::close(fd) == 0 && ok;
        // The rename replaces an older file in one step, and a process that has the old one mapped
        // keeps reading the old contents.
        ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok)
            std::remove(temporary.c_str());
        return ok;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
#else
    (void)path;
    (void)buildKey;
    (void)recordings;
    return false;
#endif
}

MaterialCacheFile::~MaterialCacheFile()
{
#if defined(ZAVRIN_MATERIAL_CACHE)
    if (mapping != nullptr)
        ::munmap(mapping, mappedBytes);
#endif
}

std::shared_ptr<const SampleRecording> MaterialCacheFile::find(const std::string& key) const
{
    const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                        [](const Entry& entry, const std::string& k) { return entry.key < k; });
    if (found == entries.end() || found->key != key)
        return nullptr;
    auto recording = std::make_shared<SampleRecording>();
    const auto* samples =
        reinterpret_cast<const std::int16_t*>(static_cast<const unsigned char*>(mapping) + found->offset);
    recording->pcm = {samples, found->samples};
    // Keeps the mapping alive for as long as the recording lives, even after the caller has let go
    // of the cache file.
    recording->storage = shared_from_this();
    recording->assetSampleRate = found->rate;
    recording->gain = found->gain;
    recording->transientEndSamples = found->transientEnd;
    return recording;
}

} // namespace zavrin
