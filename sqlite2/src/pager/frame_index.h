// The page cache's frames by page number: open addressing with linear
// probing in a power-of-two table kept at most half full. Removing an entry
// moves the later entries of its run back, so there are no tombstones, and
// nothing is allocated per entry (every page the check reads goes through
// here).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract.h"

namespace sq2 {

struct Frame;

class FrameIndex {
public:
    Frame *Find(uint32_t pgno) const {
        if (used_ == 0) return nullptr;
        for (size_t i = Home(pgno);; i = Next(i)) {
            const Slot &s = slots_[i];
            if (!s.frame) return nullptr;
            if (s.pgno == pgno) return s.frame;
        }
    }

    // `pgno` must not be present.
    void Put(uint32_t pgno, Frame *frame) {
        SQ2_CONTRACT(frame != nullptr && Find(pgno) == nullptr);
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(pgno);
        while (slots_[i].frame) i = Next(i);
        slots_[i] = Slot{pgno, frame};
        ++used_;
        SQ2_CONTRACT(used_ * 2 <= slots_.size()); // an empty slot ends every probe
    }

    void Erase(uint32_t pgno) {
        if (used_ == 0) return;
        size_t i = Home(pgno);
        while (slots_[i].frame && slots_[i].pgno != pgno) i = Next(i);
        if (!slots_[i].frame) return;
        // Move back every later entry of the run that may sit at the hole.
        for (size_t j = Next(i); slots_[j].frame; j = Next(j)) {
            const size_t k = Home(slots_[j].pgno);
            const bool between = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!between) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = Slot{};
        --used_;
    }

    void Clear() {
        if (used_ == 0) return;
        for (Slot &s : slots_) s = Slot{};
        used_ = 0;
    }

private:
    struct Slot {
        uint32_t pgno = 0;
        Frame *frame = nullptr; // null: empty
    };
    size_t Home(uint32_t pgno) const { return size_t(pgno * 0x9E3779B1u) & (slots_.size() - 1); }
    size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 32 : old.size() * 2, Slot{});
        used_ = 0;
        for (const Slot &s : old)
            if (s.frame) Put(s.pgno, s.frame);
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

} // namespace sq2
