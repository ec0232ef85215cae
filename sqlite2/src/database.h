// One open database: the read-only file, the lock sessions over it, the
// loaded schema, and the one statement the engine runs.
//
//   sqlite_open  -> Database::Open: open file read-only, session { load schema }
//   sqlite_exec  -> Database::IntegrityCheck: session { [load schema], the
//                   check (check/integrity_check.h) with the faster paths
//                   of check/fast/ }, again while the schema changed
//
//   session := shared lock -> hot journal? (virtual rollback) -> page count
//              -> page 1 held -> ... -> cache emptied -> lock released
//
// A program that reads the whole file (the salvage program) uses
// Database::CheckAndRead: the schema load, the check and its own reading
// under one shared lock, so that what it reads is what was checked. One
// that only reads a file's pages and schema (the SQL text of a copy, tests,
// benchmarks) keeps it open and locked with Database::OpenForReading.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cursor.h"
#include "file.h"
#include "format.h"
#include "integrity_check.h"
#include "outcome.h"
#include "page_cache.h"
#include "page_source.h"
#include "schema.h"

namespace sq2 {

// Frames the cache may keep, whatever the file asks for (bounds memory).
inline constexpr int kMaxCacheFrames = 16384;

// What sqlite_open and sqlite_exec("pragma integrity_check;") give for a file.
struct FileCheck {
    bool opened = false; // sqlite_open returns a handle
    Outcome open;        // its failure, when not opened
    Outcome exec;        // the statement's result, when opened
};

// A reader of a file's pages under the check's lock: the pages as the
// check saw them (a hot journal played back in memory), in the file's byte
// order. It keeps a page cache of its own over them.
using PageReader = std::function<void(const PageSource &pages, const ByteOrder &order)>;

class Database {
public:
    // Opens `path`. On failure returns null and sets `out`.
    static std::unique_ptr<Database> Open(const std::string &path, Outcome &out);

    // Runs `pragma integrity_check`; rows go to `row` (false = stop, the
    // outcome is then SQLITE_ABORT without a text).
    Outcome IntegrityCheck(const RowSink &row);

    // Opens `path` and, under one shared lock, loads the schema and runs the
    // check as the tester's open and statement would (rows to `row`), then
    // hands the pages to `read` before the lock is let go. `read` is called
    // whenever the pages could be had, also when the schema or the check
    // failed on damage; not when the file cannot be opened, another program
    // holds it, its journal cannot be played back, it is not a database, or
    // a read failed.
    static FileCheck CheckAndRead(const std::string &path, const RowSink &row, const PageReader &read);

    // Opens `path` and keeps it locked for as long as the object lives:
    // the shared lock held, a hot journal played back in memory, page 1 held,
    // the schema loaded as sqlite_open loads it. Null (with `out` set) when
    // the pages cannot be had, as for CheckAndRead's `read`; when only the
    // schema fails to load, `out` says why and LoadedSchema() holds the
    // objects of the rows the loader read before it stopped (null when it
    // read none: page 2 or page 1's fields).
    static std::unique_ptr<Database> OpenForReading(const std::string &path, Outcome &out);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The pages held by OpenForReading, in the file's byte order.
    PageCache &Cache() { return cache_; }
    const PageSource &Source() const { return source_; }
    // The loaded schema; null before a load or when it failed (but see
    // OpenForReading).
    const Schema *LoadedSchema() const { return schema_.get(); }

private:
    Database(std::string path, std::unique_ptr<os::File> file);
    // The file opened read-only, not locked yet; null with `out` set when
    // it cannot be opened.
    static std::unique_ptr<Database> OpenFile(const std::string &path, Outcome &out);

    Outcome BeginSession();
    // The start of a new session's page state without letting go of the
    // lock: the cache emptied, page 1 held again.
    Outcome RestartCache();
    void EndSession();
    Outcome CheckHeader();
    // Reads the schema: the schema table's root must parse, page 1's fields
    // (cookie, file format, cache size), then the stored statements. With
    // `keepPartial`, a load that fails on a schema row or the file format
    // keeps what it registered before.
    Outcome LoadSchema(bool keepPartial = false);
    Outcome CheckSchemaRoot();
    Outcome ReadHeaderFields(Schema &schema);
    Outcome RunSchemaRows(Schema &schema);
    // One run of the check (the statement runs it again when the schema
    // changed meanwhile).
    Outcome RunCheckOnce(const RowSink &row, bool &schemaChanged);

    std::string path_;
    std::unique_ptr<os::File> file_;
    PageSource source_;
    PageCache cache_;
    std::unique_ptr<Schema> schema_;
    int capacity_ = kDefaultCache;
    Frame *page1_ = nullptr;
    bool pagesHeld_ = false;
};

} // namespace sq2
