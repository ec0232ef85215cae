// B-tree check (reference counting, freelist, tree walk, coverage, unused
// pages); see btree_check.h.
#include "btree_check.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_set>

#include "btree_page.h"
#include "contract.h"
#include "payload.h"

namespace sq2 {

namespace {

// Where a message comes from; turned into its text prefix only when a
// message is actually made (the walk passes one for every cell).
struct Where {
  enum Kind { kFixed, kCell, kRightChild, kTreePage } kind = kFixed;
  const char *fixed = "";
  uint32_t page = 0;
  int cell = 0;

  static Where Text(const char *t) { return {kFixed, t, 0, 0}; }
  static Where CellOf(uint32_t p, int c) { return {kCell, "", p, c}; }
  static Where RightChildOf(uint32_t p) { return {kRightChild, "", p, 0}; }
  static Where TreePage(uint32_t p) { return {kTreePage, "", p, 0}; }

  std::string Str() const {
    std::string pg = std::to_string(AsSigned(page));
    switch (kind) {
      case kCell: return "On page " + pg + " cell " + std::to_string(cell) + ": ";
      case kRightChild: return "On page " + pg + " at right child: ";
      case kTreePage: return "On tree page " + pg + ": ";
      case kFixed: break;
    }
    return fixed;
  }
};

// Pages 1..N already referenced: one bit per page for file-sized N, a set
// of the referenced pages for the huge N a journal can ask for (only pages
// that are reached get an entry, and those are bounded by what is read).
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
  // For two dense sets of the same size: whether a page from `first` on is
  // in both, and adding all of `other`'s pages.
  bool MeetsFrom(const PageSet &other, uint32_t first) const {
    SQ2_CONTRACT(dense_ && other.dense_ && words_.size() == other.words_.size());
    for (size_t i = first / 64; i < words_.size(); ++i) {
      uint64_t both = words_[i] & other.words_[i];
      if (i == first / 64) both &= ~uint64_t(0) << (first % 64);
      if (both) return true;
    }
    return false;
  }
  // The sets must not share a page from 2 on (page 1 is in every set from
  // the start): a page reached twice is a finding, and merging would hide it.
  void AddAll(const PageSet &other) {
    SQ2_CONTRACT(!MeetsFrom(other, 2));
    for (size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
  }
  // The first page from p on (up to last) that is not in the set, else
  // last + 1.
  uint32_t NextMissing(uint32_t p, uint32_t last) const {
    while (p <= last && Has(p))   // a whole word at a time where it is full
      p += dense_ && p % 64 == 0 && words_[p / 64] == ~uint64_t(0) ? 64 : 1;
    return p;
  }

 private:
  static constexpr uint32_t kDenseLimit = uint32_t(1) << 26;
  bool dense_;
  std::vector<uint64_t> words_;   // bit p of the set for page p (0 .. pages)
  std::unordered_set<uint32_t> sparse_;
};

// Byte coverage of a page: the header, every cell of the chain and every
// free block of the free list each cover their bytes (cut at the page end).
// Finds the lowest byte covered not exactly once; false when there is none.
// Works on the sorted ranges instead of counting byte by byte: going up by
// start, a range that starts beyond what the earlier ones reach leaves a gap
// there; one that starts inside it makes its first byte used twice.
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

// A cell's key where it lies: a cell of a frame that stays held while the
// key is in use (the frames on the walk's path), with the cell's sizes.
struct KeyRef {
  const Frame *frame = nullptr;
  int off = 0;
  uint32_t keySize = 0;
  uint32_t payload = 0;
};

class Checker {
 public:
  Checker(PageCache &cache, uint32_t pages) : cache_(cache), n_(pages), seen_(pages) {
    if (pages >= 1) seen_.Add(1);
  }

