// The statement's steps; see integrity_check.h.
#include "integrity_check.h"

#include <unordered_set>

#include "cursor.h"
#include "hash_order.h"
#include "master_walk.h"
#include "messages.h"

namespace sq2 {

namespace {

constexpr char kBTreeHeading[] = "*** in database main ***";

class IntegrityCheck {
public:
    IntegrityCheck(const CheckInput &input, FastPaths &fast) : s_(input), fast_(fast), master_(input.cache) {}
    Outcome Run(const RowSink &row, bool &schemaChanged);

private:
    // The stored root texts of the trees in the order the check takes them.
    Rc CollectRootTexts();
    // The b-tree check's messages (empty: nothing found), judged for the
    // index pass; `tooLarge` when the report outgrew kMaxReportBytes.
    std::string CheckTrees(bool &tooLarge);
    std::string CheckInOrder(bool &tooLarge);
    Outcome CheckIndices(const RowSink &row, bool treesClean);

    const CheckInput &s_;
    FastPaths &fast_;
    Cursor master_;
    std::vector<std::string> rootTexts_;
};

Rc IntegrityCheck::CollectRootTexts() {
    HashOrder roots(HashKind::Binary);
    std::vector<std::string> texts;
    auto addRoot = [&](std::string t) {
        if (roots.Insert(t, int(texts.size()))) texts.push_back(std::move(t));
    };
    addRoot(std::string("2\0", 2));
    Rc rc = WalkMaster(s_.cache, master_, false, [&](const MasterRow &r) {
        if (r.rootPage.isNull) addRoot(std::string(1, '\0'));
        else addRoot(std::string(r.rootPage.bytes.begin(), r.rootPage.bytes.end()));
        return true;
    });
    if (rc != kOk) return rc;
    for (int i : roots.Order()) rootTexts_.push_back(texts[size_t(i)]);
    return kOk;
}

std::string IntegrityCheck::CheckInOrder(bool &tooLarge) {
    const TreeNotes notes = fast_.StartCheckInOrder();
    return CheckTreesInOrder(s_.cache, s_.pageCount, rootTexts_, tooLarge, notes.trees, notes.watch);
}

std::string IntegrityCheck::CheckTrees(bool &tooLarge) {
    tooLarge = false;
    std::string report;
    const bool walkedFaster = fast_.WalkTrees(rootTexts_, report);
    if (!walkedFaster) report = CheckInOrder(tooLarge);
    if (tooLarge) return {};
    // Findings that do not leave the index pass free of the page cache's
    // history leave it to the row-by-row lookups, whose answers depend on
    // what the check in order leaves in the cache: after a faster walk it
    // runs after all, to the same report.
    if (!fast_.JudgeDamage() && walkedFaster) report = CheckInOrder(tooLarge);
    return report;
}

Outcome IntegrityCheck::CheckIndices(const RowSink &row, bool treesClean) {
    std::unordered_set<uint32_t> walked;
    const uint32_t perBatch = fast_.SortedLookupsPerBatch();
    const bool sorted = treesClean && perBatch > 0;
    if (sorted)
        for (int32_t r : RootsOf(rootTexts_))
            if (r > 0) walked.insert(uint32_t(r));
    return RunIndexPass(s_.cache, s_.schema, row, sorted ? &walked : nullptr, perBatch, fast_.IndexShortcut());
}

Outcome IntegrityCheck::Run(const RowSink &row, bool &schemaChanged) {
    schemaChanged = false;
    if (CollectRootTexts() != kOk) return Outcome::Fail(kCorrupt, kMalformedText);
    bool tooLarge = false;
    std::string report = CheckTrees(tooLarge);
    if (tooLarge) return Outcome::Fail(kNoMem, kOutOfMemoryText);
    const bool clean = report.empty();
    if (!clean && !row(kBTreeHeading + report)) return Outcome::Stopped();
    if (s_.cache.GetByteOrder().U32(s_.page1.data + kSchemaCookie) != s_.schema.cookie) {
        schemaChanged = true;
        return Outcome::Ok();
    }
    return CheckIndices(row, clean);
}

} // namespace

Outcome RunIntegrityCheck(const CheckInput &input, const RowSink &row, FastPaths &fast, bool &schemaChanged) {
    IntegrityCheck check(input, fast);
    return check.Run(row, schemaChanged);
}

} // namespace sq2
