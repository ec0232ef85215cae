// tarno-dbcheck --json on installations with every kind of database, and
// several directories in one call.
#include <gtest/gtest.h>

#include <map>

#include "child_process.h"
#include "printable.h"
#include "console_test_support.h"
#include "json_reader.h"
#include "test_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The keys each database line must carry, in this order; the test compares Keys() with this whole
// list, so an added, dropped or reordered key fails it.
const Lines kDatabaseKeys = {"type", "directory", "file", "path", "status", "findings", "errors", "bytes", "ms"};
// The keys of the summary line that closes each directory's output; here "errors" counts the
// databases whose status is "error", not run errors, as the checks at the end show.
const Lines kSummaryKeys = {"type",   "directory", "database_directory", "databases", "ok",        "findings", "errors",
                            "locked", "log",       "log_entries",        "exit",      "run_errors"};
// The reason expected for a file that is not a database; expected error texts are built as the
// file name, " - ", then this reason.
const std::string kNotADatabase = "file is encrypted or is not a database";

// Every line of `out`, each parsed strictly; a line that does not parse
// fails the test.
std::vector<JsonValue> ParseLines(const std::string &out) {
    std::vector<JsonValue> values;
    // Empty output is allowed; otherwise its last byte must be a line feed, so the last line, the
    // summary, is terminated like every other.
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "last line without its line feed";
    for (const std::string &line : SplitLines(out)) {
        std::string error;
        std::optional<JsonValue> value = ParseJson(line, error);
        // A line that does not parse is reported with the parser's message and left out, so the
        // caller gets fewer values than lines and its size assertion fails as well.
        EXPECT_TRUE(value.has_value()) << error << " in line " << line;
        if (value) values.push_back(std::move(*value));
    }
    return values;
}

// Gives each array item as raw bytes; an item that is not a string is flagged, but its Bytes() is
// still added, so the count matches the array.
Lines Texts(const JsonValue &array) {
    Lines texts;
    for (const JsonValue &item : array.items) {
        EXPECT_EQ(item.kind, JsonValue::Kind::String);
        texts.push_back(item.Bytes());
    }
    return texts;
}

// What one database's line must show: its exact status and its exact list of error texts.
struct Expected {
    std::string status;
    Lines errors;
};

// The names in the order the text output announces them.
Lines TestedNames(const std::string &textOut) {
    Lines names;
    for (const std::string &line : SplitLines(textOut))
        if (line.rfind("testing ", 0) == 0) names.push_back(line.substr(8));
    return names;
}

