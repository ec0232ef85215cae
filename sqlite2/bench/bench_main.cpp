// sqlite2-bench [--rows N] [FILE...]
// sqlite2-bench --damaged [--rows N | FILE] [--runs R] [--cold] [--verify] [--keep DIR] [--only TEXT]
// sqlite2-bench --make N PATH     (only writes the N-row database, e.g. to profile)
// sqlite2-bench --check PATH [--paths plain|default|forced]
//                                 (only runs the check and prints its figures)
//
// Figures for the engine's check (not a test): makes, with the test writer,
// a database of N rows (default 300,000; about 60 MB) and one of N/4 rows in
// a scratch folder (the test kit's: made exclusively, removed at the end),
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
//
// --damaged makes the N-row database with a freelist (a table dropped
// before the rows went in) and one row in a thousand with a name longer
// than a cell holds, or takes FILE, and checks damaged copies of it: for
// every kind of damage (testing/sqlite2_writer/damage.h) several variants in the
// first table with an index or in that index (damaged_variants.h: leaf and
// interior pages, start, middle and end of the tree, one place and three).
// Each copy is checked R times (default 5), each time in a fresh child and
// in turn with the sound file, and removed (--keep DIR: written into DIR and
// left there). A variant that finds no place in the file (no freelist, no
// key that spills) is left out. It prints a row per variant as it is done:
// what the check found, the median time, its ratio to the sound file's
// median of the same turns, the largest peak memory; then a table of the
// worst variant of each kind. --only TEXT takes only the kinds whose name
// holds TEXT. --cold also times each check after the file's pages were
// dropped from the system's cache (with drop_caches when the system allows
// it, otherwise with posix_fadvise(DONTNEED) on the file); --verify checks
// every file once more on the plain paths and says whether the answers are
// the same in every byte.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "check_paths.h"
#include "damage.h"
#include "bench_images.h"
#include "scratch_folder.h"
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

// What a check gave, for the table of damaged files: how many b-tree
// messages, missing rows and wrong counts, the statement's failure, and a
// hash of every byte of the answer (to compare two paths).
struct Findings {
    long treeMessages = 0;
    long missing = 0;
    long wrongCounts = 0;
    long otherRows = 0;
    std::string failure;
    uint64_t hash = 1469598103934665603ull;

    void Hash(const char *s, size_t n) {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ uint8_t(s[i])) * 1099511628211ull;
        hash = (hash ^ 0xFF) * 1099511628211ull; // an end mark, so "ab","c" differs from "a","bc"
    }
    void Row(const char *row) {
        Hash(row, std::strlen(row));
        if (std::strcmp(row, "ok") == 0) return;
        if (std::strncmp(row, "*** in database main ***", 24) == 0) {
            treeMessages += long(std::count(row, row + std::strlen(row), '\n'));
        } else if (std::strncmp(row, "rowid ", 6) == 0 && std::strstr(row, " missing from index ")) {
            ++missing;
        } else if (std::strncmp(row, "wrong # of entries in index ", 28) == 0) {
            ++wrongCounts;
        } else {
            ++otherRows;
        }
    }
    std::string Text() const {
        std::string t;
        auto add = [&](long n, const char *what) {
            if (n == 0) return;
            if (!t.empty()) t += ", ";
            t += std::to_string(n) + " " + what;
        };
        add(treeMessages, "b-tree");
        add(missing, "missing");
        add(wrongCounts, "wrong #");
        add(otherRows, "other");
        if (!failure.empty()) t += (t.empty() ? "" : ", ") + failure;
        return t.empty() ? "ok" : t;
    }
};

