// tarno-test-lock-holder DATABASE READY_FILE MILLISECONDS
//
// Another program writing DATABASE, for the tests of the programs that meet
// held databases: takes the format's write lock (fcntl F_WRLCK over the
// whole file, never waiting), creates READY_FILE, holds the lock for
// MILLISECONDS and lets go.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

bool SetLock(int fd, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0; // to the end of the file, however long it grows
    return fcntl(fd, F_SETLK, &range) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: tarno-test-lock-holder DATABASE READY_FILE MILLISECONDS\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_RDWR);
    if (fd < 0 || !SetLock(fd, F_WRLCK)) {
        std::perror(argv[1]);
        return 1;
    }
    const int ready = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (ready < 0) {
        std::perror(argv[2]);
        return 1;
    }
    close(ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[3])));
    SetLock(fd, F_UNLCK);
    close(fd);
    return 0;
}
