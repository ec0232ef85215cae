// Helpers for the engine's tests; see support.h.
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <sstream>

#include "file_bytes.h"
#include "sqlite.h"

namespace fs = std::filesystem;

namespace enginetest {

// Builds the helpers the engine tests run on. They turn the test kit's answer for one file into an
// Outcome that tests compare with == and print with PrintTo, save built images in scratch folders
// to check them, and build the Outcomes tests expect. Other helpers snapshot folders, model the
// engine's hash-table iteration order to predict message order, and collect page numbers from the
// writer's tree map. OnEveryPath and ForcedChecksThatDiffer re-check one saved file under several
// check-path and fingerprint settings; an EngineSettingsGuard restores the process-wide settings
// when it leaves scope.
Outcome OutcomeOf(const testkit::EngineAnswer &answer) {
    Outcome o;
    o.openOk = answer.opened;
    o.openErr = answer.openError;
    o.execRc = answer.code;
    o.execErr = answer.execError;
    for (const testkit::AnswerRow &row : answer.rows) {
        // Only the first value of a row is kept; a row with no values or a null first value is
        // stored as "<null value>" so it still compares and prints. One row of the wrong shape
        // clears rowShapeOk for the whole outcome.
        o.rows.push_back(!row.values.empty() && row.values[0] ? *row.values[0] : "<null value>");
        if (!testkit::IsCheckRow(row)) o.rowShapeOk = false;
    }
    return o;
}

Outcome CheckFile(const std::string &path) { return OutcomeOf(testkit::AnswerOf(path)); }

Outcome CheckImage(const sqlite2w::Image &img) {
    // The folder and the saved file are removed when dir leaves scope, which is after CheckFile
    // has returned.
    ScratchDir dir;
    img.Save(dir.File("check.db"));
    return CheckFile(dir.File("check.db"));
}

void PrintTo(const Outcome &o, std::ostream *os) {
    // A missing text prints as null and an empty one as "", so the two cases stay apart in failure
    // messages.
    auto text = [](const std::optional<std::string> &s) { return s ? "\"" + *s + "\"" : std::string("null"); };
    *os << "{open_ok=" << o.openOk << " open_err=" << text(o.openErr)
        << " exec_rc=" << (o.execRc ? std::to_string(*o.execRc) : "null") << " exec_err=" << text(o.execErr)
        << (o.rowShapeOk ? "" : " BAD-ROW-SHAPE") << " rows=[";
    // Each row goes on its own indented line, so a long tree report stays readable in an assertion
    // failure.
    for (auto &r : o.rows) *os << "\n    \"" << r << "\"";
    *os << "]}";
}

Outcome OpenFails(std::optional<std::string> text) {
    // openOk stays false and execRc stays nullopt, which marks a statement that never ran.
    Outcome o;
    o.openErr = std::move(text);
    return o;
}

Outcome Checked(std::vector<std::string> rows, int rc, std::optional<std::string> err) {
    Outcome o;
    o.openOk = true;
    o.execRc = rc;
    o.execErr = std::move(err);
    o.rows = std::move(rows);
    return o;
}

// One row "ok", rc 0 and no error text, with the open succeeding.
Outcome Ok() { return Checked({"ok"}); }

std::string TreeReport(const std::vector<std::string> &messages) {
    // With no messages the result is just this header line; otherwise each message follows on a
    // new line.
    std::string s = "*** in database main ***";
    for (auto &m : messages) s += "\n" + m;
    return s;
}

std::map<std::string, FolderEntry> Snapshot(const fs::path &dir) {
    std::map<std::string, FolderEntry> out;
    // The iteration is not recursive. A subfolder is recorded only by isDir and mtime, with size 0
    // and empty content. Keys are bare file names, so two snapshots compare equal whatever order
    // the folder is listed in.
    for (auto &e : fs::directory_iterator(dir)) {
        FolderEntry fe;
        fe.isDir = e.is_directory();
        fe.mtime = fs::last_write_time(e.path());
        if (!fe.isDir) {
            fe.size = e.file_size();
            // A file that cannot be read gets a marker text instead of failing the snapshot.
            fe.content = testkit::ReadFileBytes(e.path().string()).value_or("<unreadable>");
        }
        out[e.path().filename().string()] = std::move(fe);
    }
    return out;
}

void WriteBytes(const std::string &path, const std::string &bytes) { testkit::WriteFileBytes(path, bytes); }

void WriteBytes(const std::string &path, const sqlite2w::Bytes &bytes) {
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> HashOrder(const std::vector<std::string> &keys, HashKind kind) {
    // Only ASCII A-Z are folded; bytes of 0x80 and up pass through unchanged.
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
    auto hash = [&](const std::string &k) {
        std::uint32_t h = 0;
        std::string bytes = k + '\0';
        for (char ch : bytes) {
            std::uint32_t b = kind == HashKind::Name
                                  ? lower(static_cast<unsigned char>(ch))
                                  : static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(ch)));
            // Example, Name kind, key "a": the bytes are 97 and then 0. With h=0 after 97, h
            // becomes 97; after 0 it becomes (97<<3)^97 = 776^97 = 873. In 8 buckets that key
            // lands in bucket 873 & 7 = 1.
            h = (h << 3) ^ h ^ b;
        }
        return h & 0x7FFFFFFFu;
    };
    // This is the duplicate test: case-insensitive for names, byte-exact for binary keys.
    auto equal = [&](const std::string &a, const std::string &b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (kind == HashKind::Name
                    ? lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))
                    : a[i] != b[i])
                return false;
        return true;
    };
    std::list<std::string> list;
    struct Bucket {
        std::list<std::string>::iterator first;
        bool used = false;
    };
    std::vector<Bucket> buckets;
    std::size_t count = 0;
    auto link = [&](const std::string &e) {
        // Masking needs a power-of-two bucket count; rebuild only ever makes 8, then doubles it.
        Bucket &b = buckets[hash(e) & (buckets.size() - 1)];
        // A key whose bucket already has entries goes just before that bucket's first entry;
        // otherwise it goes to the front of the whole list. Keys of one bucket therefore stay
        // together, newest first.
        auto it = b.used ? list.insert(b.first, e) : list.insert(list.begin(), e);
        b.first = it;
        b.used = true;
    };
    // Rebuilding re-links the old entries in their current list order into empty buckets, and that
    // reorders the list.
    auto rebuild = [&](std::size_t n) {
        std::list<std::string> old;
        old.swap(list);
        buckets.assign(n, Bucket{});
        for (auto &e : old) link(e);
    };
    for (auto &k : keys) {
        // Duplicates are found by a linear scan, so a repeated key neither counts nor moves.
        if (std::any_of(list.begin(), list.end(), [&](const std::string &e) { return equal(e, k); })) continue;
        ++count;
        // The first key only creates the 8 buckets; the list is still empty, so nothing is
        // re-linked.
        if (buckets.empty()) rebuild(8);
        // The 9th distinct key grows the table to 16 buckets before it is linked, the 17th to 32,
        // and so on.
        if (count > buckets.size()) rebuild(2 * buckets.size());
        link(k);
    }
    return {list.begin(), list.end()};
}

