// Connection, sessions, schema loading and the statement driver; see
// database.h.
#include "database.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "btree_check.h"
#include "check_paths.h"
#include "contract.h"
#include "cursor.h"
#include "damage_reach.h"
#include "entry_sums.h"
#include "fingerprint_pass.h"
#include "helper_thread.h"
#include "index_check.h"
#include "master_walk.h"
#include "page_parse.h"
#include "row_sums.h"
#include "two_thread_walk.h"

namespace sq2 {

namespace {

constexpr char kLocked[] = "database is locked";
constexpr char kMalformed[] = "database disk image is malformed";
constexpr char kNotADatabase[] = "file is encrypted or is not a database";
constexpr char kBadSchema[] = "malformed database schema";
constexpr char kUnsupportedFormat[] = "unsupported file format";
constexpr char kNoUpgrade[] =
    "unable to upgrade database to the version 2.6 format: attempt to write a readonly database";
constexpr char kSchemaChangedText[] = "database schema has changed";
constexpr char kIoErrorText[] = "disk I/O error";
constexpr char kOutOfMemory[] = "out of memory";
constexpr char kJournalSuffix[] = "-journal";
constexpr char kBTreeHeading[] = "*** in database main ***";
constexpr int kMaxReruns = 2;
constexpr int kOldestFormatToUpgrade = 2;
constexpr int kNewestFormat = 4;
constexpr int kFormatMask = 0xFF;

} // namespace

Database::Database(std::string path, std::unique_ptr<os::File> file)
    : path_(std::move(path)), file_(std::move(file)), source_(*file_), cache_(source_) {}

std::unique_ptr<Database> Database::Open(const std::string &path, Outcome &out) {
    auto file = os::File::OpenReadOnly(path);
    if (!file) {
        out = Outcome::Fail(kError, "unable to open database: " + path);
        return nullptr;
    }
    std::unique_ptr<Database> db(new Database(path, std::move(file)));
    out = db->BeginSession();
    if (out.rc == kBusy) { // postponed: the first statement tries again
        out = Outcome::Ok();
        return db;
    }
    if (out.rc == kOk) out = db->LoadSchema();
    db->EndSession();
    if (out.rc != kOk) return nullptr;
    return db;
}

Outcome Database::BeginSession() {
    if (!file_->LockShared()) return Outcome::Fail(kBusy, kLocked);
    std::unique_ptr<os::File> journal;
    JournalImage image;
    std::string journalPath = path_ + kJournalSuffix;
    if (os::PathExists(journalPath)) {
        // The reader would roll the journal back under a write lock; play it
        // back in memory instead, but only where that lock could be had.
        if (!file_->WriterCouldLock()) {
            file_->Unlock();
            return Outcome::Fail(kBusy, kLocked);
        }
        journal = os::File::OpenReadOnly(journalPath);
        if (!journal) {
            file_->Unlock();
            return Outcome::Fail(kBusy, kLocked);
        }
        if (PlayJournal(*journal, image) != kOk) {
            file_->Unlock();
            return Outcome::Fail(kCorrupt, kMalformed);
        }
    }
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
    page1_ = one;
    return CheckHeader();
}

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
    page1_ = nullptr;
    cache_.Clear();
    source_.EndSession();
    file_->Unlock();
}

Outcome Database::CheckHeader() {
    uint64_t size = source_.SizeBytes();
    if (size > 0 && size < uint64_t(kPageSize)) return Outcome::Fail(kNotADb, kNotADatabase);
    ByteOrder bo;
    if (source_.PageCount() >= 1) {
        const uint8_t *p = page1_->data;
        if (std::memcmp(p, kMagicText, kMagicTextLen) != 0 || p[kMagicTextLen] != 0)
            return Outcome::Fail(kNotADb, kNotADatabase);
        ByteOrder le, be;
        be.big = true;
        if (le.U32(p + kMagicIntOffset) == kMagicInt) bo = le;
        else if (be.U32(p + kMagicIntOffset) == kMagicInt) bo = be;
        else return Outcome::Fail(kNotADb, kNotADatabase);
    }
    cache_.SetByteOrder(bo);
    return Outcome::Ok();
}

Outcome Database::LoadSchema() {
    Outcome out = CheckSchemaRoot();
    if (out.rc != kOk) return out;
    auto schema = std::make_unique<Schema>();
    out = ReadHeaderFields(*schema);
    if (out.rc != kOk) return out;
    out = RunSchemaRows(*schema);
    if (out.rc != kOk) return out;
    if (schema->format <= kOldestFormatToUpgrade) return Outcome::Fail(kReadOnly, kNoUpgrade);
    schema_ = std::move(schema);
    return Outcome::Ok();
}

Outcome Database::CheckSchemaRoot() {
    Frame *two = nullptr;
    Rc rc = cache_.Get(kSchemaRoot, two);
    if (rc != kOk) return Outcome::Fail(rc, kIoErrorText);
    bool rootOk = ParseFrame(cache_, two, nullptr);
    cache_.Release(two);
    if (!rootOk) return Outcome::Fail(kCorrupt, kMalformed);
    return Outcome::Ok();
}

