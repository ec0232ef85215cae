// libFuzzer target: the differential check of sqlite2-fuzz-paths on damaged
// large images. The input does not hold a database but the damage to put
// into one of a few images that are built once per process: a file of more
// than 4,096 pages (where the usual paths walk the trees on two threads and
// take the row key sums beside the walk), two smaller ones whose page cache
// setting (page 1's meta 3) holds only 20 or 30 pages, so that the cache
// forgets and reloads pages as it does on a large file, and one that the
// cache holds whole. Each image is
// checked on the plain paths, the usual ones and the forced ones (see
// src/check/fast/check_paths.h); the three answers must be the same in every
// byte, or the target aborts with them.
//
//   input:  image (0, 8, 16, ...: the large one) | settings | op op ... (8 bytes each, at most 8)
//   op:     kind | tree | at (2 bytes) | variant (4 bytes)
//     kind 0-8   a kind of damage of testing/sqlite2_writer/damage.h, in the tree
//                named, `at` along its leaves, with the variant
//     kind 9     a byte of a page of the file: page `at` (scaled to the
//                file), offset and xor value from the variant
//     kind 10    a page copied over another: from page `at`, to the page
//                the variant names (both scaled to the file)
//     kind 11-13 the kinds of damage.h after the first nine (zeroed page,
//                record header, overflow chain), as kinds 0-8
//   settings:    bit 0: the fingerprint pass gets little room (sets of 1,024
//                slots, 4 missing rows kept), as every third input of
//                sqlite2-fuzz-paths does
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_order.h"
#include "check_paths.h"
#include "damage.h"
#include "fingerprint_pass.h"
#include "run_check.h"
#include "sqlite2_writer.h"

namespace {

using sqlite2w::Database;
using sqlite2w::Image;

constexpr size_t kOpBytes = 8;
constexpr size_t kMaxOps = 8;
constexpr uint32_t kPageCopyKind = 10;
constexpr uint32_t kByteKind = 9;
constexpr uint32_t kKinds = 14;

struct Base {
    Image image;
    std::vector<std::string> trees; // tables and indices damage may name
};

// s(id, name, qty, price) with indices on name and on (qty, price), rows of
// about 100 bytes: `rows` rows; a dropped table leaves a freelist. `cache`:
// the page cache setting (0: the usual 2,000 pages).
Base Priced(int rows, int32_t cache) {
    sqlite2w::Options o;
    o.recordLayout = false;
    o.cacheSize = cache;
    Database db(o);
    db.CreateTable({"gone", {{"note", "TEXT"}}});
    db.CreateTable({"s", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}, {"price", "REAL"}}});
    db.CreateIndex({"s_name", "s", {"name"}});
    db.CreateIndex({"s_qty", "s", {"qty", "price"}});
    for (int i = 0; i < 300; ++i) db.Insert("gone", {"a note of the table that was dropped, " + std::to_string(i)});
    db.DropTable("gone");
    uint64_t x = 7;
    for (int i = 1; i <= rows; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        char name[80];
        std::snprintf(name, sizeof name, "customer %09u of the damaged image, branch %03u",
                      unsigned(x >> 35) % 1000000000u, unsigned(x >> 20) % 1000u);
        db.Insert("s", {i, name, long((x >> 40) % 1000), double((x >> 24) % 1000000) / 100.0});
    }
    return {db.Build(), {"s", "s_name", "s_qty"}};
}