// --check PATH: the tester's call sequence; prints the time, the peak
// memory, the code, the rows, the first row, and on a second line the
// findings and the answer's hash.
int RunCheck(const char *path) {
    struct Sink {
        long rows = 0;
        std::string first;
        Findings findings;
    } sink;
    auto cb = [](void *arg, int, char **values, char **) {
        auto *s = static_cast<Sink *>(arg);
        if (s->rows++ == 0 && values[0]) s->first.assign(values[0], strnlen(values[0], 200));
        s->findings.Row(values[0] ? values[0] : "");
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
    std::string code = std::to_string(rc);
    sink.findings.Hash(code.data(), code.size());
    sink.findings.Hash(errText.data(), errText.size());
    if (rc != 0) sink.findings.failure = "code " + code + (errText.empty() ? "" : " " + errText);
    std::printf("%.6f %ld %d %ld %s%s%s\n", t, hwm, rc, sink.rows, sink.first.c_str(), errText.empty() ? "" : " / ",
                errText.c_str());
    std::printf("%016" PRIx64 " %s\n", sink.findings.hash, sink.findings.Text().c_str());
    return 0;
}

struct ChildResult {
    double seconds = 0;
    double cpu = 0; // user + system time of the whole child
    long peakKiB = 0;
    std::string answer;
    std::string hash;
    std::string findings;
};

ChildResult CheckInChild(const std::string &self, const std::string &path, const char *paths = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<std::string> args = {self, "--check", path};
    if (paths) {
        args.push_back("--paths");
        args.push_back(paths);
    }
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
    const size_t lineEnd = out.find('\n');
    const std::string first = out.substr(0, lineEnd);
    const std::string second = lineEnd == std::string::npos ? "" : out.substr(lineEnd + 1);
    char *end = nullptr;
    r.seconds = std::strtod(first.c_str(), &end);
    r.peakKiB = std::strtol(end, &end, 10);
    r.answer = end ? std::string(end) : first;
    while (!r.answer.empty() && r.answer.front() == ' ') r.answer.erase(0, 1);
    r.hash = second.substr(0, second.find(' '));
    r.findings = second.find(' ') == std::string::npos ? "" : second.substr(second.find(' ') + 1);
    while (!r.findings.empty() && r.findings.back() == '\n') r.findings.pop_back();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.findings = "the check's process failed";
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

void MakeDatabase(long rows, const std::string &path) { bench::MakeImage(rows, false).Save(path); }

// Drops the file's pages from the system's cache: all of them with
// drop_caches where the system allows it, else the file's own. Returns how.
std::string DropCache(const std::string &path) {
    sync();
    if (FILE *f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
        const bool done = std::fputs("3\n", f) >= 0;
        if (std::fclose(f) == 0 && done) return "drop_caches";
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
    return "posix_fadvise(DONTNEED)";
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Variant {
    std::string kind, form, where;
    std::vector<double> warm, cold, soundWarm, soundCold; // the sound file's times taken in turn with its own
    long peakKiB = 0;
    std::string findings, hash, plainHash;
    double Ratio() const { return Median(soundWarm) > 0 ? Median(warm) / Median(soundWarm) : 0.0; }
    double ColdRatio() const { return Median(soundCold) > 0 ? Median(cold) / Median(soundCold) : 0.0; }
};

struct DamagedOptions {
    long rows = 300000;
    std::string file; // damaged instead of a database of `rows` rows
    int runs = 5;
    bool cold = false;
    bool verify = false;
    std::string keep;
    std::string only; // the kinds whose name holds this text (empty: all)
};

void PrintRow(const Variant &v, const DamagedOptions &o, const std::string &label) {
    std::printf("| %s | %s | %.3f s | %.2fx |", label.c_str(), v.findings.c_str(), Median(v.warm), v.Ratio());
    if (o.cold) std::printf(" %.3f s | %.2fx |", Median(v.cold), v.ColdRatio());
    std::printf(" %.1f MiB |", v.peakKiB / 1024.0);
    if (o.verify) std::printf(" %s |", v.plainHash.empty() ? "-" : v.hash == v.plainHash ? "yes" : "NO");
    std::printf("\n");
}

void PrintHeading(const DamagedOptions &o, const char *first) {
    std::printf("| %s | findings | time (median of %d) | ratio |%s peak |%s\n", first, o.runs,
                o.cold ? " cold time | cold ratio |" : "", o.verify ? " same as plain |" : "");
    std::printf("| --- | --- | --- | --- |%s --- |%s\n", o.cold ? " --- | --- |" : "", o.verify ? " --- |" : "");
}

// The worst variant of each kind (by its ratio to the sound file), in the
// order the kinds come.
void PrintTable(const Variant &sound, const std::vector<Variant> &variants, const DamagedOptions &o,
                const std::string &coldHow) {
    std::printf("\nThe worst variant of each kind:\n\n");
    PrintHeading(o, "kind");
    PrintRow(sound, o, "sound");
    std::vector<std::string> kinds;
    for (const Variant &v : variants)
        if (std::find(kinds.begin(), kinds.end(), v.kind) == kinds.end()) kinds.push_back(v.kind);
    for (const std::string &kind : kinds) {
        const Variant *worst = nullptr;
        for (const Variant &v : variants)
            if (v.kind == kind && (!worst || v.Ratio() > worst->Ratio())) worst = &v;
        PrintRow(*worst, o, kind + " (" + worst->form + ")");
    }
    if (o.cold)
        std::printf("\n(cold: the file's pages dropped from the cache before each check, by %s)\n", coldHow.c_str());
    std::fflush(stdout);
}

// Times the check of `v.path`, R rounds, each in turn with the sound file's.
void TimeInTurns(const std::string &self, const std::string &soundPath, const std::string &path, Variant &v,
                 const DamagedOptions &o, std::string &coldHow) {
    for (int run = 0; run < o.runs; ++run) {
        for (const bool sound : {true, false}) {
            const std::string &p = sound ? soundPath : path;
            // Cold first: dropping the cache drops every file's pages, and the
            // cold check reads this file's back for the warm one.
            if (o.cold) {
                coldHow = DropCache(p);
                const ChildResult r = CheckInChild(self, p);
                (sound ? v.soundCold : v.cold).push_back(r.seconds);
                if (!sound) v.peakKiB = std::max(v.peakKiB, r.peakKiB);
            }
            const ChildResult r = CheckInChild(self, p);
            (sound ? v.soundWarm : v.warm).push_back(r.seconds);
            if (sound) continue;
            v.peakKiB = std::max(v.peakKiB, r.peakKiB);
            v.findings = r.findings;
            v.hash = r.hash;
        }
    }
    if (o.verify) v.plainHash = CheckInChild(self, path, "plain").hash;
}

int RunDamaged(const std::string &self, const DamagedOptions &o) {
    // The files go into DIR of --keep (made when missing) and stay there, or
    // into a scratch folder that goes with them at the end; without --keep a
    // damaged copy is removed once it is timed.
    std::optional<testkit::ScratchFolder> scratch;
    if (o.keep.empty()) scratch.emplace("sqlite2-bench");
    else fs::create_directories(o.keep);
    const fs::path dir = scratch ? scratch->Path() : fs::path(o.keep);
    auto t0 = Clock::now();
    const sqlite2w::Image sound = o.file.empty() ? bench::MakeImage(o.rows, true) : bench::LoadImage(o.file);
    if (o.file.empty())
        std::printf("(writer made %ld rows in %.1f s: %.1f MB, %u pages)\n", o.rows, Seconds(Clock::now() - t0),
                    double(sound.bytes.size()) / 1e6, sound.PageCount());
    else std::printf("(%s: %.1f MB, %u pages)\n", o.file.c_str(), double(sound.bytes.size()) / 1e6, sound.PageCount());
    const std::pair<std::string, std::string> trees = sqlite2w::IndexedTable(sound);
    std::printf("(damage in %s and %s)\n\n", trees.first.c_str(), trees.second.c_str());
    Variant soundFile;
    soundFile.kind = "sound";
    const std::string soundPath = (dir / "sound.db").string();
    sound.Save(soundPath);
    std::string coldHow;
    std::vector<Variant> variants;
    PrintHeading(o, "kind, variant: where");
    int n = 0;
    for (const bench::DamagedVariant &plan : bench::DamagedVariants(2027)) {
        if (plan.kind.find(o.only) == std::string::npos) continue;
        sqlite2w::Image img = sound;
        Variant v;
        v.kind = plan.kind;
        v.form = plan.form;
        try {
            v.where = bench::PutVariant(img, plan, trees);
        } catch (const std::runtime_error &e) {
            std::printf("| %s, %s: left out (%s) |\n", v.kind.c_str(), v.form.c_str(), e.what());
            continue;
        }
        const std::string path = (dir / ("damaged-" + std::to_string(++n) + ".db")).string();
        img.Save(path);
        TimeInTurns(self, soundPath, path, v, o, coldHow);
        if (o.keep.empty()) fs::remove(path);
        PrintRow(v, o, v.kind + ", " + v.form + ": " + v.where);
        std::fflush(stdout);
        soundFile.warm.insert(soundFile.warm.end(), v.soundWarm.begin(), v.soundWarm.end());
        soundFile.cold.insert(soundFile.cold.end(), v.soundCold.begin(), v.soundCold.end());
        variants.push_back(std::move(v));
    }
    if (variants.empty()) {
        std::fprintf(stderr, "sqlite2-bench: no kind of damage found a place\n");
        return 1;
    }
    // The sound file's row: its own times against those of all its turns.
    const ChildResult r = CheckInChild(self, soundPath);
    soundFile.findings = r.findings;
    soundFile.hash = r.hash;
    soundFile.peakKiB = r.peakKiB;
    soundFile.soundWarm = soundFile.warm;
    soundFile.soundCold = soundFile.cold;
    if (o.verify) soundFile.plainHash = CheckInChild(self, soundPath, "plain").hash;
    PrintTable(soundFile, variants, o, coldHow);
    return 0;
}

// The figures of the N-row and the N/4-row database and of every FILE.
int RunSound(const std::string &self, long rows, const std::vector<std::string> &files) {
    const testkit::ScratchFolder scratch("sqlite2-bench");
    const fs::path &dir = scratch.Path();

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
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: sqlite2-bench [--rows N] [FILE...]\n"
                 "       sqlite2-bench --damaged [--rows N | FILE] [--runs R] [--cold] [--verify] [--keep DIR]\n"
                 "                               [--only TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--check") == 0) {
        if (argc == 5 && std::strcmp(argv[3], "--paths") == 0) {
            if (std::strcmp(argv[4], "plain") == 0) sq2::SetCheckPaths(sq2::CheckPaths::Plain());
            else if (std::strcmp(argv[4], "forced") == 0) sq2::SetCheckPaths(sq2::CheckPaths::Forced());
        }
        return RunCheck(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) { // for profiling
        MakeDatabase(std::atol(argv[2]), argv[3]);
        return 0;
    }
    long rows = 300000;
    bool damaged = false;
    DamagedOptions damagedOptions;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--damaged") == 0) {
            damaged = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            damagedOptions.runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--cold") == 0) {
            damagedOptions.cold = true;
        } else if (std::strcmp(argv[i], "--verify") == 0) {
            damagedOptions.verify = true;
        } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            damagedOptions.keep = argv[++i];
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            damagedOptions.only = argv[++i];
        } else if (argv[i][0] == '-') {
            return Usage();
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
    if (damaged) {
        if (files.size() > 1) return Usage();
        damagedOptions.rows = rows;
        if (!files.empty()) damagedOptions.file = files[0];
    }
    try {
        return damaged ? RunDamaged(self, damagedOptions) : RunSound(self, rows, files);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sqlite2-bench: %s\n", e.what());
        return 1;
    }
}
