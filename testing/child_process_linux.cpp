// Child processes over posix_spawn, with pipes for both outputs.
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Each spawned child receives the test process's environment through this array.
extern char **environ;

namespace {

// Builds the null-terminated argv that posix_spawn expects, with the program itself as argv[0].
// The pointers point into the given strings, so they stay valid only while `program` and
// `arguments` live unchanged. The const_cast is needed only because posix_spawn takes non-const
// pointers.
std::vector<char *> ArgumentVector(const std::string &program, const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Retries waitpid while a signal interrupts it. A child killed by SIGKILL (9) yields 128 + 9 =
// 137.
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Standard input comes from /dev/null. Standard error is inherited, and standard output is made a
// copy of it. When the spawn fails, started_ stays false, and Wait and the destructor then do
// nothing.
BackgroundChild::BackgroundChild(const std::string &program, const std::vector<std::string> &arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    std::vector<char *> argv = ArgumentVector(program, arguments);
    pid_t pid = -1;
    started_ = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    id_ = pid;
}

// After SIGKILL, Wait reaps the child so that no zombie is left; its status then reads 137.
BackgroundChild::~BackgroundChild() {
    if (!started_ || ended_) return;
    kill(pid_t(id_), SIGKILL);
    Wait();
}

// The status is cached, so later calls return it without calling waitpid on an already reaped pid.
int BackgroundChild::Wait() {
    if (started_ && !ended_) {
        exitStatus_ = WaitFor(pid_t(id_));
        ended_ = true;
    }
    return exitStatus_;
}

namespace {

// Runs the child with standard output on `outFd` (-1: a pipe that is read
// into result.out) and SIGPIPE ignored or at its default.
ChildResult Run(const std::string &program, const std::vector<std::string> &arguments, int outFd,
                bool ignorePipeSignal) {
    // outPipe stays {-1, -1} when the caller supplies outFd; the later checks for >= 0 tell the
    // two cases apart.
    ChildResult result;
    int outPipe[2] = {-1, -1}, errPipe[2];
    if (outFd < 0) {
        // O_CLOEXEC keeps the parent's pipe ends out of the child; the copies that dup2 makes on
        // descriptors 1 and 2 do not carry the flag.
        if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
        outFd = outPipe[1];
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        for (int fd : outPipe)
            if (fd >= 0) close(fd);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // An ignored signal stays ignored in the child; a default one is set so.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // With POSIX_SPAWN_SETSIGDEF, SIGPIPE is reset to its default even when the test itself
    // ignores it; an empty set leaves the disposition inherited.
    if (!ignorePipeSignal) sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // The parent ignores SIGPIPE only for the spawn itself, because an ignored disposition
    // survives exec; the previous handler is restored right after.
    if (ignorePipeSignal) sigaction(SIGPIPE, &ignore, &previous);

    std::vector<char *> argv = ArgumentVector(program, arguments);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    if (ignorePipeSignal) sigaction(SIGPIPE, &previous, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must be closed, or the reads below would never see end of file.
    if (outPipe[1] >= 0) close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        if (outPipe[0] >= 0) close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    result.started = true;

    // poll skips negative descriptors, so without an output pipe only standard error is counted as
    // open.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = outPipe[0] >= 0 ? 2 : 1;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // A hang-up also sets revents; read then returns 0 and the descriptor is retired.
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd &fd : fds)
        if (fd.fd >= 0) close(fd.fd);

    // The child is reaped only after both pipes are drained, so a child blocked on a full pipe
    // cannot deadlock the wait.
    result.exitStatus = WaitFor(pid);
    return result;
}

} // namespace

ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments) {
    return Run(program, arguments, -1, false);
}

// Writes to /dev/full fail with ENOSPC, and writes to a pipe without a reader fail with EPIPE. The
// child gets its own copy of the descriptor, so the parent closes it once Run returns.
ChildResult RunChildWithBrokenOutput(const std::string &program, const std::vector<std::string> &arguments,
                                     BrokenOutput output) {
    ChildResult result;
    if (output == BrokenOutput::FullDevice) {
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0) return result;
        result = Run(program, arguments, full, false);
        close(full);
        return result;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return result;
    close(ends[0]); // the reader is gone before the child writes
    result = Run(program, arguments, ends[1], true);
    close(ends[1]);
    return result;
}
