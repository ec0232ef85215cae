// The engine's contracts (src/base/contract.h) are checked in the builds made to
// find faults: Debug, the sanitizer builds and the fuzz targets. There a
// broken one stops the program with its condition; the normal build skips
// this test (its contracts cost nothing).
#include <gtest/gtest.h>

#include "frame_index.h"

TEST(Contracts, ABrokenContractStopsTheProgramWhereContractsAreChecked) {
#if defined(TARNO_CONTRACTS) && TARNO_CONTRACTS
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int frame = 0;
    auto *f = reinterpret_cast<sq2::Frame *>(&frame);
    sq2::FrameIndex frames;
    frames.Put(7, f);
    EXPECT_EQ(frames.Find(7), f);
    // A page entered twice would leave two frames for it.
    EXPECT_DEATH(frames.Put(7, f), "engine contract broken: frame != nullptr && Find\\(pgno\\) == nullptr");
#else
    GTEST_SKIP() << "contracts are not checked in this build";
#endif
}
