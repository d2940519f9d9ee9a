// zavrin-validate: loads a built Zavrin plug-in through JUCE's hosting, as a host would, and puts it
// through the checks strict plug-in validators make.
//
//     zavrin-validate --vst3 <Zavrin.vst3> [--check NAME]...
//     zavrin-validate --lv2 <folder holding Zavrin.lv2> --uri <plug-in URI> [--check NAME]...
//     zavrin-validate --list
//
// Prints one line per check ("PASS name (seconds): what was measured" or "FAIL name: why"), then
// "N passed, N failed". Exits 0 when every check passed, 1 when one failed, 2 when the plug-in hung.
// The editor check needs an X display (Xvfb will do).

#include "PluginChecks.h"
#include "support/AllocationCounter.h"
#include "support/VirtualDisplay.h"

#include <link.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdlib.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// JUCE's assertions in the hosting code are logged in this build; a host-side assertion means the
// plug-in did something a host does not expect, so each one is reported, with the stack that raised
// it: an assertion seen once in many runs is otherwise hard to place.
class AssertionLog : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override
    {
        std::fprintf(stderr, "%s\n", message.toRawUTF8());
        if (!message.contains("assertion") && !message.contains("Assertion"))
            return;
        const std::lock_guard lock(mutex);
        // The hosting code's own fault in its VST3 run loop (see deletingInstanceThatShowedEditor):
        // told apart, as it says nothing about the plug-in.
        if (message.contains("juce_linux_Messaging.cpp:165") && zavrin::validate::deletingInstanceThatShowedEditor())
        {
            ++hostingFaults;
            return;
        }
        std::fprintf(stderr, "%s\n", juce::SystemStats::getStackBacktrace().toRawUTF8());
        ++assertions;
    }
    int count()
    {
        const std::lock_guard lock(mutex);
        return assertions;
    }
    int hostingFaultCount()
    {
        const std::lock_guard lock(mutex);
        return hostingFaults;
    }

private:
    std::mutex mutex;
    int assertions = 0;
    int hostingFaults = 0;
};

// The address range of this program's own image: the host's code, as against the plug-in's.
int findProgramImage(dl_phdr_info* info, std::size_t, void* range)
{
    auto* bounds = static_cast<std::pair<std::uintptr_t, std::uintptr_t>*>(range);
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        bounds->first = bounds->first == 0 ? begin : std::min(bounds->first, begin);
        bounds->second = std::max(bounds->second, begin + header.p_memsz);
    }
    return 1; // the program comes first; stop there
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: zavrin-validate --vst3 <bundle> | --lv2 <folder> --uri <uri> [--check NAME]... | --list\n");
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    zavrin::validate::PluginUnderTest plugin;
    std::vector<std::string> only;
    std::string lv2Folder;
    std::string uri;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--list")
        {
            for (const auto& name : zavrin::validate::pluginCheckNames())
                std::printf("%s\n", name.c_str());
            return 0;
        }
        if (!hasValue)
            return usage();
        const std::string value = argv[++i];
        if (argument == "--vst3")
        {
            plugin.formatName = "VST3";
            plugin.fileOrIdentifier =
                juce::File::getCurrentWorkingDirectory().getChildFile(value).getFullPathName().toStdString();
        }
        else if (argument == "--lv2")
        {
            plugin.formatName = "LV2";
            lv2Folder =
                juce::File::getCurrentWorkingDirectory().getChildFile(value).getFullPathName().toStdString();
        }
        else if (argument == "--uri")
            uri = value;
        else if (argument == "--check")
            only.push_back(value);
        else
            return usage();
    }
    if (plugin.formatName == "LV2")
    {
        if (uri.empty())
            return usage();
        plugin.fileOrIdentifier = uri;
        plugin.searchFolder = lv2Folder;
    }
    if (plugin.formatName.empty())
        return usage();
    for (const auto& name : only)
    {
        const auto names = zavrin::validate::pluginCheckNames();
        if (std::find(names.begin(), names.end(), name) == names.end())
        {
            std::fprintf(stderr, "zavrin-validate: no check named \"%s\" (see --list)\n", name.c_str());
            return 64;
        }
    }

    // Allocations the hosting code makes around the plug-in's audio callback (its MIDI and message
    // lists growing) are the host's; the checks count the plug-in's.
    std::pair<std::uintptr_t, std::uintptr_t> image{0, 0};
    dl_iterate_phdr(findProgramImage, &image);
    zavrin::test::setApartAllocationsFromCode(reinterpret_cast<const void*>(image.first),
                                              reinterpret_cast<const void*>(image.second));

    // The plug-in makes and reads its per-user files when it is built: it gets a fresh folder of its
    // own for this run, so that nothing a user or an earlier run left there (such as the last used
    // performance) changes what it starts with, and nothing is written into the user's folders.
    char configHome[] = "/tmp/zavrin-validate-XXXXXX";
    if (mkdtemp(configHome) == nullptr || setenv("XDG_CONFIG_HOME", configHome, 1) != 0)
    {
        std::fprintf(stderr, "zavrin-validate: cannot make a configuration folder in /tmp\n");
        return 1;
    }

    zavrin::test::prepareVirtualDisplay();
    const juce::ScopedJuceInitialiser_GUI gui;
    AssertionLog log;
    juce::Logger::setCurrentLogger(&log);

    int passed = 0;
    int failed = 0;
    std::atomic<bool> finished{false};
    // The checks run on a worker thread; this thread is the host's message thread.
    std::thread worker(
        [&]
        {
            const auto results = zavrin::validate::runPluginChecks(
                plugin, only,
                [&](const zavrin::validate::CheckResult& r)
                {
                    std::printf("%s %s %s (%.2f s): %s\n", r.passed ? "PASS" : "FAIL",
                                plugin.formatName.c_str(), r.name.c_str(), r.seconds, r.detail.c_str());
                    std::fflush(stdout);
                });
            for (const auto& result : results)
                (result.passed ? passed : failed) += 1;
            finished = true;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    worker.join();

    if (const int assertions = log.count(); assertions > 0)
    {
        std::printf("FAIL %s host-assertions: %d assertions in the hosting code\n", plugin.formatName.c_str(),
                    assertions);
        ++failed;
    }
    if (const int hostingFaults = log.hostingFaultCount(); hostingFaults > 0)
        std::printf("NOTE %s host-assertions: %d in JUCE 7.0.5's own VST3 hosting (juce_linux_Messaging.cpp:165): "
                    "its run loop, torn down with the last instance, unregistered a descriptor its own handler had "
                    "put back into its map after the editor closed; not the plug-in's\n",
                    plugin.formatName.c_str(), hostingFaults);
    juce::Logger::setCurrentLogger(nullptr);
    juce::File(configHome).deleteRecursively();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && finished ? 0 : 1;
}
