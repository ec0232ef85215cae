// salvage-bench [--rows N] [--corpus DIR] [FILE...]
// salvage-bench --variants [--rows N] [--only TEXT] [FILE...]
//
// Figures for tarno-dbsalvage (a program that prints, not a test):
//
// 1. Speed and memory. Makes the benchmark database of N rows (default
//    300,000; sqlite2-bench --make, about 64 MB) and salvages it, and every
//    FILE given (e.g. the reference-made bench-300k.db), with the program in
//    a child process: wall time, the child's CPU time and peak resident
//    memory, best of 5 (the machine is shared), without and with --sql.
//
// 2. Rows salvaged from damaged large files. Makes the engine's large test
//    database (t(id INTEGER PRIMARY KEY, v TEXT) with 12,000 rows of 200-byte
//    texts and an index on v, about 6,000 pages), damages it the ways the
//    engine's large-file tests and the corpus's random variants do (cells
//    swapped, a tree reached twice, a subtree cut off; bytes flipped, four
//    bytes overwritten with a page number, 64 bytes zeroed, the file cut),
//    salvages each in this process and counts, against the undamaged
//    original, the rows back in t with their stored bytes, the rows in t
//    whose bytes the damage changed, the rows in lost_and_found, and the
//    original rows that are nowhere; and, against the engine's cursor read
//    of the damaged file, the rows it reads that are not in t (a repeated
//    row id aside). The damage includes what the cursor reads through and
//    the survey's key bounds doubt: changed row ids (of an interior cell,
//    of a leaf's cell), copied pages, a child pointer to a page reached
//    twice.
//
// 3. --variants, alone: the damaged variants of the engine's benchmark
//    (sqlite2-bench --damaged: every kind of damage at seeded places near the
//    start, middle and end of the table and its index, one place and three)
//    of its writer-made database of N rows and of every FILE given (e.g. the
//    reference-made bench-300k.db), each salvaged in this process; a row per
//    variant with the rows the engine's cursors read of the damaged file's
//    tables and where they went: back in their table with their bytes, in
//    lost_and_found (and how many of those behind another row with the same
//    row id or UNIQUE key), undecodable, nowhere; and the rows in the copy's
//    tables beyond those (found past where a cursor stops). Exits 1 when a row a
//    cursor reads is in lost_and_found with no other row before it, or
//    nowhere. --only TEXT takes only the kinds whose name holds TEXT.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_images.h"
#include "catalog.h"
#include "cursor.h"
#include "damage.h"
#include "layout.h"
#include "database.h"
#include "record.h"
#include "salvage.h"
#include "schema.h"
#include "scratch_folder.h"
#include "sqlite.h"
#include "sqlite2_writer.h"

extern char **environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTries = 5;
constexpr int kLargeRows = 12000;

struct ChildFigures {
    double seconds = 0, cpu = 0;
    long peakKiB = 0;
    int status = -1;
};

