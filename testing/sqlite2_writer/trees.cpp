// Lays out the whole file: b-tree pages, overflow chains, the schema table,
// the freelist and page 1.
#include "writer_parts.h"

#include <algorithm>
#include <cstring>

namespace sqlite2w {

using namespace layout;

namespace {

struct Entry {
    std::string key;
    std::string_view data;
    std::int32_t rowid = 0;
};

class Builder {
public:
    Builder(const Options &o, bool keepMap) : opts(o), keepMap(keepMap) { endian.big = o.byteOrder == ByteOrder::Big; }

    std::uint32_t Fresh() {
        std::uint32_t p = ++last;
        if (file.size() < std::size_t{p} * kPageSize) file.resize(std::size_t{p} * kPageSize);
        return p;
    }
    std::uint8_t *Page(std::uint32_t p) { return file.data() + std::size_t{p - 1} * kPageSize; }

    // Lays out a tree of sorted entries under `root`. Non-root pages come
    // from `alloc`. Returns every page the tree uses (root first).
    template <class Alloc>
    std::vector<std::uint32_t> Tree(const std::vector<Entry> &entries, std::uint32_t root, Alloc alloc,
                                    TreeInfo *info) {
        std::vector<std::uint32_t> used{root};
        std::map<std::uint32_t, PageInfo> pages;
        std::vector<Item> items;
        items.reserve(entries.size());
        for (std::uint32_t i = 0; i < entries.size(); ++i) items.push_back({i, 0});
        std::uint32_t tail = 0;
        // Level by level from the leaves up, until one page holds a level.
        for (;;) {
            std::vector<std::vector<Item>> groups;
            std::vector<Item> seps;
            SplitLevel(entries, items, groups, seps);
            if (groups.size() == 1) {
                WritePage(root, groups[0], tail, entries, alloc, used, pages);
                break;
            }
            items = WriteLevel(entries, groups, seps, tail, alloc, used, pages);
        }
        if (info) {
            info->root = root;
            if (keepMap) RecordMap(root, pages, *info);
        }
        return used;
    }

    const Options &opts;
    bool keepMap;
    Endian endian;
    Bytes file;
    std::uint32_t last = 0;

private:
    // An entry on a level of the tree being laid out, with its left child.
    struct Item {
        std::uint32_t entry;
        std::uint32_t left;
    };

    std::uint32_t SizeOf(const std::vector<Entry> &entries, const Item &it) const {
        return CellSize(std::uint64_t{entries[it.entry].key.size()} + entries[it.entry].data.size());
    }

    // Splits a level into groups (pages) separated by single items (which go
    // one level up), each group filled up to the page fill.
    void SplitLevel(const std::vector<Entry> &entries, const std::vector<Item> &items,
                    std::vector<std::vector<Item>> &groups, std::vector<Item> &seps) const {
        groups.assign(1, {});
        std::uint32_t fill = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::uint32_t s = SizeOf(entries, items[i]);
            auto &g = groups.back();
            if (!g.empty() && fill + s > opts.pageFill) {
                if (i + 1 == items.size()) {
                    if (g.size() >= 2) {
                        seps.push_back(g.back());
                        g.pop_back();
                        groups.push_back({items[i]});
                        fill = s;
                    } else {
                        g.push_back(items[i]);
                        fill += s;
                    }
                    continue;
                }
                seps.push_back(items[i]);
                groups.emplace_back();
                fill = 0;
                continue;
            }
            g.push_back(items[i]);
            fill += s;
        }
    }

    // Writes the pages of a level; returns the level above: each separator
    // with the page before it as its left child (`tail`: the last page, the
    // right child above).
    template <class Alloc>
    std::vector<Item> WriteLevel(const std::vector<Entry> &entries, const std::vector<std::vector<Item>> &groups,
                                 const std::vector<Item> &seps, std::uint32_t &tail, Alloc &alloc,
                                 std::vector<std::uint32_t> &used, std::map<std::uint32_t, PageInfo> &pages) {
        std::vector<Item> up;
        for (std::size_t j = 0; j < groups.size(); ++j) {
            std::uint32_t pg = alloc();
            used.push_back(pg);
            std::uint32_t right = j + 1 < groups.size() ? seps[j].left : tail;
            WritePage(pg, groups[j], right, entries, alloc, used, pages);
            if (j + 1 < groups.size()) up.push_back({seps[j].entry, pg});
            else tail = pg;
        }
        return up;
    }

