// Where the pages of a new database file go, and which number each takes.
//
//   page 1      the header, written last (new_header.h)
//   page 2      the schema table's root, written last but one
//   3 ...       tree roots, taken before their trees' other pages, then
//               every other page in the order the builders need them
//
// A PageWriter hands out page numbers from 3 up and passes every page to
// the program's PageSink. Once a write fails, every later one fails too,
// so a builder may go on and look at the result only at the end.
#pragma once
#include <cstdint>
#include <string>

#include "format.h"

namespace sq2 {

// The program's side: stores page `pgno` (kPageSize bytes). False on
// failure (a full disk, an I/O error, an interrupt).
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual bool WritePage(uint32_t pgno, const uint8_t *page) = 0;
};

// A sink that keeps the whole file in memory (tests, fuzzing, tools).
class MemoryPages : public PageSink {
public:
    bool WritePage(uint32_t pgno, const uint8_t *page) override;
    std::string bytes; // the file: page n at (n - 1) * kPageSize
};

class PageWriter {
public:
    explicit PageWriter(PageSink &sink) : sink_(sink) {}

    // The next unused page number (0 once the file would pass the largest
    // page number the format can hold; the writer has then failed).
    uint32_t Allocate();
    bool Write(uint32_t pgno, const uint8_t *page);
    bool Failed() const { return failed_; }
    // Pages the file has: the largest number handed out.
    uint32_t PageCount() const { return next_ - 1; }
    // The byte order of every structural integer written.
    const ByteOrder &Order() const { return order_; }

private:
    PageSink &sink_;
    ByteOrder order_; // little-endian, as the writers on this family of machines write
    uint32_t next_ = kSchemaRoot + 1;
    bool failed_ = false;
};

} // namespace sq2
