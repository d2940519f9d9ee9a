/*
 * Builds preset ids and write lock names, and reads the preset files of a folder into memory. Ids
 * and the text hash share one UTF-8 decoder that accepts any bytes, so a damaged name still gives
 * a result. Reading goes in steps: matching names are collected and sorted, then each file is
 * examined, read under a size limit, and either kept or reported with a reason. One bad file
 * therefore never stops the others from being read.
 */
#include "presets/PresetFiles.h"

#include "documents/SafeFile.h"

#include <algorithm>
#include <iostream>
#include <system_error>

namespace zavrin::ui
{

namespace
{

// Decodes UTF-8 one code point at a time. A byte that does not start a well-formed sequence is taken
// as a code point of its own value, so every input gives some sequence and nothing is lost.
template <typename Visit>
void forEachCodePoint(std::string_view text, Visit&& visit)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Stays 0 for a byte that cannot lead a sequence, such as a stray continuation byte, and
        // so marks it as malformed below.
        std::size_t length = 0;
        char32_t cp = 0;
        if (lead < 0x80)
        {
            length = 1;
            cp = lead;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            cp = lead & 0x1F;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            cp = lead & 0x0F;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            cp = lead & 0x07;
        }
        // The length is checked against the end of the text before any following byte is read, so
        // a sequence cut off at the end is malformed rather than read past.
        bool wellFormed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                wellFormed = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        // Only the lead byte is consumed, and decoding resumes at the very next one. C3 A9 gives
        // U+00E9, but C3 28 gives U+00C3 and then "(" by itself.
        if (!wellFormed)
        {
            visit(static_cast<char32_t>(lead));
            ++i;
            continue;
        }
        visit(cp);
        i += length;
    }
}

// Lower case of one code point, as far as it matters for ids: only ASCII survives the filter, and
// the two non-ASCII letters whose lower case is ASCII are the Kelvin sign and the dotted capital I.
char32_t lowerForId(char32_t cp) noexcept
{
    if (cp >= U'A' && cp <= U'Z')
        return cp - U'A' + U'a';
    if (cp == U'\u212A')
        return U'k';
    if (cp == U'\u0130')
        return U'i';
    return cp;
}

// Removes "-" from the end, and from the start too when `front`.
std::string trimDashes(const std::string& text, bool front)
{
    const auto last = text.find_last_not_of('-');
    // Text of dashes alone ends here; past this point a character other than "-" exists, so the
    // search from the front cannot fail.
    if (last == std::string::npos)
        return {};
    const auto first = front ? text.find_first_not_of('-') : 0;
    return text.substr(first, last + 1 - first);
}

std::string quoted(const std::filesystem::path& file)
{
    return "\"" + file.string() + "\"";
}

} // namespace

// Unsigned arithmetic wraps at 2^64 by definition, so long text is fine. "ab" gives 97 x 101 + 98
// = 9895. Changing the formula changes the lock names, and instances using different formulas
// would no longer exclude each other.
std::uint64_t presetTextHash64(std::string_view utf8)
{
    std::uint64_t h = 0;
    forEachCodePoint(utf8, [&h](char32_t cp) { h = h * 101u + static_cast<std::uint64_t>(cp); });
    return h;
}

std::string presetWriteLockName(const std::filesystem::path& userFolder)
{
    // Works on the text of the path alone, without asking the file system, so instances must pass
    // the same full path to get the same lock.
    std::string path = userFolder.string();
    std::replace(path.begin(), path.end(), '\\', '/');
    // A full path names a folder without a trailing separator, so "/a/" and "/a" share a lock.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::uint64_t h = presetTextHash64(path);

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    std::uint64_t rest = h;
    // Digits come out lowest first and are put in front, without leading zeros. The test stands at
    // the end so that a hash of 0 still gives "0".
    do
    {
        hex.insert(hex.begin(), kDigits[rest & 0xF]);
        rest >>= 4;
    } while (rest != 0);
    return "zavrin-preset-" + hex;
}

