#pragma once

// A second process for the tests of advisory locks: the helper program named by ZAVRIN_LOCK_HOLDER
// (which the including test binary defines) takes the lock on a file and holds it until it is ended
// by its pid.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>

extern char** environ;

namespace zavrin::test
{

// Another process holding an exclusive advisory lock on a file until it is ended by its pid.
class LockHolderProcess
{
public:
    explicit LockHolderProcess(const std::string& lockFile)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string program = ZAVRIN_LOCK_HOLDER;
        const std::string path = lockFile;
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
        if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);

        // The helper writes "locked" once it holds the lock; it exits (and the read ends) on failure.
        char buffer[16] = {};
        std::size_t got = 0;
        while (pid > 0 && got < 7)
        {
            const auto n = ::read(fds[0], buffer + got, 7 - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fds[0]);
        holding = got == 7 && std::string(buffer, 7) == "locked\n";
    }

    ~LockHolderProcess() { end(); }

    LockHolderProcess(const LockHolderProcess&) = delete;
    LockHolderProcess& operator=(const LockHolderProcess&) = delete;

    void end()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        holding = false;
    }

    pid_t pid = -1;
    bool holding = false;
};

} // namespace zavrin::test
