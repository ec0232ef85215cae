// The engine beside writers and readers on Windows, which lock a byte range
// near 4 GiB (far beyond the data) with per-handle file locks:
//
//   FIRST = 0xFFFFD800, RANGE = the 10239 bytes after it
//   writer   exclusive lock on RANGE (taken while holding FIRST)
//   reader   shared lock on RANGE    (taken while holding FIRST)
//
// Locks belong to a handle, so a second handle of this process stands for
// another program.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sqlite.h"
#include "support.h"

using namespace enginetest;

namespace {

const DWORD kFirst = 0xFFFFD800;
const DWORD kRange = 10239;

// Another program's handle on the database, locking as the format's
// writers and readers do.
class Locker {
 public:
  explicit Locker(const std::string &path)
      : h_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Locker() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

  bool writeLock() { return guarded([&] { return LockFile(h_, kFirst + 1, 0, kRange, 0) != 0; }); }
  bool readLock() {
    return guarded([&] {
      OVERLAPPED at{};
      at.Offset = kFirst + 1;
      return LockFileEx(h_, LOCKFILE_FAIL_IMMEDIATELY, 0, kRange, 0, &at) != 0;
    });
  }
  void unlock() { UnlockFile(h_, kFirst + 1, 0, kRange, 0); }

 private:
  template <class Take>
  bool guarded(Take take) {
    if (!LockFile(h_, kFirst, 0, 1, 0)) return false;
    const bool got = take();
    UnlockFile(h_, kFirst, 0, 1, 0);
    return got;
  }
  HANDLE h_;
};

struct WinLockFixture : testing::Test {
  ScratchDir dir;
  std::string db = dir.file("live.db");
};

TEST_F(WinLockFixture, WritersLockGivesDatabaseIsLockedAndStaysHeld) {
  indexed_image(false).save(db);
  const auto before = snapshot(dir.path());
  Locker writer(db), other(db);
  ASSERT_TRUE(writer.valid() && other.valid());
  ASSERT_TRUE(writer.writeLock());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(check_file(db), locked());
  // Catches waiting for the writer; not a speed figure.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The writer's lock is untouched: nobody else gets even a read lock.
  EXPECT_FALSE(other.readLock());

  writer.unlock();
  EXPECT_EQ(check_file(db), ok());
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(WinLockFixture, ReadLockDuringTheStatementAndAWriterGetsInRightAfter) {
  indexed_image(true).save(db);
  Locker writer(db), reader(db);
  ASSERT_TRUE(writer.valid() && reader.valid());
  struct Seen {
    Locker *writer, *reader;
    int rows = 0;
    std::vector<bool> writerGotIn, readerGotIn;
  } seen{&writer, &reader};
  auto probe = [](void *arg, int, char **, char **) {
    auto *s = static_cast<Seen *>(arg);
    ++s->rows;
    const bool wrote = s->writer->writeLock();
    if (wrote) s->writer->unlock();
    s->writerGotIn.push_back(wrote);
    const bool read = s->reader->readLock();
    if (read) s->reader->unlock();
    s->readerGotIn.push_back(read);
    return 0;
  };

  char *err = nullptr;
  sqlite *h = sqlite_open(db.c_str(), 0, &err);
  ASSERT_NE(h, nullptr);
  // Open keeps no lock.
  ASSERT_TRUE(writer.writeLock());
  writer.unlock();
  EXPECT_EQ(sqlite_exec(h, "pragma integrity_check;", probe, &seen, &err), SQLITE_OK);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(seen.rows, 3);
  // While the statement reads: writers are kept out, readers are not (the
  // engine holds a shared lock, never an exclusive one).
  EXPECT_EQ(seen.writerGotIn, std::vector<bool>(3, false));
  EXPECT_EQ(seen.readerGotIn, std::vector<bool>(3, true));
  // Once the statement and the session are over, a writer gets in at once.
  EXPECT_TRUE(writer.writeLock());
  writer.unlock();
  sqlite_close(h);
  EXPECT_TRUE(writer.writeLock());
  writer.unlock();
}

}  // namespace
