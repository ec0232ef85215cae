// Fixtures for the layer seam tests; see layer_fixture.h.
#include "layer_fixture.h"

#include <stdexcept>

#include "file_bytes.h"

namespace layertest {

// Writes the low `width` bytes of v at b[at..], most significant first: v = 0x0102 with width 2
// gives 0x01, 0x02; at() throws std::out_of_range past the vector's end.
void PutBE(std::vector<uint8_t> &b, size_t at, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i, v >>= 8) b.at(at + size_t(i)) = uint8_t(v);
}

// The same bytes least significant first: v = 0x0102 with width 2 gives 0x02, 0x01.
void PutLE(std::vector<uint8_t> &b, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i, v >>= 8) b.at(at + size_t(i)) = uint8_t(v);
}

void Page::Header(uint32_t rightChild, uint16_t firstCell, uint16_t firstFree) {
    U32(0, rightChild);
    U16(4, firstCell);
    U16(6, firstFree);
}

// Each size is split into a low 16-bit part and a high byte: keySize 0x012345 puts 0x2345 at at+4
// and 0x01 at at+8; dataSize goes to at+10 and at+9.
void Page::Cell(size_t at, uint32_t keySize, uint32_t dataSize, uint16_t next, uint32_t leftChild) {
    U32(at, leftChild);
    U16(at + 4, keySize & 0xFFFF);
    U16(at + 6, next);
    bytes.at(at + 8) = uint8_t(keySize >> 16);
    bytes.at(at + 9) = uint8_t(dataSize >> 16);
    U16(at + 10, dataSize & 0xFFFF);
}

void Page::FreeBlock(size_t at, uint16_t size, uint16_t next) {
    U16(at, size);
    U16(at + 2, next);
}

PagesFile::PagesFile(const std::vector<Page> &pages, bool bigEndian) : folder_("tarno-layer-test") {
    std::string bytes;
    // Only the first kPageSize bytes of each page reach the file; the pad stays in memory.
    for (const Page &p : pages) bytes.append(reinterpret_cast<const char *>(p.bytes.data()), size_t(sq2::kPageSize));
    const std::string path = folder_.File("pages.db");
    testkit::WriteFileBytes(path, bytes);
    file_ = sq2::os::File::OpenReadOnly(path);
    if (!file_) throw std::runtime_error("cannot open " + path);
    source_ = std::make_unique<sq2::PageSource>(*file_);
    if (!source_->StartSession(nullptr, sq2::JournalImage{})) throw std::runtime_error("no session on " + path);
    cache_ = std::make_unique<sq2::PageCache>(*source_);
    cache_->SetByteOrder(sq2::ByteOrder{bigEndian});
}

PagesFile::~PagesFile() {
    // The cache, built on the source, goes before the session ends; members would otherwise be
    // destroyed only after this body.
    cache_.reset();
    source_->EndSession();
}

} // namespace layertest
