// The salvage pipeline; see salvage.h.
#include "salvage.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "catalog.h"
#include "database.h"
#include "lost_and_found.h"
#include "new_header.h"
#include "page_owners.h"
#include "progress.h"
#include "reach_marks.h"
#include "reader_path.h"
#include "row_walk.h"
#include "source_pages.h"
#include "sql_parser.h"
#include "survey.h"
#include "table_copy.h"

namespace salvage {

namespace {

// Each schema row is decoded into exactly these five fields, which are passed in order to
// catalog_.Add.
constexpr int kSchemaColumns = 5;
// Together with kNewestFileFormat, this bounds the formats that FormatReadable accepts.
constexpr int kOldestReadableFormat = 3;
// The base name of the lost-and-found table. LostAndFoundName appends "_2", "_3" and so on while a
// name is taken.
constexpr char kLostAndFound[] = "lost_and_found";

// Pages no tree reaches that hold rows, walked as a tree from one of them.
struct OutsideGroup {
    Owner owner = kUnclaimed;
    uint32_t root = 0;
    TreeFacts facts;
    // Set for groups started from freelist leaves. Their rows are counted as from freelist pages,
    // and Attribute never makes such a group certain.
    bool free = false;
    int table = -1;                      // the table (of Salvager::tables_) it certainly belongs to
    // Comes from the skipped schema row for unknown tables, or from Attribute for outside groups.
    std::optional<std::string> possible; // the name of the table it may belong to, as stored
    // Passed with each of the group's rows to the lost-and-found table.
    std::string reason;
};

// One per table object in the catalog, in catalog order. When NextOwner ran out of owners, owner
// stays kUnclaimed and the table's tree is never surveyed.
struct TableState {
    const CatalogObject *object = nullptr;
    Owner owner = kUnclaimed;
    TreeFacts facts;
    bool readerCoversTree = false; // its reader hands out every cell of its tree's pages
    TableCopyPlan plan;
};

bool SameName(std::string_view a, std::string_view b) { return sq2::sql::EqualsNoCase(a, b); }

// The most common number of columns of a group's rows.
int UsualColumns(const TreeFacts &facts) {
    int columns = kAnyColumns;
    uint64_t most = 0;
    for (const auto &[count, rows] : facts.rowsByColumns)
        if (rows > most) {
            most = rows;
            columns = count;
        }
    return columns;
}

class Salvager {
public:
    Salvager(SourcePages &pages, sq2::PageSink &sink, ScratchSpace &scratch, const SalvageOptions &options,
             SalvageReport &report)
        : pages_(pages), owners_(pages.PageCount()), writer_(sink), scratch_(scratch), options_(options),
          report_(report), progress_(options.progress), lost_(scratch), reached_(pages.PageCount()),
          handed_(pages.PageCount()) {}

    // The order of these steps matters. The catalog must exist before any tree is surveyed, and
    // tables, indices, chains and the freelist must claim their pages before unclaimed pages are
    // searched. Roots are allocated before planning because the plans point at them. The survey
    // counts as two units of work per page.
    bool Run() {
        progress_.AddWork(2 * uint64_t(pages_.PageCount()));
        ReadCatalog();
        SurveyTrees();
        FindOutsidePages();
        progress_.Done(2 * uint64_t(pages_.PageCount()));
        if (!AllocateRoots()) return false;
        PlanTables();
        // Each of a table's cells weighs 2 units plus one for each of its indices.
        for (const TableState &t : tables_) progress_.AddWork(t.facts.cells * (2 + t.plan.indices.size()));
        return CopyTables() && KeepLostGroups() && Finish();
    }

private:
    void ReadCatalog() {
        if (pages_.PageCount() == 0) return; // an empty database (a file of 0 bytes)
        std::vector<std::optional<std::string>> f;
        auto add = [&](const SourceRow &row) {
            if (row.kind != RowKind::Row || !DecodeFields(row.record, kSchemaColumns, f)) {
                ++report_.schemaRowsUnreadable;
                return true;
            }
            // The row's id is passed along with the fields so that rows skipped later can be
            // reported by schema row.
            catalog_.Add({f[0], f[1], f[2], f[3], f[4]}, row.rowId);
            return true;
        };
        // The rows the engine's reader of the schema table reaches, then the
        // rest of its tree.
        handed_.Clear();
        // The reader's rows come first, in its order. handed_ then makes SurveyTree and WalkRows
        // skip those cells, so each schema row is added only once.
        WalkReaderPath(pages_, sq2::kSchemaRoot, kSchemaColumns, handed_, add);
        TreeFacts facts;
        SurveyTree(pages_, owners_, kSchemaTree, sq2::kSchemaRoot, kSchemaColumns, facts, &handed_);
        report_.schemaPagesUnreadable = facts.pagesUnreadable;
        WalkRows(pages_, owners_, kSchemaTree, sq2::kSchemaRoot, kSchemaColumns, damaged_, &handed_, add);
        reached_.Add(handed_);
        catalog_.Finish();
        for (const SkippedSchemaRow &s : catalog_.Skipped()) report_.skipped.push_back({s.rowId, s.name, s.why});
    }