TEST(JsonOutput, EveryKindOfDatabaseAndTheSummary) {
    ScratchDir dir;
    std::map<std::string, Expected> expected;
    // Writes the file and records its expectation under the same name, so the map's size is the
    // number of database lines the run must print.
    auto add = [&](const std::string &name, const std::string &bytes, Expected what) {
        WriteBytes(dir / name, bytes);
        expected[name] = std::move(what);
    };
    add("sound.db", WriterDatabase(false), {"ok", {}});
    // With true, WriterDatabase gives a database whose check has findings and no error texts.
    add("unused-page.db", WriterDatabase(true), {"findings", {}});
    // 2000 bytes of 'x' are not a database: status "error", with the reason the library gives.
    add("notes.db", std::string(2000, 'x'), {"error", {"notes.db - " + kNotADatabase}});
    // held.db is held below, before either run, so its check must report it as locked.
    add("held.db", WriterDatabase(false), {"locked", {"held.db - database is locked"}});
    std::string rawName; // a name beyond ASCII, as it must stand in the JSON text
#ifdef _WIN32
    // Byte 0xFC in a file name must come out as the UTF-8 bytes c3 bc only in code page 1252; in
    // any other code page the test runs without a non-ASCII name and says so on stderr.
    if (GetACP() == 1252) {
        add("Br\xfc"
            "cke.db",
            WriterDatabase(true), {"findings", {}});
        rawName =
            "\"file\":\"Br\xc3\xbc"
            "cke.db\"";
    } else {
        std::cerr << "ANSI code page " << GetACP() << ", not 1252: no name beyond ASCII\n";
    }
#else
    add("caf\xc3\xa9.db", WriterDatabase(false), {"ok", {}});
    add("bad\xe9\xff.db", WriterDatabase(true), {"findings", {}});
    // A raw tab in a name must come out escaped; the control-byte scan below fails if it does not.
    add("tab\there.db", std::string(2000, 'x'), {"error", {"tab\there.db - " + kNotADatabase}});
    // rawName is searched for in the raw output, because parsing would hide how the name was
    // spelled.
    rawName = "\"file\":\"bad\\udce9\\udcff.db\"";
#endif
    HeldDatabase held(dir / "held.db", 600000);
    // The held and locked case only arises if the lock was really taken.
    ASSERT_TRUE(held.Held());

    // The text run goes first and writes vorlan.log; the JSON run must leave that log byte for
    // byte unchanged, so the findings can be compared with it.
    const ChildResult text = RunChild(DbcheckProgram(), {dir.Path()});
    ASSERT_TRUE(text.started);
    const std::string log = ReadBytes(dir / "vorlan.log");
    const ChildResult json = RunChild(DbcheckProgram(), {"--json", dir.Path()});
    ASSERT_TRUE(json.started);
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), log);
    // The findings and errors give exit 1, which outranks the held database's 5 (its status when
    // checked alone, see the last test).
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_EQ(json.exitStatus, 1);
    // In JSON mode every message goes into the lines, so stderr stays empty.
    EXPECT_EQ(json.err, "");
    // No raw control byte other than the line feeds that end the lines.
    for (char c : json.out) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int(c);
    if (!rawName.empty()) {
        EXPECT_NE(json.out.find(rawName), std::string::npos) << json.out;
    }

    const std::vector<JsonValue> lines = ParseLines(json.out);
    // One line per database plus the summary; for example, the seven files outside Windows give
    // eight lines.
    ASSERT_EQ(lines.size(), expected.size() + 1) << json.out;
    // The names the text run announced, in its order; database line i must name the i-th of them.
    const Lines order = TestedNames(text.out);
    std::map<std::string, long> statusCounts;
    // Starts at 1 because the lock of held.db is a log entry, while the loop adds only the
    // findings of each file.
    std::size_t logEntries = 1; // the lock of held.db
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const JsonValue &line = lines[i];
        const std::string file = line["file"].Bytes();
        // The trace uses printable text, since the name may hold a tab or bytes that are not
        // UTF-8.
        SCOPED_TRACE(PrintableText(file));
        ASSERT_EQ(expected.count(file), 1u);
        EXPECT_EQ(line.Keys(), kDatabaseKeys);
        EXPECT_EQ(line["type"].Bytes(), "database");
        // order.at throws if the text run announced fewer names, which fails the test instead of
        // reading past the end.
        EXPECT_EQ(PrintableText(file), order.at(i)); // the run's order
        EXPECT_EQ(line["directory"].Bytes(), dir.Path());
        EXPECT_EQ(line["path"].Bytes(), dir / file);
        EXPECT_EQ(line["status"].Bytes(), expected[file].status);
        EXPECT_EQ(Texts(line["errors"]), expected[file].errors);
        // The findings are the log's records of this file.
        const Lines findings = FindingsInLog(log, file);
        EXPECT_EQ(Texts(line["findings"]), findings);
        // A file has findings exactly when its status is "findings"; an error or a lock adds none.
        EXPECT_EQ(findings.empty(), expected[file].status != "findings");
        logEntries += findings.size();
        // "bytes" is the file's size on disk, for example 2000 for notes.db.
        EXPECT_EQ(line["bytes"].Integer(), (long long)ReadBytes(dir / file).size());
        EXPECT_GE(line["ms"].Integer(), 0);
        ++statusCounts[expected[file].status];
    }

    const JsonValue &summary = lines.back();
    EXPECT_EQ(summary.Keys(), kSummaryKeys);
    EXPECT_EQ(summary["type"].Bytes(), "summary");
    EXPECT_EQ(summary["directory"].Bytes(), dir.Path());
    EXPECT_EQ(summary["database_directory"].Bytes(), dir.Path());
    EXPECT_EQ(summary["databases"].Integer(), (long long)expected.size());
    // The ok, findings and locked counts match the tallies of the database lines; the summary's
    // "errors" matches the "error" status below.
    for (const char *status : {"ok", "findings", "locked"}) EXPECT_EQ(summary[status].Integer(), statusCounts[status]);
    EXPECT_EQ(summary["errors"].Integer(), statusCounts["error"]);
    // The log path must be exactly the directory, a doubled slash, then vorlan.log.
    EXPECT_EQ(summary["log"].Bytes(), dir.Path() + "//vorlan.log");
    // The findings of all files plus the one lock entry.
    EXPECT_EQ(summary["log_entries"].Integer(), (long long)logEntries);
    EXPECT_EQ(summary["exit"].Integer(), 1);
    // run_errors is present as an array even when it is empty.
    EXPECT_EQ(summary["run_errors"].kind, JsonValue::Kind::Array);
    EXPECT_TRUE(summary["run_errors"].items.empty());
}

