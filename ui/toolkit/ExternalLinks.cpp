/*
 * Normalises a link, checks it and hands it to xdg-open in a process of its own. A detached thread
 * waits for that process, and its exit status travels back to the message thread when the caller
 * gave a callback. A target set in opener() is asked first and bypasses the normalising, the check
 * and the process.
 */
#include "ui/toolkit/ExternalLinks.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zavrin::ui
{

// The reference leads to one function-local object, so assigning to the result installs a target
// and assigning an empty function removes it.
std::function<void(const juce::String&)>& opener()
{
    static std::function<void(const juce::String&)> target;
    return target;
}

namespace detail
{

juce::String platformLinkText(const juce::String& link)
{
    juce::String text = juce::URL(link).toString(true);
    if (text.containsChar('@') && !text.containsChar(':'))
        text = "mailto:" + text;
    return text;
}

bool isOpenableLink(const juce::String& text)
{
    const bool allowedScheme = text.startsWithIgnoreCase("http://") || text.startsWithIgnoreCase("https://") ||
                               text.startsWithIgnoreCase("mailto:");
    if (!allowedScheme)
        return false;
    // The scheme alone is not enough: an https text with a line break or a DEL in it is refused
    // too.
    for (const juce::juce_wchar character : text)
        if (character < 0x20 || character == 0x7f)
            return false;
    return true;
}

bool launchDetached(const std::vector<std::string>& arguments, std::function<void(bool succeeded)> onExit)
{
    if (arguments.empty())
        return false;
    // The pointers lead into the strings of `arguments`, which must stay unchanged until the spawn
    // call returns. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The child gets none of this process's files (audio devices, settings locks, sockets).
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A signal mask and ignored signals would pass through to the new program, so it starts with
    // nothing blocked and default handling.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaultSignals;
    sigfillset(&defaultSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    // Its own session, so the opened program outlives us and takes no signals meant for us.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t child = 0;
    // The error comes back as the return value, not through errno.
    const int result = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return false;

    // Without a wait the ended child would stay behind as a zombie. The thread owns copies of all
    // it needs, since the caller has long returned by then.
    std::thread([child, onExit = std::move(onExit)] {
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR)
        {
        }
        // A child ended by a signal has no exit status and counts as a failure, as does a failed
        // wait.
        if (onExit)
            onExit(reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }).detach();
    return true;
}

} // namespace detail

void openExternalLink(const juce::String& link)
{
    openExternalLink(link, {});
}

void openExternalLink(const juce::String& link, std::function<void(bool opened)> onResult)
{
    if (const auto& target = opener())
    {
        target(link);
        if (onResult)
            onResult(true);
        return;
    }

    // Capturing by reference works because this runs only before the function returns, so early
    // failures reach the callback at once.
    const auto fail = [&onResult] {
        if (onResult)
            onResult(false);
    };
    const juce::String text = detail::platformLinkText(link);
    // The link itself is not logged: it may come from outside and hold anything.
    if (!detail::isOpenableLink(text))
    {
        juce::Logger::writeToLog("Links: refused to open a link that is not http, https or mailto");
        fail();
        return;
    }
    std::function<void(bool)> onExit;
    if (onResult)
        onExit = [onResult](bool succeeded) {
            if (!succeeded)
                juce::Logger::writeToLog("Links: xdg-open found no program to open a link");
            // This runs on the helper thread, so the result is posted to the message thread with
            // its own copy of the callback.
            juce::MessageManager::callAsync([onResult, succeeded] { onResult(succeeded); });
        };
    if (!detail::launchDetached({"xdg-open", text.toStdString()}, std::move(onExit)))
    {
        juce::Logger::writeToLog("Links: could not start xdg-open to open a link");
        fail();
    }
}

} // namespace zavrin::ui
