// Damage put into a built file's bytes; see damage.h. The spots are found by
// reading the pages the way the file lays them out: page 1's freelist
// fields, the schema table's rows for the roots, the trees' cells for their
// pages. Every read is checked against the file, since a file may already
// carry damage (the fuzz target puts several kinds into one image).
#include "damage.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "layout.h"

namespace sqlite2w {

using namespace layout;

namespace {

constexpr std::uint32_t kMaxCellsOnPage = 65; // more cannot fit a page
constexpr int kMaxTreeDepth = 200;            // deeper pages are not looked at
constexpr std::uint32_t kRowIdBit = 0x80000000u;
constexpr int kSchemaColumns = 5; // type, name, tbl_name, rootpage, sql
constexpr int kNameColumn = 1;
constexpr int kRootColumn = 3;

[[noreturn]] void NoPlace(const std::string &why) { throw std::runtime_error("sqlite2w: no place for damage: " + why); }

std::string Num(long long v) { return std::to_string(v); }

// The cell offsets of a page in chain order; stops at an offset no cell can
// have.
std::vector<std::uint32_t> CellsOf(const Image &img, std::uint32_t pgno) {
    std::vector<std::uint32_t> cells;
    std::uint32_t o = img.GetU16(pgno, kHdrFirstCell);
    while (o != 0 && o <= kLastCellStart && o % 4 == 0 && cells.size() < kMaxCellsOnPage) {
        cells.push_back(o);
        o = img.GetU16(pgno, o + kCellNext);
    }
    return cells;
}

std::uint32_t KeySize(const Image &img, std::uint32_t pgno, std::uint32_t cell) {
    return img.GetU16(pgno, cell + kCellKeyLo) + 65536u * img.GetU8(pgno, cell + kCellKeyHi);
}
std::uint32_t DataSize(const Image &img, std::uint32_t pgno, std::uint32_t cell) {
    return img.GetU16(pgno, cell + kCellDataLo) + 65536u * img.GetU8(pgno, cell + kCellDataHi);
}

// Where byte i of a cell's payload lies: in the cell or on its overflow chain.
struct Place {
    std::uint32_t page;
    std::uint32_t offset;
};
Place PayloadByte(const Image &img, std::uint32_t pgno, std::uint32_t cell, std::uint32_t i) {
    if (i < kMaxLocal) return {pgno, cell + kCellHeader + i};
    std::uint32_t p = img.GetU32(pgno, cell + kCellOverflowPtr);
    i -= kMaxLocal;
    for (;;) {
        if (p == 0 || p > img.PageCount()) NoPlace("an overflow chain ends early");
        if (i < kOverflowData) return {p, kOvflData + i};
        p = img.GetU32(p, kOvflNext);
        i -= kOverflowData;
    }
}

std::string PayloadBytes(const Image &img, std::uint32_t pgno, std::uint32_t cell, std::uint32_t from,
                         std::uint32_t n) {
    std::string out;
    for (std::uint32_t i = from; i < from + n; ++i) {
        const Place at = PayloadByte(img, pgno, cell, i);
        out += char(img.GetU8(at.page, at.offset));
    }
    return out;
}

// A record's offsets (W bytes each, little-endian), as many as `count`.
std::vector<std::uint32_t> RecordOffsets(const std::string &record, std::uint32_t dataSize, int count) {
    const std::uint32_t w = dataSize < 256 ? 1 : dataSize < 65536 ? 2 : 3;
    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < count; ++i) {
        if ((i + 1) * w > record.size()) NoPlace("a record too short for its offsets");
        std::uint32_t v = 0;
        for (std::uint32_t b = 0; b < w; ++b) v |= std::uint32_t(std::uint8_t(record[i * w + b])) << (8 * b);
        offsets.push_back(v);
    }
    return offsets;
}

struct TreePage {
    std::uint32_t pgno;
    int depth;
    bool leaf;
};

// The pages of the tree of `root`, each before its children, leaves in key
// order; a page reached a second time is not followed again.
std::vector<TreePage> PagesOf(const Image &img, std::uint32_t root) {
    std::vector<TreePage> pages;
    std::vector<bool> seen(size_t(img.PageCount()) + 1, false);
    std::function<void(std::uint32_t, int)> visit = [&](std::uint32_t p, int depth) {
        if (p == 0 || p > img.PageCount() || seen[p] || depth > kMaxTreeDepth) return;
        seen[p] = true;
        const size_t at = pages.size();
        pages.push_back({p, depth, true});
        for (std::uint32_t cell : CellsOf(img, p)) {
            const std::uint32_t child = img.GetU32(p, cell + kCellLeftChild);
            if (child == 0) continue;
            pages[at].leaf = false;
            visit(child, depth + 1);
        }
        const std::uint32_t right = img.GetU32(p, kHdrRightChild);
        if (right != 0) {
            pages[at].leaf = false;
            visit(right, depth + 1);
        }
    };
    visit(root, 0);
    return pages;
}

bool SameName(const std::string &a, const std::string &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(std::uint8_t(x)) == std::tolower(std::uint8_t(y)); });
}