    // Owners are handed out in increasing order up to kLastTree. After that, every call returns
    // kUnclaimed and the caller leaves the tree alone.
    Owner NextOwner() { return nextOwner_ <= kLastTree ? nextOwner_++ : kUnclaimed; }

    void SurveyTrees() {
        tables_.reserve(catalog_.Objects().size());
        for (const CatalogObject &o : catalog_.Objects()) {
            if (o.kind != CatalogObject::Kind::Table) continue;
            TableState &t = tables_.emplace_back();
            t.object = &o;
            t.owner = NextOwner();
            if (t.owner != kUnclaimed) SurveyTable(t);
        }
        // Owners from just after kSchemaTree up to lastTable_ belong to table trees. Owners handed
        // out later belong to groups, which is how CopyContext can tell the two apart.
        lastTable_ = Owner(nextOwner_ - 1);
        SurveyUnknownTables();
        // Index trees, both of catalog indices and of skipped schema rows, are surveyed so their
        // pages are claimed and not mistaken for outside pages.
        for (const CatalogObject &o : catalog_.Objects())
            if (o.kind == CatalogObject::Kind::Index || o.kind == CatalogObject::Kind::AutoIndex)
                if (o.sourceRoot > 0) SurveyIndex(pages_, owners_, uint32_t(o.sourceRoot));
        for (const SkippedSchemaRow &s : catalog_.Skipped())
            if (s.type == "index" && s.root > 0) SurveyIndex(pages_, owners_, uint32_t(s.root));
        // Overflow chains are claimed for every tree surveyed so far, from the schema tree to the
        // last owner handed out, before the freelist claims what is left.
        ClaimOverflowChains(pages_, owners_, kSchemaTree, Owner(nextOwner_ - 1), true, damaged_);
        FreelistFacts free;
        ClaimFreelist(pages_, owners_, free);
        // Trunk pages plus leaf pages. The leaves are kept because FindOutsidePages may walk them.
        report_.freePages = free.trunks + free.leaves.size();
        freeLeaves_ = std::move(free.leaves);
    }

    // A table's tree from the cells its reader reaches on; a table whose
    // reader hands out every cell of its tree's pages needs no walk of the
    // tree besides.
    void SurveyTable(TableState &t) {
        const uint32_t root = uint32_t(t.object->sourceRoot);
        handed_.Clear();
        // The callback accepts every cell, because only the marks left in handed_ are needed here.
        WalkReaderCells(pages_, root, handed_, [](const ReaderCell &) { return true; });
        SurveyTree(pages_, owners_, t.owner, root, catalog_.ColumnsOf(t.object->table), t.facts, &handed_);
        uint64_t onTree = 0;
        handed_.ForEachPage([&](uint32_t pgno, int cells) {
            if (owners_.Of(pgno) == t.owner) onTree += uint64_t(cells);
        });
        // When this holds, PlanTables adds no walk of the tree besides the reader's path.
        t.readerCoversTree = onTree == t.facts.cells;
        reached_.Add(handed_);
    }

