// The pages 1..N that the b-tree check has reached: one bit per page for
// file-sized N, a set of the reached pages for the huge N a journal can ask
// for (only pages that are reached get an entry, and those are bounded by
// what is read). Two walks of one file (the two-thread walk, check/fast/)
// keep a set each, which are compared and merged afterwards.
//
//   bit p of word p / 64  <->  page p reached        (page 0: never)
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "contract.h"

namespace sq2 {

class PageSet {
public:
    explicit PageSet(uint32_t pages) : dense_(pages <= kDenseLimit) {
        if (dense_) words_.assign(size_t(pages) / 64 + 1, 0);
    }
    bool Has(uint32_t p) const { return dense_ ? (words_[p / 64] >> (p % 64) & 1) != 0 : sparse_.count(p) != 0; }
    bool Dense() const { return dense_; }
    void Add(uint32_t p) {
        if (dense_) words_[p / 64] |= uint64_t(1) << (p % 64);
        else sparse_.insert(p);
    }
    // For dense sets of the same size: whether a page from `first` on is in
    // both and not in `base` (may be null: an empty set), and adding all of
    // `other`'s pages.
    bool MeetsFrom(const PageSet &other, uint32_t first, const PageSet *base = nullptr) const {
        SQ2_CONTRACT(dense_ && other.dense_ && words_.size() == other.words_.size());
        SQ2_CONTRACT(!base || (base->dense_ && base->words_.size() == words_.size()));
        for (size_t i = first / 64; i < words_.size(); ++i) {
            uint64_t both = words_[i] & other.words_[i];
            if (base) both &= ~base->words_[i];
            if (i == first / 64) both &= ~uint64_t(0) << (first % 64);
            if (both) return true;
        }
        return false;
    }
    // The sets must not share a page from 2 on (page 1 is in every set from
    // the start) but those of `base`, the pages both started from: a page
    // reached twice is a finding, and merging would hide it.
    void AddAll(const PageSet &other, const PageSet *base = nullptr) {
        SQ2_CONTRACT(!MeetsFrom(other, 2, base));
        for (size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
    }
    // Calls `f(p)` for every page p from `first` on in the set (dense sets).
    template <class F>
    void ForEach(uint32_t first, F &&f) const {
        SQ2_CONTRACT(dense_);
        for (size_t i = first / 64; i < words_.size(); ++i) {
            uint64_t w = words_[i];
            if (i == first / 64) w &= ~uint64_t(0) << (first % 64);
            for (; w; w &= w - 1) f(uint32_t(i * 64 + size_t(std::countr_zero(w))));
        }
    }
    // The first page from p on (up to last) that is not in the set, else
    // last + 1.
    uint32_t NextMissing(uint32_t p, uint32_t last) const {
        while (p <= last && Has(p)) // a whole word at a time where it is full
            p += dense_ && p % 64 == 0 && words_[p / 64] == ~uint64_t(0) ? 64 : 1;
        return p;
    }

private:
    static constexpr uint32_t kDenseLimit = uint32_t(1) << 26;
    bool dense_;
    std::vector<uint64_t> words_; // bit p of the set for page p (0 .. pages)
    std::unordered_set<uint32_t> sparse_;
};

} // namespace sq2