// The rows of the schema table: type, name, table name, root.
struct SchemaRow {
    std::string type, name, table;
    std::uint32_t root;
};
std::vector<SchemaRow> SchemaRows(const Image &img) {
    constexpr int kTypeColumn = 0, kTableColumn = 2;
    std::vector<SchemaRow> rows;
    for (const TreePage &page : PagesOf(img, kSchemaRoot)) {
        for (std::uint32_t cell : CellsOf(img, page.pgno)) {
            const std::uint32_t k = KeySize(img, page.pgno, cell), d = DataSize(img, page.pgno, cell);
            const std::string record = PayloadBytes(img, page.pgno, cell, k, d);
            const std::vector<std::uint32_t> off = RecordOffsets(record, d, kSchemaColumns + 1);
            auto field = [&](int i) {
                if (off[i] > off[i + 1] || off[i + 1] > record.size()) NoPlace("a schema row that cannot be read");
                std::string v = record.substr(off[i], off[i + 1] - off[i]);
                if (!v.empty() && v.back() == '\0') v.pop_back();
                return v;
            };
            rows.push_back({field(kTypeColumn), field(kNameColumn), field(kTableColumn),
                            std::uint32_t(std::atol(field(kRootColumn).c_str()))});
        }
    }
    return rows;
}

// The root of the table or index `name`, from its row of the schema table.
std::uint32_t RootOf(const Image &img, const std::string &name) {
    for (const SchemaRow &row : SchemaRows(img))
        if (SameName(row.name, name)) return row.root;
    NoPlace("no tree " + name);
}

std::vector<TreePage> Leaves(const std::vector<TreePage> &pages) {
    std::vector<TreePage> leaves;
    for (const TreePage &p : pages)
        if (p.leaf) leaves.push_back(p);
    return leaves;
}

size_t IndexAt(size_t n, double at) {
    if (n == 0) NoPlace("a tree without pages");
    return std::min(n - 1, size_t(std::max(0.0, at) * double(n)));
}

// The leaf `at` along the tree, or the first one after it with at least
// `cells` cells.
TreePage LeafWith(const Image &img, const DamageSpot &spot, size_t cells) {
    const std::vector<TreePage> leaves = Leaves(PagesOf(img, RootOf(img, spot.tree)));
    const size_t first = IndexAt(leaves.size(), spot.at);
    for (size_t k = 0; k < leaves.size(); ++k) {
        const TreePage &leaf = leaves[(first + k) % leaves.size()];
        if (CellsOf(img, leaf.pgno).size() >= cells) return leaf;
    }
    NoPlace("no leaf of " + spot.tree + " with " + Num(long(cells)) + " cells");
}

// The cell the variant chooses, from the middle of the page on.
int CellChoice(size_t cells, std::uint32_t variant) { return int((cells / 2 + variant) % cells); }

std::string Where(std::uint32_t pgno, int cell) { return "page " + Num(pgno) + " cell " + Num(cell); }

// The table row the spot chooses: its leaf, its cell and its record, whose
// offsets are `width` bytes each.
struct ChosenRow {
    TreePage leaf;
    std::vector<std::uint32_t> cells;
    int i;
    std::uint32_t k, d, w;
    std::string record;
    int columns;
};

ChosenRow RowOfSpot(const Image &img, const DamageSpot &spot) {
    ChosenRow r{LeafWith(img, spot, 1), {}, 0, 0, 0, 0, {}, 0};
    r.cells = CellsOf(img, r.leaf.pgno);
    r.i = CellChoice(r.cells.size(), spot.variant);
    r.k = KeySize(img, r.leaf.pgno, r.cells[r.i]);
    r.d = DataSize(img, r.leaf.pgno, r.cells[r.i]);
    r.record = PayloadBytes(img, r.leaf.pgno, r.cells[r.i], r.k, r.d);
    r.w = r.d < 256 ? 1 : r.d < 65536 ? 2 : 3;
    if (r.record.size() < r.w) NoPlace("an empty row");
    r.columns = int(RecordOffsets(r.record, r.d, 1)[0] / r.w) - 1;
    if (r.columns < 1) NoPlace("a row without columns");
    return r;
}

