// The two-thread b-tree walk; see two_thread_walk.h.
#include "two_thread_walk.h"

#include <atomic>
#include <new>
#include <utility>

#include "contract.h"

namespace sq2 {

namespace {

// A walker's cache only has to hold the walk's path: its answer counts only
// when nothing was found, and then no remembered page state matters.
constexpr int kWalkerFrames = 16;

// One of the two walks: its reader and cache, its reference counts, and
// what it learns of the trees it walks.
struct Walker {
    Walker(const PageCache &main, uint32_t pages, const EntrySums &sums)
        : reader(main, kWalkerFrames), rowCache(*reader.source), rowWorker(rowCache), checker(reader.cache, pages),
          owner(pages, 0), entrySums(sums.Fresh()) {
        rowCache.SetByteOrder(main.GetByteOrder());
        rowCache.SetCapacity(kWalkerFrames);
    }
    ThreadReader reader;
    PageCache rowCache; // for the overflow pages of the rows it keys
    RowSums::Worker rowWorker;
    TreeChecker checker;
    std::vector<uint16_t> owner;
    std::vector<std::pair<size_t, TreeFacts>> ordered; // position in the roots, facts
    EntrySums entrySums;
    uint32_t root = 0; // of the tree being walked
    int table = -1;    // its table in RowSums, or -1
};

// The order the walkers take the roots in: the trees of tables whose rows
// are keyed first (the other thread takes over part of that at the end).
std::vector<size_t> WalkOrder(const std::vector<int32_t> &roots, const RowSums *rowSums) {
    std::vector<size_t> order;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < roots.size(); ++i) {
            const bool first = rowSums && roots[i] > 0 && rowSums->IsTable(uint32_t(roots[i]));
            if (first == (pass == 0)) order.push_back(i);
        }
    return order;
}

// Walks trees on both threads; true when neither walker found anything.
bool WalkBoth(Walker (&walkers)[2], const std::vector<int32_t> &roots, RowSums *rowSums, HelperThread &helper) {
    const std::vector<size_t> order = WalkOrder(roots, rowSums);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&](Walker &w) {
        // Every page entered: the entry sums, and the rows of a table with
        // indices are keyed as its pages are met.
        const PageWatch watch = [&](uint32_t root, const Frame &f) {
            w.entrySums.Watch(root, f);
            if (!rowSums) return;
            if (root != w.root) {
                w.root = root;
                w.table = rowSums->TableOf(root);
            }
            if (w.table >= 0) rowSums->KeyPage(w.rowWorker, w.table, f);
        };
        w.checker.WatchPages(&watch);
        try {
            for (size_t k; !stop && (k = next++) < order.size();) {
                const size_t i = order[k];
                w.checker.MarkPages(&w.owner, uint16_t(i + 1));
                uint64_t cells = 0;
                if (w.checker.Tree(uint32_t(roots[i]), cells)) w.ordered.push_back({i, TreeFacts{cells, uint16_t(i)}});
                if (!w.checker.Silent()) stop = true;
            }
            w.checker.WatchPages(nullptr);
            if (rowSums) rowSums->Drain(w.rowWorker, stop);
        } catch (...) {
            w.checker.WatchPages(nullptr);
            stop = true;
            throw;
        }
    };
    helper.Run([&] { work(walkers[0]); }, [&] { work(walkers[1]); });
    for (Walker &w : walkers)
        if (!w.checker.Silent() || w.reader.cache.HeldFrames() != 0) return false;
    return true;
}

// Against the merged counts of both walkers: no page reached twice, nothing
// from the freelist, no unused page.
bool MergedCountsClean(PageCache &cache, uint32_t pageCount, const Walker (&walkers)[2]) {
    const PageSet &a = walkers[0].checker.Seen(), &b = walkers[1].checker.Seen();
    if (!a.Dense() || !b.Dense()) return false;
    if (a.MeetsFrom(b, 2)) return false; // page 1 is in both from the start
    TreeChecker c(cache, pageCount);
    c.AddSeen(a);
    c.AddSeen(b);
    c.Freelist();
    c.UnusedPages();
    return c.Silent();
}

bool WalkClean(PageCache &cache, uint32_t pageCount, const std::vector<int32_t> &roots, TreeMap &trees,
               EntrySums &entrySums, RowSums *rowSums, HelperThread &helper) {
    Walker walkers[2] = {Walker(cache, pageCount, entrySums), Walker(cache, pageCount, entrySums)};
    if (!WalkBoth(walkers, roots, rowSums, helper) || !MergedCountsClean(cache, pageCount, walkers)) return false;
    trees.owner.assign(pageCount, 0);
    for (uint32_t p = 0; p < pageCount; ++p) {
        SQ2_CONTRACT(walkers[0].owner[p] == 0 || walkers[1].owner[p] == 0); // no page in both walks
        trees.owner[p] = uint16_t(walkers[0].owner[p] | walkers[1].owner[p]);
    }
    for (Walker &w : walkers) {
        for (auto &[i, facts] : w.ordered) trees.ordered[uint32_t(roots[i])] = facts;
        entrySums.Add(w.entrySums);
    }
    return true;
}

} // namespace

bool WalkTreesOnTwoThreads(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts,
                           TreeMap &trees, EntrySums &entrySums, RowSums *rowSums, HelperThread &helper) {
    if (pageCount == 0 || pageCount > kMaxOwnerPages) return false;
    const std::vector<int32_t> roots = RootsOf(rootTexts);
    if (roots.size() < 2 || roots.size() >= UINT16_MAX - 1) return false;
    try {
        if (WalkClean(cache, pageCount, roots, trees, entrySums, rowSums, helper)) return true;
    } catch (const std::bad_alloc &) {
        // no room for the second walk: the check in order needs less
    }
    trees = TreeMap{};
    return false;
}

} // namespace sq2
