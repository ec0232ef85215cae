// Hand-made fixtures for the tests at the engine's layer seams (below the C
// interface): pages whose integers are put in a stated byte order, written
// here byte by byte and not with the engine's own readers, and a file of such
// pages read through the engine's page source and page cache.
#ifndef TARNO_SQLITE2_TESTS_ENGINE_LAYER_FIXTURE_H
#define TARNO_SQLITE2_TESTS_ENGINE_LAYER_FIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file.h"
#include "page_cache.h"
#include "page_source.h"
#include "scratch_folder.h"

namespace layertest {

void PutBE(std::vector<uint8_t> &b, size_t at, uint32_t v, int width);
void PutLE(std::vector<uint8_t> &b, size_t at, uint32_t v, int width);

// One page of 1024 bytes and the zero pad the page cache keeps after it, with
// the b-tree structures put in the page's byte order.
struct Page {
    explicit Page(bool bigEndian) : big(bigEndian), bytes(sq2::kPageSize + sq2::kPagePad) {}
    void U16(size_t at, uint32_t v) { big ? PutBE(bytes, at, v, 2) : PutLE(bytes, at, v, 2); }
    void U32(size_t at, uint32_t v) { big ? PutBE(bytes, at, v, 4) : PutLE(bytes, at, v, 4); }
    void Header(uint32_t rightChild, uint16_t firstCell, uint16_t firstFree);
    // A cell header: key size K, data size D (each up to 24 bits), next cell.
    void Cell(size_t at, uint32_t keySize, uint32_t dataSize, uint16_t next, uint32_t leftChild = 0);
    void FreeBlock(size_t at, uint16_t size, uint16_t next);
    sq2::ByteOrder Order() const { return sq2::ByteOrder{big}; }

    bool big;
    std::vector<uint8_t> bytes;
};

// Pages 1..N in a file of a scratch folder, read through a page source and a
// page cache in the given byte order, as one lock session does.
class PagesFile {
public:
    PagesFile(const std::vector<Page> &pages, bool bigEndian);
    ~PagesFile();
    sq2::PageCache &Cache() { return *cache_; }

private:
    testkit::ScratchFolder folder_;
    std::unique_ptr<sq2::os::File> file_;
    std::unique_ptr<sq2::PageSource> source_;
    std::unique_ptr<sq2::PageCache> cache_;
};

} // namespace layertest

#endif
