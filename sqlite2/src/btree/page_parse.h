// What the b-tree layer keeps in a frame of the page cache about its page
// (Frame::notes, zeroed whenever the frame takes a page): the parse, made
// once per frame life, and the cursor's bookkeeping that lives in a page.
//
//   notes: | parsed | tiled | cell count | cell offsets (chain order) |
//          | index in the parent |
//
// A page keeps its first parse result, including the partial cell list of
// a failed parse, for as long as its frame lives, as the reader's pages do.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>

#include "format.h"
#include "page_cache.h"

namespace sq2 {

struct PageParse {
    bool parsed;
    bool tiled; // see ParsePage
    int cellCount;
    uint16_t cells[kMaxCells];
    int indexInParent; // the cursor's: which cell of the parent led here
};
static_assert(std::is_trivially_copyable_v<PageParse> && sizeof(PageParse) <= kFrameNotesBytes &&
              alignof(PageParse) <= 8);

inline PageParse &ParseOf(Frame &f) { return *std::launder(reinterpret_cast<PageParse *>(f.notes)); }
inline const PageParse &ParseOf(const Frame &f) { return *std::launder(reinterpret_cast<const PageParse *>(f.notes)); }

// Parses the page of a held frame once per frame life. With `parent` (may
// be null) the frame keeps its parent held (PageCache::LinkParent). As the
// reader does: a frame that already has a parent link, or was parsed
// before, counts as parsed (true) whatever the first verdict was;
// otherwise the result is ParsePage's verdict.
bool ParseFrame(PageCache &cache, Frame *f, Frame *parent);

} // namespace sq2