  void Freelist();
  // Walks the tree of `root`; true when the tree is in search order (see
  // CheckBTrees). `cells`: the cells the walk met.
  bool Tree(uint32_t root, uint64_t &cells);
  // The entries of the trees walked from now on go into `sum` (when set);
  // Summed(): every entry of the tree walked last did.
  void SumEntries(FingerprintSum *sum) {
    sum_ = sum;
    sumOk_ = sum != nullptr;
  }
  bool Summed() const { return sumOk_; }
  // Every page of the trees walked from now on, once parsed, is shown to
  // `visit` (when set).
  void VisitPages(const std::function<void(const Frame &)> *visit) { visit_ = visit; }
  // Pages entered from now on are marked with `id` (when `owner` is set).
  void MarkPages(std::vector<uint16_t> *owner, uint16_t id) {
    owner_ = owner;
    ownerId_ = id;
  }
  void UnusedPages();
  std::string Take() { return std::move(report_); }
  bool Full() const { return full_; }
  // No message so far.
  bool Silent() const { return report_.empty() && !full_; }
  const PageSet &Seen() const { return seen_; }
  // Counts the pages another checker of the same file reached.
  void AddSeen(const PageSet &other) {
    if (seen_.Dense() && other.Dense()) {
      seen_.AddAll(other);
      return;
    }
    for (uint32_t p = 1; p <= n_; ++p)
      if (other.Has(p)) seen_.Add(p);
  }

 private:
  struct Level {
    Frame *frame;
    int next;            // next cell; cellCount = right child; cellCount+1 = done
    bool hasPrev;
    KeyRef prev;
    bool pending;        // the cell key below becomes prev after its subtree
    KeyRef key;
    bool hasUpper;       // every key of the page's subtree must be below `upper`
    KeyRef upper;
  };
  struct Bounds {
    bool hasLower;
    KeyRef lower;
    bool hasUpper;
    KeyRef upper;
  };

  // Appends LF + message to the report, unless that makes it too large.
  template <class Body>
  void Emit(Body &&body) {
    if (full_) return;
    size_t before = report_.size();
    report_ += '\n';
    body(report_);
    bytes_ += report_.size() - before;
    if (bytes_ > kMaxReportBytes) {
      full_ = true;
      report_.resize(before);
    }
  }
  void Msg(const Where &where, const std::string &text) {
    Emit([&](std::string &r) {
      r += where.Str();
      r += text;
    });
  }
  bool Ref(uint32_t p, const Where &ctx);
  void WalkList(uint32_t first, int32_t expected, const Where &ctx, bool isFreelist);
  void Enter(uint32_t p, Frame *parent, const Where &ctx, const Bounds &b);
  // Notes whether a parsed page keeps the tree in search order.
  void CheckShape(const Frame *f, bool isRoot);
  void StepCell(Level &l, size_t at);
  // Compares two cell keys as CompareKeys does.
  int Compare(const KeyRef &a, const KeyRef &b);
  void Coverage(Frame *f);