std::string RowColumnByte(Image &img, const DamageSpot &spot) {
    const ChosenRow row = RowOfSpot(img, spot);
    const TreePage &leaf = row.leaf;
    const std::vector<std::uint32_t> &cells = row.cells;
    const int i = row.i, columns = row.columns;
    const std::uint32_t k = row.k, d = row.d;
    const std::string &record = row.record;
    const std::vector<std::uint32_t> off = RecordOffsets(record, d, columns + 1);
    std::vector<int> values; // columns with a value of at least one byte before its 0x00
    for (int c = 0; c < columns; ++c)
        if (off[c] + 2 <= off[c + 1] && off[c + 1] <= record.size()) values.push_back(c);
    if (values.empty()) NoPlace("a row without values");
    const int c = values[spot.variant % values.size()];
    const std::uint32_t byte = (spot.variant / 16) % (off[c + 1] - off[c] - 1);
    const Place at = PayloadByte(img, leaf.pgno, cells[i], k + off[c] + byte);
    img.PutU8(at.page, at.offset, std::uint8_t(img.GetU8(at.page, at.offset) ^ (1u + (spot.variant >> 8) % 127u)));
    return Where(leaf.pgno, i) + ": byte " + Num(byte) + " of column " + Num(c);
}

std::string IndexKeyByte(Image &img, const DamageSpot &spot) {
    const TreePage leaf = LeafWith(img, spot, 1);
    const std::vector<std::uint32_t> cells = CellsOf(img, leaf.pgno);
    const int i = CellChoice(cells.size(), spot.variant);
    const std::uint32_t k = KeySize(img, leaf.pgno, cells[i]);
    if (k < 2) NoPlace("a key of less than two bytes");
    // The first byte of the first value (after its one-letter class) by default.
    const std::uint32_t byte = spot.variant == 0 ? 1 : spot.variant % k;
    const Place at = PayloadByte(img, leaf.pgno, cells[i], byte);
    img.PutU8(at.page, at.offset, std::uint8_t(img.GetU8(at.page, at.offset) + 1u + (spot.variant >> 8) % 255u));
    return Where(leaf.pgno, i) + ": key byte " + Num(byte);
}

std::uint32_t CellSizeOf(const Image &img, std::uint32_t pgno, std::uint32_t cell) {
    const std::uint64_t payload = std::uint64_t(KeySize(img, pgno, cell)) + DataSize(img, pgno, cell);
    return payload <= kMaxLocal ? kCellHeader + std::uint32_t((payload + 3) & ~std::uint64_t{3}) : kOverflowCellSize;
}

std::string SwappedCells(Image &img, const DamageSpot &spot) {
    const TreePage leaf = LeafWith(img, spot, 2);
    const std::vector<std::uint32_t> cells = CellsOf(img, leaf.pgno);
    for (size_t k = 0; k + 1 < cells.size(); ++k) {
        const int i = CellChoice(cells.size() - 1, spot.variant + std::uint32_t(k));
        if (CellSizeOf(img, leaf.pgno, cells[i]) != CellSizeOf(img, leaf.pgno, cells[i + 1])) continue;
        img.SwapCells(leaf.pgno, i, i + 1);
        return Where(leaf.pgno, i) + " swapped with cell " + Num(i + 1);
    }
    NoPlace("no two neighbouring cells of one size on page " + Num(leaf.pgno));
}

// The interior pages whose children are leaves (the level above the leaves).
std::vector<TreePage> LowestInterior(const std::vector<TreePage> &pages) {
    int deepest = -1;
    for (const TreePage &p : pages)
        if (!p.leaf) deepest = std::max(deepest, p.depth);
    std::vector<TreePage> level;
    for (const TreePage &p : pages)
        if (!p.leaf && p.depth == deepest) level.push_back(p);
    return level;
}

// The page `at` along `level`, or the first one after it with at least
// `cells` cells.
std::uint32_t PageWith(const Image &img, const std::vector<TreePage> &level, double at, size_t cells) {
    const size_t first = IndexAt(level.size(), at);
    for (size_t k = 0; k < level.size(); ++k) {
        const std::uint32_t pgno = level[(first + k) % level.size()].pgno;
        if (CellsOf(img, pgno).size() >= cells) return pgno;
    }
    NoPlace("no page with " + Num(long(cells)) + " cells");
}

