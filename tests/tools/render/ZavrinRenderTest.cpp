// The offline render tool run the way a developer runs it: a short script in, a WAV file out,
// measured.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// left[i] and right[i] form one stereo frame, so the two vectors keep the same length. The rate
// stays 0 until a "fmt " chunk has been read.
struct Wav
{
    std::uint32_t rate = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// Starts at the highest byte and shifts the value up by 8 bits before adding each lower one, so
// the bytes 80 BB 00 00 become 0x0000BB80, which is 48000. There is no bounds check here: the
// caller must know that at + count lies inside the buffer. More than 4 bytes would not fit the
// result.
std::uint32_t readLittleEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Reads a stereo 32-bit float WAV file; false for anything else.
bool readFloatWav(const fs::path& path, Wav& wav)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the length check below turns into
    // false.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    bool floatStereo = false;
    // The chunks start after the 12 bytes of "RIFF", size and "WAVE". Each has a 4-byte name and a
    // 4-byte size before its body, hence the 8 bytes that must remain. Chunks other than "fmt "
    // and "data" are stepped over.
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::uint32_t size = readLittleEndian(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        // Refuses a chunk that claims more than the file holds, so the reads of its body below
        // stay inside the buffer.
        if (body + size > bytes.size())
            return false;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
        {
            // Format tag 3 is IEEE float, then come the channel count and, at offset 14, the bits
            // per sample. The last field ends at byte 16, which is why the chunk must be at least
            // that long.
            floatStereo = readLittleEndian(bytes, body, 2) == 3 &&
                          readLittleEndian(bytes, body + 2, 2) == 2 &&
                          readLittleEndian(bytes, body + 14, 2) == 32;
            wav.rate = readLittleEndian(bytes, body + 4, 4);
        }
        else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            // Also refuses a "data" chunk that comes before "fmt ", because the flag is still
            // false then.
            if (!floatStereo)
                return false;
            // One frame is 8 bytes, left then right. An incomplete frame at the end of the chunk
            // is dropped.
            for (std::size_t i = 0; i + 8 <= size; i += 8)
            {
                float l = 0.0f;
                float r = 0.0f;
                std::memcpy(&l, bytes.data() + body + i, 4);
                std::memcpy(&r, bytes.data() + body + i + 4, 4);
                wav.left.push_back(l);
                wav.right.push_back(r);
            }
            return true;
        }
        // RIFF pads chunk bodies to an even length without counting the pad byte in the size: a
        // body of 5 bytes moves the position on by 6.
        at = body + size + (size & 1u);
    }
    return false;
}

// Pools both channels into one figure, hence the division by twice the frame count. At 48000 Hz
// the window 0.5 to 1.5 covers frames 24000 to 71999. The end is clamped to the file, and a window
// that holds no frames gives 0, so a render that is too short fails the "louder than" checks
// instead of reading out of range.
double rms(const Wav& wav, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<std::size_t>(fromSeconds * wav.rate);
    const auto to = std::min(wav.left.size(), static_cast<std::size_t>(toSeconds * wav.rate));
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum +=
            static_cast<double>(wav.left[i]) * wav.left[i] + static_cast<double>(wav.right[i]) * wav.right[i];
    return to > from ? std::sqrt(sum / (2.0 * static_cast<double>(to - from))) : 0.0;
}