// Two tables with indices (one of them with keys longer than a cell holds,
// so that they go on overflow pages), a table without one, and a freelist.
Base Mixed(int rows, int32_t cache) {
    sqlite2w::Options o;
    o.recordLayout = false;
    o.cacheSize = cache;
    Database db(o);
    db.CreateTable({"a", {{"id", "INTEGER", true}, {"label", "TEXT"}}});
    db.CreateIndex({"a_label", "a", {"label"}});
    db.CreateTable({"b", {{"k", "TEXT"}, {"v", "INTEGER"}}});
    db.CreateIndex({"b_k", "b", {"k"}});
    db.CreateIndex({"b_v", "b", {"v", "k"}});
    db.CreateTable({"plain", {{"x", "TEXT"}}});
    for (int i = 1; i <= rows; ++i) {
        db.Insert("a", {i, "label " + std::to_string((i * 7919) % 100003)});
        if (i % 8 == 0)
            db.Insert("b", {std::string(260 + i % 50, char('a' + i % 26)) + std::to_string(i), long(i % 97)});
        if (i % 16 == 0) db.Insert("plain", {std::string(120, 'p')});
    }
    for (int i = 1; i <= rows / 10; ++i) db.DeleteRow("a", i * 9);
    return {db.Build(), {"a", "a_label", "b", "b_k", "b_v", "plain"}};
}

const std::vector<Base> &Bases() {
    static const std::vector<Base> bases = [] {
        std::vector<Base> b;
        b.push_back(Priced(21000, 0)); // 4,273 pages
        b.push_back(Mixed(1600, 30));  // 883 pages
        b.push_back(Priced(900, 20));  // 212 pages
        b.push_back(Priced(300, 0));   // 90 pages, all of them kept in the cache
        if (b[0].image.PageCount() < sq2::CheckPaths{}.parallelPages) std::abort(); // not large after all
        return b;
    }();
    return bases;
}

// A page number from 16 bits, spread over the file.
uint32_t PageAt(const Image &img, uint32_t at) { return 1 + uint32_t((uint64_t(at) * img.PageCount()) >> 16); }

void Apply(Image &img, const Base &base, const uint8_t *op) {
    const uint32_t kind = op[0] % kKinds, at = sq2::ReadLE16(op + 2), variant = sq2::ReadLE32(op + 4);
    try {
        if (kind == kByteKind) {
            const uint32_t page = PageAt(img, at), offset = variant % sqlite2w::kPageSize;
            const uint8_t flip = uint8_t(variant >> 16) | 1;
            img.PutU8(page, offset, uint8_t(img.GetU8(page, offset) ^ flip));
        } else if (kind == kPageCopyKind) {
            img.PutBytes(PageAt(img, variant & 0xFFFF), 0, img.PageBytes(PageAt(img, at)));
        } else {
            const sqlite2w::DamageSpot spot{base.trees[op[1] % base.trees.size()], at / 65536.0, variant};
            sqlite2w::PutDamage(img, sqlite2w::kDamageKinds[kind < kByteKind ? kind : kind - 2], spot);
        }
    } catch (const std::exception &) {
        // no place for this one: the image goes on as it is
    }
}

std::string AnswerOn(const std::string &path, const sq2::CheckPaths &paths) {
    sq2::SetCheckPaths(paths);
    return fuzzrun::AnswerOf(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    static const std::string kPath = fuzzrun::ScratchDir() + "/damaged.db";
    // The large image takes about ten times as long as a small one: one
    // input in eight goes to it.
    const Base &base = Bases()[data[0] % 8 == 0 ? 0 : 1 + data[0] % 3];
    Image img = base.image;
    for (size_t k = 0; k < kMaxOps && 2 + (k + 1) * kOpBytes <= size; ++k) Apply(img, base, data + 2 + k * kOpBytes);
    fuzzrun::WriteFile(kPath, img.bytes.data(), img.bytes.size());

    sq2::SetFingerprintLimits(data[1] & 1 ? sq2::FingerprintLimits{2048, 4} : sq2::FingerprintLimits{});
    const std::string plain = AnswerOn(kPath, sq2::CheckPaths::Plain());
    const std::string usual = AnswerOn(kPath, sq2::CheckPaths{});
    const std::string forced = AnswerOn(kPath, sq2::CheckPaths::Forced());
    sq2::SetFingerprintLimits(sq2::FingerprintLimits{});
    sq2::SetCheckPaths(sq2::CheckPaths{});

    if (usual != plain || forced != plain) {
        std::fprintf(stderr, "The paths answer differently.\n--- plain\n%s--- usual\n%s--- forced\n%s", plain.c_str(),
                     usual.c_str(), forced.c_str());
        std::abort();
    }
    return 0;
}
