// Benchmark build of tarno-dbcheck: the engine calls go through these
// wrappers (the linker's --wrap), which add up the time spent inside the
// engine and print it to standard error when the program ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sqlite.h"

extern "C" {
sqlite *__real_sqlite_open(const char *, int, char **);
int __real_sqlite_exec(sqlite *, const char *, sqlite_callback, void *, char **);
void __real_sqlite_close(sqlite *);
}

namespace {

using Clock = std::chrono::steady_clock;
Clock::duration g_inEngine{};
long g_opens = 0;

struct Timed {
    Clock::time_point start = Clock::now();
    ~Timed() { g_inEngine += Clock::now() - start; }
};

void Report() {
    std::fprintf(stderr, "engine: %ld opens, %.3f s inside the engine\n", g_opens,
                 std::chrono::duration<double>(g_inEngine).count());
}

const bool g_registered = std::atexit(Report) == 0;

} // namespace

extern "C" {
sqlite *__wrap_sqlite_open(const char *path, int mode, char **error) {
    Timed timed;
    ++g_opens;
    return __real_sqlite_open(path, mode, error);
}
int __wrap_sqlite_exec(sqlite *db, const char *sql, sqlite_callback callback, void *arg, char **error) {
    // The callback's own time (the run posting findings) is counted as the
    // engine's here; on sound files there is one "ok" row per file.
    Timed timed;
    return __real_sqlite_exec(db, sql, callback, arg, error);
}
void __wrap_sqlite_close(sqlite *db) {
    Timed timed;
    __real_sqlite_close(db);
}
}
