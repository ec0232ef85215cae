// The faster paths of one run of the check, behind the check's interface
// for them (integrity_check.h): the helper thread, what the b-tree check
// learnt of the trees and the sums taken beside it, the judgement of the
// damage it found, and the fingerprint pass that serves the index pass.
//
//   large file (check_paths.h) --> two-thread walk + entry and row key sums
//   otherwise, or handed back  --> check in order, noting the trees and
//                                  the entry sums
//   findings contained (damage_reach.h) --> fingerprint pass as the index
//                                           pass's table shortcut
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "check_paths.h"
#include "damage_reach.h"
#include "entry_sums.h"
#include "fingerprint_pass.h"
#include "helper_thread.h"
#include "integrity_check.h"
#include "row_sums.h"

namespace sq2 {

class FastPathRun final : public FastPaths {
public:
    // The paths `chosen` for a file of `pageCount` pages with `schema`; a
    // large file's helper thread is started here, so that it runs by the
    // time the trees are walked.
    FastPathRun(const CheckPaths &chosen, PageCache &cache, const Schema &schema, uint32_t pageCount);
    FastPathRun(const FastPathRun &) = delete;
    FastPathRun &operator=(const FastPathRun &) = delete;

    bool WalkTrees(const std::vector<std::string> &rootTexts, std::string &report) override;
    TreeNotes StartCheckInOrder() override;
    bool JudgeDamage() override;
    uint32_t SortedLookupsPerBatch() const override { return paths_.sortedLookups ? paths_.lookupsPerBatch : 0; }
    TableShortcut *IndexShortcut() override;

private:
    PageCache &cache_;
    const Schema &schema_;
    const uint32_t pageCount_;
    const CheckPaths paths_;
    const bool large_; // the trees are walked on two threads first
    HelperThread helper_;
    const std::unordered_set<uint32_t> indexRoots_; // whose entries the walks add up
    const uint32_t buckets_;                        // of every bucketed sum
    TreeMap trees_;
    EntrySums entrySums_;
    std::unique_ptr<RowSums> rowSums_;
    PageWatch watch_;
    DamageReach reach_;
    std::unique_ptr<FingerprintPass> fingerprints_;
};

} // namespace sq2
