// Counting check log entries, on logs as the run writes them.
#include <gtest/gtest.h>

#include "log_entries.h"

namespace {

std::string Record(const std::string &name, const std::string &finding) {
    // A record as the run writes it: "Checking" and the name, a rule line, the finding, then an
    // empty line, all with CRLF line ends.
    return "Checking " + name + "\r\n------------------\r\n" + finding + "\r\n\r\n";
}

struct LogCase {
    const char *name;
    std::string log;
    // The number CountLogEntries must return for this log.
    std::size_t entries;
};

// Text cut short still counts as an entry: CutShortInsideARecord gives 2 and
// CutShortInsideAnErrorEntry gives 1.
const LogCase kLogs[] = {
    {"Empty", "", 0},
    {"OneRecord", Record("a.db", "Page 4 is never used"), 1},
    {"FindingOfSeveralLines",
     Record("orders.db",
            "*** in database main ***\r\nOn page 24 cell 1: 2nd reference to page 25\r\nPage 26 is never used"),
     1},
    {"RecordsOfOneFile",
     Record("orders.db", "*** in database main ***\r\nPage 81 is never used") +
         Record("orders.db", "rowid 21 missing from index t1_name") +
         Record("orders.db", "wrong # of entries in index t1_name"),
     3},
    {"ErrorEntries", "a.db - database disk image is malformed\r\nb.db - root page number less than 2\r\n", 2},
    {"RecordsThenErrorEntryOfTheSameFile",
     Record("t.db", "*** in database main ***\r\nPage 3 is never used") + "t.db - root page number less than 2\r\n" +
         Record("u.db", "wrong # of entries in index i"),
     3},
    {"EmptyFinding", Record("n.db", "") + Record("n.db", "x"), 2},
    {"FindingEndingInALineBreak", Record("n.db", "x\r\n") + Record("n.db", "y"), 2},
    // "Checking" alone does not make a record: it needs its rule line.
    {"ErrorEntryOfAFileNamedChecking", "Checking.db - database disk image is malformed\r\n" + Record("c.db", "z"), 2},
    {"CutShortInsideARecord", Record("a.db", "x") + "Checking b.db\r\n------------------\r\nPage", 2},
    {"CutShortInsideAnErrorEntry", "a.db - data", 1},
};

class LogEntriesTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogEntriesTest, CountsEachEntryOnce) { EXPECT_EQ(CountLogEntries(GetParam().log), GetParam().entries); }

INSTANTIATE_TEST_SUITE_P(Logs, LogEntriesTest, ::testing::ValuesIn(kLogs),
                         [](const ::testing::TestParamInfo<LogCase> &info) { return info.param.name; });

// A previous log that could not be deleted stays in front of this run's entries.
TEST(LogEntriesAfter, CountsOnlyWhatFollowsTheOldBytes) {
    // old ends without a line end, so fresh's first record follows it directly; counting starts at
    // old.size().
    const std::string old = Record("old.db", "x") + "old.db - data";
    const std::string fresh = Record("a.db", "y") + "b.db - database is locked\r\n";
    // 2: the record of a.db and the lock entry of b.db; the old record and error entry are
    // skipped.
    EXPECT_EQ(CountLogEntriesAfter(old + fresh, old.size()), 2u);
    EXPECT_EQ(CountLogEntriesAfter(old, old.size()), 0u);
    // Offset 0 counts everything.
    EXPECT_EQ(CountLogEntriesAfter(fresh, 0), 2u);
    // An offset past the end of the text gives 0 rather than an error.
    EXPECT_EQ(CountLogEntriesAfter("", old.size()), 0u); // gone meanwhile
}

} // namespace
