// sqlite2-bench [--rows N] [FILE...]
// sqlite2-bench --make N PATH     (only writes the N-row database, e.g. to profile)
// sqlite2-bench --check PATH      (only runs the check and prints its figures)
//
// Figures for the engine's check (not a test): makes, with the test writer,
// a database of N rows (default 300,000; about 60 MB) and one of N/4 rows in
// a scratch folder,
//
//   t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL)
//   index t_name(name), index t_qty(qty, price)
//
// and prints for each (and for every FILE given):
//   check    wall time of open + "pragma integrity_check;" + close, and MB/s
//            (best of 5)
//   read     one sequential read of the file with a warm cache (best of 5)
//   ratio    check / read
//   peak     the peak resident memory of a fresh process that runs only the
//            check, and of the same process on an empty database (baseline)
// The check runs in a child (this program started again with --check), so
// the figures hold only what the engine needs.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "sqlite.h"
#include "sqlite2_writer.h"

extern char **environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The check (each time in a fresh process) and the plain read (after one
// pass that warms the cache) are each timed this many times; the best time
// of each counts. The build machine is shared, and single runs swing by a
// third.
constexpr int kTries = 5;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// --check PATH: the tester's call sequence; prints rows, the first row and the time.
int RunCheck(const char *path) {
    struct Sink {
        long rows = 0;
        std::string first;
    } sink;
    auto cb = [](void *arg, int, char **values, char **) {
        auto *s = static_cast<Sink *>(arg);
        if (s->rows++ == 0 && values[0]) s->first.assign(values[0], strnlen(values[0], 200));
        return 0;
    };
    auto t0 = Clock::now();
    char *err = nullptr;
    sqlite *db = sqlite_open(path, 0, &err);
    int rc = -1;
    std::string errText;
    if (db) {
        rc = sqlite_exec(db, "pragma integrity_check;", cb, &sink, &err);
        sqlite_close(db);
    }
    if (err) errText = err;
    sqlite_freemem(err);
    double t = Seconds(Clock::now() - t0);
    // Peak of this process's own memory map (ru_maxrss of a spawned child can
    // still carry the parent's figure from before the exec).
    long hwm = 0;
    if (FILE *st = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, st))
            if (std::sscanf(line, "VmHWM: %ld kB", &hwm) == 1) break;
        std::fclose(st);
    }
    for (char &c : sink.first)
        if (c == '\n') c = '|';
    std::printf("%.6f %ld %d %ld %s%s%s\n", t, hwm, rc, sink.rows, sink.first.c_str(), errText.empty() ? "" : " / ",
                errText.c_str());
    return 0;
}

struct ChildResult {
    double seconds = 0;
    double cpu = 0; // user + system time of the whole child
    long peakKiB = 0;
    std::string answer;
};

ChildResult CheckInChild(const std::string &self, const std::string &path) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<std::string> args = {self, "--check", path};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    ChildResult r;
    r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    char *end = nullptr;
    r.seconds = std::strtod(out.c_str(), &end);
    r.peakKiB = std::strtol(end, &end, 10);
    r.answer = end ? std::string(end) : out;
    while (!r.answer.empty() && (r.answer.back() == '\n' || r.answer.front() == ' ')) {
        if (r.answer.back() == '\n') r.answer.pop_back();
        else r.answer.erase(0, 1);
    }
    return r;
}

double SequentialRead(const std::string &path) {
    std::vector<char> buf(1 << 20);
    double best = 1e9;
    for (int i = 0; i <= kTries; ++i) { // the first pass warms the cache
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return 0;
        auto t0 = Clock::now();
        while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) {}
        double t = Seconds(Clock::now() - t0);
        std::fclose(f);
        if (i > 0 && t < best) best = t;
    }
    return best;
}

void Report(const std::string &self, const std::string &label, const std::string &path, long baselineKiB) {
    double mb = double(fs::file_size(path)) / 1e6;
    double read = SequentialRead(path);
    ChildResult best;
    for (int i = 0; i < kTries; ++i) {
        ChildResult r = CheckInChild(self, path);
        if (i == 0 || r.seconds < best.seconds) best = r;
    }
    std::printf("%s\n  file      %.1f MB (%s)\n  answer    %s\n", label.c_str(), mb, path.c_str(), best.answer.c_str());
    std::printf("  check     %.3f s  (%.1f MB/s, best of %d; %.3f s CPU in the child process)\n", best.seconds,
                mb / best.seconds, kTries, best.cpu);
    std::printf("  read      %.4f s  (one sequential read, warm cache, best of %d)\n", read, kTries);
    std::printf("  ratio     %.1f x the plain read (%.1f x by the child's CPU time)\n",
                read > 0 ? best.seconds / read : 0.0, read > 0 ? best.cpu / read : 0.0);
    std::printf("  peak      %.1f MiB resident (baseline process %.1f MiB, so %.1f MiB for the check)\n",
                best.peakKiB / 1024.0, baselineKiB / 1024.0, (best.peakKiB - baselineKiB) / 1024.0);
    std::fflush(stdout);
}

void MakeDatabase(long rows, const std::string &path) {
    sqlite2w::Options o;
    o.recordLayout = false;
    sqlite2w::Database db(o);
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}, {"price", "REAL"}}});
    db.CreateIndex({"t_name", "t", {"name"}});
    db.CreateIndex({"t_qty", "t", {"qty", "price"}});
    uint64_t s = 12345;
    auto next = [&] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(s >> 33);
    };
    for (long i = 1; i <= rows; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "customer %09u of the benchmark database, branch %03u", next() % 1000000000u,
                      next() % 1000u);
        db.Insert("t", {i, name, long(next() % 1000), (next() % 1000000) / 10000.0});
    }
    db.Build().Save(path);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return RunCheck(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) { // for profiling
        MakeDatabase(std::atol(argv[2]), argv[3]);
        return 0;
    }
    long rows = 300000;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atol(argv[++i]);
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: sqlite2-bench [--rows N] [FILE...]\n");
            return 2;
        } else {
            std::error_code ec;
            if (!fs::is_regular_file(argv[i], ec)) {
                std::fprintf(stderr, "sqlite2-bench: not a file: %s\n", argv[i]);
                return 2;
            }
            files.push_back(argv[i]);
        }
    }
    if (rows < 4) {
        std::fprintf(stderr, "sqlite2-bench: --rows needs at least 4\n");
        return 2;
    }
    std::string self = fs::canonical("/proc/self/exe").string();
    fs::path dir = fs::temp_directory_path() / ("sqlite2-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);

    std::string empty = (dir / "empty.db").string();
    sqlite2w::Database().Build().Save(empty);
    long baseline = CheckInChild(self, empty).peakKiB;

    for (long n : {rows, rows / 4}) {
        std::string path = (dir / ("rows-" + std::to_string(n) + ".db")).string();
        auto t0 = Clock::now();
        MakeDatabase(n, path);
        std::printf("(writer made %ld rows in %.1f s)\n", n, Seconds(Clock::now() - t0));
        Report(self, std::to_string(n) + " rows, writer-made", path, baseline);
        fs::remove(path);
    }
    for (const std::string &f : files) Report(self, "given file", f, baseline);
    fs::remove_all(dir);
    return 0;
}
