// The engine beside other processes that lock the database the way the
// format's writers and readers do (fcntl locks over the whole file):
//
//   writer   F_WRLCK [0, EOF)  held for a write transaction
//   reader   F_RDLCK [0, EOF)  held from the first page read to the end of a
//                              statement (and of the schema load in open)
//
// A refused read lock postpones the schema at open and fails the statement
// with "database is locked", without waiting. The engine itself only ever
// takes the read lock, and lets go of it when a session ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "sqlite.h"
#include "support.h"

using namespace enginetest;

namespace {

// Another process with its own read-write descriptor on the database. It
// takes, drops and probes locks on request, so the test can act as a writer
// or look at the locks of the engine's process from outside.
class LockPeer {
public:
    struct Reply {
        int err = 0;          // errno of the lock call, 0 when it succeeded
        short type = F_UNLCK; // probe: type of the conflicting lock found
        pid_t pid = 0;        // probe: its owner
    };

    explicit LockPeer(const std::string &path) {
        int req[2], rsp[2];
        if (pipe(req) != 0 || pipe(rsp) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            close(req[1]);
            close(rsp[0]);
            Serve(path, req[0], rsp[1]);
            _exit(0);
        }
        close(req[0]);
        close(rsp[1]);
        to_ = req[1];
        from_ = rsp[0];
    }
    ~LockPeer() {
        Ask('q');
        close(to_);
        close(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    LockPeer(const LockPeer &) = delete;
    LockPeer &operator=(const LockPeer &) = delete;

    pid_t Pid() const { return pid_; }
    // Lock calls (F_SETLK, never waiting) over the whole file.
    Reply WriteLock() { return Ask('w'); }
    Reply ReadLock() { return Ask('r'); }
    Reply Unlock() { return Ask('u'); }
    // One byte at offset 0, exclusive.
    Reply ByteLock() { return Ask('b'); }
    // F_GETLK for a write lock / a read lock over the whole file: which lock
    // of another process would stand in the way.
    Reply ProbeWrite() { return Ask('W'); }
    Reply ProbeRead() { return Ask('R'); }

private:
    static struct flock Range(short type, off_t len) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = len;
        return fl;
    }

    static void Serve(const std::string &path, int in, int out) {
        int fd = open(path.c_str(), O_RDWR);
        char cmd;
        while (read(in, &cmd, 1) == 1) {
            Reply r;
            struct flock fl {};
            int cmdKind = F_SETLK;
            switch (cmd) {
            case 'w': fl = Range(F_WRLCK, 0); break;
            case 'r': fl = Range(F_RDLCK, 0); break;
            case 'u': fl = Range(F_UNLCK, 0); break;
            case 'b': fl = Range(F_WRLCK, 1); break;
            case 'W':
                fl = Range(F_WRLCK, 0);
                cmdKind = F_GETLK;
                break;
            case 'R':
                fl = Range(F_RDLCK, 0);
                cmdKind = F_GETLK;
                break;
            default: _exit(0);
            }
            if (fd < 0 || fcntl(fd, cmdKind, &fl) != 0) r.err = fd < 0 ? EBADF : errno;
            if (cmdKind == F_GETLK) {
                r.type = fl.l_type;
                r.pid = fl.l_type == F_UNLCK ? 0 : fl.l_pid;
            }
            if (write(out, &r, sizeof r) != ssize_t(sizeof r)) _exit(1);
        }
    }

    Reply Ask(char cmd) {
        Reply r;
        r.err = -1;
        if (write(to_, &cmd, 1) != 1) return r;
        if (cmd == 'q') return r;
        if (read(from_, &r, sizeof r) != ssize_t(sizeof r)) r.err = -1;
        return r;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

struct LockFixture : testing::Test {
    ScratchDir dir;
    std::string db = dir.File("live.db");
};

// A foreign lock refuses the read lock: open still succeeds (the schema is
// postponed), the statement fails at once with the reference's text, and the
// other process's lock is still there afterwards.
TEST_F(LockFixture, ForeignWriteLockGivesDatabaseIsLockedAndStaysHeld) {
    IndexedImage(false).Save(db);
    const auto before = Snapshot(dir.Path());
    struct Case {
        const char *name;
        LockPeer::Reply (LockPeer::*take)();
    };
    for (const Case &c : {Case{"whole file", &LockPeer::WriteLock}, Case{"one byte at 0", &LockPeer::ByteLock}}) {
        SCOPED_TRACE(c.name);
        LockPeer writer(db);
        LockPeer observer(db);
        ASSERT_EQ((writer.*c.take)().err, 0);

        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CheckFile(db), Locked());
        // Catches waiting or retrying (the reference, with no busy handler set,
        // gives up on the first refusal); not a speed figure.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

        LockPeer::Reply seen = observer.ProbeRead();
        EXPECT_EQ(seen.err, 0);
        EXPECT_EQ(seen.type, F_WRLCK);
        EXPECT_EQ(seen.pid, writer.Pid());
        // Once the writer is done, the same handle-less check runs through.
        ASSERT_EQ(writer.Unlock().err, 0);
        EXPECT_EQ(CheckFile(db), Ok());
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

// The lock is taken per statement: a writer that locks between open and
// exec makes exec fail, and the same handle works again once it is gone.
TEST_F(LockFixture, WriterBetweenOpenAndExec) {
    IndexedImage(false).Save(db);
    char *err = nullptr;
    sqlite *h = sqlite_open(db.c_str(), 0, &err);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(err, nullptr);
    LockPeer writer(db);
    // Open has let go of its read lock: the writer gets in at once.
    ASSERT_EQ(writer.WriteLock().err, 0);
    int rows = 0;
    auto count = [](void *arg, int, char **, char **) {
        ++*static_cast<int *>(arg);
        return 0;
    };
    EXPECT_EQ(sqlite_exec(h, "pragma integrity_check;", count, &rows, &err), SQLITE_BUSY);
    ASSERT_NE(err, nullptr);
    EXPECT_STREQ(err, "database is locked");
    sqlite_freemem(err);
    err = nullptr;
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(writer.Unlock().err, 0);
    EXPECT_EQ(sqlite_exec(h, "pragma integrity_check;", count, &rows, &err), SQLITE_OK);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(rows, 1);
    sqlite_close(h);
}

// While the statement reads (rows arrive from inside it), another process
// sees the engine's read lock and no write lock; a writer is kept out; a
// reader is not. After the statement and after close a writer gets in at once.
TEST_F(LockFixture, ReadLockDuringTheStatementOnlyAndNeverAWriteLock) {
    IndexedImage(true).Save(db);
    LockPeer other(db);
    LockPeer reader(db);
    struct Seen {
        LockPeer *other;
        LockPeer *reader;
        std::vector<std::string> rows;
        std::vector<LockPeer::Reply> asWriter, asReader, tryWrite, tryRead;
    } seen{&other, &reader, {}, {}, {}, {}, {}};
    auto probe = [](void *arg, int, char **values, char **) {
        auto *s = static_cast<Seen *>(arg);
        s->rows.push_back(values[0]);
        s->asWriter.push_back(s->other->ProbeWrite());
        s->asReader.push_back(s->other->ProbeRead());
        s->tryWrite.push_back(s->other->WriteLock());
        s->tryRead.push_back(s->reader->ReadLock());
        s->reader->Unlock();
        return 0;
    };

    char *err = nullptr;
    sqlite *h = sqlite_open(db.c_str(), 0, &err);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(other.ProbeWrite().type, F_UNLCK) << "open kept a lock";
    EXPECT_EQ(sqlite_exec(h, "pragma integrity_check;", probe, &seen, &err), SQLITE_OK);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(seen.rows, (std::vector<std::string>{"rowid 2 missing from index ta", "rowid 4 missing from index ta",
                                                   "wrong # of entries in index ta"}));
    for (size_t i = 0; i < seen.asWriter.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.asWriter[i].type, F_RDLCK);
        EXPECT_EQ(seen.asWriter[i].pid, getpid());
        EXPECT_EQ(seen.asReader[i].type, F_UNLCK) << "the engine held a write lock";
        EXPECT_TRUE(seen.tryWrite[i].err == EAGAIN || seen.tryWrite[i].err == EACCES);
        EXPECT_EQ(seen.tryRead[i].err, 0);
    }
    // Between statements the handle holds nothing.
    EXPECT_EQ(other.ProbeWrite().type, F_UNLCK);
    EXPECT_EQ(other.WriteLock().err, 0);
    EXPECT_EQ(other.Unlock().err, 0);
    sqlite_close(h);
    EXPECT_EQ(other.WriteLock().err, 0);
    EXPECT_EQ(other.Unlock().err, 0);
}

// A foreign read lock does not disturb the check; with a journal beside the
// file it does, since the journal could not be rolled back (no write lock).
TEST_F(LockFixture, ForeignReadLockWithAndWithoutJournal) {
    IndexedImage(false).Save(db);
    LockPeer reader(db);
    ASSERT_EQ(reader.ReadLock().err, 0);
    EXPECT_EQ(CheckFile(db), Ok());
    sqlite2w::WriteJournal(db, {});
    const auto before = Snapshot(dir.Path());
    EXPECT_EQ(CheckFile(db), Locked());
    EXPECT_EQ(Snapshot(dir.Path()), before);
    ASSERT_EQ(reader.Unlock().err, 0);
    EXPECT_EQ(CheckFile(db), Ok());
}

} // namespace