std::int64_t currentTimeMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The time is the only thing that tells apart two ids made from the same name, so the same name in
// the same millisecond gives the same id.
std::string makePresetId(std::string_view name, std::int64_t nowMillis)
{
    std::string kept;
    // Only a space turns into a dash; other characters vanish, a "-" in the name included. "Lo-Fi
    // Pad!" gives "lofi-pad".
    forEachCodePoint(name, [&kept](char32_t cp) {
        const char32_t lower = lowerForId(cp);
        if ((lower >= U'a' && lower <= U'z') || (lower >= U'0' && lower <= U'9'))
            kept.push_back(static_cast<char>(lower));
        else if (lower == U' ')
            kept.push_back('-');
    });

    // Every run of "-" becomes one.
    std::string single;
    // Dropped characters can leave dashes side by side: "A & B" is "a--b" at this point and
    // becomes "a-b".
    for (const char c : kept)
        if (c != '-' || single.empty() || single.back() != '-')
            single.push_back(c);

    std::string id = trimDashes(single, true);
    if (id.empty())
        id = "preset";
    // The cut can fall right after a dash, which would double up with the one before the time, so
    // the end is trimmed again. The start is already free of dashes, so the stem cannot become
    // empty.
    if (id.size() > kMaxPresetIdStemLength)
        id = trimDashes(id.substr(0, kMaxPresetIdStemLength), false);
    return id + "-" + std::to_string(nowMillis);
}

bool isPlainPresetId(std::string_view id) noexcept
{
    // Refusing a leading "." also rules out "." and "..", which consist only of permitted
    // characters.
    if (id.empty() || id.size() > 200 || id.front() == '.')
        return false;
    // Spelled-out ranges do not depend on the locale, and they keep out path separators and every
    // byte of a non-ASCII character.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

std::string presetIdFromFileName(const std::string& fileName)
{
    const std::size_t ending = kPresetFileExtension.size();
    // The match is case-sensitive. "pad.zavrinpreset" has 16 characters, 13 of them the ending,
    // which leaves "pad".
    if (fileName.size() > ending && fileName.compare(fileName.size() - ending, ending, kPresetFileExtension) == 0)
        return fileName.substr(0, fileName.size() - ending);
    return fileName;
}

std::vector<PresetFileText> readPresetFolder(const std::filesystem::path& folder, const PresetSkipReporter& report)
{
    namespace fs = std::filesystem;
    std::vector<PresetFileText> files;
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return files;

    std::vector<fs::path> names;
    // The error-code forms keep a failing folder from throwing. If listing breaks off midway, the
    // names found so far are still read.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.size() < kPresetFileExtension.size() ||
            name.compare(name.size() - kPresetFileExtension.size(), kPresetFileExtension.size(),
                         kPresetFileExtension) != 0)
            continue;
        names.push_back(it->path());
    }
    // Directory order is unspecified, so sorting is what makes the result the same from one scan
    // to the next.
    std::sort(names.begin(), names.end());

    const auto skip = [&report](const fs::path& file, const char* reason) {
        // Calling an empty std::function throws, so without a reporter the file is skipped
        // silently.
        if (report)
            report("Skipped preset file " + quoted(file) + ": " + reason);
    };
    for (const fs::path& file : names)
    {
        std::error_code statusError;
        // symlink_status looks at the link itself; a plain status call would follow it and the
        // link test below would never be true.
        const fs::file_status status = fs::symlink_status(file, statusError);
        if (statusError)
        {
            skip(file, "it could not be examined");
            continue;
        }
        if (fs::is_symlink(status))
        {
            skip(file, "it is a symbolic link");
            continue;
        }
        if (!fs::is_regular_file(status))
        {
            skip(file, "it is not a regular file");
            continue;
        }
        // The name was no link when it was looked at; one swapped in since is refused, not followed.
        const FileReadResult read = readWholeFile(file, kMaxPresetFileBytes, FileLinks::refuse);
        // `break` leaves only the switch and goes on to keep the file, while `continue` moves the
        // outer loop to the next file.
        switch (read.status)
        {
        case FileReadStatus::read:
            break;
        case FileReadStatus::tooLarge:
            // The size in this text is written by hand and has to be changed together with
            // kMaxPresetFileBytes.
            skip(file, "it is larger than 4 MB");
            continue;
        case FileReadStatus::notAFile:
            skip(file, "it is not a regular file");
            continue;
        case FileReadStatus::missing:
        case FileReadStatus::failed:
            skip(file, "it could not be read");
            continue;
        }
        if (read.text.empty())
        {
            skip(file, "it is empty");
            continue;
        }
        files.push_back({file, read.text});
    }
    return files;
}

// Has the signature of PresetSkipReporter, so it can be passed directly as one.
void reportSkippedPresetToStandardError(const std::string& line)
{
    std::cerr << "Zavrin: " << line << '\n';
}

} // namespace zavrin::ui
