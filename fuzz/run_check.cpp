#include "run_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sqlite.h"

namespace fuzzrun {

namespace {

volatile size_t rowBytes = 0;

// Touches every byte of every value and name, so that a text the engine hands
// out with a missing terminator or from freed memory shows up under ASan.
int readRow(void *arg, int ncols, char **values, char **names) {
  auto *sum = static_cast<size_t *>(arg);
  if (ncols != 1 || !values || !names) std::abort();
  for (int i = 0; i < ncols; ++i) {
    if (values[i]) *sum += std::strlen(values[i]);
    if (names[i]) *sum += std::strlen(names[i]);
  }
  if (values[ncols] != nullptr || names[ncols] != nullptr) std::abort();
  return 0;
}

void touchText(const char *s, size_t &sum) {
  if (s) sum += std::strlen(s);
}

}  // namespace

// Removes the scratch folder and what the targets left in it.
void removeScratch();

const std::string &scratchDir() {
  // Never destroyed: removeScratch runs at exit, after static destructors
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
    std::atexit(removeScratch);
    return tmpl;
  }());
  return dir;
}

void removeScratch() {
  const std::string &dir = scratchDir();
  if (DIR *d = ::opendir(dir.c_str())) {
    while (struct dirent *e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        ::unlink((dir + "/" + e->d_name).c_str());
    ::closedir(d);
  }
  ::rmdir(dir.c_str());
}

void writeFile(const std::string &path, const uint8_t *data, size_t size) {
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

void removeFile(const std::string &path) { ::unlink(path.c_str()); }

void checkFile(const std::string &path) {
  size_t sum = 0;
  char *err = nullptr;
  sqlite *db = sqlite_open(path.c_str(), 0, &err);
  touchText(err, sum);
  sqlite_freemem(err);
  if (!db) return;
  err = nullptr;
  sqlite_exec(db, "pragma integrity_check;", readRow, &sum, &err);
  touchText(err, sum);
  sqlite_freemem(err);
  sqlite_close(db);
  // Keep the reads from being optimised away.
  rowBytes = rowBytes + sum;
}

}  // namespace fuzzrun