Outcome Database::ReadHeaderFields(Schema &schema) {
    const ByteOrder &bo = cache_.GetByteOrder();
    const uint8_t *p1 = page1_->data;
    schema.cookie = bo.U32(p1 + kSchemaCookie);
    int format = int(bo.U32(p1 + kFileFormat) & kFormatMask);
    if (format == 0) format = kNewestFormat;
    if (format > kNewestFormat) return Outcome::Fail(kError, kUnsupportedFormat);
    schema.format = format;
    int64_t cacheSetting = AsSigned(bo.U32(p1 + kCacheSize));
    if (cacheSetting < 0) cacheSetting = -cacheSetting;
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
        if (r.type.isNull) {
            failed = Outcome::Fail(kError, kBadSchema);
            return false;
        }
        std::string_view type = CString(r.type);
        char t0 = type.empty() ? '\0' : type[0];
        if (t0 != 't' && t0 != 'i' && t0 != 'v' && t0 != 'p') {
            failed = hasMsg ? Outcome::Fail(kError, msg) : Outcome::Silent(kError);
            return false;
        }
        if (r.rootPage.isNull) {
            failed = Outcome::Fail(kError, kBadSchema);
            return false;
        }
        int32_t root = LoaderAtoi(CString(r.rootPage));
        std::string_view sql = CString(r.sql);
        if (!sql.empty()) {
            std::string err;
            if (!schema.RunStored(sql, root, err)) {
                hasMsg = true;
                msg = std::string(kBadSchema) + " - " + err;
            }
        } else if (!r.name.isNull) {
            schema.SetAutoIndexRoot(CString(r.name), root);
        }
        return true;
    });
    cursor.Close();
    if (rc == kError && failed.rc != kOk) return failed;
    if (rc != kOk) return hasMsg ? Outcome::Fail(kError, msg) : Outcome::Silent(kError);
    return Outcome::Ok();
}

// What the faster paths of one run of the check share (check/fast/): the
// helper thread, what the b-tree check learnt of the trees and the sums
// taken beside it, and whether its findings leave the index pass free of
// the page cache's history.
struct Database::FastPaths {
    FastPaths(const CheckPaths &chosen, const Schema &schema, const ByteOrder &bo, uint32_t pageCount)
        : paths(chosen), large(chosen.fingerprints && pageCount >= chosen.parallelPages),
          indexRoots(IndexRootsOf(schema)), buckets(KeyBuckets(SumsOf(schema))), entrySums(bo, indexRoots, buckets) {
        // A large file is checked on two threads; the helper is started first,
        // so that it runs by the time the trees are walked.
        if (large) {
            helper.Start();
            rowSums = std::make_unique<RowSums>(schema, 2, buckets, paths.handOverWhenIdle); // the walk's two threads
        }
    }
    FastPaths(const FastPaths &) = delete;
    FastPaths &operator=(const FastPaths &) = delete;

    // The roots of every index the index pass will check: the walk adds up
    // their entries.
    static std::unordered_set<uint32_t> IndexRootsOf(const Schema &schema) {
        std::unordered_set<uint32_t> roots;
        for (const TableInfo &t : schema.Tables())
            for (int id : t.indices) {
                int32_t r = schema.Indices()[size_t(id)].root;
                if (r > 0) roots.insert(uint32_t(r));
            }
        return roots;
    }
    // How many bucketed sums a walk takes at most: one per index, one per
    // index list position.
    static size_t SumsOf(const Schema &schema) {
        size_t n = schema.Indices().size();
        for (const TableInfo &t : schema.Tables()) n += t.indices.size();
        return n;
    }

    const CheckPaths paths;
    const bool large; // the trees are walked on two threads first
    HelperThread helper;
    const std::unordered_set<uint32_t> indexRoots;
    const uint32_t buckets; // of every bucketed sum
    TreeMap trees;
    EntrySums entrySums;
    std::unique_ptr<RowSums> rowSums;
    bool walkedOnTwoThreads = false; // the b-tree check's report came from the two-thread walk
    DamageReach reach;
};

Rc Database::CollectRootTexts(Cursor &master, std::vector<std::string> &rootTexts) {
    HashOrder roots(HashKind::Binary);
    std::vector<std::string> texts;
    auto addRoot = [&](std::string t) {
        if (roots.Insert(t, int(texts.size()))) texts.push_back(std::move(t));
    };
    addRoot(std::string("2\0", 2));
    Rc rc = WalkMaster(cache_, master, false, [&](const MasterRow &r) {
        if (r.rootPage.isNull) addRoot(std::string(1, '\0'));
        else addRoot(std::string(r.rootPage.bytes.begin(), r.rootPage.bytes.end()));
        return true;
    });
    if (rc != kOk) return rc;
    for (int i : roots.Order()) rootTexts.push_back(texts[size_t(i)]);
    return kOk;
}

