// Helpers for the engine's tests: the check's answer the way the tester
// gets it and scratch folders (both from the test kit, testing/kit/),
// folder snapshots, the engine's hash-table order model used to predict
// message order, and a guard for the engine's settings.
#ifndef TARNO_SQLITE2_TESTS_ENGINE_SUPPORT_H
#define TARNO_SQLITE2_TESTS_ENGINE_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check_paths.h"
#include "engine_answer.h"
#include "fingerprint_pass.h"
#include "scratch_folder.h"
#include "sqlite2_writer.h"

namespace enginetest {

// What one open + "pragma integrity_check;" + close gave, with each row's
// value (or "<null value>").
struct Outcome {
    bool openOk = false;
    std::optional<std::string> openErr;
    std::optional<int> execRc; // nullopt: the statement was not run
    std::optional<std::string> execErr;
    std::vector<std::string> rows;
    bool rowShapeOk = true; // every row had the check's shape (testkit::IsCheckRow)

    bool operator==(const Outcome &) const = default;
};
void PrintTo(const Outcome &o, std::ostream *os);

Outcome OutcomeOf(const testkit::EngineAnswer &answer);
Outcome CheckFile(const std::string &path);
// The same for a built file, saved in a scratch folder first.
Outcome CheckImage(const sqlite2w::Image &img);

// Outcomes that tests expect.
Outcome OpenFails(std::optional<std::string> text);
Outcome Checked(std::vector<std::string> rows, int rc = 0, std::optional<std::string> err = std::nullopt);
Outcome Ok();
// The b-tree row: "*** in database main ***" and the messages, LF-joined.
std::string TreeReport(const std::vector<std::string> &messages);

// A fresh folder under the system's temporary folder, removed at the end:
// Path() and File(name).
using ScratchDir = testkit::ScratchFolder;

// Names, sizes, contents and modification times of a folder's entries.
struct FolderEntry {
    std::uintmax_t size = 0;
    std::string content;
    std::filesystem::file_time_type mtime{};
    bool isDir = false;
    bool operator==(const FolderEntry &) const = default;
};
std::map<std::string, FolderEntry> Snapshot(const std::filesystem::path &dir);

void WriteBytes(const std::string &path, const std::string &bytes);
void WriteBytes(const std::string &path, const sqlite2w::Bytes &bytes);

// Iteration order of the engine's hash table after inserting `keys` in order
// (duplicates dropped). Table names hash case-insensitively, root-page texts
// as raw bytes; each key includes its terminating 0x00.
enum class HashKind { Name, Binary };
std::vector<std::string> HashOrder(const std::vector<std::string> &keys, HashKind kind);

// Page numbers of a subtree (its pages and their overflow pages), from the
// writer's map.
std::vector<std::uint32_t> SubtreePages(const sqlite2w::TreeInfo &tree, std::uint32_t pgno);
std::vector<std::uint32_t> TreePages(const sqlite2w::TreeInfo &tree);
// "Page %d is never used" for each page, ascending.
std::vector<std::string> NeverUsed(std::vector<std::uint32_t> pages);

// Path of the shared corpus, or empty when it is not available.
std::string CorpusDir();

// The decimal text of a number (page numbers, row ids in expected rows).
std::string Num(long long v);

// The check's settings a test may change: the paths it takes and the
// fingerprint pass's limits. They are the engine's, for the whole process;
// a test changes them through a guard, which puts back what was there when
// it was made once the test's scope ends, also when an assertion ends the
// test early.
class EngineSettingsGuard {
public:
    EngineSettingsGuard();
    ~EngineSettingsGuard();
    EngineSettingsGuard(const EngineSettingsGuard &) = delete;
    EngineSettingsGuard &operator=(const EngineSettingsGuard &) = delete;
    void SetPaths(const sq2::CheckPaths &paths);
    void SetFingerprintLimits(const sq2::FingerprintLimits &limits);

private:
    const sq2::CheckPaths paths_;
    const sq2::FingerprintLimits limits_;
};

// The answer for a file on the plain paths (one thread, every key looked up
// row by row: the reference's way), and a description of what differs from
// it on the other paths (empty when nothing does): the usual paths; the
// usual paths from the first page on, which check a small file the way they
// check one of 4,096 pages or more (two threads, pages handed over once a
// walk has no tree left); the forced paths; and the forced paths with a
// fingerprint pass that has little room. So a small file reaches every
// faster path.
struct PathAnswers {
    Outcome plain;
    std::string differences;
};
PathAnswers OnEveryPath(const sqlite2w::Image &img);

// The answers of `runs` checks of `img` on the forced paths, whose two
// threads may split the trees another way each time, that differ from
// `expected` ("run N: <answer>" lines; empty when none does).
std::string ForcedChecksThatDiffer(const sqlite2w::Image &img, const Outcome &expected, int runs = 20);

} // namespace enginetest

namespace enginetest {

// The base database most damage cases start from:
//   big(a TEXT)                     4 rows of 3000 bytes, each on 3 overflow pages
//   t1(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER)   200 rows, index t1_name(name)
//   t2(x INTEGER, y TEXT)           150 rows of one size, no index, 2-level tree
//   a dropped table whose pages are on the freelist (one trunk).
sqlite2w::Database BaseDatabase(sqlite2w::ByteOrder order = sqlite2w::ByteOrder::Little);

// t(a TEXT, b) with index ta, 40 rows; with `missing`, rows 2 and 4 are
// missing from the index, so the statement delivers rows while it still
// reads the file (the lock tests look at the locks from inside the callback).
sqlite2w::Image IndexedImage(bool missing);

// The answer while a writer holds the database.
Outcome Locked();

} // namespace enginetest

#endif
