// Byte coverage of a page; see page_coverage.h. Works on the sorted ranges
// instead of counting byte by byte: going up by start, a range that starts
// beyond what the earlier ones reach leaves a gap there; one that starts
// inside it makes its first byte used twice.
#include "page_coverage.h"

#include <algorithm>

#include "btree_page.h"
#include "contract.h"

namespace sq2 {

bool FirstMisuse(const uint8_t *page, const ByteOrder &bo, int &at, bool &unused) {
    struct Range {
        int16_t from, to;
    };
    Range ranges[2 * kPageSize + 1];
    int n = 0;
    auto add = [&](int from, int len) {
        SQ2_CONTRACT(n < int(sizeof ranges / sizeof ranges[0]));
        int to = len > kPageSize - from ? kPageSize : from + len;
        if (to > from) ranges[n++] = {int16_t(from), int16_t(to)};
    };
    add(0, kPageHeader);
    // Both chains are bounded: a page can hold at most kPageSize links.
    int o = FirstCell(page, bo);
    for (int steps = 0; o > 0 && o < kPageSize && steps < kPageSize; ++steps) {
        CellInfo ci = CellAt(page, o, bo);
        add(o, ci.size);
        o = ci.next;
    }
    int fb = FirstFree(page, bo);
    for (int steps = 0; fb > 0 && fb < kPageSize && steps < kPageSize; ++steps) {
        add(fb, bo.U16(page + fb + kFreeSize));
        fb = bo.U16(page + fb + kFreeNext);
    }
    // The chain usually runs up the page already.
    const auto byStart = [](const Range &a, const Range &b) { return a.from < b.from; };
    if (!std::is_sorted(ranges, ranges + n, byStart)) std::sort(ranges, ranges + n, byStart);
    int reach = 0;
    for (int i = 0; i < n; ++i) {
        if (ranges[i].from > reach) {
            at = reach;
            unused = true;
            return true;
        }
        if (ranges[i].from < reach) {
            at = ranges[i].from;
            unused = false;
            return true;
        }
        reach = ranges[i].to;
    }
    if (reach < kPageSize) {
        at = reach;
        unused = true;
        return true;
    }
    return false;
}

} // namespace sq2
