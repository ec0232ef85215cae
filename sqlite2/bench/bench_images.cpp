// The benchmark's databases; see bench_images.h.
#include "bench_images.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "damage.h"

namespace bench {

sqlite2w::Image MakeImage(long rows, bool freelist) {
    sqlite2w::Options o;
    o.recordLayout = false;
    sqlite2w::Database db(o);
    // Created before t and dropped before t's rows go in, so the dropped table's pages stay free
    // in the file.
    if (freelist) db.CreateTable({"gone", {{"note", "TEXT"}}});
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}, {"price", "REAL"}}});
    db.CreateIndex({"t_name", "t", {"name"}});
    db.CreateIndex({"t_qty", "t", {"qty", "price"}});
    if (freelist) {
        for (int i = 0; i < 4000; ++i)
            db.Insert("gone", {"a note of the table that was dropped, number " + std::to_string(i)});
        db.DropTable("gone");
    }
    // A fixed seed makes every call with the same rows give the same bytes; the step keeps the
    // state's top 31 bits.
    uint64_t s = 12345;
    auto next = [&] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(s >> 33);
    };
    for (long i = 1; i <= rows; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "customer %09u of the benchmark database, branch %03u", next() % 1000000000u,
                      next() % 1000u);
        // Keys that spill onto overflow pages, for the damage to them.
        const std::string text = freelist && i % 1000 == 500 ? name + std::string(260, '.') : std::string(name);
        // The braced list evaluates its next() calls left to right: qty is 0 to 999, and price is
        // 0 to 99.9999 in steps of 0.0001.
        db.Insert("t", {i, text, long(next() % 1000), (next() % 1000000) / 10000.0});
    }
    return db.Build();
}

sqlite2w::Image LoadImage(const std::string &path) {
    sqlite2w::Image img;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + path);
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) img.bytes.insert(img.bytes.end(), buf, buf + n);
    std::fclose(f);
    constexpr size_t kMagicInt = 48;
    // Without the checked byte, or in a file shorter than 52 bytes, the image keeps its default
    // byte order.
    if (img.bytes.size() >= kMagicInt + 4 && img.bytes[kMagicInt] == 0xDA) img.byteOrder = sqlite2w::ByteOrder::Big;
    return img;
}

std::string PutVariant(sqlite2w::Image &img, const DamagedVariant &plan,
                       const std::pair<std::string, std::string> &trees) {
    std::string where;
    for (const DamageAt &d : plan.spots) {
        // Each spot goes into the index when inIndex is set, else into its table.
        const sqlite2w::DamageSpot spot{d.inIndex ? trees.second : trees.first, d.at, d.variant};
        where += (where.empty() ? "" : "; ") + sqlite2w::PutDamage(img, d.kind, spot);
    }
    return where;
}

} // namespace bench
