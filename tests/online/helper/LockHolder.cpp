// A second process for the tests of advisory locks: takes an exclusive advisory lock on the file named
// by its argument, says "locked" on its standard output, and holds the lock until it is killed.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
        return 1;
    static const char kReady[] = "locked\n";
    if (::write(STDOUT_FILENO, kReady, sizeof(kReady) - 1) != static_cast<ssize_t>(sizeof(kReady) - 1))
        return 1;
    for (;;)
        ::pause();
}
