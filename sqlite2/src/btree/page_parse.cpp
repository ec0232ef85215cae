// The parse a frame carries; see page_parse.h.
#include "page_parse.h"

#include "btree_page.h"
#include "contract.h"

namespace sq2 {

bool ParseFrame(PageCache &cache, Frame *f, Frame *parent) {
    SQ2_CONTRACT(f != nullptr && f->holds > 0 && (parent == nullptr || parent->holds > 0));
    // A frame that already has a parent link keeps that first link and counts as parsed, whatever
    // its earlier verdict was.
    if (f->parent) return true;
    if (parent) cache.LinkParent(f, parent);
    PageParse &p = ParseOf(*f);
    if (p.parsed) return true;
    // Marked before parsing so a failed parse is never retried; the partial cell list it leaves
    // stays for the frame's life.
    p.parsed = true;
    return ParsePage(f->data, cache.GetByteOrder(), p.cells, p.cellCount, &p.tiled);
}

} // namespace sq2