ChildFigures RunChild(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    ChildFigures f;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return f;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    f.peakKiB = ru.ru_maxrss;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

void Speed(const std::string &label, const std::string &source, const fs::path &dir) {
    std::printf("%s\n  file      %.1f MB (%s)\n", label.c_str(), double(fs::file_size(source)) / 1e6, source.c_str());
    for (bool sql : {false, true}) {
        ChildFigures best;
        for (int i = 0; i < kTries; ++i) {
            const std::string target = (dir / "copy.db").string(), text = (dir / "copy.sql").string();
            fs::remove(target);
            fs::remove(text);
            std::vector<std::string> args = {TARNO_DBSALVAGE_EXE, "--no-progress"};
            if (sql) args.insert(args.end(), {"--sql", text});
            args.insert(args.end(), {source, target});
            const ChildFigures f = RunChild(args);
            if (i == 0 || f.seconds < best.seconds) best = f;
        }
        std::printf("  %-9s %.3f s wall, %.3f s CPU, peak %.1f MiB resident, exit %d (best of %d)\n",
                    sql ? "with --sql" : "salvage", best.seconds, best.cpu, best.peakKiB / 1024.0, best.status, kTries);
        std::fflush(stdout);
    }
}

sqlite2w::Database LargeDatabase() {
    sqlite2w::Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    db.CreateIndex({"ti", "t", {"v"}});
    for (int i = 1; i <= kLargeRows; ++i) {
        char v[16];
        std::snprintf(v, sizeof v, "%06d", (i * 7919) % 12007);
        db.Insert("t", {i, std::string(v) + std::string(194, 'x')});
    }
    return db;
}

// Row id and record of every row of a table in the order the engine's
// cursor reads them (a row id may come twice).
using ReadRows = std::vector<std::pair<int32_t, std::string>>;
ReadRows CursorRows(const std::string &path, const std::string &name) {
    ReadRows rows;
    sq2::Outcome opened;
    const std::unique_ptr<sq2::Database> pages = sq2::Database::OpenForReading(path, opened);
    if (!pages || !pages->LoadedSchema()) return rows;
    const sq2::Schema *schema = pages->LoadedSchema();
    const int t = schema->FindTable(name);
    sq2::Cursor cursor(pages->Cache());
    bool end = false;
    if (t < 0 || cursor.Open(uint32_t(schema->Tables()[size_t(t)].root)) != sq2::kOk || cursor.First(end) != sq2::kOk)
        return rows;
    while (!end) {
        const sq2::PayloadLoc loc = cursor.Current();
        std::string record(loc.dataSize, '\0');
        sq2::PayloadReader reader(pages->Cache(), loc);
        if (reader.Read(loc.keySize, loc.dataSize, reinterpret_cast<uint8_t *>(record.data())))
            rows.emplace_back(sq2::RowIdOf(loc), record);
        if (cursor.Next(end) != sq2::kOk) break;
    }
    return rows;
}

// Row id -> record of every row of a table, read with the engine's cursor.
std::map<int32_t, std::string> Rows(const std::string &path, const std::string &name) {
    std::map<int32_t, std::string> rows;
    for (auto &[id, record] : CursorRows(path, name)) rows[id] = std::move(record);
    return rows;
}

// The rows a cursor reads of `source`'s table that are not in the copy's,
// a row id the cursor reads twice aside.
long ReaderRowsMissing(const std::string &source, const std::string &copy, const std::string &name) {
    const ReadRows read = CursorRows(source, name);
    std::map<int32_t, int> times;
    for (const auto &row : read) ++times[row.first];
    const std::map<int32_t, std::string> copied = Rows(copy, name);
    long missing = 0;
    for (const auto &[id, record] : read) {
        const auto it = copied.find(id);
        if ((it == copied.end() || it->second != record) && times[id] == 1) ++missing;
    }
    return missing;
}

// The first row of the engine's check of a file, on one line.
std::string FirstCheckRow(const std::string &path) {
    std::string first;
    char *err = nullptr;
    sqlite *db = sqlite_open(path.c_str(), 0, &err);
    if (!db) {
        first = "open failed: " + std::string(err ? err : "");
    } else {
        const int rc = sqlite_exec(
            db, "pragma integrity_check;",
            [](void *arg, int, char **values, char **) {
                auto *s = static_cast<std::string *>(arg);
                if (s->empty()) *s = values[0];
                return 0;
            },
            &first, &err);
        if (rc != 0 && first.empty()) first = "failed: " + std::string(err ? err : "");
        sqlite_close(db);
    }
    sqlite_freemem(err);
    for (char &c : first)
        if (c == '\n') c = '|';
    return first.substr(0, 70);
}

struct Damage {
    std::string name;
    std::function<void(sqlite2w::Image &)> apply;
};

// Damage of the test writer's kinds, put into t.
Damage PutInto(std::string name, sqlite2w::Damage kind, double at, uint32_t variant) {
    return {std::move(name), [=](sqlite2w::Image &img) { sqlite2w::PutDamage(img, kind, {"t", at, variant}); }};
}

std::vector<Damage> Damages() {
    std::vector<Damage> list = {
        {"two cells of a leaf swapped", [](sqlite2w::Image &img) { img.SwapCells(img.Tree("t").Leaf().pgno, 0, 1); }},
        {"a subtree of the table's root cut off",
         [](sqlite2w::Image &img) { img.SetLeftChild(img.Tree("t").root, 0, 0); }},
        {"the table's root pointing past the end",
         [](sqlite2w::Image &img) { img.SetRightChild(img.Tree("t").root, 999999); }},
        {"the index's root page zeroed",
         [](sqlite2w::Image &img) { img.PutBytes(img.Tree("ti").root, 0, std::string(1024, '\0')); }},
        {"the file cut in half", [](sqlite2w::Image &img) { img.TruncatePages(img.PageCount() / 2); }},
        {"the row id of the root's first cell changed",
         [](sqlite2w::Image &img) {
             const sqlite2w::PageInfo &root = img.Tree("t").Page(img.Tree("t").root);
             img.PutBytes(root.pgno, img.CellOffset(root.pgno, 0) + sqlite2w::layout::kCellHeader,
                          sqlite2w::RowKey(root.cells.at(0).rowid + 65536));
         }},
        PutInto("a leaf's row id changed", sqlite2w::Damage::RowId, 0.5, 0),
        PutInto("a leaf copied over another", sqlite2w::Damage::CopiedPage, 0.3, 0),
        PutInto("an interior page copied over its sibling", sqlite2w::Damage::CopiedPage, 0.3, 1),
        PutInto("a child pointer to the next cell's page", sqlite2w::Damage::ChildPointer, 0.5, 1),
    };
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        const int kind = int(seed % 4);
        static const char *kKinds[] = {"1-3 bytes flipped", "4 bytes overwritten with a page number", "64 bytes zeroed",
                                       "cut inside a page"};
        list.push_back(
            {std::string(kKinds[kind]) + ", seed " + std::to_string(seed), [seed, kind](sqlite2w::Image &img) {
                 std::mt19937_64 random(seed);
                 const size_t size = img.bytes.size();
                 const size_t at = 1024 + random() % (size - 2048);
                 if (kind == 0) {
                     for (uint64_t n = 1 + random() % 3; n > 0; --n)
                         img.bytes[1024 + random() % (size - 1024)] ^= uint8_t(1 + random() % 255);
                 } else if (kind == 1) {
                     const uint32_t page = uint32_t(random() % (img.PageCount() + 10));
                     std::memcpy(&img.bytes[at], &page, 4);
                 } else if (kind == 2) {
                     std::memset(&img.bytes[at], 0, 64);
                 } else {
                     img.TruncateBytes(size / 3 + random() % 1024);
                 }
             }});
    }
    return list;
}

