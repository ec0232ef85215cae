// The index pass's first try, from sums of fingerprints; see fingerprint_pass.h.
#include <algorithm>
#include <atomic>

#include "btree_page.h"
#include "contract.h"
#include "fingerprint_pass.h"
#include "page_sums.h"
#include "payload.h"
#include "row_key.h"

namespace sq2 {

namespace {

// Each thread takes this many pages at a time (in file order), so that
// both stay busy to the end whatever the pages hold. Below
// CheckPaths::twoThreadPages pages one thread does it all.
constexpr size_t kTurnPages = 32;

// The role of a page of the table's rows (other pages: their index tree).
constexpr uint32_t kRowsRole = UINT32_MAX;

} // namespace

bool FingerprintPass::SumEntries(Scanner &scanner, FingerprintSum &sum) {
    for (int i = 0; i < scanner.cellCount; ++i) {
        uint32_t len = 0;
        const uint8_t *key = scanner.CellKey(i, scanner.entry, len);
        if (!key) return false;
        sum.Add(Fingerprint(key, len, kSumSeed));
    }
    return true;
}

bool FingerprintPass::SumRows(Scanner &scanner, const TableInfo &t, FingerprintSum *sums) const {
    return SumRowKeys(scanner.cache, scanner.page, scanner.cells, scanner.cellCount, schema_.format, schema_.Indices(),
                      t, sums, scanner.scratch);
}

// What the first try reads and what it has already: the index trees (two
// positions may name one) and each position's tree, the sums the b-tree
// check took, and the pages to add up here. Sums go one per index tree,
// then one per index position.
struct FingerprintPass::SumPlan {
    std::vector<uint16_t> treeOwners;                     // the index trees' marks in TreeMap::owner
    std::vector<uint32_t> treeOf;                         // index position -> index tree
    std::vector<const FingerprintSum *> walked;           // index tree -> the check's sum, or null
    const std::vector<FingerprintSum> *rowSums = nullptr; // the rows' sums, or null
    // The pages to read and what they hold: the table's rows (kRowsRole) or
    // the entries of index tree `role`.
    struct Page {
        uint32_t page;
        uint32_t role;
    };
    std::vector<Page> pages;
};

bool FingerprintPass::PlanSums(const TableInfo &t, SumPlan &plan) const {
    const auto &indices = schema_.Indices();
    const size_t m = t.indices.size();
    const uint64_t rows = CellsOf(t.root);
    plan.treeOf.assign(m, 0);
    for (size_t j = 0; j < m; ++j) {
        const int32_t root = indices[size_t(t.indices[j])].root;
        if (root == 0 || root == t.root || CellsOf(root) != rows) return false;
        const uint16_t owner = OwnerOf(root);
        auto it = std::find(plan.treeOwners.begin(), plan.treeOwners.end(), owner);
        plan.treeOf[j] = uint32_t(it - plan.treeOwners.begin());
        if (it == plan.treeOwners.end()) plan.treeOwners.push_back(owner);
    }
    // The b-tree check has added up the entries of most index trees, and on a
    // large file the rows' keys as well (row_sums.h); the pages of the others
    // are read here.
    plan.rowSums = rowSums_ ? rowSums_->SumsOf(t) : nullptr;
    plan.walked.assign(plan.treeOwners.size(), nullptr);
    if (entrySums_)
        for (size_t j = 0; j < m; ++j)
            plan.walked[plan.treeOf[j]] = entrySums_->SumOf(uint32_t(indices[size_t(t.indices[j])].root));
    const uint16_t tableOwner = OwnerOf(t.root);
    for (uint32_t p = 1; p <= uint32_t(trees_.owner.size()); ++p) {
        const uint16_t owner = trees_.owner[p - 1];
        if (owner == 0) continue;
        if (owner == tableOwner) {
            if (!plan.rowSums) plan.pages.push_back({p, kRowsRole});
            continue;
        }
        auto it = std::find(plan.treeOwners.begin(), plan.treeOwners.end(), owner);
        if (it != plan.treeOwners.end() && !plan.walked[size_t(it - plan.treeOwners.begin())])
            plan.pages.push_back({p, uint32_t(it - plan.treeOwners.begin())});
    }
    return true;
}

bool FingerprintPass::ReadSums(const TableInfo &t, const SumPlan &plan) {
    const size_t m = t.indices.size();
    const size_t trees = plan.treeOwners.size();
    const std::vector<SumPlan::Page> &pages = plan.pages;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&](Scanner &scanner) {
        scanner.sums.assign(trees + m, FingerprintSum{});
        for (size_t at; !failed && (at = next.fetch_add(kTurnPages)) < pages.size();) {
            const size_t end = std::min(at + kTurnPages, pages.size());
            for (size_t i = at; i < end; ++i) {
                const SumPlan::Page &sp = pages[i];
                const bool ok = scanner.ReadPage(sp.page) &&
                                (sp.role == kRowsRole ? SumRows(scanner, t, scanner.sums.data() + trees)
                                                      : SumEntries(scanner, scanner.sums[sp.role]));
                if (!ok) {
                    failed = true;
                    return;
                }
            }
        }
    };
    if (pages.size() < paths_.twoThreadPages) {
        work(mainScanner_);
    } else {
        Scanner &other = HelperScanner();
        helperThread_.Run([&] { work(mainScanner_); }, [&] { work(other); });
        SQ2_CONTRACT(mainScanner_.sums.size() == trees + m && other.sums.size() == trees + m);
        if (!failed)
            for (size_t k = 0; k < trees + m; ++k) mainScanner_.sums[k].Add(other.sums[k]);
    }
    return !failed;
}

bool FingerprintPass::SumsAgree(const TableInfo &t) {
    SumPlan plan;
    if (!PlanSums(t, plan) || !ReadSums(t, plan)) return false;
    const size_t m = t.indices.size();
    const size_t trees = plan.treeOwners.size();
    std::vector<FingerprintSum> &sums = mainScanner_.sums;
    for (size_t k = 0; k < trees; ++k)
        if (plan.walked[k]) sums[k] = *plan.walked[k];
    if (plan.rowSums)
        for (size_t j = 0; j < m; ++j) sums[trees + j] = (*plan.rowSums)[j];
    for (size_t j = 0; j < m; ++j)
        if (!(sums[trees + j] == sums[plan.treeOf[j]])) return false;
    return true;
}

} // namespace sq2
