// The external sort of index keys, and the progress bar's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "key_sorter.h"
#include "progress_bar.h"
#include "salvage_command.h"

namespace {

// Keys in the b-tree's order: bytes compared as unsigned, a prefix first.
bool KeyLess(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// Keys of every length up to a few KiB (one far past a chunk's quarter),
// with shared prefixes, bytes above 0x7F and repeats: in memory, and with
// budgets that make one, several and very many runs on disk.
TEST(KeySorter, GivesEveryKeyInOrderWhateverTheBudget) {
    std::mt19937_64 random(7);
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) {
        std::string k = i % 3 == 0 ? "common prefix " : "";
        const size_t n = i % 997 == 0 ? 3000 : size_t(random() % 40);
        for (size_t j = 0; j < n; ++j) k += char(random() % 256);
        keys.push_back(k);
    }
    keys.push_back(std::string(400000, '\xfe'));
    keys.push_back("");
    keys.push_back(keys[5]);
    std::vector<std::string> expected = keys;
    std::sort(expected.begin(), expected.end(), KeyLess);
    for (size_t budget : {size_t(64) << 20, size_t(256) << 10, size_t(8) << 10}) {
        auto scratch = salvage::ScratchInMemory();
        salvage::KeySorter sorter(*scratch, budget);
        for (const std::string &k : keys) ASSERT_TRUE(sorter.Add(k));
        ASSERT_TRUE(sorter.Finish());
        std::vector<std::string> got;
        std::string_view k;
        while (sorter.Next(k)) got.emplace_back(k);
        EXPECT_FALSE(sorter.Failed());
        EXPECT_EQ(got, expected) << budget;
        EXPECT_EQ(sorter.Count(), keys.size());
        if (budget < (size_t(1) << 20)) EXPECT_GT(sorter.Runs(), 1u) << budget;
        else EXPECT_EQ(sorter.Runs(), 0u);
    }
}

std::string Drawn(bool enabled, int columns, std::chrono::milliseconds quiet) {
    std::FILE *f = std::tmpfile();
    {
        ProgressBarStyle style = salvage::SalvageBarStyle();
        style.quietStart = quiet;
        ProgressBar bar(f, enabled, columns, style);
        bar.ShowShare(0.5);
    } // the bar is wiped when it goes
    std::rewind(f);
    std::string bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += char(c);
    std::fclose(f);
    return bytes;
}

TEST(ProgressBar, DrawnInPlaceAndWipedOnlyWhenWanted) {
    using std::chrono::milliseconds;
    const std::string line = "[" + std::string(6, '#') + std::string(7, '-') + "]  50% salvaging";
    EXPECT_EQ(Drawn(true, 40, milliseconds(0)), "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
    const std::string narrow = "[" + std::string(2, '#') + std::string(3, '-') + "]  50% sal";
    EXPECT_EQ(Drawn(true, 17, milliseconds(0)), "\r" + narrow + "\r" + std::string(narrow.size(), ' ') + "\r");
    EXPECT_EQ(narrow.size(), 16u); // the last column stays empty
    EXPECT_EQ(Drawn(false, 40, milliseconds(0)), "");
    EXPECT_EQ(Drawn(true, 40, milliseconds(60000)), ""); // a quick run has no bar
}

} // namespace