    // The map of the tree's pages, depth-first, parents first.
    static void RecordMap(std::uint32_t root, std::map<std::uint32_t, PageInfo> &pages, TreeInfo &info) {
        std::vector<std::pair<std::uint32_t, int>> stack{{root, 0}};
        while (!stack.empty()) {
            auto [p, d] = stack.back();
            stack.pop_back();
            auto it = pages.find(p);
            if (it == pages.end()) continue;
            PageInfo pi = std::move(it->second);
            pi.depth = d;
            std::vector<std::uint32_t> kids;
            for (auto &c : pi.cells)
                if (c.leftChild) kids.push_back(c.leftChild);
            if (pi.rightChild) kids.push_back(pi.rightChild);
            for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, d + 1});
            info.pages.push_back(std::move(pi));
        }
    }

    // Copies n payload bytes (key, then data) from payload offset `at`.
    static void CopyPayload(const Entry &e, std::uint64_t at, std::uint64_t n, std::uint8_t *dst) {
        const std::uint64_t k = e.key.size();
        while (n) {
            if (at < k) {
                std::uint64_t m = std::min(n, k - at);
                std::memcpy(dst, e.key.data() + at, m);
                dst += m;
                at += m;
                n -= m;
            } else {
                std::uint64_t m = n;
                std::memcpy(dst, e.data.data() + (at - k), m);
                dst += m;
                at += m;
                n -= m;
            }
        }
    }

    // Writes a page of a tree: its cells in key order from the header on,
    // then the free blocks.
    template <class Alloc>
    void WritePage(std::uint32_t pg, const std::vector<Item> &cells, std::uint32_t right,
                   const std::vector<Entry> &entries, Alloc &alloc, std::vector<std::uint32_t> &used,
                   std::map<std::uint32_t, PageInfo> &pages) {
        std::uint8_t *p = Page(pg);
        std::memset(p, 0, kPageSize);
        endian.U32(p + kHdrRightChild, right);
        PageInfo info;
        info.pgno = pg;
        info.rightChild = right;
        std::uint32_t total = 0;
        for (auto &c : cells) total += SizeOf(entries, c);
        std::uint32_t spare = kUsable - total;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks; // offset, size
        std::uint32_t off = kPageHeader;
        std::uint32_t prev = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Entry &e = entries[cells[i].entry];
            CellInfo ci = WriteCell(pg, off, prev, cells[i].left, e, alloc, used);
            prev = off;
            if (keepMap) {
                ci.key.assign(e.key.begin(), e.key.end());
                info.cells.push_back(std::move(ci));
            }
            off += SizeOf(entries, cells[i]);
            if (opts.scatterFreeBlocks && i % 2 == 0 && i + 1 < cells.size() && spare >= 8) {
                blocks.push_back({off, 4});
                off += 4;
                spare -= 4;
            }
        }
        if (off < kPageSize) blocks.push_back({off, kPageSize - off});
        WriteFreeBlocks(Page(pg), blocks);
        if (keepMap) pages[pg] = std::move(info);
    }

    // Writes the cell of `e` at `off` of page `pg`, links it after the cell at
    // `prev` (0: first), and its overflow chain from `alloc`.
    template <class Alloc>
    CellInfo WriteCell(std::uint32_t pg, std::uint32_t off, std::uint32_t prev, std::uint32_t left, const Entry &e,
                       Alloc &alloc, std::vector<std::uint32_t> &used) {
        const std::uint64_t k = e.key.size(), d = e.data.size(), pay = k + d;
        std::uint8_t *p = Page(pg);
        std::uint8_t *c = p + off;
        endian.U32(c + kCellLeftChild, left);
        endian.U16(c + kCellKeyLo, static_cast<std::uint32_t>(k & 0xFFFF));
        c[kCellKeyHi] = static_cast<std::uint8_t>(k >> 16);
        c[kCellDataHi] = static_cast<std::uint8_t>(d >> 16);
        endian.U16(c + kCellDataLo, static_cast<std::uint32_t>(d & 0xFFFF));
        if (prev) endian.U16(p + prev + kCellNext, off);
        else endian.U16(p + kHdrFirstCell, off);
        CellInfo ci;
        ci.offset = static_cast<std::uint16_t>(off);
        ci.leftChild = left;
        ci.dataSize = static_cast<std::uint32_t>(d);
        ci.rowid = e.rowid;
        // Payload: key then data, the first 236 bytes in the cell.
        const std::uint64_t local = std::min<std::uint64_t>(pay, kMaxLocal);
        CopyPayload(e, 0, local, c + kCellHeader);
        // alloc() may grow the file, so positions rather than pointers here.
        std::uint64_t done = local;
        std::size_t link = std::size_t{pg - 1} * kPageSize + off + kCellOverflowPtr;
        while (done < pay) {
            std::uint32_t op = alloc();
            used.push_back(op);
            ci.overflow.push_back(op);
            endian.U32(file.data() + link, op);
            std::uint8_t *o = Page(op);
            std::memset(o, 0, kPageSize);
            std::uint64_t n = std::min<std::uint64_t>(kOverflowData, pay - done);
            CopyPayload(e, done, n, o + kOvflData);
            done += n;
            link = std::size_t{op - 1} * kPageSize + kOvflNext;
        }
        return ci;
    }

    // The page's free blocks, chained in order from the page header.
    void WriteFreeBlocks(std::uint8_t *p, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &blocks) {
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            std::uint8_t *f = p + blocks[b].first;
            endian.U16(f + kFreeSize, blocks[b].second);
            endian.U16(f + kFreeNext, b + 1 < blocks.size() ? blocks[b + 1].first : 0);
        }
        if (!blocks.empty()) endian.U16(p + kHdrFirstFree, blocks[0].first);
    }
};