// The page of a kind that damages one cell: a leaf, or with kInteriorCell
// an interior page of the level above the leaves, with at least `cells`
// cells.
std::uint32_t CellPage(const Image &img, const DamageSpot &spot, size_t cells) {
    return spot.variant & kInteriorCell
               ? PageWith(img, LowestInterior(PagesOf(img, RootOf(img, spot.tree))), spot.at, cells)
               : LeafWith(img, spot, cells).pgno;
}

std::string RowId(Image &img, const DamageSpot &spot) {
    const std::uint32_t pgno = CellPage(img, spot, 1);
    const std::uint32_t variant = spot.variant & 0xFFFF;
    const std::vector<std::uint32_t> cells = CellsOf(img, pgno);
    const int i = CellChoice(cells.size(), variant);
    const std::uint32_t keyAt = cells[i] + kCellHeader;
    std::uint32_t key = 0;
    for (std::uint32_t b = 0; b < 4; ++b) key = key << 8 | img.GetU8(pgno, keyAt + b);
    const std::int32_t rowId = std::int32_t(key ^ kRowIdBit);
    const std::int32_t changed = std::int32_t(std::uint32_t(rowId) + 65536u + variant);
    img.PutBytes(pgno, keyAt, RowKey(changed));
    return Where(pgno, i) + ": row id " + Num(rowId) + " made " + Num(changed);
}

std::string UnlinkedCell(Image &img, const DamageSpot &spot) {
    const std::uint32_t pgno = CellPage(img, spot, 2);
    const int i = CellChoice(CellsOf(img, pgno).size(), spot.variant & 0xFFFF);
    img.RemoveCell(pgno, i);
    return Where(pgno, i) + " unlinked";
}

std::string CopiedPage(Image &img, const DamageSpot &spot) {
    const std::vector<TreePage> pages = PagesOf(img, RootOf(img, spot.tree));
    // Variant 0, 2, ...: a leaf over a leaf; 1, 3, ...: an interior page over another of its level.
    const std::vector<TreePage> level = spot.variant % 2 == 0 ? Leaves(pages) : LowestInterior(pages);
    if (level.size() < 2) NoPlace("fewer than two pages to copy between in " + spot.tree);
    const size_t from = IndexAt(level.size(), spot.at);
    const size_t to = (from + level.size() / 2 + spot.variant / 2) % level.size();
    if (to == from) NoPlace("a page copied over itself");
    img.PutBytes(level[to].pgno, 0, img.PageBytes(level[from].pgno));
    return "page " + Num(level[from].pgno) + " copied over page " + Num(level[to].pgno);
}

std::string ChildPointer(Image &img, const DamageSpot &spot) {
    const std::vector<TreePage> pages = PagesOf(img, RootOf(img, spot.tree));
    const std::vector<TreePage> level = LowestInterior(pages), leaves = Leaves(pages);
    if (level.empty() || leaves.empty()) NoPlace(spot.tree + " has no interior page");
    const std::uint32_t pgno = level[IndexAt(level.size(), spot.at)].pgno;
    std::vector<int> withChild; // the cells that have a left child
    const std::vector<std::uint32_t> cells = CellsOf(img, pgno);
    for (size_t i = 0; i < cells.size(); ++i)
        if (img.GetU32(pgno, cells[i] + kCellLeftChild) != 0) withChild.push_back(int(i));
    if (withChild.empty()) NoPlace("page " + Num(pgno) + " has no left child");
    const int i = withChild[CellChoice(withChild.size(), (spot.variant & 0xFFFF) / 3)];
    std::uint32_t target = 0;
    const std::uint32_t form = (spot.variant >> 16) & 3;
    if (form == 1) {
        img.PutU32(pgno, cells[i] + kCellLeftChild, pgno);
        return Where(pgno, i) + ": left child made the page itself";
    }
    if (form == 2) {
        const std::vector<SchemaRow> rows = SchemaRows(img);
        size_t self = 0;
        while (self < rows.size() && !SameName(rows[self].name, spot.tree)) ++self;
        const SchemaRow &other = rows[(self + 1 + (spot.variant >> 20)) % rows.size()];
        if (SameName(other.name, spot.tree) || other.root == 0) NoPlace("no other tree than " + spot.tree);
        const std::vector<TreePage> theirs = Leaves(PagesOf(img, other.root));
        target = theirs[IndexAt(theirs.size(), spot.at)].pgno;
        img.PutU32(pgno, cells[i] + kCellLeftChild, target);
        return Where(pgno, i) + ": left child made " + Num(target) + ", a leaf of " + other.name;
    }
    switch (spot.variant % 3) {
    case 0: // a leaf half the tree away
        target = leaves[(IndexAt(leaves.size(), spot.at) + leaves.size() / 2) % leaves.size()].pgno;
        break;
    case 1: // the page the next cell (or the right child) leads to
        target = size_t(i) + 1 < cells.size() ? img.GetU32(pgno, cells[i + 1] + kCellLeftChild)
                                              : img.GetU32(pgno, kHdrRightChild);
        break;
    default: // past the end of the file
        target = img.PageCount() + 1 + spot.variant % 1000;
        break;
    }
    img.PutU32(pgno, cells[i] + kCellLeftChild, target);
    return Where(pgno, i) + ": left child made " + Num(target);
}