// An error line of the run itself belongs to no database: it stands in the
// summary and makes the exit status 1.
TEST(JsonOutput, AnOldLogThatStaysIsARunError) {
    ScratchDir dir;
    WriteBytes(dir / "sound.db", WriterDatabase(false));
    // A directory at the log's path can neither be removed as a file nor written, which gives a
    // run error that belongs to no database.
    MakeDir(dir / "vorlan.log"); // cannot be deleted as a file, nor written
    const ChildResult json = RunChild(DbcheckProgram(), {"--json", dir.Path()});
    const std::vector<JsonValue> lines = ParseLines(json.out);
    // The line for sound.db, then the summary.
    ASSERT_EQ(lines.size(), 2u) << json.out;
    // The database still checks ok; the run error alone makes the exit status 1.
    EXPECT_EQ(lines[0]["status"].Bytes(), "ok");
    const std::string log = dir.Path() + "//vorlan.log";
    EXPECT_EQ(Texts(lines[1]["run_errors"]),
              Lines{log + " - the previous check log could not be deleted; its old entries are still there"});
    EXPECT_EQ(lines[1]["exit"].Integer(), 1);
    EXPECT_EQ(json.exitStatus, 1);
}

// A folder that cannot be searched is the run's own error: it stands in the
// summary with its reason, and the exit status is that of a directory
// without databases.
TEST(JsonOutput, AFolderThatCannotBeSearchedIsARunError) {
    ScratchDir dir;
    const std::string missing = dir / "missing";
    const ChildResult json = RunChild(DbcheckProgram(), {"--json", missing});
    const std::vector<JsonValue> lines = ParseLines(json.out);
    // Only the summary is printed, with no database lines.
    ASSERT_EQ(lines.size(), 1u) << json.out;
    const Lines runErrors = Texts(lines[0]["run_errors"]);
    ASSERT_EQ(runErrors.size(), 1u);
    const std::string prefix = missing + " - cannot be searched: ";
    // The reason after the prefix depends on the system, so only the prefix is compared, and some
    // reason must follow it.
    EXPECT_EQ(runErrors[0].substr(0, prefix.size()), prefix);
    EXPECT_GT(runErrors[0].size(), prefix.size());
    EXPECT_EQ(lines[0]["database_directory"].Bytes(), missing);
    EXPECT_EQ(lines[0]["databases"].Integer(), 0);
    // 3 is the same exit status as a directory without databases.
    EXPECT_EQ(lines[0]["exit"].Integer(), 3);
    EXPECT_EQ(json.exitStatus, 3);
    // Checking the folder must not create it.
    EXPECT_FALSE(Exists(missing));
}

// Installations of each outcome, and what each gives alone.
struct Installations {
    // The ScratchDir members are built before this body runs, so each directory exists when its
    // files are written; "empty" gets no files.
    Installations() {
        WriteBytes(sound / "sound.db", WriterDatabase(false));
        WriteBytes(damaged / "unused-page.db", WriterDatabase(true));
        WriteBytes(damaged / "sound.db", WriterDatabase(false));
        WriteBytes(held / "held.db", WriterDatabase(false));
        WriteBytes(held / "sound.db", WriterDatabase(false));
    }
    ScratchDir sound, damaged, empty, held;
};

// One directory's run on its own, with its log afterwards, used as the reference for the combined
// runs.
struct Alone {
    ChildResult run;
    std::string log;
};