std::vector<std::uint32_t> SubtreePages(const sqlite2w::TreeInfo &tree, std::uint32_t pgno) {
    std::vector<std::uint32_t> out;
    std::vector<std::uint32_t> todo{pgno};
    // The stack order does not matter, because the result is sorted at the end. A child number of
    // 0 means no child.
    while (!todo.empty()) {
        std::uint32_t p = todo.back();
        todo.pop_back();
        const auto &pi = tree.Page(p);
        out.push_back(p);
        for (auto &c : pi.cells) {
            // Overflow pages of each cell count as part of the subtree, next to the b-tree pages.
            out.insert(out.end(), c.overflow.begin(), c.overflow.end());
            if (c.leftChild) todo.push_back(c.leftChild);
        }
        if (pi.rightChild) todo.push_back(pi.rightChild);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uint32_t> TreePages(const sqlite2w::TreeInfo &tree) { return SubtreePages(tree, tree.root); }

std::vector<std::string> NeverUsed(std::vector<std::uint32_t> pages) {
    // The pages are taken by value, so sorting leaves the caller's vector alone.
    std::sort(pages.begin(), pages.end());
    std::vector<std::string> out;
    for (auto p : pages) out.push_back("Page " + std::to_string(p) + " is never used");
    return out;
}

std::string Num(long long v) { return std::to_string(v); }

EngineSettingsGuard::EngineSettingsGuard()
    : paths_(sq2::CurrentCheckPaths()), limits_(sq2::CurrentFingerprintLimits()) {}

EngineSettingsGuard::~EngineSettingsGuard() {
    // Both settings are restored even if the test changed only one of them or neither.
    sq2::SetCheckPaths(paths_);
    sq2::SetFingerprintLimits(limits_);
}

void EngineSettingsGuard::SetPaths(const sq2::CheckPaths &paths) { sq2::SetCheckPaths(paths); }

void EngineSettingsGuard::SetFingerprintLimits(const sq2::FingerprintLimits &limits) {
    sq2::SetFingerprintLimits(limits);
}

PathAnswers OnEveryPath(const sqlite2w::Image &img) {
    // The guard is declared first, so it is destroyed last and restores the settings on any exit,
    // including a thrown exception.
    EngineSettingsGuard settings;
    ScratchDir dir;
    const std::string file = dir.File("paths.db");
    img.Save(file);
    settings.SetPaths(sq2::CheckPaths::Plain());
    // The plain answer is taken first and is the reference every other setting is compared
    // against.
    PathAnswers a{CheckFile(file), ""};
    sq2::CheckPaths usualFromOnePage;
    usualFromOnePage.parallelPages = 1;
    const struct {
        const char *name;
        sq2::CheckPaths paths;
        sq2::FingerprintLimits limits;
    } others[] = {{"usual paths", sq2::CheckPaths{}, sq2::FingerprintLimits{}},
                  {"usual paths from the first page on", usualFromOnePage, sq2::FingerprintLimits{}},
                  {"forced paths", sq2::CheckPaths::Forced(), sq2::FingerprintLimits{}},
                  {"forced paths, little room", sq2::CheckPaths::Forced(), sq2::FingerprintLimits{2048, 4}}};
    for (const auto &other : others) {
        // Each entry sets both the paths and the limits, so a limit from the previous entry never
        // carries over.
        settings.SetPaths(other.paths);
        settings.SetFingerprintLimits(other.limits);
        const Outcome got = CheckFile(file);
        // == compares every field, rowShapeOk included; only outcomes that differ add a line, so
        // differences stays empty when all settings agree.
        if (got == a.plain) continue;
        std::ostringstream text;
        PrintTo(got, &text);
        a.differences += std::string(other.name) + ": " + text.str() + "\n";
    }
    return a;
}

std::string CorpusDir() {
#ifdef TARNO_SQLITE2_CORPUS
    std::error_code ec;
    // The error_code overload makes a failing existence check count as "not there" instead of
    // throwing.
    if (fs::exists(fs::path(TARNO_SQLITE2_CORPUS) / "expected.jsonl", ec)) return TARNO_SQLITE2_CORPUS;
#endif
    return {};
}

} // namespace enginetest

namespace enginetest {

sqlite2w::Database BaseDatabase(sqlite2w::ByteOrder order) {
    sqlite2w::Options o;
    o.byteOrder = order;
    sqlite2w::Database db(o);
    db.CreateTable({"big", {{"a", "TEXT"}}});
    // Each value is 2999 copies of one letter ('k', 'l', 'm', 'n') plus "!", which makes 3000
    // bytes.
    for (int i = 0; i < 4; ++i) db.Insert("big", {std::string(2999, static_cast<char>('k' + i)) + "!"});
    db.CreateTable({"t1", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}}});
    db.CreateIndex({"t1_name", "t1", {"name"}});
    for (int i = 1; i <= 200; ++i) {
        char name[16];
        // 37 and 1000 share no factor, so (i*37)%1000 differs for every i from 1 to 200 and every
        // name is unique. For example, i=27 gives "name-999" and i=28 gives "name-036".
        std::snprintf(name, sizeof name, "name-%03d", (i * 37) % 1000);
        // qty is 100 + i % 900, which for i up to 200 stays in the range 101..300.
        db.Insert("t1", {i, name, 100 + i % 900});
    }
    db.CreateTable({"t2", {{"x", "INTEGER"}, {"y", "TEXT"}}});
    for (int i = 1; i <= 150; ++i) {
        char y[16];
        // Zero-padded numbers keep every y exactly 8 characters long.
        std::snprintf(y, sizeof y, "row-%04d", i);
        db.Insert("t2", {1000 + i, y});
    }
    db.CreateTable({"gone", {{"a"}}});
    // The 40 rows of 200 bytes fill pages that the drop below returns to the freelist.
    for (int i = 0; i < 40; ++i) db.Insert("gone", {std::string(200, 'g')});
    db.DropTable("gone");
    return db;
}

