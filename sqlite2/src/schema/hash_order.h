// The iteration order of the reader's hash tables, reproduced exactly: the
// index pass visits tables in the order of the table-name hash, the b-tree
// check visits root pages in the order of a hash set of their stored texts.
//
//   elements: one list (its order is the iteration order)
//   buckets:  B entries of { first element, count }, B = 0, 8, 16, 32 ...
//   insert:   count+1; grow (rehash front to back) when count > B;
//             link before the bucket's first element, or at the list front
//
// Keys are hashed with their terminating 0x00 byte included.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sq2 {

enum class HashKind {
    NameNoCase, // table names: A-Z folded, compared ignoring ASCII case
    Binary,     // root-page texts: bytes as signed chars, compared exactly
};

class HashOrder {
public:
    explicit HashOrder(HashKind kind) : kind_(kind) {}
    // Adds key -> value; no effect (returns false) when an equal key exists.
    bool Insert(std::string_view key, int value);
    // Value of an equal key, or -1.
    int Find(std::string_view key) const;
    // Values in iteration order.
    std::vector<int> Order() const;

private:
    struct Elem {
        std::string key;
        int value;
        uint32_t hash;
        int prev, next;
    };
    struct Bucket {
        int first = -1;
        int count = 0;
    };
    uint32_t HashOf(std::string_view key) const;
    bool Equal(std::string_view a, std::string_view b) const;
    void Link(int e);
    void Rebuild(size_t buckets);

    HashKind kind_;
    std::vector<Elem> elems_;
    std::vector<Bucket> buckets_;
    int head_ = -1;
};

} // namespace sq2