  PageCache &cache_;
  uint32_t n_;
  PageSet seen_;
  std::string report_;   // LF + message, for every message
  size_t bytes_ = 0;
  bool full_ = false;
  std::vector<Level> stack_;
  bool ordered_ = true;   // the current tree is in search order so far
  uint64_t cells_ = 0;    // cells of the current tree
  std::vector<uint16_t> *owner_ = nullptr;
  uint16_t ownerId_ = 0;
  FingerprintSum *sum_ = nullptr;
  bool sumOk_ = false;
  const std::function<void(const Frame &)> *visit_ = nullptr;
};

bool Checker::Ref(uint32_t p, const Where &ctx) {
  if (p == 0) return false;
  int32_t sp = AsSigned(p);
  if (sp < 0 || p > n_) {
    Msg(ctx, "invalid page number " + std::to_string(sp));
    return false;
  }
  if (seen_.Has(p)) {
    Msg(ctx, "2nd reference to page " + std::to_string(sp));
    return false;
  }
  seen_.Add(p);
  return true;
}

void Checker::WalkList(uint32_t first, int32_t expected, const Where &ctx, bool isFreelist) {
  const ByteOrder &bo = cache_.GetByteOrder();
  uint32_t p = first;
  int32_t remaining = expected;
  while (remaining > 0 && !full_) {
    remaining = int32_t(uint32_t(remaining) - 1u);
    if (AsSigned(p) < 1) {
      Msg(ctx, std::to_string(int64_t(remaining) + 1) + " pages missing from overflow list");
      return;
    }
    if (!Ref(p, ctx)) return;
    Frame *f = nullptr;
    if (cache_.Get(p, f) != kOk) {
      Msg(ctx, "failed to get page " + std::to_string(AsSigned(p)));
      return;
    }
    if (isFreelist) {
      int32_t count = AsSigned(bo.U32(f->data + kTrunkCount));
      int32_t visit = count > kTrunkSlots ? kTrunkSlots : count;
      for (int32_t i = 0; i < visit; ++i) Ref(bo.U32(f->data + kTrunkLeaves + 4 * i), ctx);
      remaining = int32_t(uint32_t(remaining) - uint32_t(count));
    }
    p = bo.U32(f->data + kOvflNext);
    cache_.Release(f);
  }
}

void Checker::Freelist() {
  Frame *one = nullptr;
  if (cache_.Get(1, one) != kOk) return;
  const ByteOrder &bo = cache_.GetByteOrder();
  uint32_t first = bo.U32(one->data + kFreelistFirst);
  int32_t count = AsSigned(bo.U32(one->data + kFreelistCount));
  cache_.Release(one);
  WalkList(first, count, Where::Text("Main freelist: "), true);
}

void Checker::CheckShape(const Frame *f, bool isRoot) {
  const ByteOrder &bo = cache_.GetByteOrder();
  bool interior = RightChild(f->data, bo) != 0;
  if (f->cellCount == 0 && (!isRoot || interior)) ordered_ = false;
  for (int i = 0; i < f->cellCount && ordered_; ++i)
    if ((CellAt(f->data, f->cells[i], bo).leftChild != 0) != interior) ordered_ = false;
}

void Checker::Enter(uint32_t p, Frame *parent, const Where &ctx, const Bounds &b) {
  if (p == 0) return;
  if (stack_.size() >= kMaxCheckDepth) return;
  if (!Ref(p, ctx)) return;
  Where here = Where::TreePage(p);
  Frame *f = nullptr;
  Rc rc = cache_.Get(p, f);
  if (rc != kOk) {
    Msg(here, "unable to get the page. error code=" + std::to_string(int(rc)));
    return;
  }
  if (!cache_.Parse(f, parent)) {
    Msg(here, "initPage() returns error code 11");
    cache_.Release(f);
    return;
  }
  CheckShape(f, parent == nullptr);
  SQ2_CONTRACT(!owner_ || (p >= 1 && p <= owner_->size()));
  if (owner_) (*owner_)[p - 1] = ownerId_;
  if (visit_) (*visit_)(*f);
  stack_.emplace_back();
  Level &l = stack_.back();
  l.frame = f;
  l.next = 0;
  l.hasPrev = b.hasLower;
  l.prev = b.lower;
  l.pending = false;
  l.hasUpper = b.hasUpper;
  l.upper = b.upper;
}

int Checker::Compare(const KeyRef &a, const KeyRef &b) {
  const uint32_t common = std::min(a.keySize, b.keySize);
  const uint32_t sa = uint32_t(a.off) + kCellHeader, sb = uint32_t(b.off) + kCellHeader;
  if (a.payload <= uint32_t(kMaxLocal) && b.payload <= uint32_t(kMaxLocal) && sa + common <= uint32_t(kPageSize) &&
      sb + common <= uint32_t(kPageSize)) {
    if (a.keySize == 4 && b.keySize == 4) {   // table keys: a row id each
      const uint32_t x = ReadBE32(a.frame->data + sa), y = ReadBE32(b.frame->data + sb);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    int c = common ? std::memcmp(a.frame->data + sa, b.frame->data + sb, common) : 0;
    if (c != 0) return c;
    return a.keySize < b.keySize ? -1 : a.keySize > b.keySize ? 1 : 0;
  }
  const ByteOrder &bo = cache_.GetByteOrder();
  return CompareKeys(cache_, PayloadOf(*a.frame, a.off, bo), PayloadOf(*b.frame, b.off, bo));
}

void Checker::StepCell(Level &l, size_t at) {
  Frame *f = l.frame;
  const ByteOrder &bo = cache_.GetByteOrder();
  int i = l.next++;
  ++cells_;
  CellInfo ci = CellAt(f->data, f->cells[i], bo);
  Where ctx = Where::CellOf(f->pgno, i);
  if (ci.payload > uint32_t(kMaxLocal))
    WalkList(ci.overflow, int32_t(OverflowPages(ci.payload)), ctx, false);
  if (sumOk_) {
    const uint32_t start = uint32_t(f->cells[i]) + kCellHeader;
    if (ci.payload <= uint32_t(kMaxLocal) && start + ci.keySize <= uint32_t(kPageSize))
      sum_->Add(Fingerprint(f->data + start, ci.keySize, kSumSeed));
    else
      sumOk_ = false;   // the index pass adds this tree up itself
  }
  l.key = KeyRef{f, f->cells[i], ci.keySize, ci.payload};
  if (l.hasPrev && Compare(l.prev, l.key) >= 0) Msg(ctx, "Key is out of order");
  l.pending = true;
  // `l` may move when the child is pushed; copy what the child needs.
  (void)at;
  if (ci.leftChild != 0) Enter(ci.leftChild, f, ctx, Bounds{l.hasPrev, l.prev, true, l.key});
}

bool Checker::Tree(uint32_t root, uint64_t &cells) {
  ordered_ = true;
  cells_ = 0;
  sumOk_ = sum_ != nullptr;
  Enter(root, nullptr, Where::Text("List of tree roots: "), Bounds{false, {}, false, {}});
  const ByteOrder &bo = cache_.GetByteOrder();
  while (!stack_.empty()) {
    if (full_) {   // the report is given up: just let go of the walk's pages
      cache_.Release(stack_.back().frame);
      stack_.pop_back();
      continue;
    }
    size_t at = stack_.size() - 1;
    Level &l = stack_[at];
    if (l.pending) {
      l.prev = l.key;
      l.hasPrev = true;
      l.pending = false;
    }
    Frame *f = l.frame;
    if (l.next < f->cellCount) {
      StepCell(l, at);
      continue;
    }
    if (l.next == f->cellCount) {
      ++l.next;
      Where ctx = Where::RightChildOf(f->pgno);
      Enter(RightChild(f->data, bo), f, ctx, Bounds{l.hasPrev, l.prev, l.hasUpper, l.upper});
      continue;
    }
    // The reader checks keys only against the cell before them; search
    // order also needs the page's last key below the bound from above.
    if (ordered_ && l.hasUpper && f->cellCount > 0 && Compare(l.prev, l.upper) >= 0)
      ordered_ = false;
    Coverage(f);
    stack_.pop_back();
    cache_.Release(f);
  }
  cells = cells_;
  return ordered_;
}

void Checker::Coverage(Frame *f) {
  if (f->tiled) return;   // the usual page: its parse saw every byte used once
  int at = 0;
  bool unused = false;
  if (!FirstMisuse(f->data, cache_.GetByteOrder(), at, unused)) return;
  Msg(Where::Text(""), std::string(unused ? "Unused space at byte " : "Multiple uses for byte ") +
                           std::to_string(at) + " of page " + std::to_string(AsSigned(f->pgno)));
}

void Checker::UnusedPages() {
  for (uint32_t p = seen_.NextMissing(1, n_); p <= n_ && !full_; p = seen_.NextMissing(p + 1, n_))
    Emit([&](std::string &r) {
      char num[16];
      auto res = std::to_chars(num, num + sizeof num, AsSigned(p));
      r += "Page ";
      r.append(num, res.ptr);
      r += " is never used";
    });
}

}  // namespace

int32_t RootNumber(std::string_view text) {
  size_t i = 0;
  bool neg = false;
  if (i < text.size() && text[i] == '-') { neg = true; ++i; }
  else if (i < text.size() && text[i] == '+') ++i;
  uint32_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10u + uint32_t(text[i++] - '0');
  return AsSigned(neg ? 0u - v : v);
}

namespace {

// The trees of a large file (CheckPaths::parallelPages) are first walked by two threads, each
// with a page cache of its own (over its own reader of the session) and
// reference counts of its own, taking the roots one after the other. That
// answer is used only when it is "nothing found": no message from either
// walker, no page reached by both, no page left held, and then, against the
// merged counts, nothing from the freelist and no unused page. Otherwise
// (the file has damage to report) the check runs in order, as always, so
// its messages come in the reader's order.

// A walker's cache only has to hold the walk's path: its answer counts only
// when nothing was found, and then no remembered page state matters.
constexpr int kWalkerFrames = 16;

struct Walker {
  Walker(const PageCache &main, uint32_t pages)
      : reader(main, kWalkerFrames), rowCache(*reader.source), rowWorker(rowCache), checker(reader.cache, pages),
        owner(pages, 0) {
    rowCache.SetByteOrder(main.GetByteOrder());
    rowCache.SetCapacity(kWalkerFrames);
  }
  ThreadReader reader;
  PageCache rowCache;   // for the overflow pages of the rows it keys
  RowSums::Worker rowWorker;
  Checker checker;
  std::vector<uint16_t> owner;
  std::vector<std::pair<size_t, TreeFacts>> ordered;   // position in the roots, facts
};

// The facts of a tree just walked by `c`.
TreeFacts FactsOf(const Checker &c, uint64_t cells, size_t id, const FingerprintSum &sum) {
  TreeFacts facts{cells, uint16_t(id), c.Summed(), FingerprintSum{}};
  if (facts.summed) facts.sum = sum;
  return facts;
}

bool Wanted(const std::unordered_set<uint32_t> *sumRoots, int32_t root) {
  return sumRoots && root > 0 && sumRoots->count(uint32_t(root)) != 0;
}

bool CleanInParallel(PageCache &cache, uint32_t pageCount, const std::vector<int32_t> &roots, TreeMap &trees,
                     const WalkExtras &extras, HelperThread &helper) {
  const std::unordered_set<uint32_t> *sumRoots = extras.sumRoots;
  Walker walkers[2] = {Walker(cache, pageCount), Walker(cache, pageCount)};
  // The trees of tables whose rows are keyed go first: their walks carry
  // the most work, and the other thread takes over part of it at the end.
  std::vector<size_t> order;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < roots.size(); ++i) {
      const bool first = extras.rowSums && roots[i] > 0 && extras.rowSums->IsTable(uint32_t(roots[i]));
      if (first == (pass == 0)) order.push_back(i);
    }
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&](Walker &s) {
    try {
      for (size_t k; !stop && (k = next++) < order.size();) {
        const size_t i = order[k];
        s.checker.MarkPages(&s.owner, uint16_t(i + 1));
        uint64_t cells = 0;
        FingerprintSum sum;
        s.checker.SumEntries(Wanted(sumRoots, roots[i]) ? &sum : nullptr);
        // The rows of a table with indices are keyed as its pages are met.
        const int table = extras.rowSums && roots[i] > 0 ? extras.rowSums->TableOf(uint32_t(roots[i])) : -1;
        const std::function<void(const Frame &)> visit = [&](const Frame &f) {
          extras.rowSums->Page(s.rowWorker, table, f);
        };
        s.checker.VisitPages(table >= 0 ? &visit : nullptr);
        if (s.checker.Tree(uint32_t(roots[i]), cells)) s.ordered.push_back({i, FactsOf(s.checker, cells, i, sum)});
        s.checker.VisitPages(nullptr);
        if (!s.checker.Silent()) stop = true;
      }
      if (extras.rowSums) extras.rowSums->Drain(s.rowWorker, stop);
    } catch (...) {
      stop = true;
      throw;
    }
  };
  helper.Run([&] { work(walkers[0]); }, [&] { work(walkers[1]); });
  for (Walker &s : walkers)
    if (!s.checker.Silent() || s.reader.cache.HeldFrames() != 0) return false;
  const PageSet &a = walkers[0].checker.Seen(), &b = walkers[1].checker.Seen();
  if (!a.Dense() || !b.Dense()) return false;
  if (a.MeetsFrom(b, 2)) return false;   // page 1 is in both from the start
  Checker c(cache, pageCount);
  c.AddSeen(a);
  c.AddSeen(b);
  c.Freelist();
  c.UnusedPages();
  if (!c.Silent()) return false;
  trees.owner.assign(pageCount, 0);
  for (uint32_t p = 0; p < pageCount; ++p) {
    SQ2_CONTRACT(walkers[0].owner[p] == 0 || walkers[1].owner[p] == 0);   // no page in both walks
    trees.owner[p] = uint16_t(walkers[0].owner[p] | walkers[1].owner[p]);
  }
  for (Walker &s : walkers)
    for (auto &[i, facts] : s.ordered) trees.ordered[uint32_t(roots[i])] = facts;
  return true;
}

}  // namespace