// Gives each test an empty folder of its own. run() puts the script, the tool's two output streams
// and, by the tests' choice of path, the WAV file in it, and TearDown deletes it all, also after a
// failed ASSERT.
class ZavrinRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps two builds that run this test at once out of each other's folder.
        folder = fs::temp_directory_path() /
                 ("zavrin-render-test-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                  std::to_string(::getpid()));
        // A run that was killed may have left a folder with the same name and process id, and an
        // old WAV in it would confuse the checks for the output file.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the tool on a script; its exit status, with its error output in `errors`.
    int run(const std::string& script, const fs::path& out)
    {
        const fs::path scriptPath = folder / "script.txt";
        // The temporary stream closes at the end of this statement, so the script is fully on disk
        // before the tool starts.
        std::ofstream(scriptPath) << script;
        const fs::path errorPath = folder / "errors.txt";
        // The quotes keep paths with spaces whole in the shell. Standard output goes to a file of
        // its own so that `errors` holds the error stream alone.
        const std::string command = std::string("\"") + ZAVRIN_RENDER_TOOL + "\" \"" + scriptPath.string() +
                                    "\" \"" + out.string() + "\" > \"" + (folder / "output.txt").string() +
                                    "\" 2> \"" + errorPath.string() + "\"";
        const int status = std::system(command.c_str());
        std::ifstream errorFile(errorPath);
        errors.assign(std::istreambuf_iterator<char>(errorFile), std::istreambuf_iterator<char>());
        // std::system returns a wait status, not the exit code. Anything but a normal exit becomes
        // -1, which matches neither the 0 nor the 2 that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder;
    // Replaced by each call of run(), so it must be checked before the next one.
    std::string errors;
};

TEST_F(ZavrinRender, RendersAScriptedPerformanceThatSoundsFromItsFirstPress)
{
    // The oscillators need no embedded material, so this holds in every build.
    const std::string script = "rate 48000\n"
                               "block 256\n"
                               "length 2.5\n"
                               "tempo 120   # a bar of 2 s\n"
                               "polyphony 4\n"
                               "param fxReverbMix 0.3\n"
                               "param fxDelayMix 0.2\n"
                               "matrix lfo filterCutoff 0.2\n"
                               "at 0.5 phrase 1\n"
                               "at 0.5 chord 1 100\n"
                               "at 1.5 release 1\n"
                               "at 1.5 chord 5\n"
                               "at 2.0 phrase-release\n"
                               "at 2.0 release 5\n";
    const fs::path out = folder / "out.wav";
    ASSERT_EQ(run(script, out), 0) << errors;

    Wav wav;
    ASSERT_TRUE(readFloatWav(out, wav));
    EXPECT_EQ(wav.rate, 48000u);
    // 2.5 s at 48000 Hz is 120000 frames: the script's length is exact, with no tail added.
    EXPECT_EQ(wav.left.size(), 120000u);
    float peak = 0.0f;
    for (std::size_t i = 0; i < wav.left.size(); ++i)
    {
        // An ASSERT, so the first bad sample ends the test instead of logging thousands of
        // failures.
        ASSERT_TRUE(std::isfinite(wav.left[i]) && std::isfinite(wav.right[i])) << "sample " << i;
        peak = std::max({peak, std::fabs(wav.left[i]), std::fabs(wav.right[i])});
    }
    // Silent until the first press, clearly audible after it, never above the limiter's ceiling.
    EXPECT_LT(rms(wav, 0.0, 0.49), 1e-6);
    // The two windows meet at 1.5 s, where pad 1 is released and pad 5 pressed, so the second one
    // shows that sound goes on past the change.
    EXPECT_GT(rms(wav, 0.5, 1.5), 0.01);
    EXPECT_GT(rms(wav, 1.5, 2.0), 0.01);
    EXPECT_LE(peak, 0.8913f);
}

// As a float, 0.001 becomes about 0.00100000005, so a double 0.001 compared directly with a float
// minimum would count as too small. The ends themselves must pass, while 0.0009 must still be
// refused with exit status 2 and a message naming the range.
TEST_F(ZavrinRender, AcceptsTheEndsOfEveryParameterRange)
{
    // The ranges as "--params" lists them, a few with ends that a float stores inexactly.
    const std::string script = "length 0.1\n"
                               "param ampEnvAttack 0.001\n"
                               "param filterEnvAttack 0.001\n"
                               "param ampEnvRelease 4\n"
                               "param fxReverbMix 1\n"
                               "param globalTempo 30\n";
    ASSERT_EQ(run(script, folder / "ends.wav"), 0) << errors;
    EXPECT_EQ(run("param ampEnvAttack 0.0009\n", folder / "below.wav"), 2);
    EXPECT_NE(errors.find("ampEnvAttack takes 0.001 to"), std::string::npos) << errors;
}

TEST_F(ZavrinRender, NamesTheLineOfAScriptError)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"unknown command", "rate 48000\n\nplay loud\n", "script.txt:3: unknown command"},
        {"parameter out of range", "# comment\nparam fxReverbMix 1.5\n",
         "script.txt:2: fxReverbMix takes 0 to 1"},
        {"unknown parameter", "param reverbAmount 0.5\n", "script.txt:1: unknown parameter"},
        {"pad beyond the bank", "at 0 chord 17\n", "script.txt:1: a pad is a number from 1 to 16"},
        {"release before press", "at 1 chord 2\nat 0.5 release 2\n",
         "script.txt:2: chord pad 2 is released before"},
        {"bad time", "at soon chord 1\n", "script.txt:1: the time"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path out = folder / "never.wav";
        EXPECT_EQ(run(c.script, out), 2);
        EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
        // A refused script must leave no WAV behind. The path is the same for each case, so a file
        // left by one would fail the later ones too.
        EXPECT_FALSE(fs::exists(out));
    }
}

} // namespace
