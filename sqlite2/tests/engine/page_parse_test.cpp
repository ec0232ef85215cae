// The b-tree layer's page parse, on hand-made pages in both byte orders: the
// parse rule's every test (where a cell may start, a cell past the page end,
// a loop, one cell more than the reader keeps, free bytes that do not add
// up, the free chain), the cells a failed parse keeps, the cell sizes around
// the local payload limit, whether a page is tiled, and a frame's first
// verdict kept for the frame's life.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "btree_page.h"
#include "layer_fixture.h"
#include "page_parse.h"

using layertest::Page;

namespace {

struct ParseCase {
    std::string name;
    std::function<void(Page &)> build;
    bool parses;
    std::vector<uint16_t> cells; // kept, in chain order
    bool tiled = false;
};

// A cell of payload `payload` at `at` (key bytes only), then `next`.
void KeyCell(Page &p, size_t at, uint32_t payload, uint16_t next) { p.Cell(at, payload, 0, next); }

const std::vector<ParseCase> &ParseCases() {
    static const std::vector<ParseCase> kAll = {
        {"AllZeroPageIsEmpty", [](Page &) {}, true, {}, false},
        {"CellThenFreeBlockTileThePage",
         [](Page &p) {
             p.Header(0, 8, 24);
             KeyCell(p, 8, 4, 0); // 12 + 4 bytes
             p.FreeBlock(24, 1000, 0);
         },
         true,
         {8},
         true},
        {"CellsOutOfAddressOrderParseButDoNotTile",
         [](Page &p) {
             p.Header(0, 24, 40);
             KeyCell(p, 24, 4, 8);
             KeyCell(p, 8, 4, 0);
             p.FreeBlock(40, 984, 0);
         },
         true,
         {24, 8}},
        {"FreeBlockPastThePageEndCountsWhenTheSumsAgree",
         [](Page &p) {
             p.Header(0, 8, 500);
             KeyCell(p, 8, 4, 0);
             p.FreeBlock(500, 1000, 0);
         },
         true,
         {8}},
        {"PayloadOf236StaysInTheCell",
         [](Page &p) {
             p.Header(0, 8, 256);
             KeyCell(p, 8, 236, 0); // 12 + 236
             p.FreeBlock(256, 768, 0);
         },
         true,
         {8},
         true},
        {"PayloadOf237Spills",
         [](Page &p) {
             p.Header(0, 8, 260);
             p.Cell(8, 200, 37, 0); // 12 + 236 + overflow page number
             p.FreeBlock(260, 764, 0);
         },
         true,
         {8},
         true},
        {"SizesOver16BitsSpill",
         [](Page &p) {
             p.Header(0, 8, 260);
             p.Cell(8, 0x10000, 0x20000, 0);
             p.FreeBlock(260, 764, 0);
         },
         true,
         {8},
         true},
        {"SixtyFiveCellsFit",
         [](Page &p) {
             p.Header(0, 8, 8 + 65 * 12);
             for (int i = 0; i < 65; ++i) KeyCell(p, 8 + 12 * i, 0, i < 64 ? uint16_t(20 + 12 * i) : 0);
             p.FreeBlock(8 + 65 * 12, 1016 - 65 * 12, 0);
         },
         true,
         [] {
             std::vector<uint16_t> c;
             for (int i = 0; i < 65; ++i) c.push_back(uint16_t(8 + 12 * i));
             return c;
         }(),
         true},
        {"SixtySixthCellFails",
         [](Page &p) {
             p.Header(0, 8, 8 + 66 * 12);
             for (int i = 0; i < 66; ++i) KeyCell(p, 8 + 12 * i, 0, i < 65 ? uint16_t(20 + 12 * i) : 0);
             p.FreeBlock(8 + 66 * 12, 1016 - 66 * 12, 0);
         },
         false,
         [] {
             std::vector<uint16_t> c;
             for (int i = 0; i < 65; ++i) c.push_back(uint16_t(8 + 12 * i));
             return c;
         }()},
        {"CellPastThePageEnd",
         [](Page &p) {
             p.Header(0, 8, 0);
             KeyCell(p, 8, 4, 1008);
             KeyCell(p, 1008, 5, 0); // 12 + 8 bytes from 1008
         },
         false,
         {8}},
        {"CellStartingAfter1008",
         [](Page &p) {
             p.Header(0, 8, 0);
             KeyCell(p, 8, 4, 1012);
         },
         false,
         {8}},
        {"CellOffMultipleOfFour",
         [](Page &p) {
             p.Header(0, 10, 0);
             KeyCell(p, 10, 4, 0);
         },
         false,
         {}},
        {"CellInsideThePageHeader", [](Page &p) { p.Header(0, 4, 0); }, false, {}},
        {"CellChainLoops",
         [](Page &p) {
             p.Header(0, 8, 24);
             KeyCell(p, 8, 4, 24);
             KeyCell(p, 24, 4, 8);
             p.FreeBlock(40, 984, 0);
         },
         false,
         {8, 24}},
        {"FreeBytesShortOfTheCells",
         [](Page &p) {
             p.Header(0, 8, 24);
             KeyCell(p, 8, 4, 0);
             p.FreeBlock(24, 996, 0);
         },
         false,
         {8}},
        {"FreeBlockStartingAfter1020",
         [](Page &p) {
             p.Header(0, 8, 1022);
             KeyCell(p, 8, 4, 0);
         },
         false,
         {8}},
        {"FreeChainGoingBack",
         [](Page &p) {
             p.Header(0, 8, 500);
             KeyCell(p, 8, 4, 0);
             p.FreeBlock(500, 500, 24);
             p.FreeBlock(24, 500, 0);
         },
         false,
         {8}},
    };
    return kAll;
}

class PageParse : public testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(PageParse, KeepsTheCellsThatPassedEveryTest) {
    const ParseCase &c = ParseCases()[std::get<0>(GetParam())];
    Page page(std::get<1>(GetParam()));
    c.build(page);
    uint16_t cells[sq2::kMaxCells] = {};
    int count = -1;
    bool tiled = !c.tiled;
    EXPECT_EQ(sq2::ParsePage(page.bytes.data(), page.Order(), cells, count, &tiled), c.parses);
    EXPECT_EQ(std::vector<uint16_t>(cells, cells + count), c.cells);
    if (c.parses) {
        EXPECT_EQ(tiled, c.tiled);
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, PageParse,
                         testing::Combine(testing::Range<size_t>(0, ParseCases().size()), testing::Bool()),
                         [](const testing::TestParamInfo<PageParse::ParamType> &i) {
                             return ParseCases()[std::get<0>(i.param)].name +
                                    (std::get<1>(i.param) ? "_BigEndian" : "_LittleEndian");
                         });

// Cell sizes and overflow page counts on both sides of the local limit.
TEST(CellSize, LocalUpTo236BytesPaddedToFourThenOneSpilledSize) {
    const struct {
        uint32_t payload;
        int size;
        uint32_t overflowPages;
    } cases[] = {{0, 12, 0},    {1, 16, 0},     {233, 248, 0},  {236, 248, 0},
                 {237, 252, 1}, {1256, 252, 1}, {1257, 252, 2}, {33554430, 252, 32897}};
    for (const auto &c : cases) {
        EXPECT_EQ(sq2::CellSize(c.payload), c.size) << c.payload;
        EXPECT_EQ(sq2::OverflowPages(c.payload), c.overflowPages) << c.payload;
    }
}

// The parse a frame carries: made once per frame life, a failed parse's
// cells kept, and a page parsed again when its frame is taken anew.
TEST(FrameParse, FirstVerdictHoldsForTheFrameLife) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Page header(big), looping(big);
        looping.Header(0, 8, 0);
        KeyCell(looping, 8, 4, 8);
        layertest::PagesFile file({header, looping}, big);
        sq2::PageCache &cache = file.Cache();
        for (const bool firstLife : {true, false}) {
            sq2::Frame *f = nullptr;
            ASSERT_EQ(cache.Get(2, f), sq2::kOk);
            EXPECT_FALSE(sq2::ParseFrame(cache, f, nullptr)) << (firstLife ? "first frame life" : "frame taken anew");
            EXPECT_TRUE(sq2::ParseFrame(cache, f, nullptr)) << "a second parse in one frame life";
            EXPECT_EQ(sq2::ParseOf(*f).cellCount, 1);
            EXPECT_EQ(sq2::ParseOf(*f).cells[0], 8);
            cache.Release(f); // no frame held: the cache lets go of every frame
        }
    }
}

} // namespace
