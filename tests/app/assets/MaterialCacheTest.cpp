// The file of decoded recordings that every process maps: what it gives back, what it refuses, and
// how the installation makes it, takes it and makes it again.

#include "app/assets/EngineAudioInstall.h"
#include "app/assets/MaterialCache.h"
#include "engine/engine/Engine.h"
#include "engine/voices/PercussionLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zavrin;

namespace
{

namespace fs = std::filesystem;

constexpr std::uint64_t kKey = 0x1234567890abcdefull;

std::shared_ptr<const SampleRecording> recordingOf(std::vector<std::int16_t> samples, float rate, float gain,
                                                   int transientEnd)
{
    // The samples move into shared storage before the view is taken. The recording's pcm only
    // points into that vector, so storage has to hold it or the view would dangle once this
    // function returns.
    auto owned = std::make_shared<std::vector<std::int16_t>>(std::move(samples));
    auto recording = std::make_shared<SampleRecording>();
    recording->pcm = {owned->data(), owned->size()};
    recording->storage = owned;
    recording->assetSampleRate = rate;
    recording->gain = gain;
    recording->transientEndSamples = transientEnd;
    return recording;
}

// Counts up from -32768 and wraps at the 16-bit range: with step 7, sample 0 is -32768 and sample
// 4999 is 34993 - 32768 = 2225. The product i * step has to fit in an int.
std::vector<std::int16_t> ramp(int count, int step)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i * step) % 65536 - 32768);
    return samples;
}

using Recordings = std::vector<std::pair<std::string, std::shared_ptr<const SampleRecording>>>;

Recordings someRecordings()
{
    // None of the three lengths fills whole 64-byte lines (5000 samples are 10000 bytes, or 156.25
    // lines), so recordings packed end to end could not all be aligned. Keys, gains and transient
    // ends differ too, which exposes values swapped between entries.
    return {{"Piano_C4|1065353216|0", recordingOf(ramp(5000, 7), 48000.0f, 1.0f, 120)},
            {"Kick|1061997773|0", recordingOf(ramp(33, 1001), 44100.0f, 0.8f, 0)},
            {"Pad_A2|1065353216|1117782016", recordingOf(ramp(70001, 3), 48000.0f, 1.7f, 17500)}};
}

bool sameRecording(const SampleRecording& a, const SampleRecording& b)
{
    // The sizes are compared first because this form of std::equal reads as many samples from b as
    // a has. Rate and gain are compared exactly: they must survive the file unchanged, not
    // approximately.
    return a.pcm.size() == b.pcm.size() && std::equal(a.pcm.begin(), a.pcm.end(), b.pcm.begin()) &&
           a.assetSampleRate == b.assetSampleRate && a.gain == b.gain &&
           a.transientEndSamples == b.transientEndSamples;
}