    // The trees of tables whose statement the schema loader would not take:
    // their rows go to the lost-and-found table under the table's name.
    void SurveyUnknownTables() {
        for (const SkippedSchemaRow &s : catalog_.Skipped()) {
            if (s.type != "table" || s.root <= 0) continue;
            OutsideGroup g;
            g.owner = NextOwner();
            g.root = uint32_t(s.root);
            g.possible = sq2::StoredText(s.name);
            g.reason = kReasonTableUnreadable;
            // When owners run out, this table's tree stays unclaimed. Its row pages can then still
            // be found as outside pages.
            if (g.owner == kUnclaimed) continue;
            SurveyTree(pages_, owners_, g.owner, g.root, kAnyColumns, g.facts);
            groups_.push_back(std::move(g));
        }
    }

    // A page that holds rows (most of its cells).
    bool HoldsRows(uint32_t pgno, TreePage &page) {
        if (!pages_.Load(pgno, page) || page.count == 0) return false;
        int rows = 0;
        for (int i = 0; i < page.count; ++i) rows += pages_.Inspect(page, i).IsRow() ? 1 : 0;
        // A strict majority is required: 3 row cells out of 5 qualify, but 2 out of 4 do not.
        return 2 * rows > page.count;
    }

    // Looks among the pages nothing has claimed yet, collecting those that hold rows and noting
    // every page they point at. The tops of subtrees are walked first. After that, owners from
    // first onward belong to groups found here, and the overflow chains of those groups are
    // claimed.
    void FindOutsidePages() {
        const Owner first = nextOwner_;
        std::vector<uint32_t> candidates;
        // The vector is indexed by page number, hence PageCount + 1 entries; pointers past the end
        // are ignored.
        std::vector<bool> pointedTo(size_t(pages_.PageCount()) + 1);
        TreePage page;
        auto consider = [&](uint32_t pgno) {
            if (!HoldsRows(pgno, page)) return;
            candidates.push_back(pgno);
            for (int i = 0; i < page.count; ++i) {
                const uint32_t left = sq2::CellAt(page.data, page.cells[i], pages_.Order()).leftChild;
                if (left < pointedTo.size()) pointedTo[left] = true;
            }
            if (page.rightChild < pointedTo.size()) pointedTo[page.rightChild] = true;
        };
        for (uint32_t pgno = 2; pgno <= pages_.PageCount(); ++pgno)
            if (owners_.Of(pgno) == kUnclaimed) consider(pgno);
        // Tops of subtrees first, then what a loop of pointers left.
        for (uint32_t pgno : candidates)
            if (!pointedTo[pgno]) WalkOutside(pgno, false);
        // The second pass reaches pages whose only parents lie in a loop. Pages already claimed by
        // the first pass make WalkOutside return at once.
        for (uint32_t pgno : candidates) WalkOutside(pgno, false);
        if (options_.includeFree) {
            // Freelist leaves that hold rows are released so that WalkOutside, which only takes
            // unclaimed pages, can claim them as free groups.
            for (uint32_t pgno : freeLeaves_)
                if (HoldsRows(pgno, page)) owners_.Release(pgno);
            for (uint32_t pgno : freeLeaves_) WalkOutside(pgno, true);
        }
        ClaimOverflowChains(pages_, owners_, first, Owner(nextOwner_ - 1), false, damaged_);
        // Only groups made in this pass are attributed. Groups made by SurveyUnknownTables keep
        // the name of their skipped table.
        for (OutsideGroup &g : groups_)
            if (g.owner >= first) Attribute(g);
    }

    // The group is kept only if the survey left the start page as its own. Otherwise the owner
    // number is spent and no group is recorded.
    void WalkOutside(uint32_t pgno, bool free) {
        if (owners_.Of(pgno) != kUnclaimed) return;
        OutsideGroup g;
        g.owner = NextOwner();
        if (g.owner == kUnclaimed) return;
        g.root = pgno;
        g.free = free;
        g.reason = free ? kReasonFreelistPage : kReasonOutsideEveryTree;
        SurveyTree(pages_, owners_, g.owner, pgno, kAnyColumns, g.facts);
        if (owners_.Of(pgno) == g.owner) groups_.push_back(std::move(g));
    }