std::string Database::CheckTrees(const std::vector<std::string> &rootTexts, FastPaths &fast, bool &tooLarge) {
    tooLarge = false;
    std::string report;
    fast.walkedOnTwoThreads =
        fast.large && WalkTreesOnTwoThreads(cache_, source_.PageCount(), rootTexts, fast.trees, fast.entrySums,
                                            fast.rowSums.get(), fast.helper, report);
    if (fast.walkedOnTwoThreads) return report;
    return CheckInOrder(rootTexts, fast, tooLarge);
}

std::string Database::CheckInOrder(const std::vector<std::string> &rootTexts, FastPaths &fast, bool &tooLarge) {
    // What the faster paths of the index pass need is learnt by the walk
    // (the row key sums of a two-thread walk that gave up are not used).
    const bool learn = fast.paths.fingerprints;
    fast.trees = TreeMap{};
    fast.entrySums = EntrySums(cache_.GetByteOrder(), fast.indexRoots, fast.buckets);
    fast.rowSums.reset();
    const PageWatch watch = [&](uint32_t root, const Frame &f) { fast.entrySums.Watch(root, f); };
    return CheckBTrees(cache_, source_.PageCount(), rootTexts, tooLarge, learn ? &fast.trees : nullptr,
                       learn ? &watch : nullptr);
}

void Database::JudgeDamage(const std::vector<std::string> &rootTexts, FastPaths &fast, std::string &report,
                           bool &tooLarge) {
    fast.reach = fast.paths.fingerprints ? ReachOfDamage(cache_, *schema_, fast.trees) : DamageReach{};
    if (fast.reach.contained || !fast.walkedOnTwoThreads) return;
    // The row-by-row lookups answer, and they depend on what the check in
    // order leaves in the page cache: it runs again (to the same report).
    fast.walkedOnTwoThreads = false;
    report = CheckInOrder(rootTexts, fast, tooLarge);
    fast.reach = DamageReach{};
}

PassResult Database::CheckIndexes(const std::function<bool(const std::string &)> &row,
                                  const std::vector<std::string> &rootTexts, bool clean, FastPaths &fast) {
    // A clean b-tree check lets the index pass look keys up in key order; a
    // check whose findings leave the pass free of the cache's history lets it
    // answer from fingerprints in place of lookups where the trees allow.
    std::unordered_set<uint32_t> walked;
    if (clean)
        for (int32_t r : RootsOf(rootTexts))
            if (r > 0) walked.insert(uint32_t(r));
    std::unique_ptr<FingerprintPass> fingerprints;
    if (fast.reach.contained)
        fingerprints = std::make_unique<FingerprintPass>(cache_, *schema_, fast.trees, fast.reach,
                                                         CurrentFingerprintLimits(), fast.helper, fast.rowSums.get(),
                                                         &fast.entrySums, fast.paths, fast.buckets);
    return CheckIndices(cache_, *schema_, row, clean && fast.paths.sortedLookups ? &walked : nullptr,
                        fingerprints.get());
}

Outcome Database::RunCheckOnce(const std::function<bool(const std::string &)> &row, bool &schemaChanged) {
    schemaChanged = false;
    FastPaths fast(CurrentCheckPaths(), *schema_, cache_.GetByteOrder(), source_.PageCount());
    // Part A: the root texts (the schema cursor stays open on page 2 until
    // the check is over), then the b-tree check.
    Cursor master(cache_);
    std::vector<std::string> rootTexts;
    if (CollectRootTexts(master, rootTexts) != kOk) return Outcome::Fail(kCorrupt, kMalformed);
    bool tooLarge = false;
    std::string report = CheckTrees(rootTexts, fast, tooLarge);
    if (!tooLarge) JudgeDamage(rootTexts, fast, report, tooLarge);
    if (tooLarge) return Outcome::Fail(kNoMem, kOutOfMemory);
    const bool clean = report.empty();
    if (!clean) {
        report.insert(0, kBTreeHeading);
        if (!row(report)) return Outcome::Silent(kAbort);
    }

    if (cache_.GetByteOrder().U32(page1_->data + kSchemaCookie) != schema_->cookie) {
        schemaChanged = true;
        return Outcome::Ok();
    }

    PassResult pass = CheckIndexes(row, rootTexts, clean, fast);
    if (pass.aborted) return Outcome::Silent(kAbort);
    if (pass.rc != kOk) return Outcome::Fail(pass.rc, pass.error);
    return Outcome::Ok();
}

Outcome Database::IntegrityCheck(const std::function<bool(const std::string &)> &row) {
    bool any = false;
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
    if (!any && !row("ok")) return Outcome::Silent(kAbort);
    return Outcome::Ok();
}

FileCheck Database::CheckAndRead(const std::string &path, const std::function<bool(const std::string &)> &row,
                                 const PageReader &read) {
    FileCheck result;
    auto file = os::File::OpenReadOnly(path);
    if (!file) {
        result.open = Outcome::Fail(kError, "unable to open database: " + path);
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
        if (result.exec.rc == kOk && !any && !row("ok")) result.exec = Outcome::Silent(kAbort);
    }
    read(db.source_, db.cache_.GetByteOrder());
    db.EndSession();
    return result;
}

} // namespace sq2
