#pragma once

// Shared pieces of the online-services tests: a temporary user data folder, small file helpers, two
// identity/proof pairs whose digests were computed independently, and a second process that holds
// an advisory lock.

#include "support/LockHolderProcess.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zavrin::onlinetest
{

// SHA-256 over the 32 bytes 0x01 0x23 ... 0xef (four times), and over the 32 zero bytes.
inline const std::string kProof = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
inline const std::string kIdentity = "v2_4884fdaafea47c29fea7159d0daddd9c085d6200e1359e85bb81736af6b7c837";
inline const std::string kZeroProof(64, '0');
inline const std::string kZeroIdentity = "v2_66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925";

inline std::string upper(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder
{
    TempFolder()
    {
        root = juce::File::createTempFile("zavrin-online");
        root.createDirectory();
    }
    ~TempFolder()
    {
        ::chmod(root.getFullPathName().toRawUTF8(), 0700);
        root.deleteRecursively();
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    juce::File root;
};

inline std::string pathOf(const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

inline void writeText(const juce::File& f, const std::string& text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithData(text.data(), text.size());
}

inline std::string readText(const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData(block);
    return block.toString().toStdString();
}

// Permission bits of the entry itself (not of a link's target); -1 when nothing is there.
inline int modeOf(const juce::File& f)
{
    struct stat info {};
    if (::lstat(pathOf(f).c_str(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

inline bool isSymlink(const juce::File& f)
{
    struct stat info {};
    return ::lstat(pathOf(f).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

inline std::vector<std::string> namesIn(const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories
                                                                                 | juce::File::ignoreHiddenFiles))
        names.push_back(entry.getFile().getFileName().toStdString());
    return names;
}

// Collects every line written to the JUCE log while it exists.
struct CapturingLogger : juce::Logger
{
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock hold(lock);
        lines.push_back(message.toStdString());
    }
    juce::CriticalSection lock;
    std::vector<std::string> lines;
};

// Another process holding an exclusive advisory lock on a file until it is ended by its pid.
struct LockHolderProcess : test::LockHolderProcess
{
    explicit LockHolderProcess(const juce::File& lockFile)
        : test::LockHolderProcess(lockFile.getFullPathName().toStdString())
    {
    }
};

} // namespace zavrin::onlinetest