// Root pages in creation order, except that a table's automatic indices
// take theirs just before the table's own (as the engine's writer does).
std::vector<std::uint32_t> AssignRoots(const std::vector<Object> &objs, Builder &b) {
    std::vector<std::uint32_t> roots(objs.size(), 0);
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (!objs[i].HasTree() || roots[i]) continue;
        if (objs[i].kind == Object::kTable)
            for (std::size_t j = i + 1; j < objs.size() && objs[j].automatic && objs[j].tableObj == i; ++j)
                roots[j] = b.Fresh();
        roots[i] = b.Fresh();
    }
    return roots;
}

// The key of index `ix` (of table `t`) for the row `id` with record `rec`.
std::string IndexKey(const Object &ix, const Object &t, std::int32_t id, const std::string &rec, bool typed) {
    std::string key;
    for (int c : ix.colIdx) {
        if (c == t.ipk) {
            if (typed && t.cols[c].textClass) {
                key += 'c';
                key += std::to_string(id);
                key += '\0';
            } else {
                key += 'b';
                key += SortableNumber(static_cast<double>(id));
                key += '\0';
            }
            continue;
        }
        auto v = RecordField(rec, static_cast<std::size_t>(c));
        if (!v) {
            key += 'a';
            key += '\0';
        } else if (!(typed && t.cols[c].textClass) && LooksNumeric(*v)) {
            key += 'b';
            key += SortableNumber(TextToNumber(*v));
            key += '\0';
        } else {
            key += 'c';
            key += *v;
        }
    }
    return key + RowKeyStr(id);
}

// The entries of index `ix` (of table `t`) for the rows, and the rows of
// `more` when given, sorted by key.
std::vector<Entry> IndexEntries(const Object &ix, const Object &t, const std::map<std::int32_t, std::string> &rows,
                                const std::map<std::int32_t, std::string> *more, bool typed) {
    std::vector<Entry> es;
    auto add = [&](std::int32_t id, const std::string &rec) {
        if (ix.omitted.count(id)) return;
        Entry e;
        e.rowid = id;
        e.key = IndexKey(ix, t, id, rec, typed);
        es.push_back(std::move(e));
    };
    for (auto &[id, rec] : rows) add(id, rec);
    if (more)
        for (auto &[id, rec] : *more) add(id, rec);
    std::sort(es.begin(), es.end(), [](const Entry &a, const Entry &b2) { return a.key < b2.key; });
    return es;
}