std::string FreelistCount(Image &img, const DamageSpot &spot) {
    const std::uint32_t count = img.GetU32(1, kFreelistCount);
    int delta = spot.variant == 0 ? 3 : int(spot.variant % 7) - 3;
    if (delta == 0) delta = 4;
    img.PutU32(1, kFreelistCount, count + std::uint32_t(delta));
    return "freelist count " + Num(count) + " made " + Num(long(count) + delta);
}

std::string FreelistLeaf(Image &img, const DamageSpot &spot) {
    const std::uint32_t trunk = img.GetU32(1, kFreelistFirst);
    if (trunk == 0 || trunk > img.PageCount()) NoPlace("no freelist trunk");
    const std::uint32_t n = img.GetU32(trunk, kTrunkCount);
    if (n == 0 || n > kTrunkSlots) NoPlace("no leaves on the first freelist trunk");
    const std::uint32_t slot = std::uint32_t(CellChoice(n, spot.variant / 3));
    std::uint32_t target = 0;
    switch (spot.variant % 3) {
    case 0: target = LeafWith(img, spot, 1).pgno; break;                            // a leaf of the tree
    case 1: target = img.GetU32(trunk, kTrunkLeaves + 4 * ((slot + 1) % n)); break; // another free page
    default: target = img.PageCount() + 1 + spot.variant % 1000; break;             // past the end of the file
    }
    img.PutU32(trunk, kTrunkLeaves + 4 * slot, target);
    return "freelist trunk " + Num(trunk) + " leaf " + Num(slot) + " made " + Num(target);
}

std::string ZeroedPage(Image &img, const DamageSpot &spot) {
    const std::vector<TreePage> pages = PagesOf(img, RootOf(img, spot.tree));
    const std::vector<TreePage> level = spot.variant % 2 == 0 ? Leaves(pages) : LowestInterior(pages);
    if (level.empty()) NoPlace(spot.tree + " has no page of that level");
    const std::uint32_t pgno = level[IndexAt(level.size(), spot.at)].pgno;
    img.PutBytes(pgno, 0, std::string(kPageSize, '\0'));
    return "page " + Num(pgno) + " zeroed";
}

std::string RecordHeader(Image &img, const DamageSpot &spot) {
    const ChosenRow row = RowOfSpot(img, spot);
    const TreePage &leaf = row.leaf;
    const std::vector<std::uint32_t> &cells = row.cells;
    const int i = row.i, columns = row.columns;
    const std::uint32_t k = row.k, d = row.d, w = row.w;
    // The end of a column past the record's end: every column from there on
    // cannot be read.
    const int c = 1 + int(spot.variant % std::uint32_t(columns));
    const std::uint32_t past = w == 1 ? 0xFF : w == 2 ? 0xFFFF : 0xFFFFFF;
    if (past <= d) NoPlace("a record as long as its offsets go");
    for (std::uint32_t b = 0; b < w; ++b) {
        const Place at = PayloadByte(img, leaf.pgno, cells[i], k + std::uint32_t(c) * w + b);
        img.PutU8(at.page, at.offset, std::uint8_t(past >> (8 * b)));
    }
    return Where(leaf.pgno, i) + ": offset " + Num(c) + " made " + Num(past);
}

