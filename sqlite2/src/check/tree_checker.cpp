// One walk of the b-tree check; see tree_checker.h.
#include "tree_checker.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "btree_page.h"
#include "contract.h"
#include "cursor.h"
#include "page_coverage.h"
#include "page_parse.h"
#include "payload.h"

namespace sq2 {

// Where a message comes from; turned into its text prefix only when a
// message is actually made (the walk passes one for every cell).
struct TreeChecker::Where {
    enum Kind { kFixed, kCell, kRightChild, kTreePage } kind = kFixed;
    const char *fixed = "";
    uint32_t page = 0;
    int cell = 0;

    static Where Text(const char *t) { return {kFixed, t, 0, 0}; }
    static Where CellOf(uint32_t p, int c) { return {kCell, "", p, c}; }
    static Where RightChildOf(uint32_t p) { return {kRightChild, "", p, 0}; }
    static Where TreePage(uint32_t p) { return {kTreePage, "", p, 0}; }

    std::string Str() const {
        std::string pg = std::to_string(AsSigned(page));
        switch (kind) {
        case kCell: return "On page " + pg + " cell " + std::to_string(cell) + ": ";
        case kRightChild: return "On page " + pg + " at right child: ";
        case kTreePage: return "On tree page " + pg + ": ";
        case kFixed: break;
        }
        return fixed;
    }
};

// A cell's key where it lies: a cell of a frame that stays held while the
// key is in use (the frames on the walk's path), with the cell's sizes.
struct TreeChecker::KeyRef {
    const Frame *frame = nullptr;
    int off = 0;
    uint32_t keySize = 0;
    uint32_t payload = 0;
};
struct TreeChecker::Level {
    Frame *frame;
    int next; // next cell; cellCount = right child; cellCount+1 = done
    bool hasPrev;
    KeyRef prev;
    bool pending; // the cell key below becomes prev after its subtree
    KeyRef key;
    bool hasUpper; // every key of the page's subtree must be below `upper`
    KeyRef upper;
};
struct TreeChecker::Bounds {
    bool hasLower;
    KeyRef lower;
    bool hasUpper;
    KeyRef upper;
};

TreeChecker::TreeChecker(PageCache &cache, uint32_t pages) : cache_(cache), pageCount_(pages), seen_(pages) {
    if (pages >= 1) seen_.Add(1);
}

TreeChecker::TreeChecker(PageCache &cache, uint32_t pages, const PageSet &base)
    : cache_(cache), pageCount_(pages), seen_(base), base_(&base) {}

TreeChecker::~TreeChecker() = default;

void TreeChecker::Msg(const Where &where, const std::string &text) {
    Emit([&](std::string &r) {
        r += where.Str();
        r += text;
    });
}

bool TreeChecker::CountReference(uint32_t p, const Where &ctx, RefKind kind) {
    if (p == 0) return false;
    int32_t sp = AsSigned(p);
    if (sp < 0 || p > pageCount_) {
        Msg(ctx, "invalid page number " + std::to_string(sp));
        if (walk_ && kind != RefKind::Freelist) walk_->irregular = walk_->broken = true;
        return false;
    }
    if (seen_.Has(p)) {
        Msg(ctx, "2nd reference to page " + std::to_string(sp));
        NoteSecondReference(p, kind);
        return false;
    }
    seen_.Add(p);
    if (owner_) {
        SQ2_CONTRACT(p <= owner_->size());
        (*owner_)[p - 1] = kind == RefKind::Overflow ? uint16_t(ownerId_ | kOverflowMark) : ownerId_;
    }
    return true;
}

void TreeChecker::NoteSecondReference(uint32_t p, RefKind kind) {
    if (!walk_ || kind == RefKind::Freelist) return;
    const uint16_t mark = owner_ ? (*owner_)[p - 1] : 0;
    const bool freelist = (base_ && base_->Has(p)) || mark == kFreelistMark;
    // This tree's page: for an overflow chain, any page of the tree; for a
    // tree page, a page of the tree's own (not one of its overflow pages).
    const bool own = !freelist && mark != 0 &&
                     (kind == RefKind::Overflow ? uint16_t(mark & ~kOverflowMark) == ownerId_ : mark == ownerId_);
    if (!freelist && !own) walk_->foreign = true; // another tree's page, page 1, or unknown
    if (kind == RefKind::Overflow) {
        walk_->irregular = walk_->broken = true; // the rest of the chain is read past the walk's view
    } else if (freelist) {
        walk_->claimed.push_back(p); // not gone below
    } else if (own) {
        walk_->sharedInside = true;
    }
}

void TreeChecker::NoteDisordered(uint32_t p) {
    walk_->ordered = false;
    std::vector<uint32_t> &pages = walk_->disordered;
    if (!pages.empty() && pages.back() == p) return;
    if (pages.size() < kMaxDisorderedPages) pages.push_back(p);
    else walk_->manyDisordered = true;
}

void TreeChecker::WalkList(uint32_t first, int32_t expected, const Where &ctx, bool isFreelist) {
    const ByteOrder &bo = cache_.GetByteOrder();
    uint32_t p = first;
    int32_t remaining = expected;
    while (remaining > 0 && !full_) {
        remaining = int32_t(uint32_t(remaining) - 1u);
        if (AsSigned(p) < 1) {
            Msg(ctx, std::to_string(int64_t(remaining) + 1) + " pages missing from overflow list");
            if (walk_ && !isFreelist) {
                walk_->irregular = true;
                if (p != 0) walk_->broken = true; // a page number past 2^31: reading it may fail
            }
            return;
        }
        if (!CountReference(p, ctx, isFreelist ? RefKind::Freelist : RefKind::Overflow)) return;
        Frame *f = nullptr;
        if (cache_.Get(p, f) != kOk) {
            Msg(ctx, "failed to get page " + std::to_string(AsSigned(p)));
            if (walk_ && !isFreelist) walk_->irregular = walk_->broken = true;
            return;
        }
        if (isFreelist) {
            int32_t count = AsSigned(bo.U32(f->data + kTrunkCount));
            int32_t visit = count > kTrunkSlots ? kTrunkSlots : count;
            for (int32_t i = 0; i < visit; ++i)
                CountReference(bo.U32(f->data + kTrunkLeaves + 4 * i), ctx, RefKind::Freelist);
            remaining = int32_t(uint32_t(remaining) - uint32_t(count));
        }
        p = bo.U32(f->data + kOvflNext);
        cache_.Release(f);
    }
}

void TreeChecker::Freelist() {
    Frame *one = nullptr;
    if (cache_.Get(1, one) != kOk) return;
    const ByteOrder &bo = cache_.GetByteOrder();
    uint32_t first = bo.U32(one->data + kFreelistFirst);
    int32_t count = AsSigned(bo.U32(one->data + kFreelistCount));
    cache_.Release(one);
    WalkList(first, count, Where::Text("Main freelist: "), true);
}

// Inlined into Enter, its one caller: it runs for every page.
[[gnu::always_inline]] inline void TreeChecker::CheckShape(const Frame *f, bool isRoot) {
    const ByteOrder &bo = cache_.GetByteOrder();
    bool interior = RightChild(f->data, bo) != 0;
    bool &shaped = walk_->shaped;
    if (ParseOf(*f).cellCount == 0 && (!isRoot || interior)) shaped = false;
    for (int i = 0; i < ParseOf(*f).cellCount && shaped; ++i)
        if ((CellAt(f->data, ParseOf(*f).cells[i], bo).leftChild != 0) != interior) shaped = false;
}

void TreeChecker::Enter(uint32_t p, Frame *parent, const Where &ctx, const Bounds &b) {
    if (p == 0) return;
    if (stack_.size() >= kMaxCheckDepth) { // the pages below show as never used
        walk_->broken = true;
        return;
    }
    if (!CountReference(p, ctx, RefKind::Tree)) return;
    Where here = Where::TreePage(p);
    Frame *f = nullptr;
    Rc rc = cache_.Get(p, f);
    if (rc != kOk) {
        Msg(here, "unable to get the page. error code=" + std::to_string(int(rc)));
        walk_->irregular = walk_->broken = true;
        return;
    }
    if (!ParseFrame(cache_, f, parent)) {
        Msg(here, "initPage() returns error code 11");
        walk_->irregular = walk_->broken = true;
        cache_.Release(f);
        return;
    }
    CheckShape(f, parent == nullptr);
    if (stack_.size() + 1 > walk_->depth) walk_->depth = stack_.size() + 1;
    if (watch_) (*watch_)(root_, *f);
    stack_.emplace_back();
    Level &l = stack_.back();
    l.frame = f;
    l.next = 0;
    l.hasPrev = b.hasLower;
    l.prev = b.lower;
    l.pending = false;
    l.hasUpper = b.hasUpper;
    l.upper = b.upper;
}

// Inlined into its callers, which run for every cell and every page; keys
// that go on overflow pages take CompareFar.
[[gnu::always_inline]] inline int TreeChecker::Compare(const KeyRef &a, const KeyRef &b, bool aside) {
    const uint32_t common = std::min(a.keySize, b.keySize);
    const uint32_t sa = uint32_t(a.off) + kCellHeader, sb = uint32_t(b.off) + kCellHeader;
    if (a.payload <= uint32_t(kMaxLocal) && b.payload <= uint32_t(kMaxLocal) && sa + common <= uint32_t(kPageSize) &&
        sb + common <= uint32_t(kPageSize)) {
        if (a.keySize == 4 && b.keySize == 4) { // table keys: a row id each
            const uint32_t x = ReadBE32(a.frame->data + sa), y = ReadBE32(b.frame->data + sb);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        int c = common ? std::memcmp(a.frame->data + sa, b.frame->data + sb, common) : 0;
        if (c != 0) return c;
        return a.keySize < b.keySize ? -1 : a.keySize > b.keySize ? 1 : 0;
    }
    return CompareFar(a, b, aside);
}

int TreeChecker::CompareFar(const KeyRef &a, const KeyRef &b, bool aside) {
    const ByteOrder &bo = cache_.GetByteOrder();
    if (!aside) return CompareKeys(cache_, PayloadOf(*a.frame, a.off, bo), PayloadOf(*b.frame, b.off, bo));
    if (!aside_) aside_ = std::make_unique<ThreadReader>(cache_, kAsideFrames);
    return CompareKeys(aside_->cache, PayloadOf(*a.frame, a.off, bo), PayloadOf(*b.frame, b.off, bo));
}

// Inlined into the walk's loop, its one caller: it runs for every cell.
[[gnu::always_inline]] inline void TreeChecker::StepCell(Level &l) {
    Frame *f = l.frame;
    const ByteOrder &bo = cache_.GetByteOrder();
    int i = l.next++;
    ++walk_->cells;
    CellInfo ci = CellAt(f->data, ParseOf(*f).cells[i], bo);
    Where ctx = Where::CellOf(f->pgno, i);
    if (ci.payload > uint32_t(kMaxLocal)) WalkList(ci.overflow, int32_t(OverflowPages(ci.payload)), ctx, false);
    l.key = KeyRef{f, ParseOf(*f).cells[i], ci.keySize, ci.payload};
    if (l.hasPrev && Compare(l.prev, l.key) >= 0) {
        Msg(ctx, "Key is out of order");
        NoteDisordered(f->pgno);
    }
    l.pending = true;
    // `l` may move when the child is pushed; the bounds are copied first.
    if (ci.leftChild != 0) Enter(ci.leftChild, f, ctx, Bounds{l.hasPrev, l.prev, true, l.key});
}

void TreeChecker::Tree(uint32_t root, TreeWalk &walk) {
    walk = TreeWalk{};
    walk_ = &walk;
    root_ = root;
    Enter(root, nullptr, Where::Text("List of tree roots: "), Bounds{false, {}, false, {}});
    const ByteOrder &bo = cache_.GetByteOrder();
    while (!stack_.empty()) {
        if (full_) { // the report is given up: just let go of the walk's pages
            cache_.Release(stack_.back().frame);
            stack_.pop_back();
            continue;
        }
        Level &l = stack_.back();
        if (l.pending) {
            l.prev = l.key;
            l.hasPrev = true;
            l.pending = false;
        }
        Frame *f = l.frame;
        if (l.next < ParseOf(*f).cellCount) {
            StepCell(l);
            continue;
        }
        if (l.next == ParseOf(*f).cellCount) {
            ++l.next;
            Where ctx = Where::RightChildOf(f->pgno);
            Enter(RightChild(f->data, bo), f, ctx, Bounds{l.hasPrev, l.prev, l.hasUpper, l.upper});
            continue;
        }
        // The reader checks keys only against the cell before them; search
        // order also needs the page's last key below the bound from above.
        // The reader makes no such comparison, so its overflow pages are read
        // aside: the walk's cache sees the reads of the reader's walk alone.
        if (l.hasUpper && ParseOf(*f).cellCount > 0 && Compare(l.prev, l.upper, true) >= 0) NoteDisordered(f->pgno);
        Coverage(f);
        stack_.pop_back();
        cache_.Release(f);
    }
    if (walk.depth > size_t(kMaxCursorDepth)) walk.shaped = false; // a cursor cannot go that deep
    walk_ = nullptr;
}

void TreeChecker::Coverage(Frame *f) {
    if (ParseOf(*f).tiled) return; // the usual page: its parse saw every byte used once
    int at = 0;
    bool unused = false;
    if (!FirstMisuse(f->data, cache_.GetByteOrder(), at, unused)) return;
    Msg(Where::Text(""), std::string(unused ? "Unused space at byte " : "Multiple uses for byte ") +
                             std::to_string(at) + " of page " + std::to_string(AsSigned(f->pgno)));
}

void TreeChecker::UnusedPages() {
    for (uint32_t p = seen_.NextMissing(1, pageCount_); p <= pageCount_ && !full_;
         p = seen_.NextMissing(p + 1, pageCount_))
        Emit([&](std::string &r) {
            char num[16];
            auto res = std::to_chars(num, num + sizeof num, AsSigned(p));
            r += "Page ";
            r.append(num, res.ptr);
            r += " is never used";
        });
}

} // namespace sq2