TEST(SeveralDirectories, EachAsWhenCheckedAloneAndTheFirstOfFourOneThreeFive) {
    Installations installations;
    // held.db stays held for the whole test, both for the runs alone and for the combined ones.
    HeldDatabase holder(installations.held / "held.db", 600000);
    ASSERT_TRUE(holder.Held());
    const std::map<std::string, std::string> byName = {{"sound", installations.sound.Path()},
                                                       {"damaged", installations.damaged.Path()},
                                                       {"empty", installations.empty.Path()},
                                                       {"held", installations.held.Path()},
                                                       {"missing", installations.empty / "missing"}};
    // Exit statuses alone: 0 clean, 1 findings, 3 no database (empty or missing), 5 held.
    const std::map<std::string, int> aloneExit = {
        {"sound", 0}, {"damaged", 1}, {"empty", 3}, {"held", 5}, {"missing", 3}};
    std::map<std::string, Alone> alone;
    for (const auto &[name, dir] : byName) {
        alone[name] = {RunChild(DbcheckProgram(), {dir}), ReadBytes(dir + kSep + "vorlan.log")};
        EXPECT_EQ(alone[name].run.exitStatus, aloneExit.at(name)) << name;
    }

    struct Combination {
        Lines names;
        int exitStatus;
    };
    // A directory with no database outranks a held database: it may be a
    // wrong path, while a held database is checked again later.
    const Combination combinations[] = {
        {{"sound", "sound"}, 0},         {{"sound", "damaged"}, 1},
        {{"empty", "sound"}, 3},         {{"held", "empty"}, 3},
        {{"sound", "held"}, 5},          {{"held", "damaged", "empty"}, 1},
        {{"empty", "held", "sound"}, 3}, {{"held", "missing", "sound"}, 3},
    };
    // The table ranks the statuses 1 over 3 over 5 over 0; for example, held, missing, sound gives
    // 3, and held, damaged, empty gives 1.
    for (const Combination &combination : combinations) {
        std::string names;
        std::vector<std::string> arguments;
        std::string out, err;
        for (const std::string &name : combination.names) {
            names += name + " ";
            arguments.push_back(byName.at(name));
            // The combined output must be the runs alone joined in argument order, with no extra
            // text of its own.
            out += alone[name].run.out;
            err += alone[name].run.err;
        }
        SCOPED_TRACE(names);
        const ChildResult together = RunChild(DbcheckProgram(), arguments);
        EXPECT_EQ(together.exitStatus, combination.exitStatus);
        EXPECT_EQ(together.out, out);
        EXPECT_EQ(together.err, err);
        // Each directory keeps its own vorlan.log, which must end exactly as it did when that
        // directory was checked alone.
        for (const std::string &name : combination.names)
            EXPECT_EQ(ReadBytes(byName.at(name) + kSep + "vorlan.log"), alone[name].log) << name;
    }

    // In JSON: each directory's databases, then its summary with its own exit status.
    const ChildResult json =
        RunChild(DbcheckProgram(), {"--json", installations.sound.Path(), installations.damaged.Path(),
                                    installations.empty.Path(), installations.held.Path()});
    // Damaged's findings (1) outrank empty's 3 and held's 5.
    EXPECT_EQ(json.exitStatus, 1);
    std::vector<std::pair<std::string, std::string>> seen; // directory, type/status
    Lines summaries;
    for (const JsonValue &line : ParseLines(json.out)) {
        const std::string type = line["type"].Bytes();
        // Each line becomes a pair of its directory and either "file status" or "exit" plus the
        // summary's number text, so the order and grouping are compared in one vector.
        seen.emplace_back(line["directory"].Bytes(), type == "summary"
                                                         ? "exit " + line["exit"].number
                                                         : line["file"].Bytes() + " " + line["status"].Bytes());
    }
    // Within a directory the databases come in name order, and then its summary; empty gives only
    // its summary.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {installations.sound.Path(), "sound.db ok"},   {installations.sound.Path(), "exit 0"},
        {installations.damaged.Path(), "sound.db ok"}, {installations.damaged.Path(), "unused-page.db findings"},
        {installations.damaged.Path(), "exit 1"},      {installations.empty.Path(), "exit 3"},
        {installations.held.Path(), "held.db locked"}, {installations.held.Path(), "sound.db ok"},
        {installations.held.Path(), "exit 5"},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