std::string OverflowChain(Image &img, const DamageSpot &spot) {
    const std::vector<TreePage> pages = PagesOf(img, RootOf(img, spot.tree));
    std::vector<Place> spilling; // cells whose payload goes on overflow pages, in the tree's order
    for (const TreePage &p : pages)
        for (std::uint32_t cell : CellsOf(img, p.pgno))
            if (std::uint64_t(KeySize(img, p.pgno, cell)) + DataSize(img, p.pgno, cell) > kMaxLocal)
                spilling.push_back({p.pgno, cell});
    if (spilling.empty()) NoPlace("no cell of " + spot.tree + " spills onto overflow pages");
    const Place cell = spilling[IndexAt(spilling.size(), spot.at)];
    const std::uint32_t first = img.GetU32(cell.page, cell.offset + kCellOverflowPtr);
    if (first == 0 || first > img.PageCount()) NoPlace("an overflow chain already broken");
    const std::string where = "page " + Num(cell.page) + " offset " + Num(cell.offset) + ": ";
    switch (spot.variant % 4) {
    case 0: { // a payload byte on the first overflow page
        const std::uint32_t at = kOvflData + (spot.variant / 4) % 64;
        img.PutU8(first, at, std::uint8_t(img.GetU8(first, at) ^ 0x21));
        return where + "byte " + Num(at) + " of overflow page " + Num(first) + " changed";
    }
    case 1: // the chain ends at its first page
        if (img.GetU32(first, kOvflNext) == 0) {
            img.PutU32(cell.page, cell.offset + kCellOverflowPtr, 0);
            return where + "overflow chain cut before page " + Num(first);
        }
        img.PutU32(first, kOvflNext, 0);
        return where + "overflow chain cut after page " + Num(first);
    case 2: { // the first page past the file's end
        const std::uint32_t target = img.PageCount() + 1 + spot.variant % 1000;
        img.PutU32(cell.page, cell.offset + kCellOverflowPtr, target);
        return where + "overflow chain made to start at " + Num(target);
    }
    default: { // the first page made a leaf of the tree
        const std::vector<TreePage> leaves = Leaves(pages);
        const std::uint32_t target = leaves[IndexAt(leaves.size(), 1.0 - spot.at)].pgno;
        img.PutU32(cell.page, cell.offset + kCellOverflowPtr, target);
        return where + "overflow chain made to start at leaf " + Num(target);
    }
    }
}

} // namespace

std::pair<std::string, std::string> IndexedTable(const Image &img) {
    try {
        for (const SchemaRow &index : SchemaRows(img))
            if (index.type == "index" && index.root != 0) return {index.table, index.name};
    } catch (const std::out_of_range &e) {
        NoPlace(e.what());
    }
    NoPlace("no table with an index");
}

const char *DamageName(Damage kind) {
    switch (kind) {
    case Damage::RowColumnByte: return "row column byte";
    case Damage::IndexKeyByte: return "index key byte";
    case Damage::RowId: return "row id";
    case Damage::UnlinkedCell: return "unlinked cell";
    case Damage::SwappedCells: return "swapped cells";
    case Damage::CopiedPage: return "copied page";
    case Damage::ChildPointer: return "child pointer";
    case Damage::FreelistCount: return "freelist count";
    case Damage::FreelistLeaf: return "freelist leaf";
    case Damage::ZeroedPage: return "zeroed page";
    case Damage::RecordHeader: return "record header";
    case Damage::OverflowChain: return "overflow chain";
    }
    return "?";
}

std::string PutDamage(Image &img, Damage kind, const DamageSpot &spot) {
    try {
        switch (kind) {
        case Damage::RowColumnByte: return RowColumnByte(img, spot);
        case Damage::IndexKeyByte: return IndexKeyByte(img, spot);
        case Damage::RowId: return RowId(img, spot);
        case Damage::UnlinkedCell: return UnlinkedCell(img, spot);
        case Damage::SwappedCells: return SwappedCells(img, spot);
        case Damage::CopiedPage: return CopiedPage(img, spot);
        case Damage::ChildPointer: return ChildPointer(img, spot);
        case Damage::FreelistCount: return FreelistCount(img, spot);
        case Damage::FreelistLeaf: return FreelistLeaf(img, spot);
        case Damage::ZeroedPage: return ZeroedPage(img, spot);
        case Damage::RecordHeader: return RecordHeader(img, spot);
        case Damage::OverflowChain: return OverflowChain(img, spot);
        }
    } catch (const std::out_of_range &e) { // a read past the file's end
        NoPlace(e.what());
    } catch (const std::invalid_argument &e) { // cells the writer's helpers refuse
        NoPlace(e.what());
    }
    NoPlace("an unknown kind");
}

} // namespace sqlite2w
