// Reading a finished database file; see database_pages.h.
#include "database_pages.h"

#include "cursor.h"
#include "journal.h"
#include "master_walk.h"

namespace salvage {

namespace {
constexpr char kJournalSuffix[] = "-journal";
constexpr uint8_t kBigEndianMagicFirst = 0xDA;
} // namespace

// Each early return leaves page1_ null, so Ok() reports the failure, and later members may stay
// unset.
DatabasePages::DatabasePages(const std::string &path) : file_(sq2::os::File::OpenReadOnly(path)) {
    if (!file_ || !file_->LockShared()) return;
    sq2::JournalImage image;
    // A journal beside the file is played into an in-memory image before the session starts. A
    // journal that cannot be opened or played fails the open.
    if (sq2::os::PathExists(path + kJournalSuffix)) {
        journal_ = sq2::os::File::OpenReadOnly(path + kJournalSuffix);
        if (!journal_ || sq2::PlayJournal(*journal_, image) != sq2::kOk) return;
    }
    source_ = std::make_unique<sq2::PageSource>(*file_);
    if (!source_->StartSession(std::move(journal_), std::move(image))) return;
    cache_ = std::make_unique<sq2::PageCache>(*source_);
    sq2::Frame *one = nullptr;
    if (cache_->Get(1, one) != sq2::kOk) return;
    sq2::ByteOrder order;
    // The first byte of the magic integer on page 1 picks the byte order for every later read
    // through the cache.
    order.big = one->data[sq2::kMagicIntOffset] == kBigEndianMagicFirst;
    cache_->SetByteOrder(order);
    page1_ = one;
}

DatabasePages::~DatabasePages() {
    // page1_ is set only after cache_ exists, so the release never runs without a cache.
    if (page1_) cache_->Release(page1_);
}

// This needs Ok(), since it reads through cache_ unchecked.
std::unique_ptr<sq2::Schema> DatabasePages::LoadSchema() {
    auto schema = std::make_unique<sq2::Schema>();
    sq2::Cursor cursor(*cache_);
    sq2::WalkMaster(*cache_, cursor, true, [&](const sq2::MasterRow &r) {
        const std::string_view sql = sq2::CString(r.sql);
        const int32_t root = sq2::LoaderAtoi(sq2::CString(r.rootPage));
        std::string error;
        // A row with a statement runs it, and a failing statement is left out. A row without one
        // but with a name only sets that automatic index's root.
        if (!sql.empty()) schema->RunStored(sql, root, error);
        else if (!r.name.isNull) schema->SetAutoIndexRoot(sq2::CString(r.name), root);
        return true;
    });
    return schema;
}

} // namespace salvage