void DamagedLargeFiles(const fs::path &dir) {
    const sqlite2w::Image original = LargeDatabase().Build();
    const std::string originalPath = (dir / "original.db").string();
    original.Save(originalPath);
    const std::map<int32_t, std::string> originalRows = Rows(originalPath, "t");
    std::printf("\nDamaged large files: t(id INTEGER PRIMARY KEY, v TEXT), %zu rows, index ti(v), %u pages\n",
                originalRows.size(), original.PageCount());
    std::printf("  %-46s %7s %7s %7s %7s %7s  %s\n", "damage", "in t", "changed", "lost+f", "gone", "unread",
                "first row of the check");
    long totalIntact = 0, totalMissing = 0;
    for (const Damage &d : Damages()) {
        sqlite2w::Image img = original;
        d.apply(img);
        const std::string source = (dir / "damaged.db").string(), copy = (dir / "copy.db").string();
        img.Save(source);
        sq2::MemoryPages sink;
        auto scratch = salvage::ScratchInMemory();
        salvage::SalvageReport report;
        const auto outcome = salvage::Salvage(source, sink, *scratch, salvage::SalvageOptions{}, report);
        long intact = 0, changed = 0, inLost = 0, missing = 0;
        if (outcome == salvage::SalvageOutcome::Written) {
            std::FILE *f = std::fopen(copy.c_str(), "wb");
            std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), f);
            std::fclose(f);
            for (const auto &[id, record] : Rows(copy, "t")) {
                const auto it = originalRows.find(id);
                if (it != originalRows.end()) ++(it->second == record ? intact : changed);
            }
            if (!report.lostAndFound.table.empty()) inLost = long(Rows(copy, report.lostAndFound.table).size());
            missing = ReaderRowsMissing(source, copy, "t");
        }
        const long gone = long(originalRows.size()) - intact - changed - inLost;
        totalIntact += intact;
        totalMissing += missing;
        std::printf("  %-46s %7ld %7ld %7ld %7ld %7ld  %s\n", d.name.c_str(), intact, changed, inLost,
                    gone < 0 ? 0 : gone, missing, FirstCheckRow(source).c_str());
        std::fflush(stdout);
    }
    std::printf("  all: %ld of %zu rows back in t with their bytes (%.2f%%)\n", totalIntact,
                originalRows.size() * Damages().size(),
                100.0 * double(totalIntact) / double(originalRows.size() * Damages().size()));
    std::printf("  unread: rows the engine's cursor reads of the damaged file that are not in t: %ld\n", totalMissing);
}

