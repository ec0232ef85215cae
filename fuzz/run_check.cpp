// The fuzz targets' shared part; see run_check.h.
#include "run_check.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine_answer.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace fuzzrun {

namespace {

// `text` quoted, or null.
void Quote(std::string &out, const testkit::Text &text) {
    // A null text is written as the bare word null, so it stays distinct from an empty text, which
    // comes out as "".
    if (!text) {
        out += "null";
        return;
    }
    out += '"';
    for (const unsigned char c : *text) {
        // Only printable ASCII other than the quote and backslash is kept as itself. Every other
        // byte becomes \xHH, so a newline (0x0a) becomes \x0a. This keeps each text on its line
        // and its quoting unambiguous.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    out += '"';
}

// The row as "row <name>: <value>"; a row of another shape aborts.
void AddRow(std::string &out, const testkit::AnswerRow &row) {
    // The shape is checked before names[0] and values[0] are read below.
    if (!testkit::IsCheckRow(row)) {
        std::fprintf(stderr, "a row of %d columns does not have the check's shape\n", row.columns);
        std::abort();
    }
    out += "row ";
    Quote(out, row.names[0]);
    out += ": ";
    Quote(out, row.values[0]);
    out += '\n';
}

// Where the folder goes: $TMPDIR, else /dev/shm (memory) when it exists.
fs::path ScratchParent() {
    const char *tmp = std::getenv("TMPDIR");
    std::error_code ec;
    // The error_code keeps is_directory from throwing. With TMPDIR set and non-empty,
    // temp_directory_path is used, and that function reads TMPDIR itself.
    if ((!tmp || !*tmp) && fs::is_directory("/dev/shm", ec)) return "/dev/shm";
    return fs::temp_directory_path();
}

} // namespace

const std::string &ScratchDir() {
    // Destroyed, and the folder removed, at a normal exit.
    static const testkit::ScratchFolder folder("sqlite2-fuzz", ScratchParent());
    static const std::string path = folder.Path().string();
    return path;
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    try {
        testkit::WriteFileBytes(path, std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
}

void RemoveFile(const std::string &path) {
    // A missing file, or any other removal failure, is ignored rather than thrown.
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::string AnswerOf(const std::string &path) {
    const testkit::EngineAnswer answer = testkit::AnswerOf(path);
    std::string out = answer.opened ? "opened, error " : "not opened, error ";
    Quote(out, answer.openError);
    out += '\n';
    // An unopened file's answer ends after the open line; code is read only for an opened file.
    if (!answer.opened) return out;
    for (const testkit::AnswerRow &row : answer.rows) AddRow(out, row);
    out += "code " + std::to_string(*answer.code) + ", error ";
    Quote(out, answer.execError);
    out += '\n';
    return out;
}

// The text is discarded, but AddRow's abort on a wrongly shaped row still applies.
void CheckFile(const std::string &path) { AnswerOf(path); }

} // namespace fuzzrun
