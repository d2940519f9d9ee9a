#pragma once

// The decoded recordings kept in one file under the user's cache folder and mapped read-only and
// shared: the system pages the samples in as voices read them and shares the pages between every
// process that maps the file, where decoding into each process's own memory costs every host, app
// and plug-in scan the whole of it again.
//
// The file holds a header, an index of the recordings by their material key and the 16-bit samples.
// It is only trusted after its header, its length, the build key and a checksum of the header and
// index check out, and every recording of the index lies inside the file: a missing, truncated,
// damaged or foreign file is refused (and made again by the installer), never read past its end. A
// file is written under a temporary name and renamed into place, so a reader never sees one half
// written, and a mapped file is never changed: a new one replaces the name, the old pages stay
// valid for the processes that map them.

#include "engine/voices/SampleBank.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zavrin
{

// How recordings are stored in the file; part of every file's key, so a program that stores them
// differently (another conversion, another layout) never takes an older file for its own.
inline constexpr std::uint32_t kMaterialCacheFormat = 1;

class MaterialCacheFile : public std::enable_shared_from_this<MaterialCacheFile>
{
public:
    // Maps the file at `path` when it is a whole, undamaged cache made for `buildKey`; null otherwise.
    static std::shared_ptr<const MaterialCacheFile> open(const std::string& path, std::uint64_t buildKey);

    // Writes the recordings (key and recording; null recordings are left out) to `path` for
    // `buildKey`: into a temporary file beside it, then renamed over it. False, leaving no
    // temporary file and `path` as it was, when any step fails.
    static bool write(const std::string& path, std::uint64_t buildKey,
                      const std::vector<std::pair<std::string, std::shared_ptr<const SampleRecording>>>& recordings);

    ~MaterialCacheFile();
    MaterialCacheFile(const MaterialCacheFile&) = delete;
    MaterialCacheFile& operator=(const MaterialCacheFile&) = delete;

    // The recording stored under `key`, its samples in the mapping (which it keeps alive); null when
    // the file has none.
    std::shared_ptr<const SampleRecording> find(const std::string& key) const;
    int size() const noexcept { return static_cast<int>(entries.size()); }

private:
    struct Entry
    {
        std::string key;
        std::uint64_t offset = 0; // bytes from the start of the file
        std::uint32_t samples = 0;
        float rate = 0.0f;
        float gain = 1.0f;
        std::int32_t transientEnd = 0;
    };

    MaterialCacheFile() = default;

    void* mapping = nullptr;
    std::size_t mappedBytes = 0;
    std::vector<Entry> entries; // sorted by key
};

// The cache folder of the product: $XDG_CACHE_HOME/Zavrin when that names an absolute path, else
// ~/.cache/Zavrin; empty when neither is known.
std::string materialCacheFolder();

// 64-bit FNV-1a of the bytes, continuing from `hash`.
std::uint64_t materialHash(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull) noexcept;

} // namespace zavrin
