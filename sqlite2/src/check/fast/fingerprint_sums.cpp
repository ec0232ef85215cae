// The sums that narrow the fingerprint pass down, bucket by bucket; see
// fingerprint_pass.h.
#include <algorithm>
#include <atomic>

#include "btree_page.h"
#include "contract.h"
#include "fingerprint_pass.h"
#include "fingerprint_pass_state.h"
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

bool FingerprintPass::SumEntries(Scanner &scanner, BucketSums &sum) {
    for (int i = 0; i < scanner.cellCount; ++i) {
        uint32_t len = 0;
        const uint8_t *key = scanner.CellKey(i, scanner.entry, len);
        if (!key) return false;
        sum.Add(Fingerprint(key, len, kSumSeed), KeyTail(key, len));
    }
    return true;
}

bool FingerprintPass::SumRows(Scanner &scanner, const TableInfo &t, BucketSums *sums) const {
    // A row that cannot be keyed is looked up for every index: the lookups
    // then fail there, or find what the row-by-row pass finds.
    return SumRowKeys(scanner.cache, scanner.page, scanner.cells, scanner.cellCount, schema_.format, schema_.Indices(),
                      t, sums, scanner.scratch, &scanner.unkeyed, limits_.keptMisses / 2);
}

// What the sums are made of: the check's sums of each index tree (null where
// it took none) and of the rows (null when it took none), and the pages to
// add up here. Sums go one per index tree (in the order of Plan::served),
// then one per index position.
struct FingerprintPass::SumPlan {
    std::vector<const BucketSums *> walked;           // index tree -> the check's sum, or null
    const std::vector<BucketSums> *rowSums = nullptr; // the rows' sums, or null
    // The pages to read and what they hold: the table's rows (kRowsRole) or
    // the entries of index tree `role`.
    struct Page {
        uint32_t page;
        uint32_t role;
    };
    std::vector<Page> pages;
};

void FingerprintPass::PlanSums(const TableInfo &t, SumPlan &plan) const {
    // The b-tree check has added up the entries of most index trees, and on a
    // large file the rows' keys as well (row_sums.h); the pages of the others
    // are read here, and those below tree pages the freelist claimed, which
    // the check did not walk.
    plan.rowSums = rowSums_ ? rowSums_->SumsOf(t) : nullptr;
    const std::vector<Served> &served = plan_->served;
    plan.walked.assign(served.size(), nullptr);
    if (entrySums_)
        for (size_t k = 0; k < served.size(); ++k) plan.walked[k] = entrySums_->SumOf(uint32_t(served[k].root));
    const uint16_t tableOwner = OwnerOf(t.root);
    for (uint32_t p = 1; p <= uint32_t(trees_.owner.size()); ++p) {
        const uint16_t owner = trees_.owner[p - 1];
        if (owner == 0) continue;
        if (owner == tableOwner) {
            if (!plan.rowSums) plan.pages.push_back({p, kRowsRole});
            continue;
        }
        auto it = std::find_if(served.begin(), served.end(), [&](const Served &s) { return s.owner == owner; });
        if (it != served.end() && !plan.walked[size_t(it - served.begin())])
            plan.pages.push_back({p, uint32_t(it - served.begin())});
    }
    if (const DamageReach::Claimed *claimed = reach_.ClaimedOf(t.root))
        for (uint32_t p : claimed->pages) plan.pages.push_back({p, kRowsRole});
    for (size_t k = 0; k < served.size(); ++k)
        if (const DamageReach::Claimed *claimed = reach_.ClaimedOf(served[k].root))
            for (uint32_t p : claimed->pages) plan.pages.push_back({p, uint32_t(k)});
}

bool FingerprintPass::ReadSums(const TableInfo &t, const SumPlan &plan) {
    const size_t m = t.indices.size();
    const size_t trees = plan_->served.size();
    const std::vector<SumPlan::Page> &pages = plan.pages;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&](Scanner &scanner) {
        scanner.sums.assign(trees + m, BucketSums(buckets_));
        scanner.unkeyed.clear();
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
        work(*mainScanner_);
    } else {
        Scanner &other = HelperScanner();
        helperThread_.Run([&] { work(*mainScanner_); }, [&] { work(other); });
        SQ2_CONTRACT(mainScanner_->sums.size() == trees + m && other.sums.size() == trees + m);
        if (!failed) {
            for (size_t k = 0; k < trees + m; ++k) mainScanner_->sums[k].Add(other.sums[k]);
            mainScanner_->unkeyed.insert(mainScanner_->unkeyed.end(), other.unkeyed.begin(), other.unkeyed.end());
        }
    }
    return !failed;
}

bool FingerprintPass::FindDifferences(const TableInfo &t) {
    SumPlan plan;
    PlanSums(t, plan);
    if (!ReadSums(t, plan)) return false;
    const size_t m = t.indices.size();
    const size_t trees = plan_->served.size();
    std::vector<BucketSums> &sums = mainScanner_->sums;
    for (size_t k = 0; k < trees; ++k) {
        if (plan.walked[k]) sums[k].Add(*plan.walked[k]);
        // A hidden key is held but never found: no row's key may count on it.
        for (const std::string &key : plan_->served[k].hidden) {
            const auto *bytes = reinterpret_cast<const uint8_t *>(key.data());
            sums[k].Remove(Fingerprint(bytes, key.size(), kSumSeed), KeyTail(bytes, key.size()));
        }
    }
    if (plan.rowSums)
        for (size_t j = 0; j < m; ++j) sums[trees + j].Add((*plan.rowSums)[j]);
    plan_->differs.assign(m, std::vector<bool>(buckets_, false));
    for (size_t j = 0; j < m; ++j)
        for (uint32_t b = 0; b < buckets_; ++b)
            plan_->differs[j][b] = !(sums[trees + j][b] == sums[plan_->servedOf[j]][b]);
    for (uint32_t tail : mainScanner_->unkeyed)
        for (size_t j = 0; j < m; ++j) plan_->differs[j][BucketSums::BucketOf(tail, buckets_)] = true;
    return true;
}

} // namespace sq2
