// One walk of the b-tree check over a file: reference counts of pages
// 1..N, the freelist, tree walks and the unused pages, with the messages
// they give in the reader's order and texts. btree_check.h runs one in
// order over all the trees; the two-thread walk (check/fast/) runs the
// freelist on one, then one on each thread that starts from the freelist's
// counts, and merges their counts.
//
//   Freelist():    page 1 -> trunks -> leaf page numbers
//   Tree(root):    tree pages in order: cell (overflow chain, key order,
//                  left child), ..., right child; then the page's coverage
//   UnusedPages(): "Page n is never used" for every page not reached
//
// Besides its messages a walk notes what it learns of each tree (TreeWalk:
// its shape, whether its keys are in search order, which pages break that
// order, what its references met), marks which pages each tree and the
// freelist reached first, and can show every page it enters to a watcher.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "page_cache.h"
#include "page_set.h"

namespace sq2 {

// The walk stops descending deeper than this (the subtree shows as never
// used); the reader has no such limit, real files never come near it.
inline constexpr size_t kMaxCheckDepth = 2048;

// Largest report (message bytes) the engine builds. A page count far beyond
// the file (a journal may ask for up to 2^31 pages, all of them then "never
// used") would otherwise make the report, and the time to build it, grow
// without bound; past this size the walk stops and the statement fails with
// "out of memory", as it would once the report no longer fits.
inline constexpr size_t kMaxReportBytes = size_t(16) << 20;

// Shown each page of a tree as the walk enters it (parsed, held), with the
// root of its tree.
using PageWatch = std::function<void(uint32_t root, const Frame &page)>;

// Marks in the page owner map (TreeChecker::MarkPages): a tree's number
// (1 .. kMaxMarkedTrees) for the pages of the tree, with kOverflowMark added
// for the overflow pages of its cells, and kFreelistMark for the freelist's
// pages; 0 for pages nothing reached (or reached while no map was kept).
inline constexpr uint16_t kOverflowMark = 0x8000;
inline constexpr uint16_t kFreelistMark = 0x7FFF;
inline constexpr uint16_t kMaxMarkedTrees = 0x7FFE;

// The pages of a tree whose keys leave search order that a walk lists; a
// tree with more is only said to have many.
inline constexpr size_t kMaxDisorderedPages = 64;

// What a walk met in one tree, besides its messages. A tree whose walk met
// nothing below but key order and page coverage messages (`Regular()`) is
// made of pages that parse, each reached once from the tree, within the
// file; shaped, each of its cells is met exactly once by a cursor's walk.
struct TreeWalk {
    uint64_t cells = 0; // cells the walk met
    size_t depth = 0;   // pages on the longest path from the root
    // Every page that has a right child has a left child in every cell and
    // no cell of a page without one has one, no page but an empty leaf root
    // is empty, and no path is longer than a cursor goes (kMaxCursorDepth).
    bool shaped = true;
    // Every key lies above the one before it and below the bound from above
    // (with `shaped`: the tree is in search order).
    bool ordered = true;
    // Pages where the order breaks (a key not above the one before it or not
    // below the bound from above); `manyDisordered` past kMaxDisorderedPages.
    std::vector<uint32_t> disordered;
    bool manyDisordered = false;
    // A message other than key order, page coverage and the references
    // below (foreign, sharedInside, claimed).
    bool irregular = false;
    // A page that could not be read or parsed, a page number outside the
    // file, an overflow chain that leads where the walk did not follow, or
    // pages below the depth limit (the walk stops there unheard).
    bool broken = false;
    // A reference to a page that another tree, or page 1, reached first (or
    // that the walk cannot tell: no owner map).
    bool foreign = false;
    // A child pointer to a page this tree had reached already.
    bool sharedInside = false;
    // Tree pages (the root, or a child) the freelist reached first: the walk
    // does not go below them.
    std::vector<uint32_t> claimed;

    bool Regular() const { return RegularBesideClaimed() && claimed.empty(); }
    bool RegularBesideClaimed() const { return !irregular && !broken && !foreign && !sharedInside; }
    bool InSearchOrder() const { return Regular() && shaped && ordered; }
};

class TreeChecker {
public:
    TreeChecker(PageCache &cache, uint32_t pages);
    // A walk that starts from the counts of another walk of the same file
    // (the freelist's, `base`, which must outlive it): its pages count as
    // reached, by the freelist.
    TreeChecker(PageCache &cache, uint32_t pages, const PageSet &base);
    ~TreeChecker();
    TreeChecker(const TreeChecker &) = delete;
    TreeChecker &operator=(const TreeChecker &) = delete;