// A folder of its own under the system's temporary folder, gone at the end of the test.
struct TemporaryFolder
{
    fs::path path;
    TemporaryFolder()
    {
        // The test's name keeps tests that run in parallel processes apart. It is available only
        // while a test runs, so this type cannot be built outside one.
        path = fs::temp_directory_path() /
               ("zavrin-material-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The same name can come up again in a later run, so whatever an aborted run left behind
        // goes first.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TemporaryFolder() { fs::remove_all(path); }
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const std::string& bytes)
{
    // Truncation matters because the same path is rewritten with contents of varying length; a
    // shorter case would otherwise keep the tail of a longer one. The stream closes on return, so
    // the bytes are in the file before it is opened again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(MaterialCache, GivesBackEveryRecordingItWasWrittenWith)
{
    TemporaryFolder folder;
    const std::string path = (folder.path / "material.bin").string();
    const Recordings recordings = someRecordings();
    ASSERT_TRUE(MaterialCacheFile::write(path, kKey, recordings));
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);

    auto file = MaterialCacheFile::open(path, kKey);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 3);
    std::vector<std::shared_ptr<const SampleRecording>> found;
    for (const auto& [key, recording] : recordings)
    {
        SCOPED_TRACE(key);
        found.push_back(file->find(key));
        ASSERT_NE(found.back(), nullptr);
        EXPECT_TRUE(sameRecording(*found.back(), *recording));
        // Cache-line aligned, as the voices' reads expect of a bank's samples.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(found.back()->pcm.data()) % 64, 0u);
    }
    // This key differs from a stored one in its last character only, so a match by name or prefix
    // would be caught.
    EXPECT_EQ(file->find("Piano_C4|1065353216|1"), nullptr);
    EXPECT_EQ(file->find(""), nullptr);

    // The recordings keep the mapping: they stay readable after the file is let go and even removed.
    file.reset();
    fs::remove(path);
    for (std::size_t i = 0; i < recordings.size(); ++i)
        EXPECT_TRUE(sameRecording(*found[i], *recordings[i].second));
}

TEST(MaterialCache, RefusesAFileThatIsMissingTruncatedDamagedOrAnotherBuilds)
{
    TemporaryFolder folder;
    const fs::path good = folder.path / "good.bin";
    ASSERT_TRUE(MaterialCacheFile::write(good.string(), kKey, someRecordings()));
    const std::string bytes = readAll(good);
    // The offsets damaged below are all under 4096, so each of them lies inside the file.
    ASSERT_GT(bytes.size(), 4096u);

    const auto flipped = [&](std::size_t at)
    {
        std::string damaged = bytes;
        // Flipping one bit guarantees a changed byte whatever its value was, and the length stays
        // the same.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        return damaged;
    };
    struct Case
    {
        const char* name;
        std::string contents;
        // The right key is the default, so a case fails on its contents alone unless it names
        // another key.
        std::uint64_t key = kKey;
    };
    // The offsets follow the file's layout: 64 bytes of header, then the index. The sum 64 + 4 +
    // 21 + 1 steps over the header, four bytes and the 21 characters of the first key,
    // "Piano_C4|1065353216|0", and lands on the second byte of the offset. Changing that key or
    // the order of the recordings means counting again.
    const Case cases[] = {
        {"empty", ""},
        {"shorter than the header", bytes.substr(0, 63)},
        {"the header alone", bytes.substr(0, 64)},
        {"cut in the index", bytes.substr(0, 90)},
        {"cut in the samples", bytes.substr(0, bytes.size() / 2)},
        {"one byte short", bytes.substr(0, bytes.size() - 1)},
        {"one byte too many", bytes + '\0'},
        {"magic", flipped(2)},
        {"format", flipped(8)},
        {"count of recordings", flipped(12)},
        {"build key field", flipped(17)},
        {"index length", flipped(24)},
        {"total length", flipped(33)},
        {"index checksum", flipped(41)},
        {"header checksum", flipped(60)},
        {"a key in the index", flipped(70)},
        {"an offset in the index", flipped(64 + 4 + 21 + 1)},
        {"another build", bytes, kKey + 1},
        {"garbage", std::string(8192, 'x')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path path = folder.path / "case.bin";
        writeAll(path, c.contents);
        EXPECT_EQ(MaterialCacheFile::open(path.string(), c.key), nullptr);
    }
    EXPECT_EQ(MaterialCacheFile::open((folder.path / "absent.bin").string(), kKey), nullptr);
    EXPECT_EQ(MaterialCacheFile::open(folder.path.string(), kKey), nullptr); // a folder
    // The file itself was fine all along.
    EXPECT_NE(MaterialCacheFile::open(good.string(), kKey), nullptr);
}

TEST(MaterialCache, AFailedWriteLeavesTheOldFileAndNoTemporaryOne)
{
    TemporaryFolder folder;
    const fs::path path = folder.path / "material.bin";
    Recordings recordings = someRecordings();
    ASSERT_TRUE(MaterialCacheFile::write(path.string(), kKey, recordings));
    const std::string before = readAll(path);
    // No folder to write into.
    EXPECT_FALSE(MaterialCacheFile::write((folder.path / "missing" / "material.bin").string(), kKey, recordings));
    // A folder where the file should go: the rename fails after the samples were written.
    fs::create_directories(folder.path / "taken.bin" / "inside");
    // The inner folder keeps taken.bin from being empty, so it cannot be replaced as an empty
    // folder might be.
    EXPECT_FALSE(MaterialCacheFile::write((folder.path / "taken.bin").string(), kKey, recordings));
    EXPECT_EQ(readAll(path), before);
    int files = 0;
    for (const auto& item : fs::directory_iterator(folder.path))
        files += item.is_regular_file() ? 1 : 0;
    // Only material.bin may be counted: taken.bin is a folder, and a temporary file left by either
    // failed write would make it two.
    EXPECT_EQ(files, 1);
}

namespace
{

// The samples and values of every recording slot of the engine, hashed per slot.
std::vector<std::uint64_t> slotPrints(const Engine& engine)
{
    std::vector<std::uint64_t> prints;
    for (const SampleBank* bank : {&engine.voice1Samples, &engine.voice2Samples, &engine.percussionSamples})
        for (int slot = 0; slot < bank->slotCount(); ++slot)
        {
            const auto& recording = bank->recording(slot);
            if (recording == nullptr)
            {
                // An empty slot still takes a place in the list, so equal lists mean equal
                // contents slot by slot.
                prints.push_back(0);
                continue;
            }
            // The hash of the samples seeds the hash of the values, so one number changes when
            // either does.
            std::uint64_t print = materialHash({reinterpret_cast<const char*>(recording->pcm.data()),
                                                recording->pcm.size() * sizeof(std::int16_t)});
            const float values[] = {recording->assetSampleRate, recording->gain,
                                    static_cast<float>(recording->transientEndSamples)};
            prints.push_back(materialHash({reinterpret_cast<const char*>(values), sizeof(values)}, print));
        }
    return prints;
}

struct InstalledEngine
{
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    int piecesDecoded = 0;
};

InstalledEngine installFresh()
{
    InstalledEngine made;
    made.engine->setDefaultParams();
    made.engine->prepare(48000.0, 512);
    // The installer lives only for this call, so its count is copied out before it goes. The
    // caller is left with just the engine, and resetting that lets its recordings go.
    EmbeddedAudioInstaller installer;
    installer.decodePending(*made.engine);
    // A fatal ASSERT cannot be used here, because it returns without a value and this function has
    // to return one.
    EXPECT_TRUE(installer.installDecoded(*made.engine).complete());
    made.piecesDecoded = installer.piecesDecoded();
    return made;
}

// Points the user's cache folder somewhere of the test's own while it lives.
struct CacheHome
{
    std::string previous;
    bool hadPrevious = false;
    explicit CacheHome(const fs::path& path)
    {
        if (const char* value = std::getenv("XDG_CACHE_HOME"))
        {
            // The text is copied because setenv may invalidate the pointer from getenv. The
            // separate flag tells a variable that was set but empty from one that was not set, so
            // each is restored as it was.
            previous = value;
            hadPrevious = true;
        }
        ::setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }
    ~CacheHome()
    {
        if (hadPrevious)
            ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }
};

} // namespace

TEST(MaterialCache, TheInstallMakesItTakesItAndMakesItAgainWhenItIsUnfit)
{
    TemporaryFolder folder;
    // Declared after the folder and therefore destroyed before it: the variable is restored while
    // the folder still exists.
    const CacheHome home(folder.path);
    // Material is shared within the process, and recordings already in memory would upset the
    // decode counts compared below.
    ASSERT_EQ(sharedMaterialBytes(), 0u) << "another engine of the process still holds material";
    const fs::path path = materialCachePath();
    // This has to be fatal: the cases below delete and damage the file at this path, which must
    // not be the user's own cache.
    ASSERT_EQ(path.parent_path(), folder.path / "Zavrin");

    // The first install decodes everything and leaves the file.
    InstalledEngine first = installFresh();
    ASSERT_TRUE(fs::exists(path));
    const std::vector<std::uint64_t> expected = slotPrints(*first.engine);
    const int decodedWithoutCache = first.piecesDecoded;
    // Releases the recordings, so the next install has to go to the file instead of finding them
    // in memory.
    first.engine.reset();

    struct Case
    {
        const char* name;
        void (*unfit)(const fs::path&); // null: the file is left as it is
    };
    const Case cases[] = {
        {"whole", nullptr},
        {"missing", [](const fs::path& p) { fs::remove(p); }},
        {"truncated", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 3); }},
        {"damaged", [](const fs::path& p)
         {
             // Opening for both reading and writing keeps the contents, where writing alone would
             // empty the file. Position 100 lies past the 64-byte header, so the header itself
             // stays intact.
             std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(100);
             file.put('\x7f');
         }},
        {"another build's", [](const fs::path& p) { ASSERT_TRUE(MaterialCacheFile::write(p.string(), 42, {})); }},
    };
    // The cases build on each other: each starts from the whole file that the second install of
    // the one before has confirmed.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.unfit != nullptr)
            c.unfit(path);
        InstalledEngine engine = installFresh();
        // The engine must end up with the same material whether it came from the file or was
        // decoded again.
        EXPECT_EQ(slotPrints(*engine.engine), expected);
        // Only the wavetables are decoded when the file is taken; everything when it is made again.
        if (c.unfit == nullptr)
            EXPECT_LT(engine.piecesDecoded, decodedWithoutCache - 500);
        else
            EXPECT_EQ(engine.piecesDecoded, decodedWithoutCache);
        engine.engine.reset();
        // Whatever happened, the next install finds a whole file.
        InstalledEngine next = installFresh();
        // The margin asks for a real saving, not just one piece fewer: if a full install decoded
        // 600 pieces, this one would have to stay below 100.
        EXPECT_LT(next.piecesDecoded, decodedWithoutCache - 500);
        EXPECT_EQ(slotPrints(*next.engine), expected);
    }
    // Only this build's file is kept in the folder.
    int files = 0;
    for (const auto& item : fs::directory_iterator(path.parent_path()))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}