using Fields = std::vector<std::optional<std::string>>;

// The values of a record, as many as its offsets say.
Fields FieldsOf(const std::string &record) {
    Fields fields;
    const size_t d = record.size(), w = sq2::record_detail::OffsetWidth(uint32_t(d));
    if (d < w) return fields;
    const size_t header = sq2::record_detail::OffsetAt(reinterpret_cast<const uint8_t *>(record.data()), int(w));
    if (header % w != 0 || header < 2 * w || !salvage::DecodeFields(record, int(header / w) - 1, fields))
        fields.clear();
    return fields;
}

// The tables of a file, as its schema loader registers them.
std::vector<std::string> TableNames(const std::string &path) {
    std::vector<std::string> names;
    sq2::Outcome opened;
    const std::unique_ptr<sq2::Database> pages = sq2::Database::OpenForReading(path, opened);
    if (!pages || !pages->LoadedSchema()) return names;
    const sq2::Schema *schema = pages->LoadedSchema();
    for (const sq2::TableInfo &t : schema->Tables())
        if (!t.isView && t.name != "sqlite_master") names.push_back(t.name);
    return names;
}

// Where the rows that the engine's cursors read of a source's tables went in
// its copy.
struct Reach {
    long files = 0, read = 0, intact = 0, inLost = 0, behindAnother = 0, undecodable = 0, nowhere = 0, beyond = 0;

    void Add(const Reach &o) {
        files += o.files, read += o.read, intact += o.intact, inLost += o.inLost, behindAnother += o.behindAnother;
        undecodable += o.undecodable, nowhere += o.nowhere, beyond += o.beyond;
    }
    // Rows a reader reaches that are not in their table: in lost_and_found
    // though no other row of the table had their row id or UNIQUE key, or
    // nowhere in the copy.
    long Astray() const { return inLost - behindAnother + nowhere; }
};