    // Whose rows a group holds: a table is certain when it is the only one
    // whose tree has a hole around the group's row ids and whose rows have
    // the group's number of columns.
    void Attribute(OutsideGroup &g) {
        const int columns = UsualColumns(g.facts);
        std::vector<int> holes, shaped;
        for (size_t i = 0; i < tables_.size(); ++i) {
            if (catalog_.ColumnsOf(tables_[i].object->table) != columns) continue;
            shaped.push_back(int(i));
            for (const Hole &h : tables_[i].facts.holes)
                if (h.lo < g.facts.minRowId && g.facts.maxRowId < h.hi) {
                    holes.push_back(int(i));
                    break;
                }
        }
        if (!g.free && holes.size() == 1) g.table = holes[0];
        const std::vector<int> &named = holes.empty() ? shaped : holes;
        if (named.size() == 1 || !holes.empty()) g.possible = tables_[size_t(named[0])].object->entry.name;
    }

    bool IsUnique(const CatalogObject &o) const {
        // Automatic indices always count as unique. Other indices have their stored statement
        // parsed, and one that does not parse, or is not an index statement, counts as not unique.
        if (o.kind == CatalogObject::Kind::AutoIndex) return true;
        const sq2::sql::SchemaLookup anything{[](std::string_view) { return true; },
                                              [](std::string_view) { return false; }};
        sq2::sql::Parser parser(CText(o.entry.sql), anything);
        sq2::sql::Statement st;
        return parser.Next(st) && st.kind == sq2::sql::Statement::Kind::Index && st.index.unique;
    }