// The entries of a table's tree: its rows, and the rows of `more` when
// given, by row id.
std::vector<Entry> TableEntries(const std::map<std::int32_t, std::string> &rows,
                                const std::map<std::int32_t, std::string> *more) {
    std::vector<Entry> es;
    es.reserve(rows.size() + (more ? more->size() : 0));
    if (!more) {
        for (auto &[id, rec] : rows) es.push_back({RowKeyStr(id), rec, id});
    } else {
        std::map<std::int32_t, const std::string *> all;
        for (auto &[id, rec] : rows) all[id] = &rec;
        for (auto &[id, rec] : *more) all[id] = &rec;
        for (auto &[id, rec] : all) es.push_back({RowKeyStr(id), *rec, id});
    }
    return es;
}

// Lays out the tree of every table and index. The pages of dropped trees,
// and those a tree had before rows were deleted and no longer needs, go to
// `freed`.
void BuildTrees(const std::vector<Object> &objs, const std::vector<std::uint32_t> &roots, bool typed, Builder &b,
                std::vector<TreeInfo> &infos, std::vector<std::uint32_t> &freed) {
    for (std::size_t i = 0; i < objs.size(); ++i) {
        const Object &ob = objs[i];
        if (!ob.HasTree()) continue;
        const Object &tab = ob.kind == Object::kTable ? ob : objs[ob.tableObj];
        const bool hadDeletes = !tab.deleted.empty();
        // The tree as it was before the deletes, or as it is.
        auto entriesOf = [&](bool before) {
            const auto *more = before ? &tab.deleted : nullptr;
            return ob.kind == Object::kTable ? TableEntries(tab.rows, more)
                                             : IndexEntries(ob, tab, tab.rows, more, typed);
        };
        auto fresh = [&] { return b.Fresh(); };
        TreeInfo &info = infos[i];
        info.name = ob.name;
        info.table = ob.tblName;
        if (ob.dropped) {
            auto es = entriesOf(true);
            auto used = b.Tree(es, roots[i], fresh, nullptr);
            freed.insert(freed.end(), used.begin(), used.end());
        } else if (hadDeletes) {
            auto before = entriesOf(true);
            auto pool = b.Tree(before, roots[i], fresh, nullptr);
            std::size_t next = 1; // pool[0] is the root
            auto reuse = [&] { return next < pool.size() ? pool[next++] : b.Fresh(); };
            auto after = entriesOf(false);
            b.Tree(after, roots[i], reuse, &info);
            freed.insert(freed.end(), pool.begin() + static_cast<std::ptrdiff_t>(std::min(next, pool.size())),
                         pool.end());
        } else {
            auto es = entriesOf(false);
            b.Tree(es, roots[i], fresh, &info);
        }
    }
}

// The schema table's row of an object (nullopt fields are NULL).
std::string SchemaRecord(const Object &ob, std::uint32_t root) {
    std::optional<std::string> type, name, tbl, rootpage, sql;
    if (ob.kind == Object::kRaw) {
        type = ob.rawRow.type;
        name = ob.rawRow.name;
        tbl = ob.rawRow.tblName;
        rootpage = ob.rawRow.rootpage;
        sql = ob.rawRow.sql;
    } else {
        static const char *kinds[] = {"table", "index", "view", "trigger", ""};
        type = kinds[ob.kind];
        name = ob.name;
        tbl = ob.tblName;
        rootpage = std::to_string(root);
        sql = ob.sql;
    }
    if (ob.rootpageOverride) rootpage = *ob.rootpageOverride;
    auto z = [](std::optional<std::string> &s) {
        if (s) *s += '\0';
    };
    z(type), z(name), z(tbl), z(rootpage), z(sql);
    std::vector<const std::string *> f{type ? &*type : nullptr, name ? &*name : nullptr, tbl ? &*tbl : nullptr,
                                       rootpage ? &*rootpage : nullptr, sql ? &*sql : nullptr};
    return EncodeRecord(f);
}

