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
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }

    bool WriteLock() {
        return Guarded([&] { return LockFile(h_, kFirst + 1, 0, kRange, 0) != 0; });
    }
    bool ReadLock() {
        return Guarded([&] {
            OVERLAPPED at{};
            at.Offset = kFirst + 1;
            return LockFileEx(h_, LOCKFILE_FAIL_IMMEDIATELY, 0, kRange, 0, &at) != 0;
        });
    }
    void Unlock() { UnlockFile(h_, kFirst + 1, 0, kRange, 0); }

private:
    template <class Take>
    bool Guarded(Take take) {
        if (!LockFile(h_, kFirst, 0, 1, 0)) return false;
        const bool got = take();
        UnlockFile(h_, kFirst, 0, 1, 0);
        return got;
    }
    HANDLE h_;
};

struct WinLockFixture : testing::Test {
    ScratchDir dir;
    std::string db = dir.File("live.db");
};

TEST_F(WinLockFixture, WritersLockGivesDatabaseIsLockedAndStaysHeld) {
    IndexedImage(false).Save(db);
    const auto before = Snapshot(dir.Path());
    Locker writer(db), other(db);
    ASSERT_TRUE(writer.Valid() && other.Valid());
    ASSERT_TRUE(writer.WriteLock());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckFile(db), Locked());
    // Catches waiting for the writer; not a speed figure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The writer's lock is untouched: nobody else gets even a read lock.
    EXPECT_FALSE(other.ReadLock());

    writer.Unlock();
    EXPECT_EQ(CheckFile(db), Ok());
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(WinLockFixture, ReadLockDuringTheStatementAndAWriterGetsInRightAfter) {
    IndexedImage(true).Save(db);
    Locker writer(db), reader(db);
    ASSERT_TRUE(writer.Valid() && reader.Valid());
    struct Seen {
        Locker *writer, *reader;
        int rows = 0;
        std::vector<bool> writerGotIn, readerGotIn;
    } seen{&writer, &reader, 0, {}, {}};
    auto probe = [](void *arg, int, char **, char **) {
        auto *s = static_cast<Seen *>(arg);
        ++s->rows;
        const bool wrote = s->writer->WriteLock();
        if (wrote) s->writer->Unlock();
        s->writerGotIn.push_back(wrote);
        const bool read = s->reader->ReadLock();
        if (read) s->reader->Unlock();
        s->readerGotIn.push_back(read);
        return 0;
    };

    char *err = nullptr;
    sqlite *h = sqlite_open(db.c_str(), 0, &err);
    ASSERT_NE(h, nullptr);
    // Open keeps no lock.
    ASSERT_TRUE(writer.WriteLock());
    writer.Unlock();
    EXPECT_EQ(sqlite_exec(h, "pragma integrity_check;", probe, &seen, &err), SQLITE_OK);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(seen.rows, 3);
    // While the statement reads: writers are kept out, readers are not (the
    // engine holds a shared lock, never an exclusive one).
    EXPECT_EQ(seen.writerGotIn, std::vector<bool>(3, false));
    EXPECT_EQ(seen.readerGotIn, std::vector<bool>(3, true));
    // Once the statement and the session are over, a writer gets in at once.
    EXPECT_TRUE(writer.WriteLock());
    writer.Unlock();
    sqlite_close(h);
    EXPECT_TRUE(writer.WriteLock());
    writer.Unlock();
}

} // namespace