    // Walks the freelist from page 1's fields.
    void Freelist();
    // Walks the tree of `root`; `walk` receives what it met.
    void Tree(uint32_t root, TreeWalk &walk);
    // Every page of the trees walked from now on, once parsed, is shown to
    // `watch` (when set) with the root of its tree.
    void WatchPages(const PageWatch *watch) { watch_ = watch; }
    // Pages reached from now on are marked with `id` (when `owner` is set):
    // the pages of a tree and its overflow pages (see kOverflowMark), or
    // kFreelistMark for the freelist.
    void MarkPages(std::vector<uint16_t> *owner, uint16_t id) {
        owner_ = owner;
        ownerId_ = id;
    }
    // Reports the pages 1..N that nothing reached.
    void UnusedPages();
    std::string TakeReport() { return std::move(report_); }
    bool Full() const { return full_; }
    // No message so far.
    bool Silent() const { return report_.empty() && !full_; }
    const PageSet &Seen() const { return seen_; }
    // Counts the pages another checker of the same file reached (both may
    // have started from the same `base`, the pages they share).
    void AddSeen(const PageSet &other, const PageSet *base = nullptr) {
        if (seen_.Dense() && other.Dense() && (!base || base->Dense())) {
            seen_.AddAll(other, base);
            return;
        }
        for (uint32_t p = 1; p <= pageCount_; ++p)
            if (other.Has(p)) seen_.Add(p);
    }

private:
    // Where a message comes from, a cell's key where it lies, a page on the
    // walk's path, the bounds of a subtree's keys (tree_checker.cpp).
    struct Where;
    struct KeyRef;
    struct Level;
    struct Bounds;

    // Appends LF + message to the report, unless that makes it too large.
    template <class Body>
    void Emit(Body &&body) {
        if (full_) return;
        size_t before = report_.size();
        report_ += '\n';
        body(report_);
        bytes_ += report_.size() - before;
        if (bytes_ > kMaxReportBytes) {
            full_ = true;
            report_.resize(before);
        }
    }
    void Msg(const Where &where, const std::string &text);
    // What a reference leads to: a tree page (root or child), an overflow
    // page, or a page of the freelist (a trunk or a leaf).
    enum class RefKind { Tree, Overflow, Freelist };
    bool CountReference(uint32_t p, const Where &ctx, RefKind kind);
    // Notes in the current tree's TreeWalk what a reference to a page
    // reached before means.
    void NoteSecondReference(uint32_t p, RefKind kind);
    void NoteDisordered(uint32_t p);
    void WalkList(uint32_t first, int32_t expected, const Where &ctx, bool isFreelist);
    void Enter(uint32_t p, Frame *parent, const Where &ctx, const Bounds &b);
    // Notes whether a parsed page keeps the tree in shape.
    void CheckShape(const Frame *f, bool isRoot);
    void StepCell(Level &l);
    // Compares two cell keys as CompareKeys does; with `aside`, key bytes on
    // overflow pages are read through a cache of the walk's own, not the
    // session's.
    int Compare(const KeyRef &a, const KeyRef &b, bool aside = false);
    int CompareFar(const KeyRef &a, const KeyRef &b, bool aside);
    void Coverage(Frame *f);

    PageCache &cache_;
    uint32_t pageCount_;
    PageSet seen_;
    std::string report_; // LF + message, for every message
    size_t bytes_ = 0;
    bool full_ = false;
    std::vector<Level> stack_;
    TreeWalk *walk_ = nullptr; // of the current tree; null outside Tree()
    const PageSet *base_ = nullptr;
    std::vector<uint16_t> *owner_ = nullptr;
    uint16_t ownerId_ = 0;
    static constexpr int kAsideFrames = 4;
    std::unique_ptr<ThreadReader> aside_; // made on first use
    uint32_t root_ = 0;                   // of the current tree
    const PageWatch *watch_ = nullptr;
};

} // namespace sq2
