// sqlite2-fuzz-seeds CHECK_DIR JOURNAL_DIR [CORPUS_DIR]
// sqlite2-fuzz-seeds --damaged DIR
//
// Writes the starting inputs of the fuzz targets:
//   CHECK_DIR    small database files made by the test writer, in many shapes
//                (indices, overflow chains, freelists, both byte orders,
//                damaged entries), plus every file of CORPUS_DIR up to 256 KiB
//   JOURNAL_DIR  the journal target's inputs (n, database, journal): writer
//                databases with journals that restore them, and every
//                database + "-journal" pair found in CORPUS_DIR
//   DIR          sqlite2-fuzz-damaged's inputs (damaged_fuzzer.cpp): each kind
//                of damage alone in each image, in a table and in an index,
//                and a few kinds together
// Output is the same on every run.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_order.h"
#include "damage.h"
#include "sqlite2_writer.h"

namespace fs = std::filesystem;
using namespace sqlite2w;

namespace {

constexpr std::uintmax_t kMaxSeed = 256 * 1024;

void Save(const fs::path &p, const Bytes &b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

Bytes Load(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Pack(const Bytes &db, const Bytes &journal) {
    Bytes out;
    uint32_t n = uint32_t(db.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), db.begin(), db.end());
    out.insert(out.end(), journal.begin(), journal.end());
    return out;
}

Database Mixed(ByteOrder order, uint32_t format, bool scatter) {
    Options o;
    o.byteOrder = order;
    o.fileFormat = format;
    o.scatterFreeBlocks = scatter;
    Database db(o);
    db.CreateTable({"big", {{"a", "TEXT"}}});
    for (int i = 0; i < 3; ++i) db.Insert("big", {std::string(1500 + 900 * i, char('k' + i))});
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}, {"price", "REAL"}}});
    db.CreateIndex({"t_name", "t", {"name"}});
    db.CreateIndex({"t_qty_price", "t", {"qty", "price"}});
    for (int i = 1; i <= 120; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "n%03d-%c", (i * 37) % 1000, char('a' + i % 26));
        Row r{i, name, (i * 7) % 50 - 10, i * 0.25};
        if (i % 17 == 0) r[2] = Value::Null();
        db.Insert("t", r);
    }
    db.CreateTable({"u", {{"code", "VARCHAR(10)", false, true}, {"v"}}});
    for (int i = 0; i < 30; ++i)
        db.Insert("u", {std::to_string(i * 11) + "x", i % 3 == 0 ? Value(i) : Value("12.5e1")});
    db.CreateView("tv", "CREATE VIEW tv AS SELECT name FROM t");
    db.CreateTrigger("tt", "t", "CREATE TRIGGER tt AFTER INSERT ON t BEGIN SELECT 1; END");
    db.CreateTable({"gone", {{"a"}}});
    for (int i = 0; i < 25; ++i) db.Insert("gone", {std::string(200, 'g')});
    db.DropTable("gone");
    return db;
}

int WriterSeeds(const fs::path &check, const fs::path &journal) {
    int n = 0;
    auto put = [&](const std::string &name, const Bytes &b) {
        if (b.size() <= kMaxSeed) {
            Save(check / name, b);
            ++n;
        }
    };
    put("w-empty.db", Database().Build().bytes);
    {
        Database db;
        db.CreateTable({"one", {{"a", "INTEGER"}, {"b", "TEXT"}}});
        db.Insert("one", {1, "x"});
        put("w-one-row.db", db.Build().bytes);
    }
    Image le = Mixed(ByteOrder::Little, 4, false).Build();
    put("w-mixed-le.db", le.bytes);
    put("w-mixed-be.db", Mixed(ByteOrder::Big, 4, false).Build().bytes);
    put("w-mixed-f3.db", Mixed(ByteOrder::Little, 3, false).Build().bytes);
    put("w-mixed-scatter.db", Mixed(ByteOrder::Little, 4, true).Build().bytes);
    {
        Database db = Mixed(ByteOrder::Little, 4, false);
        db.OmitIndexEntry("t_name", 5);
        db.OmitIndexEntry("t_qty_price", 60);
        put("w-missing-entries.db", db.Build().bytes);
    }
    {
        Image img = le;
        img.SetRightChild(img.Tree("t").root, img.Tree("t").root);
        put("w-cycle.db", img.bytes);
    }

    // Journals: the writer's journal of a change, played back onto the changed file.
    int j = 0;
    auto putj = [&](const std::string &name, const Bytes &db, const Bytes &jr) {
        Save(journal / name, Pack(db, jr));
        ++j;
    };
    Database base = Mixed(ByteOrder::Little, 4, false);
    Database changed = base;
    for (int i = 10; i <= 60; i += 5) changed.DeleteRow("t", i);
    changed.Insert("t", {500, "late", 1, 2.5});
    Image now = changed.Build();
    Journal jr = Journal::Restoring(le.bytes, now.bytes);
    putj("j-restores.bin", now.bytes, jr.Encode());
    jr.nrec = 0xFFFFFFFFu;
    putj("j-nrec-from-size.bin", now.bytes, jr.Encode());
    Journal header;
    header.dbPages = 5;
    putj("j-header-only.bin", now.bytes, header.Encode());
    putj("j-empty.bin", le.bytes, {});
    putj("j-garbage.bin", le.bytes, PseudoRandomBytes(100, 7));
    return n + j;
}