// Salvages `source` in this process and counts, table by table, where the
// rows that the engine's cursor reads went in the copy (written to `copy`).
// False when the salvage wrote no copy.
bool SalvageAndCount(const std::string &source, const std::string &copy, Reach &reach) {
    sq2::MemoryPages sink;
    auto scratch = salvage::ScratchInMemory();
    salvage::SalvageReport report;
    if (salvage::Salvage(source, sink, *scratch, salvage::SalvageOptions{}, report) != salvage::SalvageOutcome::Written)
        return false;
    ++reach.files;
    std::FILE *f = std::fopen(copy.c_str(), "wb");
    std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), f);
    std::fclose(f);
    sink.bytes = {};
    // lost_and_found's rows: the original row id and values, and those
    // another row of the table sent there (a row id or a UNIQUE key it had
    // first).
    std::set<std::pair<std::string, Fields>> lost, behind;
    if (!report.lostAndFound.table.empty())
        for (const auto &[id, record] : Rows(copy, report.lostAndFound.table)) {
            Fields f = FieldsOf(record);
            if (f.size() < 5 || !f[1] || !f[4]) continue;
            const size_t columns = size_t(std::atoi(f[4]->c_str()));
            std::pair<std::string, Fields> row{
                f[1]->c_str(), Fields(f.begin() + 5, f.begin() + 5 + long(std::min(columns, f.size() - 5)))};
            const std::string reason = f[3] ? f[3]->c_str() : "";
            if (reason == "row id seen before" || reason.rfind("breaks unique index", 0) == 0) behind.insert(row);
            lost.insert(std::move(row));
        }
    for (const std::string &table : TableNames(source)) {
        const auto before = Rows(source, table), after = Rows(copy, table);
        for (const auto &[id, record] : before) {
            ++reach.read;
            const auto it = after.find(id);
            if (it != after.end() && it->second == record) ++reach.intact;
            else if (lost.count({std::to_string(id), FieldsOf(record)}) != 0) {
                ++reach.inLost;
                reach.behindAnother += behind.count({std::to_string(id), FieldsOf(record)}) != 0 ? 1 : 0;
            } else if (FieldsOf(record).empty()) ++reach.undecodable;
            else ++reach.nowhere;
        }
        for (const auto &[id, record] : after) reach.beyond += before.count(id) == 0 ? 1 : 0;
    }
    return true;
}

void Corpus(const std::string &corpus, const fs::path &dir) {
    std::FILE *manifest = std::fopen((corpus + "/expected.jsonl").c_str(), "r");
    if (!manifest) return;
    Reach all;
    char line[1 << 16];
    while (std::fgets(line, sizeof line, manifest)) {
        const char *file = std::strstr(line, "\"file\":\""), *category = std::strstr(line, "\"category\":");
        if (!file || !category || category[11] == '2' || category[11] == '1') continue;
        const std::string name(file + 8, std::strchr(file + 8, '"'));
        const std::string source = corpus + "/" + name;
        if (!fs::is_regular_file(source) || fs::exists(source + "-journal")) continue;
        SalvageAndCount(source, (dir / "copy.db").string(), all);
    }
    std::fclose(manifest);
    std::printf(
        "\nDamaged corpus files (%ld copied): %ld rows read by the engine's cursors from their tables;\n"
        "  %ld back in their table with their bytes, %ld in lost_and_found (%ld behind another row of\n"
        "  their table with their row id or UNIQUE key), %ld with offsets that cannot be decoded\n"
        "  (counted as unreadable), %ld nowhere else; %ld rows in the copies' tables beyond those the\n"
        "  cursors read\n",
        all.files, all.read, all.intact, all.inLost, all.behindAnother, all.undecodable, all.nowhere, all.beyond);
}