std::string CheckBTrees(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts,
                        bool &tooLarge, TreeMap *trees, const WalkExtras &extras) {
  const std::unordered_set<uint32_t> *sumRoots = trees ? extras.sumRoots : nullptr;
  tooLarge = false;
  if (pageCount == 0) return {};
  if (trees && extras.twoThreads && pageCount <= kMaxOwnerPages) {
    std::vector<int32_t> roots;
    for (const std::string &t : rootTexts) {
      int32_t r = RootNumber(std::string_view(t).substr(0, t.find('\0')));
      if (r != 0) roots.push_back(r);
    }
    HelperThread own;
    try {
      if (roots.size() >= 2 && roots.size() < UINT16_MAX - 1 &&
          CleanInParallel(cache, pageCount, roots, *trees, extras, extras.helper ? *extras.helper : own))
        return {};
    } catch (const std::bad_alloc &) {
      // no room for the second walk: the check in order needs less
    }
    *trees = TreeMap{};
  }
  int heldBefore = cache.HeldFrames();
  Checker c(cache, pageCount);
  c.Freelist();
  uint32_t treeCount = 0;
  for (const std::string &t : rootTexts) {
    size_t z = t.find('\0');
    int32_t r = RootNumber(std::string_view(t).substr(0, z));
    if (r == 0) continue;
    const bool keep = trees && pageCount <= kMaxOwnerPages && treeCount < UINT16_MAX - 1;
    if (keep && trees->owner.empty()) trees->owner.assign(pageCount, 0);
    if (trees && !keep) trees->owner.clear();
    c.MarkPages(keep ? &trees->owner : nullptr, uint16_t(treeCount + 1));
    uint64_t cells = 0;
    FingerprintSum sum;
    c.SumEntries(Wanted(sumRoots, r) ? &sum : nullptr);
    if (c.Tree(uint32_t(r), cells) && trees) trees->ordered[uint32_t(r)] = FactsOf(c, cells, treeCount, sum);
    ++treeCount;
  }
  c.UnusedPages();
  if (c.Full()) {
    tooLarge = true;
    return {};
  }
  std::string report = c.Take();
  int heldAfter = cache.HeldFrames();
  if (heldAfter > heldBefore)
    report += "\nOutstanding page count goes from " + std::to_string(heldBefore) + " to " +
              std::to_string(heldAfter) + " during this analysis";
  return report;
}

}  // namespace sq2
