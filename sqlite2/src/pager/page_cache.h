// The page cache of one lock session, modelled on the reader whose answers the
// engine reproduces: within a session a page keeps what was learnt of it
// (the b-tree layer's parse, including the partial cell list of a failed
// parse) for as long as its frame lives, and frames are recycled
// least-recently-unheld first once the capacity is reached. The cache keeps
// bytes and bookkeeping only; what a frame's page means is the business of
// the layers above.
//
//   Frame: | page bytes (1024 + zero pad) | notes of the layer above |
//          | hold count | parent link | unheld-queue links |
//
// Get() holds a frame, Release() unholds it; a frame whose hold count drops to
// 0 joins the unheld queue and drops its parent link (unholding the parent).
// When no frame is held any more the cache is emptied.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "format.h"
#include "frame_index.h"
#include "page_source.h"

namespace sq2 {

// Bytes a frame keeps after the page so that a cell header read near the page
// end never leaves the buffer (those bytes are zero).
inline constexpr int kPagePad = 16;

// Room in every frame for what the layer above learns of its page (the
// b-tree layer keeps its parse there: page_parse.h). The cache zeroes it
// whenever the frame takes a page, and reads nothing in it.
inline constexpr size_t kFrameNotesBytes = 160;

struct Frame {
    uint32_t pgno = 0;
    uint8_t data[kPageSize + kPagePad] = {};
    alignas(8) unsigned char notes[kFrameNotesBytes] = {};
    int holds = 0;
    // A frame this one keeps held while it is held itself (the b-tree's
    // parent link); it is unheld when this frame's hold count drops to 0.
    Frame *parent = nullptr;
    Frame *qPrev = nullptr; // unheld queue
    Frame *qNext = nullptr;
    bool queued = false;
};

class PageCache {
public:
    explicit PageCache(const PageSource &src) : src_(src) {}
    ~PageCache() { Clear(); }

    void SetCapacity(int frames) { capacity_ = frames; }
    void SetByteOrder(const ByteOrder &bo) { bo_ = bo; }
    const ByteOrder &GetByteOrder() const { return bo_; }

    // Holds the frame of `pgno`, reading it when no frame has it. On an I/O
    // error a zero frame is left unheld in the cache and kIoErr returned.
    Rc Get(uint32_t pgno, Frame *&out);
    void Hold(Frame *f);
    void Release(Frame *f);
    // Makes `f` keep `parent` held until `f` itself is unheld; `f` must not
    // have a parent link yet.
    void LinkParent(Frame *f, Frame *parent);
    // Page count N of the session's file image.
    uint32_t PageCount() const { return src_.PageCount(); }
    // Where the pages come from (for reading pages past the cache).
    const PageSource &Source() const { return src_; }
    // Number of frames currently held.
    int HeldFrames() const { return held_; }
    // Drops every frame (end of a session).
    void Clear();

private:
    Frame *TakeFrame();
    void Enqueue(Frame *f);
    void Dequeue(Frame *f);

    const PageSource &src_;
    ByteOrder bo_;
    int capacity_ = kDefaultCache;
    int held_ = 0;
    FrameIndex byPage_;
    std::vector<std::unique_ptr<Frame>> frames_;
    Frame *qHead_ = nullptr;
    Frame *qTail_ = nullptr;
};

// A second reader of a session's pages, for another thread: a page source
// of its own (own read-ahead buffers, same file and journal image) and a
// cache of `frames` frames over it, in the session's byte order.
struct ThreadReader {
    ThreadReader(const PageCache &session, int frames) : source(session.Source().Reader()), cache(*source) {
        cache.SetByteOrder(session.GetByteOrder());
        cache.SetCapacity(frames);
    }
    std::unique_ptr<PageSource> source;
    PageCache cache;
};

} // namespace sq2