sqlite2w::Image IndexedImage(bool missing) {
    sqlite2w::Database db;
    db.CreateTable({"t", {{"a", "TEXT"}, {"b"}}});
    db.CreateIndex({"ta", "t", {"a"}});
    for (int i = 1; i <= 40; ++i) db.Insert("t", {"value " + std::to_string(i), i});
    if (missing) {
        // The second argument selects which entries are left out; the header ties them to rows 2
        // and 4.
        db.OmitIndexEntry("ta", 2);
        db.OmitIndexEntry("ta", 4);
    }
    return db.Build();
}

// The open succeeds (Checked sets openOk), and the statement fails with SQLITE_BUSY and that
// message.
Outcome Locked() { return Checked({}, SQLITE_BUSY, "database is locked"); }

std::string ForcedChecksThatDiffer(const sqlite2w::Image &img, const Outcome &expected, int runs) {
    EngineSettingsGuard settings;
    settings.SetPaths(sq2::CheckPaths::Forced());
    ScratchDir dir;
    img.Save(dir.File("forced.db"));
    std::ostringstream differ;
    // The same saved file is checked every run. Each differing answer is one line, prefixed with
    // its zero-based run number.
    for (int run = 0; run < runs; ++run) {
        const Outcome got = CheckFile(dir.File("forced.db"));
        if (got == expected) continue;
        differ << "run " << run << ": ";
        PrintTo(got, &differ);
        differ << "\n";
    }
    return differ.str();
}

} // namespace enginetest
