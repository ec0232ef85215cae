// sqlite2-probe: runs the tester's call sequence on each file named on the
// command line and prints one JSON line per file:
//
//   sqlite2-probe [--paths plain|default|forced] FILE...
//
// --paths chooses the check's paths (src/check/fast/check_paths.h); every choice must
// give the same answers.
//
//   {"file":F,"open_ok":B,"open_err":S,"exec_rc":N,"exec_err":S,"ncols":[..],"rows":[[..],..]}
//
// Texts are written byte by byte: printable ASCII as itself (with \" and \\),
// \n \r \t, every other byte as \u00xx (lowercase hex), so that lines compare
// textually with the corpus manifest.
#include <cstdio>
#include <string>
#include <vector>

#include "sqlite.h"
#include "check_paths.h"

namespace {

struct Rows {
    std::vector<int> ncols;
    std::vector<std::vector<const char *>> values; // kept as copies below
    std::vector<std::vector<std::string>> texts;
    std::vector<std::vector<bool>> nulls;
};

int Record(void *arg, int n, char **values, char **) {
    auto *r = static_cast<Rows *>(arg);
    r->ncols.push_back(n);
    std::vector<std::string> row;
    std::vector<bool> isNull;
    for (int i = 0; i < n; ++i) {
        isNull.push_back(values[i] == nullptr);
        row.push_back(values[i] ? values[i] : "");
    }
    r->texts.push_back(row);
    r->nulls.push_back(isNull);
    return 0;
}

std::string JsonText(const char *s) {
    if (!s) return "null";
    std::string out = "\"";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
        unsigned char c = *p;
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string Probe(const char *path) {
    char *err = nullptr;
    sqlite *db = sqlite_open(path, 0, &err);
    std::string line = "{\"file\":" + JsonText(path);
    line += ",\"open_ok\":" + std::string(db ? "true" : "false");
    line += ",\"open_err\":" + JsonText(err);
    sqlite_freemem(err);
    err = nullptr;
    Rows rows;
    std::string rc = "null";
    std::string execErr = "null";
    if (db) {
        rc = std::to_string(sqlite_exec(db, "pragma integrity_check;", Record, &rows, &err));
        execErr = JsonText(err);
        sqlite_freemem(err);
        sqlite_close(db);
    }
    line += ",\"exec_rc\":" + rc + ",\"exec_err\":" + execErr + ",\"ncols\":[";
    for (size_t i = 0; i < rows.ncols.size(); ++i) line += (i ? "," : "") + std::to_string(rows.ncols[i]);
    line += "],\"rows\":[";
    for (size_t i = 0; i < rows.texts.size(); ++i) {
        line += i ? ",[" : "[";
        for (size_t j = 0; j < rows.texts[i].size(); ++j)
            line += (j ? "," : "") + (rows.nulls[i][j] ? std::string("null") : JsonText(rows.texts[i][j].c_str()));
        line += "]";
    }
    return line + "]}";
}

} // namespace

int main(int argc, char **argv) {
    int first = 1;
    if (argc >= 3 && std::string(argv[1]) == "--paths") {
        const std::string which = argv[2];
        if (which == "plain") sq2::SetCheckPaths(sq2::CheckPaths::Plain());
        else if (which == "forced") sq2::SetCheckPaths(sq2::CheckPaths::Forced());
        else if (which != "default") first = argc; // not a choice: usage below
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: sqlite2-probe [--paths plain|default|forced] FILE...\n");
        return 2;
    }
    for (int i = first; i < argc; ++i) std::printf("%s\n", Probe(argv[i]).c_str());
    return 0;
}
