// The damaged variants of the benchmark; see damaged_variants.h.
#include "damaged_variants.h"

#include <cstdint>

namespace bench {

namespace {

using sqlite2w::Damage;

class Places {
public:
    // The seed becomes the 64-bit state, so the same seed always yields the same sequence of
    // places.
    explicit Places(unsigned seed) : s_(seed) {}
    // A place in [from, to).
    double In(double from, double to) {
        // One 64-bit linear congruential step; unsigned arithmetic wraps modulo 2^64, so overflow
        // is intended.
        s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits over 2^53 give a fraction in [0, 1), which is then scaled into [from,
        // to). For example, a fraction of 0.5 with In(0.42, 0.58) gives 0.50.
        return from + (to - from) * double(s_ >> 11) / double(std::uint64_t(1) << 53);
    }
    // Start draws from [0, 0.08), Middle from [0.42, 0.58) and End from [0.92, 1.0). Every call
    // advances the shared state.
    double Start() { return In(0.0, 0.08); }
    double Middle() { return In(0.42, 0.58); }
    double End() { return In(0.92, 1.0); }

private:
    std::uint64_t s_;
};

// Collects the variants while drawing their places from one Places stream. The places each variant
// gets therefore depend on the order of the calls made before it.
class List {
public:
    explicit List(unsigned seed) : places_(seed) {}