    // Roots in the schema table's order, a table's automatic indices just
    // before the table, as the format's writer takes them.
    bool AllocateRoots() {
        const auto &objects = catalog_.Objects();
        roots_.assign(objects.size(), 0);
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i].kind == CatalogObject::Kind::Table) {
                // For example, catalog [table t, autoindex a, index i] gives a the first page
                // allocated, then t, then i. Automatic indices are matched only when they follow
                // their table directly. Objects of other kinds keep root 0.
                for (size_t j = i + 1; j < objects.size() && objects[j].kind == CatalogObject::Kind::AutoIndex; ++j)
                    roots_[j] = writer_.Allocate();
                roots_[i] = writer_.Allocate();
            } else if (objects[i].kind == CatalogObject::Kind::Index) {
                roots_[i] = writer_.Allocate();
            }
            // entries_ mirrors the catalog in the same order, with the roots in the copy in place
            // of the source roots.
            entries_.push_back(objects[i].entry);
            entries_.back().root = roots_[i];
        }
        return !writer_.Failed();
    }

    // What each table's copy reads and writes: its tree and the groups that
    // are certainly its, its root, its indices in the schema table's order.
    void PlanTables() {
        const auto &objects = catalog_.Objects();
        // Index positions are grouped by table number, keeping catalog order, so each plan lists
        // its indices in schema order.
        std::vector<std::vector<size_t>> indicesOf(catalog_.Schema().Tables().size());
        for (size_t j = 0; j < objects.size(); ++j)
            if (objects[j].kind == CatalogObject::Kind::AutoIndex || objects[j].kind == CatalogObject::Kind::Index)
                indicesOf[size_t(objects[j].table)].push_back(j);
        for (TableState &t : tables_) {
            t.plan.table = &catalog_.Schema().Tables()[size_t(t.object->table)];
            t.plan.storedName = t.object->entry.name;
            t.plan.root = roots_[size_t(t.object - objects.data())];
            const uint32_t root = uint32_t(t.object->sourceRoot);
            // The reader's path always comes first, so its rows are read before any rows from the
            // tree or from outside groups.
            t.plan.sources.push_back({t.owner, root, RowWay::ReaderPath});
            if (!t.readerCoversTree) t.plan.sources.push_back({t.owner, root, RowWay::Tree});
            for (size_t j : indicesOf[size_t(t.object->table)])
                t.plan.indices.push_back(
                    {&catalog_.Schema().Indices()[size_t(objects[j].index)], roots_[j], IsUnique(objects[j])});
        }
        // Certain outside groups are appended after every table's own sources.
        for (const OutsideGroup &g : groups_)
            if (g.table >= 0) tables_[size_t(g.table)].plan.sources.push_back({g.owner, g.root, RowWay::Outside});
    }

    bool CopyTables() {
        // One context serves every table, and the first table that fails to copy ends the whole
        // copy.
        CopyContext context{pages_,   owners_, damaged_,  reached_,           handed_, lastTable_, writer_,
                            scratch_, lost_,   progress_, options_.sortBudget};
        for (TableState &t : tables_) {
            TableReport &r = report_.tables.emplace_back();
            r.name = std::string(CText(t.object->entry.name));
            r.pagesUnreadable = t.facts.pagesUnreadable;
            if (!CopyTable(context, t.plan, r)) return false;
        }
        return true;
    }

    // The rows of groups no table was certain of.
    bool KeepLostGroups() {
        for (const OutsideGroup &g : groups_) {
            if (g.table >= 0) continue;
            const bool kept =
                WalkRows(pages_, owners_, g.owner, g.root, kAnyColumns, damaged_, &reached_, [&](const SourceRow &row) {
                    // Unreadable cells are neither counted nor kept.
                    if (row.kind == RowKind::Unreadable) return true;
                    // The conditional picks the counter itself, and that counter is incremented.
                    ++(g.free ? report_.lostAndFound.fromFreePages : report_.lostAndFound.fromOutsidePages);
                    const std::string reason =
                        row.kind == RowKind::DamagedChain ? g.reason + ", " + kReasonDamagedChain : g.reason;
                    return lost_.Add(row.page, row.rowId, g.possible, reason, row.record, row.columns);
                });
            if (!kept) return false;
        }
        return true;
    }

    // Compares case-insensitively against both catalog objects and skipped schema rows. For
    // example, if "lost_and_found" exists, "lost_and_found_2" is tried next. The loop returns as
    // soon as a name is free.
    std::string LostAndFoundName() const {
        for (int n = 1;; ++n) {
            const std::string name = n == 1 ? kLostAndFound : std::string(kLostAndFound) + "_" + std::to_string(n);
            bool taken = false;
            for (const CatalogObject &o : catalog_.Objects()) taken = taken || SameName(CText(o.entry.name), name);
            for (const SkippedSchemaRow &s : catalog_.Skipped()) taken = taken || SameName(s.name, name);
            if (!taken) return name;
        }
    }

    // Copies four header fields from source page 1, in the pages' byte order. When page 1 cannot
    // be read, the fields keep their defaults.
    sq2::HeaderFields Header() {
        sq2::HeaderFields header;
        uint8_t page[sq2::kPageSize];
        if (!pages_.Read(1, page)) return header;
        header.cookie = pages_.Order().U32(page + sq2::kSchemaCookie);
        header.cacheSize = pages_.Order().U32(page + sq2::kCacheSize);
        header.synchronous = pages_.Order().U32(page + sq2::kSynchronous);
        header.tempStore = pages_.Order().U32(page + sq2::kTempStore);
        return header;
    }

    bool Finish() {
        report_.lostAndFound.rows = lost_.Rows();
        if (lost_.Rows() > 0) {
            const std::string name = LostAndFoundName();
            report_.lostAndFound.table = name;
            sq2::SchemaEntry entry;
            entry.type = sq2::StoredText("table");
            entry.name = entry.tblName = sq2::StoredText(name);
            entry.sql = lost_.CreateStatement(name);
            // This root is allocated after every table has been copied, so the lost-and-found
            // entry comes last in entries_.
            entry.root = writer_.Allocate();
            if (!lost_.Write(writer_, entry.root)) return false;
            entries_.push_back(entry);
        }
        // The schema and header are written in every case, with entries_ in catalog order plus the
        // lost-and-found entry when there is one.
        return sq2::WriteSchemaAndHeader(writer_, entries_, Header());
    }

    SourcePages &pages_;
    PageOwners owners_;
    sq2::PageWriter writer_;
    ScratchSpace &scratch_;
    const SalvageOptions &options_;
    SalvageReport &report_;
    Progress progress_;
    LostAndFound lost_;
    ReachMarks reached_; // the cells every reader handed out
    ReachMarks handed_;  // the cells of one reader
    Catalog catalog_;
    DamagedCells damaged_;
    std::vector<TableState> tables_;
    std::vector<OutsideGroup> groups_;
    std::vector<uint32_t> freeLeaves_;
    std::vector<uint32_t> roots_; // of the catalog's objects in the copy (0: none)
    std::vector<sq2::SchemaEntry> entries_;
    Owner nextOwner_ = kSchemaTree + 1;
    Owner lastTable_ = kSchemaTree;
};

