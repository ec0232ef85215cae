// Hash-table iteration order; see hash_order.h.
#include "hash_order.h"

#include "contract.h"

namespace sq2 {

namespace {
// Buckets start at 8 on the first insert and only ever double, so their number stays a power of
// two as Link requires.
constexpr size_t kFirstBuckets = 8;
constexpr uint32_t kHashMask = 0x7FFFFFFFu;

// Only A-Z are folded; every other byte, including those of 0x80 and above, is left as it is.
unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
} // namespace

uint32_t HashOrder::HashOf(std::string_view key) const {
    uint32_t h = 0;
    for (char ch : key) {
        // Binary keys are sign-extended, so a byte 0xC3 adds 0xFFFFFFC3 and disturbs the high
        // bits. NameNoCase keys add the folded unsigned byte.
        uint32_t b = kind_ == HashKind::NameNoCase ? FoldAscii(static_cast<unsigned char>(ch))
                                                   : uint32_t(int32_t(static_cast<signed char>(ch)));
        // Example for NameNoCase key "a": h = (0<<3)^0^97 = 97. The terminator step then gives
        // (97<<3)^97 = 776^97 = 873, and the mask leaves it at 873.
        h = (h << 3) ^ h ^ b;
    }
    h = (h << 3) ^ h; // the terminating 0x00
    // Clearing bit 31 keeps the hash non-negative.
    return h & kHashMask;
}

bool HashOrder::Equal(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    if (kind_ == HashKind::Binary) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Puts element e directly before its bucket's first element in the one global list, so each
// bucket's elements stay in one contiguous run that Find can walk by count. A bucket with no
// elements yet puts its first one at the front of the list.
void HashOrder::Link(int e) {
    // Buckets are found by masking the hash: their number is a power of two.
    SQ2_CONTRACT(!buckets_.empty() && (buckets_.size() & (buckets_.size() - 1)) == 0);
    SQ2_CONTRACT(e >= 0 && size_t(e) < elems_.size());
    Elem &el = elems_[size_t(e)];
    Bucket &b = buckets_[el.hash & (buckets_.size() - 1)];
    if (b.first >= 0) {
        Elem &f = elems_[size_t(b.first)];
        el.next = b.first;
        el.prev = f.prev;
        if (f.prev >= 0) elems_[size_t(f.prev)].next = e;
        else head_ = e;
        f.prev = e;
    } else {
        el.prev = -1;
        el.next = head_;
        if (head_ >= 0) elems_[size_t(head_)].prev = e;
        head_ = e;
    }
    b.first = e;
    b.count++;
}

// Collects the current list order first and then relinks front to back. Since each link goes
// before its bucket's first element, elements that share a bucket come out in reversed relative
// order.
void HashOrder::Rebuild(size_t buckets) {
    std::vector<int> old = {};
    for (int e = head_; e >= 0; e = elems_[size_t(e)].next) old.push_back(e);
    buckets_.assign(buckets, Bucket{});
    head_ = -1;
    for (int e : old) Link(e);
}

int HashOrder::Find(std::string_view key) const {
    if (buckets_.empty()) return -1;
    const Bucket &b = buckets_[HashOf(key) & (buckets_.size() - 1)];
    int e = b.first;
    // Walks at most the bucket's count of elements from its first, which relies on Link keeping
    // the bucket's run contiguous.
    for (int i = 0; i < b.count && e >= 0; ++i, e = elems_[size_t(e)].next)
        if (Equal(elems_[size_t(e)].key, key)) return elems_[size_t(e)].value;
    return -1;
}

bool HashOrder::Insert(std::string_view key, int value) {
    // A duplicate key is rejected before anything is stored or grown.
    if (Find(key) >= 0) return false;
    elems_.push_back(Elem{std::string(key), value, HashOf(key), -1, -1});
    int e = int(elems_.size()) - 1;
    size_t count = elems_.size();
    // New element not yet linked: rebuild relinks only the listed ones.
    if (buckets_.empty()) Rebuild(kFirstBuckets);
    // Grows when the element count would exceed the bucket count. The 9th insert into 8 buckets
    // first rebuilds to 16, and only then is the new element linked.
    if (count > buckets_.size()) Rebuild(2 * buckets_.size());
    SQ2_CONTRACT(count <= buckets_.size());
    Link(e);
    return true;
}

std::vector<int> HashOrder::Order() const {
    std::vector<int> out;
    for (int e = head_; e >= 0; e = elems_[size_t(e)].next) out.push_back(elems_[size_t(e)].value);
    return out;
}

} // namespace sq2
