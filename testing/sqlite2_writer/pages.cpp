// A built file's pages: lookups by tree and row, raw reads and writes in the
// file's byte order, page 1 fields and the pointer edits of the damage helpers.
#include "writer_parts.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace sqlite2w {

using namespace layout;

// A linear search of the recorded pages; a page not recorded for this tree throws out_of_range.
const PageInfo &TreeInfo::Page(std::uint32_t pgno) const {
    for (auto &p : pages)
        if (p.pgno == pgno) return p;
    throw std::out_of_range("sqlite2w: page " + std::to_string(pgno) + " not in tree " + name);
}

// Descends from the root through each first cell's left child; the first page with no cells or a
// zero left child is the leftmost leaf.
const PageInfo &TreeInfo::Leaf() const {
    if (pages.empty()) throw std::out_of_range("sqlite2w: no layout recorded for " + name);
    std::uint32_t p = root;
    for (;;) {
        const PageInfo &pi = Page(p);
        if (pi.cells.empty() || pi.cells[0].leftChild == 0) return pi;
        p = pi.cells[0].leftChild;
    }
}

// Returns the first tree that SameName matches; no match throws.
const TreeInfo &Image::Tree(std::string_view name) const {
    for (auto &t : trees)
        if (SameName(t.name, name)) return t;
    throw std::out_of_range("sqlite2w: no tree " + std::string(name));
}

namespace {
// Scans the recorded pages in order and returns, for the first cell with that rowid, its page and
// its position in that page's recorded cell list.
std::pair<std::uint32_t, int> FindRowid(const TreeInfo &t, std::int32_t rowid) {
    for (auto &p : t.pages)
        for (std::size_t i = 0; i < p.cells.size(); ++i)
            if (p.cells[i].rowid == rowid) return {p.pgno, static_cast<int>(i)};
    throw std::out_of_range("sqlite2w: row " + std::to_string(rowid) + " not in " + t.name);
}
} // namespace

std::pair<std::uint32_t, int> Image::LocateRow(std::string_view table, std::int32_t rowid) const {
    return FindRowid(Tree(table), rowid);
}

std::pair<std::uint32_t, int> Image::LocateEntry(std::string_view index, std::int32_t rowid) const {
    return FindRowid(Tree(index), rowid);
}

static Endian EndianOf(ByteOrder o) {
    Endian e;
    e.big = o == ByteOrder::Big;
    return e;
}

// Gives the byte position of off in page pgno, counting pages from 1, so page 2 offset 8 is byte
// kPageSize + 8. Page 0 and ranges past the end throw.
static std::size_t At(const Image &img, std::uint32_t pgno, std::uint32_t off, std::size_t n) {
    std::size_t pos = std::size_t{pgno - 1} * kPageSize + off;
    if (pgno == 0 || pos + n > img.bytes.size()) throw std::out_of_range("sqlite2w: offset outside the file");
    return pos;
}

