// The two-thread b-tree walk; see two_thread_walk.h.
#include "two_thread_walk.h"

#include <atomic>
#include <new>
#include <utility>

#include "contract.h"

namespace sq2 {

namespace {

// A walker's cache only has to hold the walk's path: its answer counts only
// when no page is reached by another walk, and then no remembered page
// state of another tree matters.
constexpr int kWalkerFrames = 16;

// What the walk learnt of one tree: its place in the roots, where its
// messages lie in its walker's report, and its facts.
struct WalkedTree {
    size_t i;
    size_t from, to;
    TreeWalk walk;
};

// One of the two walks: its reader and cache, its reference counts, and
// what it learns of the trees it walks.
struct Walker {
    Walker(const PageCache &main, uint32_t pages, const PageSet &freelist, const EntrySums &sums)
        : reader(main, kWalkerFrames), rowCache(*reader.source), rowWorker(rowCache),
          checker(reader.cache, pages, freelist), owner(pages, 0), entrySums(sums.Fresh()) {
        rowCache.SetByteOrder(main.GetByteOrder());
        rowCache.SetCapacity(kWalkerFrames);
    }
    ThreadReader reader;
    PageCache rowCache; // for the overflow pages of the rows it keys
    RowSums::Worker rowWorker;
    TreeChecker checker;
    std::vector<uint16_t> owner;
    std::vector<WalkedTree> trees;
    std::string report; // the messages of its trees, one after the other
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

// Walks one tree; false when the walk cannot give the check's report (a
// reference to another tree's page, a report too large).
bool WalkTree(Walker &w, size_t i, int32_t root) {
    w.checker.MarkPages(&w.owner, uint16_t(i + 1));
    WalkedTree tree{i, w.report.size(), 0, {}};
    w.checker.Tree(uint32_t(root), tree.walk);
    w.report += w.checker.TakeReport();
    tree.to = w.report.size();
    const bool usable = !w.checker.Full() && !tree.walk.foreign;
    w.trees.push_back(std::move(tree));
    return usable;
}

// Walks trees on both threads; true when both walks can give the report.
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
            for (size_t k; !stop && (k = next++) < order.size();)
                if (!WalkTree(w, order[k], roots[order[k]])) stop = true;
            w.checker.WatchPages(nullptr);
            if (rowSums) rowSums->Drain(w.rowWorker, stop);
        } catch (...) {
            w.checker.WatchPages(nullptr);
            stop = true;
            throw;
        }
    };
    helper.Run([&] { work(walkers[0]); }, [&] { work(walkers[1]); });
    if (stop) return false;
    for (Walker &w : walkers)
        if (w.reader.cache.HeldFrames() != 0) return false;
    return true;
}

// The report: the freelist's messages, each tree's in the roots' order,
// then the unused pages of the merged counts; false when a page beyond the
// freelist's was reached by both walks, or the report is too large.
bool Report(PageCache &cache, uint32_t pageCount, const PageSet &freelist, const Walker (&walkers)[2], size_t trees,
            std::string &report) {
    const PageSet &a = walkers[0].checker.Seen(), &b = walkers[1].checker.Seen();
    if (!a.Dense() || !b.Dense() || !freelist.Dense()) return false;
    if (a.MeetsFrom(b, 2, &freelist)) return false; // page 1 is in both from the start
    TreeChecker merged(cache, pageCount, a);
    merged.AddSeen(b, &freelist);
    merged.UnusedPages();
    if (merged.Full()) return false;
    // Each root's messages: its walker's report and the tree's place in it.
    std::vector<std::pair<const std::string *, const WalkedTree *>> byRoot(trees, {nullptr, nullptr});
    size_t bytes = report.size();
    for (const Walker &w : walkers)
        for (const WalkedTree &t : w.trees) {
            byRoot[t.i] = {&w.report, &t};
            bytes += t.to - t.from;
        }
    const std::string unused = merged.TakeReport();
    if (bytes + unused.size() > kMaxReportBytes) return false;
    for (const auto &[text, tree] : byRoot) {
        SQ2_CONTRACT(tree != nullptr); // every root was walked
        report.append(*text, tree->from, tree->to - tree->from);
    }
    report += unused;
    return true;
}

// What the walks learnt: which tree (or the freelist) reached each page
// first, and each tree's facts.
void Learn(const PageSet &freelist, uint32_t pageCount, const std::vector<int32_t> &roots, Walker (&walkers)[2],
           TreeMap &trees) {
    trees.owner.assign(pageCount, 0);
    for (uint32_t p = 0; p < pageCount; ++p) {
        SQ2_CONTRACT(walkers[0].owner[p] == 0 || walkers[1].owner[p] == 0); // no page in both walks
        trees.owner[p] = uint16_t(walkers[0].owner[p] | walkers[1].owner[p]);
    }
    freelist.ForEach(2, [&](uint32_t p) {
        if (p <= pageCount) trees.owner[p - 1] = kFreelistMark;
    });
    for (Walker &w : walkers)
        for (WalkedTree &t : w.trees)
            trees.walked.emplace(uint32_t(roots[t.i]), TreeFacts{std::move(t.walk), uint16_t(t.i)});
}

bool WalkAll(PageCache &cache, uint32_t pageCount, const std::vector<int32_t> &roots, TreeMap &trees,
             EntrySums &entrySums, RowSums *rowSums, HelperThread &helper, std::string &report) {
    TreeChecker first(cache, pageCount);
    first.Freelist();
    if (first.Full()) return false;
    report = first.TakeReport();
    const PageSet &freelist = first.Seen();
    Walker walkers[2] = {Walker(cache, pageCount, freelist, entrySums), Walker(cache, pageCount, freelist, entrySums)};
    if (!WalkBoth(walkers, roots, rowSums, helper) ||
        !Report(cache, pageCount, freelist, walkers, roots.size(), report))
        return false;
    Learn(freelist, pageCount, roots, walkers, trees);
    for (Walker &w : walkers) entrySums.Add(w.entrySums);
    return true;
}

} // namespace

bool WalkTreesOnTwoThreads(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts,
                           TreeMap &trees, EntrySums &entrySums, RowSums *rowSums, HelperThread &helper,
                           std::string &report) {
    if (pageCount == 0 || pageCount > kMaxOwnerPages) return false;
    const std::vector<int32_t> roots = RootsOf(rootTexts);
    if (roots.size() < 2 || roots.size() > kMaxMarkedTrees) return false;
    try {
        if (WalkAll(cache, pageCount, roots, trees, entrySums, rowSums, helper, report)) return true;
    } catch (const std::bad_alloc &) {
        // no room for the second walk: the check in order needs less
    }
    trees = TreeMap{};
    report.clear();
    return false;
}

} // namespace sq2
