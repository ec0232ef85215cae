#include "run_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sqlite.h"

namespace fuzzrun {

namespace {

// `text` quoted, or null.
void Quote(std::string &out, const char *text) {
    if (!text) {
        out += "null";
        return;
    }
    out += '"';
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p >= 0x20 && *p < 0x7F && *p != '"' && *p != '\\') {
            out += char(*p);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", *p);
            out += hex;
        }
    }
    out += '"';
}

// Adds each row to the answer: its column's name and value. The engine
// gives one column, and a null after the last value and name.
int AddRow(void *arg, int ncols, char **values, char **names) {
    auto *answer = static_cast<std::string *>(arg);
    if (ncols != 1 || !values || !names) std::abort();
    *answer += "row";
    for (int i = 0; i < ncols; ++i) {
        *answer += ' ';
        Quote(*answer, names[i]);
        *answer += ": ";
        Quote(*answer, values[i]);
    }
    if (values[ncols] != nullptr || names[ncols] != nullptr) std::abort();
    *answer += '\n';
    return 0;
}

} // namespace

// Removes the scratch folder and what the targets left in it.
void RemoveScratch();

const std::string &ScratchDir() {
    // Never destroyed: RemoveScratch runs at exit, after static destructors
    // registered later than it.
    static const std::string &dir = *new std::string([] {
        const char *base = std::getenv("TMPDIR");
        std::string root = base && *base ? base : "/tmp";
        struct stat st {};
        if ((!base || !*base) && ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) root = "/dev/shm";
        std::string tmpl = root + "/sqlite2-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(RemoveScratch);
        return tmpl;
    }());
    return dir;
}

void RemoveScratch() {
    const std::string &dir = ScratchDir();
    if (DIR *d = ::opendir(dir.c_str())) {
        while (struct dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlink((dir + "/" + e->d_name).c_str());
        ::closedir(d);
    }
    ::rmdir(dir.c_str());
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("open");
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) {
            std::perror("write");
            std::abort();
        }
        done += size_t(w);
    }
    ::close(fd);
}

void RemoveFile(const std::string &path) { ::unlink(path.c_str()); }

std::string AnswerOf(const std::string &path) {
    std::string answer;
    char *err = nullptr;
    sqlite *db = sqlite_open(path.c_str(), 0, &err);
    answer += db ? "opened, error " : "not opened, error ";
    Quote(answer, err);
    answer += '\n';
    sqlite_freemem(err);
    if (!db) return answer;
    err = nullptr;
    const int rc = sqlite_exec(db, "pragma integrity_check;", AddRow, &answer, &err);
    answer += "code " + std::to_string(rc) + ", error ";
    Quote(answer, err);
    answer += '\n';
    sqlite_freemem(err);
    sqlite_close(db);
    return answer;
}

void CheckFile(const std::string &path) { AnswerOf(path); }

} // namespace fuzzrun