std::uint8_t Image::GetU8(std::uint32_t pgno, std::uint32_t off) const { return bytes[At(*this, pgno, off, 1)]; }
// Multi-byte fields follow the image's byteOrder, so the damage helpers read and write in the
// file's own order.
std::uint16_t Image::GetU16(std::uint32_t pgno, std::uint32_t off) const {
    return static_cast<std::uint16_t>(EndianOf(byteOrder).Get16(&bytes[At(*this, pgno, off, 2)]));
}
std::uint32_t Image::GetU32(std::uint32_t pgno, std::uint32_t off) const {
    return EndianOf(byteOrder).Get32(&bytes[At(*this, pgno, off, 4)]);
}
void Image::PutU8(std::uint32_t pgno, std::uint32_t off, std::uint8_t v) { bytes[At(*this, pgno, off, 1)] = v; }
void Image::PutU16(std::uint32_t pgno, std::uint32_t off, std::uint16_t v) {
    EndianOf(byteOrder).U16(&bytes[At(*this, pgno, off, 2)], v);
}
void Image::PutU32(std::uint32_t pgno, std::uint32_t off, std::uint32_t v) {
    EndianOf(byteOrder).U32(&bytes[At(*this, pgno, off, 4)], v);
}
void Image::PutBytes(std::uint32_t pgno, std::uint32_t off, std::string_view data) {
    // An empty write returns before the range check, so it never throws.
    if (data.empty()) return;
    std::memcpy(&bytes[At(*this, pgno, off, data.size())], data.data(), data.size());
}
void Image::PutBytes(std::uint32_t pgno, std::uint32_t off, const Bytes &data) {
    PutBytes(pgno, off, std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
}

// Both fields live on page 1 and are written without checking the pages they name.
void Image::SetFreelist(std::uint32_t firstTrunk, std::uint32_t count) {
    PutU32(1, kFreelistFirst, firstTrunk);
    PutU32(1, kFreelistCount, count);
}
void Image::SetFileFormat(std::uint32_t v) { PutU32(1, kFileFormat, v); }

// Follows the next-cell chain from the header. A zero link, or an offset past kLastCellStart,
// throws rather than reading outside the page. The walk takes only as many steps as the cell
// index, so it ends even when the chain loops.
std::uint16_t Image::CellOffset(std::uint32_t pgno, int cell) const {
    std::uint32_t o = GetU16(pgno, kHdrFirstCell);
    for (int i = 0; i < cell; ++i) {
        if (o == 0 || o > kLastCellStart) throw std::out_of_range("sqlite2w: no such cell");
        o = GetU16(pgno, o + kCellNext);
    }
    if (o == 0 || o > kLastCellStart) throw std::out_of_range("sqlite2w: no such cell");
    return static_cast<std::uint16_t>(o);
}

void Image::SetRightChild(std::uint32_t pgno, std::uint32_t child) { PutU32(pgno, kHdrRightChild, child); }
void Image::SetLeftChild(std::uint32_t pgno, int cell, std::uint32_t child) {
    PutU32(pgno, CellOffset(pgno, cell) + kCellLeftChild, child);
}
void Image::SetOverflow(std::uint32_t pgno, int cell, std::uint32_t first) {
    PutU32(pgno, CellOffset(pgno, cell) + kCellOverflowPtr, first);
}
void Image::SetNextOverflow(std::uint32_t ovflPgno, std::uint32_t next) { PutU32(ovflPgno, kOvflNext, next); }

// The size of the cell at `off` of page `pgno`, from its header.
static std::uint32_t CellSizeAt(const Image &img, std::uint32_t pgno, std::uint32_t off) {
    // Key and data sizes are 24-bit: the low 16 bits plus a high byte times 65536, so a low part
    // of 300 with high byte 1 gives 65836.
    const std::uint32_t k = img.GetU16(pgno, off + kCellKeyLo) + 65536u * img.GetU8(pgno, off + kCellKeyHi);
    const std::uint32_t d = img.GetU16(pgno, off + kCellDataLo) + 65536u * img.GetU8(pgno, off + kCellDataHi);
    return CellSize(std::uint64_t{k} + d);
}

void Image::RemoveCell(std::uint32_t pgno, int cell) {
    const std::uint32_t off = CellOffset(pgno, cell);
    const std::uint32_t next = GetU16(pgno, off + kCellNext);
    // Unlinking edits only the predecessor or the header, so the removed cell's own header is
    // still intact when its size is read below.
    if (cell == 0) PutU16(pgno, kHdrFirstCell, static_cast<std::uint16_t>(next));
    else PutU16(pgno, CellOffset(pgno, cell - 1) + kCellNext, static_cast<std::uint16_t>(next));
    const std::uint32_t size = CellSizeAt(*this, pgno, off);
    // Collect the free blocks, add this one, merge neighbours, write them back.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    // The walk stops at a zero link or at a start past kLastFreeStart.
    for (std::uint32_t f = GetU16(pgno, kHdrFirstFree); f != 0 && f <= kLastFreeStart; f = GetU16(pgno, f + kFreeNext))
        blocks.push_back({f, GetU16(pgno, f + kFreeSize)});
    blocks.push_back({off, size});
    // Sorting by offset puts neighbours side by side: a block at 500 of size 40 and the removed
    // cell at 540 of size 60 merge into one block at 500 of size 100.
    std::sort(blocks.begin(), blocks.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
    for (auto &bl : blocks) {
        if (!merged.empty() && merged.back().first + merged.back().second == bl.first)
            merged.back().second += bl.second;
        else merged.push_back(bl);
    }
    // The free list is rewritten in ascending order, and its size and next fields overwrite the
    // start of the removed cell.
    PutU16(pgno, kHdrFirstFree, static_cast<std::uint16_t>(merged.front().first));
    for (std::size_t i = 0; i < merged.size(); ++i) {
        PutU16(pgno, merged[i].first + kFreeSize, static_cast<std::uint16_t>(merged[i].second));
        PutU16(pgno, merged[i].first + kFreeNext,
               static_cast<std::uint16_t>(i + 1 < merged.size() ? merged[i + 1].first : 0));
    }
}

void Image::RemoveIndexEntry(std::string_view index, std::int32_t rowid) {
    auto [pg, cell] = LocateEntry(index, rowid);
    RemoveCell(pg, cell);
}

void Image::SwapCells(std::uint32_t pgno, int a, int b) {
    const std::uint32_t oa = CellOffset(pgno, a), ob = CellOffset(pgno, b);
    const std::uint32_t sz = CellSizeAt(*this, pgno, oa);
    // Only cells of equal size can trade contents in place; unequal sizes throw invalid_argument.
    if (sz != CellSizeAt(*this, pgno, ob)) throw std::invalid_argument("sqlite2w: cells differ in size");
    std::uint8_t *base = bytes.data() + std::size_t{pgno - 1} * kPageSize;
    auto swapRange = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t i = from; i < to; ++i) std::swap(base[oa + i], base[ob + i]);
    };
    // The left child at offset 0 and the next link stay in place, so the chain and the child
    // pointers keep their slots while sizes and payload move between the two cells.
    swapRange(kCellKeyLo, kCellNext); // the sizes, not the chain
    swapRange(kCellKeyHi, sz);
}

void Image::TruncateBytes(std::size_t size) {
    // The image can only shrink here.
    if (size > bytes.size()) throw std::invalid_argument("sqlite2w: truncate beyond the end");
    bytes.resize(size);
}

std::uint32_t Image::AppendPage(const Bytes &content) {
    if (content.size() > kPageSize) throw std::invalid_argument("sqlite2w: page content too long");
    std::size_t start = bytes.size();
    // The new page is zero-filled before the content is copied, so shorter content leaves zeros at
    // the end; with 3 pages already present, the result is page 4.
    bytes.resize(start + kPageSize, 0);
    std::copy(content.begin(), content.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return static_cast<std::uint32_t>((start + kPageSize) / kPageSize);
}

Bytes Image::PageBytes(std::uint32_t pgno) const {
    std::size_t pos = At(*this, pgno, 0, kPageSize);
    // Returns a copy, so changes to it do not reach the image.
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                 bytes.begin() + static_cast<std::ptrdiff_t>(pos + kPageSize));
}

void WriteFile(const std::string &path, const Bytes &data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("sqlite2w: cannot write " + path);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    // This second check catches a failed write after a successful open.
    if (!f) throw std::runtime_error("sqlite2w: cannot write " + path);
}

void Image::Save(const std::string &path) const { WriteFile(path, bytes); }

} // namespace sqlite2w
