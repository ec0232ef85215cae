// The page cache of one lock session, modelled on the reader whose answers the
// engine reproduces: within a session a page keeps its first parse result
// (including the partial cell list of a failed parse) for as long as its frame
// lives, and frames are recycled least-recently-unheld first once the
// capacity is reached. Frames also carry the cursor bookkeeping that lives in
// a page: the parent link and the index in the parent.
//
//   Frame: | page bytes (1024 + zero pad) | parse state + cell offsets |
//          | hold count | parent link | index in parent | unheld-queue links |
//
// Get() holds a frame, Release() unholds it; a frame whose hold count drops to
// 0 joins the unheld queue and drops its parent link (unholding the parent).
// When no frame is held any more the cache is emptied.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "btree_page.h"
#include "format.h"
#include "frame_index.h"
#include "page_source.h"

namespace sq2 {

struct Frame {
  uint32_t pgno = 0;
  uint8_t data[kPageSize + kPagePad] = {};
  int holds = 0;
  bool parsed = false;
  bool parseOk = false;
  bool tiled = false;   // see ParsePage
  int cellCount = 0;
  uint16_t cells[kMaxCells] = {};
  Frame *parent = nullptr;
  int indexInParent = 0;
  Frame *qPrev = nullptr;   // unheld queue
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
  // Parses a frame once per frame life; see the file comment. `parent` may be
  // null. Returns the parse verdict (true also for any later call).
  bool Parse(Frame *f, Frame *parent);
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

// Holds a frame for the lifetime of a scope.
class FrameHold {
 public:
  FrameHold(PageCache &c, Frame *f) : c_(c), f_(f) {}
  ~FrameHold() { if (f_) c_.Release(f_); }
  FrameHold(const FrameHold &) = delete;
  FrameHold &operator=(const FrameHold &) = delete;
  Frame *Get() const { return f_; }

 private:
  PageCache &c_;
  Frame *f_;
};

}  // namespace sq2
