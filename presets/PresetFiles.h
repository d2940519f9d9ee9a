#pragma once

// The parts of a preset store that do not depend on the document kind: the names of preset files and
// of their write lock, new ids, and the careful reading of a preset folder.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin::ui
{

inline constexpr std::string_view kPresetFileExtension = ".zavrinpreset";
// A preset document is a few kB (a performance with every child well under 100 kB); anything larger
// is not one of ours and is not read into memory.
inline constexpr std::size_t kMaxPresetFileBytes = 4u * 1024u * 1024u;
// How long a change to a preset folder waits for another running instance to let go of it.
inline constexpr std::chrono::milliseconds kPresetWriteLockWait{2000};
// The longest id a new preset file can be named by (before the "-<time>" suffix).
inline constexpr std::size_t kMaxPresetIdStemLength = 100;

// One line for the log, naming a file (or factory text) that a rescan left out and why.
using PresetSkipReporter = std::function<void(const std::string& line)>;

// "zavrin-preset-" and the 64-bit text hash of the folder's full path written with "/", in lower-case
// hexadecimal: instances that share a folder share the name, different folders practically never do.
std::string presetWriteLockName(const std::filesystem::path& userFolder);

// The same 64-bit hash over the Unicode code points of UTF-8 text (h = h * 101 + c, wrapping);
// malformed bytes count as themselves.
std::uint64_t presetTextHash64(std::string_view utf8);

// Milliseconds since 1970 by the system clock.
std::int64_t currentTimeMillis();

// A new id for a document name: lower-case ASCII letters, digits and single "-" (at most 100 of
// them, "preset" when nothing is left), then "-" and `nowMillis`. Only these characters ever appear,
// so an id made here is always a plain file name.
std::string makePresetId(std::string_view name, std::int64_t nowMillis);

// True when `id` may name a file in a preset folder by itself: 1 to 200 bytes of ASCII letters,
// digits, "-", "_" and ".", not starting with ".". Ids read from files are outside text; any other id
// ("../x", "/abs", "a\\b", ".zavrinpreset", an empty one) never becomes a path.
bool isPlainPresetId(std::string_view id) noexcept;

// The id a file gives a document that carries none: its name without the ".zavrinpreset" ending, or
// the whole name when nothing would be left (".zavrinpreset" names itself).
std::string presetIdFromFileName(const std::string& fileName);

// The text of one preset file that may be parsed.
struct PresetFileText
{
    std::filesystem::path file;
    std::string text;
};

// The preset files directly inside `folder`, in name order: only regular files whose names end in
// ".zavrinpreset", never a symbolic link (which could lead out of the folder), a folder, an empty file
// or one above kMaxPresetFileBytes. Each file with the ending that is left out is reported with its
// reason. A missing folder, or a path that is not a folder, gives nothing.
std::vector<PresetFileText> readPresetFolder(const std::filesystem::path& folder, const PresetSkipReporter& report);

// The reporter used when a store is given none: one line on the standard error stream.
void reportSkippedPresetToStandardError(const std::string& line);

} // namespace zavrin::ui