// The schema table's tree (rooted at page 2): a row for every object not
// dropped, in creation order.
TreeInfo BuildSchemaTable(const std::vector<Object> &objs, const std::vector<std::uint32_t> &roots, Builder &b) {
    std::vector<std::string> records;
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (objs[i].dropped) continue;
        records.push_back(SchemaRecord(objs[i], roots[i]));
        ids.push_back(static_cast<std::int32_t>(i + 1));
    }
    std::vector<Entry> es;
    for (std::size_t i = 0; i < records.size(); ++i) es.push_back({RowKeyStr(ids[i]), records[i], ids[i]});
    TreeInfo info;
    info.name = info.table = "sqlite_master";
    b.Tree(
        es, kSchemaRoot, [&] { return b.Fresh(); }, &info);
    return info;
}

// The freelist: a freed page joins the first trunk while it has room,
// otherwise it becomes the new first trunk. Returns the first trunk (0:
// none).
std::uint32_t BuildFreelist(const std::vector<std::uint32_t> &freed, Builder &b, Image &img) {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> trunks; // back = first trunk
    for (std::uint32_t p : freed) {
        if (!trunks.empty() && trunks.back().second.size() < kTrunkSlots) trunks.back().second.push_back(p);
        else trunks.push_back({p, {}});
    }
    for (std::size_t t = 0; t < trunks.size(); ++t) {
        std::uint8_t *p = b.Page(trunks[t].first);
        std::memset(p, 0, kPageSize);
        b.endian.U32(p + kTrunkNext, t ? trunks[t - 1].first : 0);
        b.endian.U32(p + kTrunkCount, static_cast<std::uint32_t>(trunks[t].second.size()));
        for (std::size_t k = 0; k < trunks[t].second.size(); ++k)
            b.endian.U32(p + kTrunkLeaves + 4 * k, trunks[t].second[k]);
    }
    for (auto t = trunks.rbegin(); t != trunks.rend(); ++t) {
        img.freelistTrunks.push_back(t->first);
        img.freelistLeaves.insert(img.freelistLeaves.end(), t->second.begin(), t->second.end());
    }
    return trunks.empty() ? 0 : trunks.back().first;
}

// Page 1: the magic text and integer, the freelist and the meta fields.
void WriteHeader(const Options &o, std::uint32_t firstTrunk, std::uint32_t freedPages, Builder &b) {
    std::uint8_t *h = b.Page(1);
    std::memset(h, 0, kPageSize);
    std::memcpy(h, kMagicText, kMagicTextBytes);
    b.endian.U32(h + kMagicIntOffset, kMagicInt);
    b.endian.U32(h + kFreelistFirst, firstTrunk);
    b.endian.U32(h + kFreelistCount, freedPages);
    b.endian.U32(h + kSchemaCookie, o.schemaCookie);
    b.endian.U32(h + kFileFormat, o.fileFormat);
    b.endian.U32(h + kCacheSize, static_cast<std::uint32_t>(o.cacheSize));
    b.endian.U32(h + kSynchronous, o.synchronous);
    b.endian.U32(h + kTempStore, o.tempStore);
}

} // namespace

Image Database::Build() const {
    const Options &o = opts_;
    Builder b(o, o.recordLayout);
    b.Fresh(); // page 1
    b.Fresh(); // page 2: sqlite_master
    const std::vector<Object> &objs = st_->objects;
    int format = static_cast<int>(o.fileFormat & 0xFF);
    if (format == 0) format = 4;
    const bool typed = format >= 4;
    const std::vector<std::uint32_t> roots = AssignRoots(objs, b);

    Image img;
    img.byteOrder = o.byteOrder;
    std::vector<std::uint32_t> freed;
    std::vector<TreeInfo> infos(objs.size());
    BuildTrees(objs, roots, typed, b, infos, freed);
    img.trees.push_back(BuildSchemaTable(objs, roots, b));
    for (std::size_t i = 0; i < objs.size(); ++i)
        if (objs[i].HasTree() && !objs[i].dropped) img.trees.push_back(std::move(infos[i]));
    const std::uint32_t firstTrunk = BuildFreelist(freed, b, img);
    WriteHeader(o, firstTrunk, static_cast<std::uint32_t>(freed.size()), b);
    img.bytes = std::move(b.file);
    return img;
}

} // namespace sqlite2w