    // The kind at the start, middle and end of the tree, then at three
    // places at once (other cells there: a variant 12 further keeps every
    // kind's form).
    void Along(const std::string &kind, const std::string &form, Damage d, bool inIndex, std::uint32_t variant = 0) {
        // An empty form gives bare forms such as "start". "leaf" gives "leaf, start".
        const std::string prefix = form.empty() ? "" : form + ", ";
        One(kind, prefix + "start", {d, inIndex, places_.Start(), variant});
        One(kind, prefix + "middle", {d, inIndex, places_.Middle(), variant});
        One(kind, prefix + "end", {d, inIndex, places_.End(), variant});
        // The three-spot variant draws three fresh places rather than reusing the ones above, so
        // each Along call advances the stream six times.
        out_.push_back({kind,
                        prefix + "three places",
                        {{d, inIndex, places_.Start(), variant},
                         {d, inIndex, places_.Middle(), variant + 12},
                         {d, inIndex, places_.End(), variant + 24}}});
    }
    // Appends a variant with just the one given spot.
    void One(const std::string &kind, const std::string &form, DamageAt spot) { out_.push_back({kind, form, {spot}}); }
    // Draws one place and advances the stream like any other draw. Callers use it for single-spot
    // variants near the middle.
    double Middle() { return places_.Middle(); }
    // Moves the list out and leaves out_ valid but unspecified, so call it once, after every
    // variant is added.
    std::vector<DamagedVariant> Take() { return std::move(out_); }

private:
    Places places_;
    std::vector<DamagedVariant> out_;
};

} // namespace

// Each Along call draws six places, and each One call that passes l.Middle() draws one. The list
// and all its places are therefore fixed by the seed and by this sequence of calls.
std::vector<DamagedVariant> DamagedVariants(unsigned seed) {
    using sqlite2w::kInteriorCell, sqlite2w::kPointerAcross, sqlite2w::kPointerToItself;
    List l(seed);
    // Named values for the inIndex flag, so each call reads as table or index.
    constexpr bool kTable = false, kIndex = true;
    l.Along("row column byte", "", Damage::RowColumnByte, kTable);
    l.Along("index key byte", "", Damage::IndexKeyByte, kIndex);
    l.Along("row id", "", Damage::RowId, kTable);
    l.Along("unlinked cell", "table leaf", Damage::UnlinkedCell, kTable);
    l.One("unlinked cell", "table interior, middle", {Damage::UnlinkedCell, kTable, l.Middle(), kInteriorCell});
    l.Along("unlinked cell of an index page", "index leaf", Damage::UnlinkedCell, kIndex);
    l.Along("unlinked cell of an index page", "index interior", Damage::UnlinkedCell, kIndex, kInteriorCell);
    l.Along("swapped cells", "index", Damage::SwappedCells, kIndex);
    l.One("swapped cells", "table, middle", {Damage::SwappedCells, kTable, l.Middle(), 0});
    l.One("copied page", "table leaf, middle", {Damage::CopiedPage, kTable, l.Middle(), 0});
    l.One("copied page", "table interior, middle", {Damage::CopiedPage, kTable, l.Middle(), 1});
    l.One("copied page", "index leaf, middle", {Damage::CopiedPage, kIndex, l.Middle(), 0});
    l.One("copied page", "index interior, middle", {Damage::CopiedPage, kIndex, l.Middle(), 1});
    l.Along("child pointer", "table, a leaf half the tree away", Damage::ChildPointer, kTable, 0);
    l.One("child pointer", "table, the next cell's page, middle", {Damage::ChildPointer, kTable, l.Middle(), 1});
    l.One("child pointer", "table, past the end, middle", {Damage::ChildPointer, kTable, l.Middle(), 2});
    l.One("child pointer", "table, the page itself, middle",
          {Damage::ChildPointer, kTable, l.Middle(), kPointerToItself});
    l.Along("index child pointer across trees", "to the other index", Damage::ChildPointer, kIndex, kPointerAcross);
    // Bit 20 ORed onto kPointerAcross sets this variant apart from the one above, which uses
    // kPointerAcross alone.
    l.Along("index child pointer across trees", "to the table", Damage::ChildPointer, kIndex,
            kPointerAcross | 1u << 20);
    l.Along("index child pointer to itself", "", Damage::ChildPointer, kIndex, kPointerToItself);
    l.Along("index child pointer past the end", "", Damage::ChildPointer, kIndex, 2);
    l.Along("table child pointer into an index", "", Damage::ChildPointer, kTable, kPointerAcross);
    // These two use a fixed 0.5 instead of a drawn place, so they consume nothing from the stream.
    l.One("freelist count", "3 more", {Damage::FreelistCount, kTable, 0.5, 0});
    l.One("freelist count", "2 fewer", {Damage::FreelistCount, kTable, 0.5, 1});
    l.One("freelist leaf", "a leaf of the table", {Damage::FreelistLeaf, kTable, l.Middle(), 0});
    l.One("freelist leaf", "a leaf of the index", {Damage::FreelistLeaf, kIndex, l.Middle(), 0});
    l.One("freelist leaf", "another free page", {Damage::FreelistLeaf, kTable, l.Middle(), 1});
    l.One("freelist leaf", "past the end", {Damage::FreelistLeaf, kTable, l.Middle(), 2});
    l.Along("zeroed index page", "leaf", Damage::ZeroedPage, kIndex, 0);
    l.One("zeroed index page", "interior, middle", {Damage::ZeroedPage, kIndex, l.Middle(), 1});
    l.Along("zeroed table page", "leaf", Damage::ZeroedPage, kTable, 0);
    l.One("zeroed table page", "interior, middle", {Damage::ZeroedPage, kTable, l.Middle(), 1});
    l.Along("record header", "", Damage::RecordHeader, kTable);
    l.Along("index overflow chain", "a byte", Damage::OverflowChain, kIndex, 0);
    l.One("index overflow chain", "cut short, middle", {Damage::OverflowChain, kIndex, l.Middle(), 1});
    l.One("index overflow chain", "past the end, middle", {Damage::OverflowChain, kIndex, l.Middle(), 2});
    l.One("index overflow chain", "into the tree, middle", {Damage::OverflowChain, kIndex, l.Middle(), 3});
    // Added last, so that the places drawn for the variants above stay as
    // they were.
    l.Along("row id", "table interior", Damage::RowId, kTable, kInteriorCell);
    // Hands back every variant in the order the calls added them.
    return l.Take();
}

} // namespace bench
