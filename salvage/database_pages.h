// A database file's pages read through the engine, for what reads a
// finished file (the SQL text of a copy; the tests and the benchmark):
// opened read-only under the readers' shared lock, a hot journal beside it
// played back in memory, in the byte order its magic integer gives, through
// a page cache that keeps page 1 held (so that it is not emptied between
// reads).
#pragma once
#include <memory>
#include <string>

#include "file.h"
#include "page_cache.h"
#include "page_source.h"
#include "schema.h"

namespace salvage {

class DatabasePages {
public:
    explicit DatabasePages(const std::string &path);
    ~DatabasePages();
    DatabasePages(const DatabasePages &) = delete;
    DatabasePages &operator=(const DatabasePages &) = delete;

    // The file could be opened, locked and its page 1 read.
    bool Ok() const { return page1_ != nullptr; }
    sq2::PageCache &Cache() { return *cache_; }
    const sq2::PageSource &Source() const { return *source_; }
    // The schema as the loader reads it (statements that fail are left out).
    std::unique_ptr<sq2::Schema> LoadSchema();

private:
    std::unique_ptr<sq2::os::File> file_, journal_;
    std::unique_ptr<sq2::PageSource> source_;
    std::unique_ptr<sq2::PageCache> cache_;
    sq2::Frame *page1_ = nullptr;
};

} // namespace salvage