int CorpusSeeds(const fs::path &corpus, const fs::path &check, const fs::path &journal) {
    int n = 0;
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(corpus))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &p : files) {
        std::string ext = p.extension().string();
        if (ext == ".md" || ext == ".jsonl" || fs::file_size(p) > kMaxSeed) continue;
        std::string flat = fs::relative(p, corpus).string();
        for (char &c : flat)
            if (c == '/' || c == ' ' || c == '%') c = '_';
        Save(check / ("c-" + flat), Load(p));
        ++n;
        fs::path jp = p;
        jp += "-journal";
        if (fs::exists(jp)) {
            Save(journal / ("c-" + flat), Pack(Load(p), Load(jp)));
            ++n;
        }
    }
    return n;
}

// One input of the damaged images' target: image, settings, then ops of
// kind, tree, where along it (16 bits) and variant (32 bits).
struct DamageOp {
    uint8_t kind, tree;
    uint16_t at;
    uint32_t variant;
};
Bytes DamageInput(uint8_t image, uint8_t settings, const std::vector<DamageOp> &ops) {
    Bytes in{image, settings};
    for (const DamageOp &op : ops) {
        uint8_t bytes[8] = {op.kind, op.tree};
        sq2::WriteLE16(bytes + 2, op.at);
        sq2::WriteLE32(bytes + 4, op.variant);
        in.insert(in.end(), bytes, bytes + 8);
    }
    return in;
}

int DamagedSeeds(const fs::path &dir) {
    fs::create_directories(dir);
    constexpr uint8_t kImages = 4, kKinds = 11; // image 0 is the large one; kinds 11-13 below
    constexpr uint8_t kIndexKinds[] = {1, 4};   // index key byte, swapped cells
    int n = 0;
    auto put = [&](const Bytes &in) { Save(dir / ("d-" + std::to_string(n++)), in); };
    for (uint8_t image = 0; image < kImages; ++image)
        for (uint8_t kind = 0; kind < kKinds; ++kind) {
            const bool index = std::find(std::begin(kIndexKinds), std::end(kIndexKinds), kind) != std::end(kIndexKinds);
            put(DamageInput(image, 0, {{kind, uint8_t(index ? 1 : 0), 0x8000, 0}}));
            put(DamageInput(image, 1, {{kind, uint8_t(index ? 3 : 2), 0x3000, 1}}));
        }
    put(DamageInput(0, 0, {{2, 0, 0x4000, 0}, {1, 1, 0xC000, 0}})); // a row id, a key byte
    put(DamageInput(1, 0, {{6, 0, 0x2000, 0}, {8, 0, 0x9000, 0}})); // a child pointer, a freelist leaf
    put(DamageInput(0, 1, {{5, 0, 0x6000, 1}, {4, 2, 0x1000, 0}, {3, 0, 0x7000, 5}})); // interior copy, swap, unlink
    // Damage in index trees and across trees (trees of image 0, 2, 3: s,
    // s_name, s_qty; of image 1: a, a_label, b, b_k, b_v, plain): zeroed
    // leaves and interior pages, record offsets past the record's end,
    // overflow chains of keys, unlinked cells of interior pages, child
    // pointers to the page itself, into another tree and past the end,
    // index leaves the freelist reached first.
    constexpr uint8_t kZeroed = 11, kRecordHeader = 12, kOverflow = 13, kUnlinked = 3, kChild = 6, kFreeLeaf = 8;
    for (uint8_t image = 0; image < kImages; ++image) {
        put(DamageInput(image, 0, {{kZeroed, 1, 0x8000, 0}}));
        put(DamageInput(image, 1, {{kZeroed, 2, 0x4000, 1}}));
        put(DamageInput(image, 0, {{kZeroed, 0, 0xA000, 1}}));
        put(DamageInput(image, 0, {{kRecordHeader, 0, 0x6000, 0}}));
        put(DamageInput(image, 0, {{kUnlinked, 1, 0x5000, sqlite2w::kInteriorCell}}));
        put(DamageInput(image, 0, {{kChild, 1, 0x7000, sqlite2w::kPointerToItself}}));
        put(DamageInput(image, 1, {{kChild, 1, 0x3000, sqlite2w::kPointerAcross}}));
        put(DamageInput(image, 0, {{kChild, 2, 0x9000, sqlite2w::kPointerAcross}}));
        put(DamageInput(image, 0, {{kChild, 0, 0x8000, sqlite2w::kPointerAcross}}));
        put(DamageInput(image, 0, {{kChild, 1, 0xC000, 2}}));
        put(DamageInput(image, 0, {{kFreeLeaf, 1, 0x8000, 0}, {1, 1, 0x8000, 0}})); // claimed leaf, key out of order
    }
    for (uint32_t form = 0; form < 4; ++form)
        put(DamageInput(1, 0, {{kOverflow, 3, uint16_t(0x3000 * (form + 1)), form}}));
    put(DamageInput(1, 0, {{kOverflow, 2, 0x8000, 1}})); // a row's chain in the table
    return n;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--damaged") {
        try {
            std::printf("%d seed files\n", DamagedSeeds(argv[2]));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s CHECK_DIR JOURNAL_DIR [CORPUS_DIR]\n       %s --damaged DIR\n", argv[0],
                     argv[0]);
        return 2;
    }
    try {
        fs::path check = argv[1], journal = argv[2];
        fs::create_directories(check);
        fs::create_directories(journal);
        int n = WriterSeeds(check, journal);
        if (argc == 4 && fs::is_directory(argv[3])) n += CorpusSeeds(argv[3], check, journal);
        std::printf("%d seed files\n", n);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
