// The index pass; see index_check.h.
#include "index_check.h"

#include <memory>
#include <vector>

#include "cursor.h"
#include "index_key.h"
#include "record.h"

namespace sq2 {

namespace {

constexpr size_t kTableSlot = 1;
constexpr size_t kFirstIndexSlot = 2;
constexpr char kRootBelowTwo[] = "root page number less than 2";
constexpr char kMalformed[] = "database disk image is malformed";
constexpr char kIoError[] = "disk I/O error";
constexpr char kTooMuchData[] = "too much data for one table row";

PassResult failure(Rc rc) {
  PassResult r;
  r.rc = rc;
  r.error = rc == kIoErr ? kIoError : rc == kTooBig ? kTooMuchData
          : rc == kInternal ? kRootBelowTwo : kMalformed;
  return r;
}

class IndexPass {
 public:
  IndexPass(PageCache &cache, const Schema &schema,
            const std::function<bool(const std::string &)> &emit)
      : cache_(cache), schema_(schema), emit_(emit) {}
  PassResult run();

 private:
  Cursor &slot(size_t i);
  PassResult table(const TableInfo &t);
  // Builds the key of the current row for index `ix`; `readable` false when
  // value bytes could not all be read.
  Rc buildKey(const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row, int32_t rowId,
              std::string &key, bool &readable);
  bool say(const std::string &row) {
    if (!emit_(row)) {
      aborted_ = true;
      return false;
    }
    return true;
  }

  PageCache &cache_;
  const Schema &schema_;
  const std::function<bool(const std::string &)> &emit_;
  std::vector<std::unique_ptr<Cursor>> slots_;
  bool aborted_ = false;
};

Cursor &IndexPass::slot(size_t i) {
  while (slots_.size() <= i) slots_.push_back(std::make_unique<Cursor>(cache_));
  return *slots_[i];
}

Rc IndexPass::buildKey(const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row,
                       int32_t rowId, std::string &key, bool &readable) {
  key.clear();
  readable = true;
  PayloadReader reader(cache_, row);
  ColumnValue v;
  for (int col : ix.columns) {
    const sql::ColumnDef &cd = t.columns[size_t(col)];
    KeyField f;
    f.textClass = cd.textClass;
    if (col == t.integerKey) {
      f.isRowId = true;
    } else {
      uint32_t room = key.size() < size_t(kRowMax) ? uint32_t(kRowMax - key.size()) : 0;
      Rc rc = decodeColumn(reader, row, col, room, v);
      if (rc != kOk) return rc;
      if (!v.readable) readable = false;
      f.isNull = v.isNull;
      f.bytes = &v.bytes;
    }
    appendKeyField(f, rowId, schema_.format, key);
    if (key.size() + 4 > size_t(kRowMax)) return kTooBig;
  }
  appendRowIdKey(rowId, key);
  return kOk;
}

PassResult IndexPass::table(const TableInfo &t) {
  const auto &indices = schema_.indices();
  if (t.root <= 0) return failure(kInternal);
  Cursor &tc = slot(kTableSlot);
  Rc rc = tc.open(uint32_t(t.root));
  if (rc != kOk) return failure(rc);
  for (size_t j = 0; j < t.indices.size(); ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    if (ix.root == 0) continue;
    if (ix.root < 0) return failure(kInternal);
    rc = slot(kFirstIndexSlot + j).open(uint32_t(ix.root));
    if (rc != kOk) return failure(rc);
  }
  int64_t rows = 0;
  bool done = false;
  rc = tc.first(done);
  std::string key;
  while (rc == kOk && !done) {
    ++rows;
    PayloadLoc row = tc.current();
    int32_t rowId = rowIdOf(row);
    for (size_t j = 0; j < t.indices.size(); ++j) {
      const IndexInfo &ix = indices[size_t(t.indices[j])];
      bool readable = true;
      Rc krc = buildKey(ix, t, row, rowId, key, readable);
      if (krc != kOk) return failure(krc);
      bool found = ix.root != 0 && readable && slot(kFirstIndexSlot + j).search(key);
      if (!found && !say("rowid " + std::to_string(rowId) + " missing from index " + ix.name))
        return PassResult{};
    }
    rc = tc.next(done);
  }
  if (rc != kOk) return failure(rc);
  for (size_t j = 0; j < t.indices.size(); ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    if (ix.root == 0) continue;
    Cursor &ic = slot(kFirstIndexSlot + j);
    int64_t count = 0;
    rc = ic.first(done);
    while (rc == kOk && !done) {
      ++count;
      rc = ic.next(done);
    }
    if (rc != kOk) return failure(rc);
    if (count != rows && !say("wrong # of entries in index " + ix.name)) return PassResult{};
  }
  return PassResult{};
}

PassResult IndexPass::run() {
  for (int id : schema_.registryOrder()) {
    const TableInfo &t = schema_.tables()[size_t(id)];
    if (t.indices.empty()) continue;
    PassResult r = table(t);
    if (aborted_) r.aborted = true;
    if (r.rc != kOk || r.aborted) return r;
  }
  return PassResult{};
}

}  // namespace

PassResult checkIndices(PageCache &cache, const Schema &schema,
                        const std::function<bool(const std::string &)> &emit) {
  IndexPass pass(cache, schema, emit);
  return pass.run();
}

}  // namespace sq2
