// The page map of the salvage; see page_owners.h.
#include "page_owners.h"

#include <algorithm>

namespace salvage {

bool PageOwners::Claim(uint32_t pgno, Owner owner) {
    // Page 0 is never claimed, because pages are numbered from 1. The vectors hold pages + 1
    // slots, so the last page's number is still in range.
    if (pgno == 0 || pgno >= owner_.size() || owner_[pgno] != kUnclaimed) return false;
    owner_[pgno] = owner;
    return true;
}

bool PageOwners::Enter(uint32_t pgno) {
    if (pgno >= entered_.size() || entered_[pgno]) return false;
    entered_[pgno] = true;
    anyEntered_ = true;
    return true;
}

void PageOwners::EndWalk() {
    // The fill runs only when the walk entered a page, so ending a walk that entered nothing costs
    // nothing.
    if (anyEntered_) std::fill(entered_.begin(), entered_.end(), false);
    anyEntered_ = false;
}

} // namespace salvage
