// Lookups in key order; see lookup_batch.h.
#include "lookup_batch.h"

#include <algorithm>
#include <string_view>

namespace sq2 {

void LookupBatch::Add(int32_t rowId, uint32_t j, const std::string *key) {
    Lookup l{rowId, j, -1, 0, false};
    if (key) {
        l.key = int64_t(keys_.size());
        l.keyLen = uint32_t(key->size());
        keys_ += *key;
    }
    lookups_.push_back(l);
}

void LookupBatch::InKeyOrder(uint32_t j, std::vector<Ranked> &order) const {
    // Sorted first by 8 key bytes after the batch's common prefix, which is
    // cheaper than comparing whole keys.
    const auto *base = reinterpret_cast<const uint8_t *>(keys_.data());
    order.clear();
    size_t common = SIZE_MAX;
    const uint8_t *first = nullptr;
    for (uint32_t i = 0; i < lookups_.size(); ++i) {
        const Lookup &l = lookups_[i];
        if (l.position != j || l.key < 0) continue;
        const uint8_t *k = base + l.key;
        if (!first) {
            first = k;
            common = l.keyLen;
        } else {
            size_t c = 0;
            size_t lim = std::min<size_t>(common, l.keyLen);
            while (c < lim && k[c] == first[c]) ++c;
            common = c;
        }
        order.push_back({0, i});
    }
    for (Ranked &r : order) {
        const Lookup &l = lookups_[r.at];
        for (size_t b = 0; b < 8; ++b)
            r.rank = r.rank << 8 | (common + b < l.keyLen ? base[size_t(l.key) + common + b] : 0);
    }
    // Ranks order keys as the tree does (a smaller rank is a smaller key);
    // equal ranks are settled by the whole keys, so that each lookup's key
    // is not below the one before, which SearchAfter needs.
    std::sort(order.begin(), order.end(), [&](const Ranked &a, const Ranked &b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        const Lookup &x = lookups_[a.at], &y = lookups_[b.at];
        std::string_view kx(keys_.data() + x.key, x.keyLen), ky(keys_.data() + y.key, y.keyLen);
        int c = kx.compare(ky);
        return c != 0 ? c < 0 : a.at < b.at;
    });
}

void LookupBatch::SearchInKeyOrder(uint32_t j, Cursor &cursor) {
    InKeyOrder(j, order_);
    const auto *base = reinterpret_cast<const uint8_t *>(keys_.data());
    bool firstLookup = true;
    for (const Ranked &r : order_) {
        Lookup &l = lookups_[r.at];
        l.found = firstLookup ? cursor.Search(base + l.key, l.keyLen) : cursor.SearchAfter(base + l.key, l.keyLen);
        firstLookup = false;
    }
}

void LookupBatch::Clear() {
    lookups_.clear();
    keys_.clear();
}

} // namespace sq2