// The byte order of the pages: the one page 1's magic integer gives, unless
// the schema table's root holds cells only in the other one (a magic
// integer written the other way round; the engine then sees a damaged
// page 2, the pages themselves are whole).
sq2::ByteOrder PageOrder(const sq2::PageSource &source, const sq2::ByteOrder &given) {
    // The buffer is zeroed and has room for kPagePad bytes past the page.
    uint8_t page[sq2::kPageSize + sq2::kPagePad] = {};
    if (source.PageCount() < sq2::kSchemaRoot || source.Read(sq2::kSchemaRoot, page) != sq2::kOk) return given;
    sq2::ByteOrder other = given;
    other.big = !given.big;
    uint16_t cells[sq2::kMaxCells];
    int count = 0, otherCount = 0;
    // The given order wins whenever it finds cells. The other order is used only when it finds
    // cells and the given one finds none. A page that is missing or unreadable keeps the given
    // order.
    if (sq2::ParsePage(page, given, cells, count) && count > 0) return given;
    return sq2::ParsePage(page, other, cells, otherCount) && otherCount > 0 ? other : given;
}

// Formats 3 and 4 have the records and keys the salvage knows.
bool FormatReadable(SourcePages &pages) {
    uint8_t page[sq2::kPageSize];
    // An empty or unreadable page 1 counts as readable, so an empty database still goes through
    // Run.
    if (pages.PageCount() == 0 || !pages.Read(1, page)) return true; // an empty database
    const int format = sq2::FileFormatOf(page, pages.Order());
    return format >= kOldestReadableFormat && format <= sq2::kNewestFileFormat;
}

std::optional<std::string> TextOf(const sq2::Outcome &out) {
    if (!out.hasText) return std::nullopt;
    return out.text;
}

} // namespace

// CheckAndRead runs the engine's check, collecting each result row into the report, and hands the
// page source to the callback, which runs the salvage. read stays false when the callback never
// ran or the format is not readable.
SalvageOutcome Salvage(const std::string &source, sq2::PageSink &sink, ScratchSpace &scratch,
                       const SalvageOptions &options, SalvageReport &report) {
    bool read = false, written = false;
    const sq2::FileCheck check = sq2::Database::CheckAndRead(
        source,
        [&](const std::string &row) {
            report.check.rows.push_back(row);
            return true;
        },
        [&](const sq2::PageSource &source, const sq2::ByteOrder &order) {
            SourcePages pages(source, PageOrder(source, order));
            if (!FormatReadable(pages)) return;
            read = true;
            written = Salvager(pages, sink, scratch, options, report).Run();
        });
    report.check.opened = check.opened;
    report.check.openError = TextOf(check.open);
    report.check.execRc = check.exec.rc;
    report.check.execError = TextOf(check.exec);
    if (!read) {
        // The failure names the check's error when the file opened and the open error when it did
        // not. When neither has text, a fixed message is used.
        const std::optional<std::string> why = check.opened ? report.check.execError : report.check.openError;
        report.failure = why.value_or("the file cannot be read as a database");
        return SalvageOutcome::SourceUnreadable;
    }
    // WriteFailed means the source was read but Salvager::Run returned false.
    return written ? SalvageOutcome::Written : SalvageOutcome::WriteFailed;
}

} // namespace salvage
