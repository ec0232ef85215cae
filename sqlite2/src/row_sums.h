// Sums of the index keys that the rows of tables need (key_set.h), taken on
// a large file while the b-tree check walks its trees: once a thread of that
// walk finds no tree left to take, it walks the trees of the tables that have
// indices, from their roots, in pieces that either thread takes, and adds up
// the prints of every row's keys.
//
//   table root, and the pages one level down: keyed one by one, their
//   children become pieces
//   piece: a subtree, walked depth first, every page's rows keyed
//
// Nothing of the file is trusted here: a page that cannot be read or parsed,
// a child page number outside the file, a row that cannot be keyed, or more
// pages than the file has (a loop) end a table's sums as unknown. The index
// pass uses the sums only when the b-tree check found nothing: then every
// tree is a proper tree, and this walk met each of its pages exactly once
// (print_pass.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "key_set.h"
#include "page_cache.h"
#include "schema.h"

namespace sq2 {

class RowSums {
 public:
  // Plans the tables of `schema` that have indices, every one with a root
  // page other than the table's.
  RowSums(const Schema &schema, uint32_t pageCount);
  ~RowSums();

  // Takes pieces until none is left or `stop` is set; each calling thread
  // with a page cache of its own over the session's pages.
  void work(PageCache &cache, const std::atomic<bool> &stop);
  // After the last work() call: the sums of t's rows for each position of
  // its index list, or null when they are not known.
  const std::vector<PrintSum> *sumsOf(const TableInfo &t) const;

 private:
  struct Table;
  struct Piece {
    uint32_t table;
    uint32_t page;
    uint32_t level;   // 0: the root
  };
  struct Worker;
  bool take(Piece &piece, const std::atomic<bool> &stop);
  void runPiece(const Piece &piece, Worker &w, const std::atomic<bool> &stop);
  // Reads and keys one page of a table and lists its children; false (and
  // the table's sums unknown) when that cannot be done.
  bool visit(Table &table, uint32_t page, Worker &w, std::vector<uint32_t> &children);

  const Schema &schema_;
  const uint32_t pageCount_;
  std::vector<std::unique_ptr<Table>> tables_;
  std::unordered_map<const TableInfo *, size_t> byInfo_;
  std::mutex mutex_;
  std::vector<Piece> todo_;
  int busy_ = 0;          // pieces being worked on (they may add pieces)
  bool stopped_ = false;  // a work() call gave up before the end
};

}  // namespace sq2
