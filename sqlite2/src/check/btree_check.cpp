// The b-tree check in order; see btree_check.h.
#include "btree_check.h"

namespace sq2 {

int32_t RootNumber(std::string_view text) {
    size_t i = 0;
    bool neg = false;
    if (i < text.size() && text[i] == '-') {
        neg = true;
        ++i;
    } else if (i < text.size() && text[i] == '+') ++i;
    uint32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10u + uint32_t(text[i++] - '0');
    return AsSigned(neg ? 0u - v : v);
}

std::vector<int32_t> RootsOf(const std::vector<std::string> &rootTexts) {
    std::vector<int32_t> roots;
    for (const std::string &t : rootTexts) {
        // Only the bytes before the first 0x00 count; with none, find gives npos and substr keeps
        // the whole text.
        int32_t r = RootNumber(std::string_view(t).substr(0, t.find('\0')));
        // A text that reads as 0 names no tree and is dropped.
        if (r != 0) roots.push_back(r);
    }
    return roots;
}

std::string CheckTreesInOrder(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts,
                              bool &tooLarge, TreeMap *trees, const PageWatch *watch) {
    tooLarge = false;
    if (pageCount == 0) return {};
    // The held-frame count is taken before and after, so a walk that leaves pages held adds a
    // message to the report.
    int heldBefore = cache.HeldFrames();
    TreeChecker c(cache, pageCount);
    // Page owners are recorded only when trees is given and the file has at most kMaxOwnerPages
    // pages.
    const bool mark = trees && pageCount <= kMaxOwnerPages;
    if (mark) trees->owner.assign(pageCount, 0);
    c.MarkPages(mark ? &trees->owner : nullptr, kFreelistMark);
    c.Freelist();
    c.WatchPages(watch);
    uint32_t treeCount = 0;
    TreeWalk walk;
    for (int32_t r : RootsOf(rootTexts)) {
        // Once kMaxMarkedTrees trees are marked, owner is cleared and stays empty for the
        // remaining trees.
        const bool keep = mark && treeCount < kMaxMarkedTrees && !trees->owner.empty();
        if (trees && !keep) trees->owner.clear();
        c.MarkPages(keep ? &trees->owner : nullptr, uint16_t(treeCount + 1));
        c.Tree(uint32_t(r), walk);
        if (trees) {
            trees->foreign = trees->foreign || walk.foreign;
            // emplace keeps the first walk when two stored texts name the same root.
            trees->walked.emplace(uint32_t(r), TreeFacts{std::move(walk), uint16_t(treeCount)});
        }
        ++treeCount;
    }
    c.UnusedPages();
    // A report that outgrew its limit is dropped entirely and only tooLarge is set.
    if (c.Full()) {
        tooLarge = true;
        return {};
    }
    std::string report = c.TakeReport();
    int heldAfter = cache.HeldFrames();
    if (heldAfter > heldBefore)
        report += "\nOutstanding page count goes from " + std::to_string(heldBefore) + " to " +
                  std::to_string(heldAfter) + " during this analysis";
    return report;
}

} // namespace sq2
