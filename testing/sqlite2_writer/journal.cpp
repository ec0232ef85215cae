// Rollback journals beside a database, and deterministic pseudo-random bytes.
#include "writer_parts.h"

#include <algorithm>

namespace sqlite2w {

using namespace layout;

// An explicit nrec is written in place of the real record count, so the header can claim a count
// other than the number of records that follow.
Bytes Journal::Encode() const {
    std::string out = std::string("\xD9\xD5\x05\xF9\x20\xA1\x63\xD6", 8);
    PutBe32(out, nrec ? *nrec : static_cast<std::uint32_t>(records.size()));
    PutBe32(out, seed);
    PutBe32(out, dbPages);
    for (auto &r : records) {
        PutBe32(out, r.pgno);
        Bytes page = r.page;
        // resize zero-pads a short page and cuts a long one, so every record holds exactly
        // kPageSize bytes between its page number and its checksum.
        page.resize(kPageSize, 0);
        out.append(reinterpret_cast<const char *>(page.data()), kPageSize);
        // Without an explicit checksum the stored value is seed plus page number, wrapping in 32
        // bits; seed 5 and page 3 give 8.
        PutBe32(out, r.checksum ? *r.checksum : seed + r.pgno);
    }
    return Bytes(out.begin(), out.end());
}

Journal Journal::Restoring(const Bytes &original, const Bytes &now) {
    Journal j;
    // Only whole pages of the original count, because the division drops a partial trailing page.
    j.dbPages = static_cast<std::uint32_t>(original.size() / kPageSize);
    for (std::uint32_t p = 1; p <= j.dbPages; ++p) {
        const std::size_t pos = std::size_t{p - 1} * kPageSize;
        // A page that is missing from now, or cut short there, counts as changed, so pages lost by
        // a shrink are always journaled; pages that exist only in now are never recorded.
        const bool same =
            now.size() >= pos + kPageSize && std::equal(original.begin() + static_cast<std::ptrdiff_t>(pos),
                                                        original.begin() + static_cast<std::ptrdiff_t>(pos + kPageSize),
                                                        now.begin() + static_cast<std::ptrdiff_t>(pos));
        if (same) continue;
        JournalRecord r;
        r.pgno = p;
        r.page.assign(original.begin() + static_cast<std::ptrdiff_t>(pos),
                      original.begin() + static_cast<std::ptrdiff_t>(pos + kPageSize));
        j.records.push_back(std::move(r));
    }
    return j;
}

void WriteJournal(const std::string &dbPath, const Bytes &content) { WriteFile(dbPath + "-journal", content); }

// The same size and seed always give the same bytes, and size 0 gives an empty result; each byte
// is the low eight bits of a 64-bit mix of a counter advanced by a fixed step.
Bytes PseudoRandomBytes(std::size_t size, std::uint64_t seed) {
    Bytes out(size);
    std::uint64_t s = seed;
    for (std::size_t i = 0; i < size; ++i) {
        s += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        out[i] = static_cast<std::uint8_t>(z);
    }
    return out;
}

} // namespace sqlite2w