// Every damaged variant of the engine's benchmark (sqlite2-bench --damaged:
// the same kinds, forms and seeded places) of `sound`, salvaged and counted
// against the cursors' read of the damaged file. Returns the rows a reader
// reaches that are not in their table.
long Variants(const std::string &label, const sqlite2w::Image &sound, const fs::path &dir, const std::string &only) {
    const std::pair<std::string, std::string> trees = sqlite2w::IndexedTable(sound);
    std::printf("\nDamaged variants of the %s (%.1f MB), damage in %s and %s:\n\n", label.c_str(),
                double(sound.bytes.size()) / 1e6, trees.first.c_str(), trees.second.c_str());
    std::printf(
        "| kind, variant | rows read | in their table | in lost_and_found (behind another) | "
        "undecodable | nowhere | more in their table | salvage and count |\n"
        "| --- | --- | --- | --- | --- | --- | --- | --- |\n");
    const std::string source = (dir / "damaged.db").string(), copy = (dir / "copy.db").string();
    Reach all;
    for (const bench::DamagedVariant &plan : bench::DamagedVariants(2027)) {
        if (plan.kind.find(only) == std::string::npos) continue;
        sqlite2w::Image img = sound;
        try {
            bench::PutVariant(img, plan, trees);
        } catch (const std::runtime_error &e) {
            std::printf("| %s, %s: left out (%s) |\n", plan.kind.c_str(), plan.form.c_str(), e.what());
            continue;
        }
        img.Save(source);
        img = {};
        Reach reach;
        const auto t0 = Clock::now();
        const bool written = SalvageAndCount(source, copy, reach);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        char took[32] = "no copy";
        if (written) std::snprintf(took, sizeof took, "%.1f s", seconds);
        std::printf("| %s, %s | %ld | %ld | %ld (%ld) | %ld | %ld | %ld | %s |\n", plan.kind.c_str(), plan.form.c_str(),
                    reach.read, reach.intact, reach.inLost, reach.behindAnother, reach.undecodable, reach.nowhere,
                    reach.beyond, took);
        std::fflush(stdout);
        all.Add(reach);
        fs::remove(source);
        fs::remove(copy);
    }
    std::printf(
        "  all %ld copies: %ld rows read by the cursors, %ld in their table with their bytes, %ld in\n"
        "  lost_and_found (%ld behind another row with their row id or UNIQUE key), %ld undecodable,\n"
        "  %ld nowhere, %ld more in their tables; rows a reader reaches that are not in their table: %ld\n",
        all.files, all.read, all.intact, all.inLost, all.behindAnother, all.undecodable, all.nowhere, all.beyond,
        all.Astray());
    return all.Astray();
}

// Every figure, with the files in a scratch folder (made exclusively,
// removed at the end, also when a failure ends the run); with `variants`
// only the damaged variants. Returns the exit status.
int Run(long rows, const std::vector<std::string> &files, const std::string &corpus, bool variants,
        const std::string &only) {
    const testkit::ScratchFolder scratch("salvage-bench");
    const fs::path &dir = scratch.Path();
    if (variants) {
        long astray = Variants(std::to_string(rows) + "-row writer-made file", bench::MakeImage(rows, true), dir, only);
        for (const std::string &f : files) astray += Variants("file " + f, bench::LoadImage(f), dir, only);
        return astray == 0 ? 0 : 1;
    }
    const std::string made = (dir / "bench.db").string();
    const auto t0 = Clock::now();
    RunChild({TARNO_SQLITE2_BENCH_EXE, "--make", std::to_string(rows), made});
    std::printf("(sqlite2-bench made %ld rows in %.1f s)\n", rows,
                std::chrono::duration<double>(Clock::now() - t0).count());
    Speed(std::to_string(rows) + " rows, writer-made", made, dir);
    fs::remove(made);
    for (const std::string &f : files) Speed("given file", f, dir);
    DamagedLargeFiles(dir);
    if (!corpus.empty()) Corpus(corpus, dir);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    long rows = 300000;
    bool variants = false;
    std::string only; // --variants: the kinds whose name holds this text
    std::string corpus;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            corpus = argv[++i];
        } else if (std::strcmp(argv[i], "--variants") == 0) {
            variants = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (argv[i][0] == '-' || !fs::is_regular_file(argv[i])) {
            std::fprintf(stderr,
                         "usage: salvage-bench [--rows N] [--corpus DIR] [FILE...]\n"
                         "       salvage-bench --variants [--rows N] [--only TEXT] [FILE...]\n");
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    try {
        return Run(rows, files, corpus, variants, only);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "salvage-bench: %s\n", e.what());
        return 1;
    }
}
