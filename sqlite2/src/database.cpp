// Connection, sessions and schema loading; see database.h. The check's
// steps are check/integrity_check.h's.
#include "database.h"

#include <cstdlib>
#include <cstring>

#include "check_paths.h"
#include "contract.h"
#include "cursor.h"
#include "fast_path_run.h"
#include "master_walk.h"
#include "messages.h"
#include "page_parse.h"

namespace sq2 {

namespace {

// Opens a database file read-only and runs sessions on it: a session takes a shared lock, plays
// any hot journal back in memory, holds page 1 in the cache and checks its header, and EndSession
// undoes all of that. The schema is read from the schema tree into a Schema that later runs reuse
// until a check run reports that the file changed. IntegrityCheck puts each check run in a session
// of its own and reruns after a change. CheckAndRead runs the same steps on a Database it owns,
// then shows the session's pages to a reader before ending it.
constexpr char kJournalSuffix[] = "-journal";
// Runs are numbered 0 to kMaxReruns, so at most three check runs are made before a file that keeps
// changing fails with kSchemaChanged.
constexpr int kMaxReruns = 2;
constexpr int kOldestFormatToUpgrade = 2;

} // namespace

Database::Database(std::string path, std::unique_ptr<os::File> file)
    : path_(std::move(path)), file_(std::move(file)), source_(*file_), cache_(source_) {}

// Only opens the file: no lock is taken and no page is read; on failure `out` gets the message and
// the result is null.
std::unique_ptr<Database> Database::OpenFile(const std::string &path, Outcome &out) {
    auto file = os::File::OpenReadOnly(path);
    if (!file) {
        out = Outcome::Fail(kError, kCannotOpenText + path);
        return nullptr;
    }
    return std::unique_ptr<Database>(new Database(path, std::move(file)));
}

std::unique_ptr<Database> Database::Open(const std::string &path, Outcome &out) {
    std::unique_ptr<Database> db = OpenFile(path, out);
    if (!db) return nullptr;
    out = db->BeginSession();
    // The Database is returned with no session and no schema; IntegrityCheck loads the schema on
    // its next run because schema_ is still null.
    if (out.rc == kBusy) { // postponed: the first statement tries again
        out = Outcome::Ok();
        return db;
    }
    if (out.rc == kOk) out = db->LoadSchema();
    // The session ends whether or not the schema loaded, so a successful Open holds no lock;
    // schema_ is kept only on success.
    db->EndSession();
    if (out.rc != kOk) return nullptr;
    return db;
}

Database::~Database() {
    // pagesHeld_ stays set when CheckHeader fails after page 1 was taken, so a Database dropped in
    // that state still gives up its lock here.
    if (pagesHeld_) EndSession();
}

Outcome Database::BeginSession() {
    if (!file_->LockShared()) return Outcome::Fail(kBusy, kLockedText);
    std::unique_ptr<os::File> journal;
    JournalImage image;
    std::string journalPath = path_ + kJournalSuffix;
    // A journal beside the file means a write was left unfinished; its pages are applied through
    // source_ rather than to the file.
    if (os::PathExists(journalPath)) {
        // The reader would roll the journal back under a write lock; play it
        // back in memory instead, but only where that lock could be had.
        if (!file_->WriterCouldLock()) {
            file_->Unlock();
            return Outcome::Fail(kBusy, kLockedText);
        }
        journal = os::File::OpenReadOnly(journalPath);
        if (!journal) {
            file_->Unlock();
            return Outcome::Fail(kBusy, kLockedText);
        }
        if (PlayJournal(*journal, image) != kOk) {
            file_->Unlock();
            return Outcome::Fail(kCorrupt, kMalformedText);
        }
    }
    // Every failure before page 1 is held unlocks by hand; the failure after it goes through
    // EndSession, which also clears the cache and source_.
    if (!source_.StartSession(std::move(journal), std::move(image))) {
        file_->Unlock();
        return Outcome::Fail(kIoErr, kIoErrorText);
    }
    cache_.SetCapacity(capacity_);
    Frame *one = nullptr;
    if (cache_.Get(1, one) != kOk) {
        EndSession();
        return Outcome::Fail(kIoErr, kIoErrorText);
    }
    // Held for the whole session: CheckHeader, ReadHeaderFields and the check all read page 1
    // through this pointer.
    page1_ = one;
    pagesHeld_ = true;
    return CheckHeader();
}

// Drops every cached page but keeps the lock and journal image, so the next step starts from an
// empty cache of the capacity the header asked for.
Outcome Database::RestartCache() {
    page1_ = nullptr;
    cache_.Clear();
    cache_.SetCapacity(capacity_);
    Frame *one = nullptr;
    if (cache_.Get(1, one) != kOk) return Outcome::Fail(kIoErr, kIoErrorText);
    page1_ = one;
    return Outcome::Ok();
}

void Database::EndSession() {
    pagesHeld_ = false;
    page1_ = nullptr;
    cache_.Clear();
    source_.EndSession();
    file_->Unlock();
}

Outcome Database::CheckHeader() {
    uint64_t size = source_.SizeBytes();
    // An empty file passes: PageCount is then 0, the magic is not read, and the default byte order
    // is used.
    if (size > 0 && size < uint64_t(kPageSize)) return Outcome::Fail(kNotADb, kNotADatabaseText);
    ByteOrder bo;
    if (source_.PageCount() >= 1) {
        const uint8_t *p = page1_->data;
        if (std::memcmp(p, kMagicText, kMagicTextLen) != 0 || p[kMagicTextLen] != 0)
            return Outcome::Fail(kNotADb, kNotADatabaseText);
        ByteOrder le, be;
        be.big = true;
        // The byte order is whichever reading of the magic integer matches, little-endian first;
        // neither matching means the file is not a database.
        if (le.U32(p + kMagicIntOffset) == kMagicInt) bo = le;
        else if (be.U32(p + kMagicIntOffset) == kMagicInt) bo = be;
        else return Outcome::Fail(kNotADb, kNotADatabaseText);
    }
    cache_.SetByteOrder(bo);
    return Outcome::Ok();
}

Outcome Database::LoadSchema(bool keepPartial) {
    Outcome out = CheckSchemaRoot();
    if (out.rc != kOk) return out;
    auto schema = std::make_unique<Schema>();
    out = ReadHeaderFields(*schema);
    if (out.rc != kOk) return out;
    out = RunSchemaRows(*schema);
    // A format this old fails only after all rows were read, so with keepPartial the loaded schema
    // is still kept.
    if (out.rc == kOk && schema->format <= kOldestFormatToUpgrade) out = Outcome::Fail(kReadOnly, kNoUpgradeText);
    if (out.rc == kOk || keepPartial) schema_ = std::move(schema);
    return out;
}

Outcome Database::CheckSchemaRoot() {
    Frame *two = nullptr;
    Rc rc = cache_.Get(kSchemaRoot, two);
    if (rc != kOk) return Outcome::Fail(rc, kIoErrorText);
    bool rootOk = ParseFrame(cache_, two, nullptr);
    cache_.Release(two);
    if (!rootOk) return Outcome::Fail(kCorrupt, kMalformedText);
    return Outcome::Ok();
}

Outcome Database::ReadHeaderFields(Schema &schema) {
    const ByteOrder &bo = cache_.GetByteOrder();
    const uint8_t *p1 = page1_->data;
    schema.cookie = bo.U32(p1 + kSchemaCookie);
    const int format = FileFormatOf(p1, bo);
    if (format > kNewestFileFormat) return Outcome::Fail(kError, kUnsupportedFormatText);
    schema.format = format;
    int64_t cacheSetting = AsSigned(bo.U32(p1 + kCacheSize));
    if (cacheSetting < 0) cacheSetting = -cacheSetting;
    // A stored value of -3000 reads as 3000; if that exceeds kMinCacheSetting it is capped at
    // kMaxCacheFrames, otherwise kDefaultCache is used.
    capacity_ = cacheSetting > kMinCacheSetting ? int(std::min<int64_t>(cacheSetting, kMaxCacheFrames)) : kDefaultCache;
    cache_.SetCapacity(capacity_);
    return Outcome::Ok();
}

Outcome Database::RunSchemaRows(Schema &schema) {
    // Row rules: see the loader description in schema.h / the format notes.
    Outcome failed = Outcome::Ok();
    bool hasMsg = false;
    std::string msg;
    Cursor cursor(cache_);
    Rc rc = WalkMaster(cache_, cursor, true, [&](const MasterRow &r) {
        std::string err;
        switch (schema.LoadRow(FieldsOf(r), err)) {
        case SchemaRowVerdict::NoType:
        // Returning false stops the walk; `failed` then carries the reason for the check after the
        // walk.
        case SchemaRowVerdict::NoRootPage: failed = Outcome::Fail(kError, kBadSchemaText); return false;
        case SchemaRowVerdict::UnknownType:
            failed = hasMsg ? Outcome::Fail(kError, msg) : Outcome::FailWithoutText(kError);
            return false;
        // The message is kept and the walk goes on; a later UnknownType row, or a failing walk,
        // reports it.
        case SchemaRowVerdict::StatementFailed:
            hasMsg = true;
            msg = std::string(kBadSchemaText) + " - " + err;
            return true;
        case SchemaRowVerdict::Loaded:
        case SchemaRowVerdict::NoSuchAutoIndex: return true;
        }
        return true;
    });
    cursor.Close();
    // A stop from the callback comes back as kError with `failed` set; any other failure reports
    // the last statement message, if there was one.
    if (rc == kError && failed.rc != kOk) return failed;
    if (rc != kOk) return hasMsg ? Outcome::Fail(kError, msg) : Outcome::FailWithoutText(kError);
    return Outcome::Ok();
}

Outcome Database::RunCheckOnce(const RowSink &row, bool &schemaChanged) {
    FastPathRun fast(CurrentCheckPaths(), cache_, *schema_, source_.PageCount());
    return RunIntegrityCheck({cache_, source_.PageCount(), *schema_, *page1_}, row, fast, schemaChanged);
}

Outcome Database::IntegrityCheck(const RowSink &row) {
    bool any = false;
    // Notes whether the check produced any row, so that "ok" is sent only when none was.
    auto counting = [&](const std::string &r) {
        any = true;
        return row(r);
    };
    for (int run = 0;; ++run) {
        Outcome out = BeginSession();
        if (out.rc == kOk && !schema_) out = LoadSchema();
        if (out.rc != kOk) {
            EndSession();
            return out;
        }
        bool changed = false;
        out = RunCheckOnce(counting, changed);
        EndSession();
        if (out.rc != kOk) return out;
        if (!changed) break;
        // The file changed since its schema was read: read it again and rerun.
        schema_.reset();
        if (run == kMaxReruns) return Outcome::Fail(kSchemaChanged, kSchemaChangedText);
    }
    // A sink that returns false on "ok" turns the result into Stopped.
    if (!any && !row("ok")) return Outcome::Stopped();
    return Outcome::Ok();
}

FileCheck Database::CheckAndRead(const std::string &path, const RowSink &row, const PageReader &read) {
    FileCheck result;
    auto file = os::File::OpenReadOnly(path);
    if (!file) {
        result.open = Outcome::Fail(kError, kCannotOpenText + path);
        return result;
    }
    Database db(path, std::move(file));
    Outcome out = db.BeginSession();
    if (out.rc == kBusy) { // the open is postponed and the statement fails
        result.opened = true;
        result.exec = out;
        return result;
    }
    if (out.rc != kOk) {
        db.EndSession();
        result.open = out;
        return result;
    }
    // Each step starts from the page state its own lock would start from.
    result.open = db.LoadSchema();
    result.opened = result.open.rc == kOk;
    // Pages cached while the schema loaded are dropped, so the check starts as a fresh session
    // would.
    if (result.opened && (out = db.RestartCache()).rc != kOk) {
        result.exec = out;
    } else if (result.opened) {
        bool any = false, changed = false;
        result.exec = db.RunCheckOnce(
            [&](const std::string &r) {
                any = true;
                return row(r);
            },
            changed);
        SQ2_CONTRACT(!changed); // the lock keeps every writer out
        if (result.exec.rc == kOk && !any && !row("ok")) result.exec = Outcome::Stopped();
    }
    // Runs while the session still holds its lock and journal image, so the reader sees the same
    // pages the check read.
    read(db.source_, db.cache_.GetByteOrder());
    db.EndSession();
    return result;
}

std::unique_ptr<Database> Database::OpenForReading(const std::string &path, Outcome &out) {
    std::unique_ptr<Database> db = OpenFile(path, out);
    if (!db) return nullptr;
    out = db->BeginSession();
    if (out.rc != kOk) return nullptr; // the destructor lets go of a lock taken
    // With keepPartial, a schema that failed partway is kept; `out` reports the failure, but the
    // Database is returned with its session and lock still held.
    out = db->LoadSchema(true);
    return db;
}

} // namespace sq2
