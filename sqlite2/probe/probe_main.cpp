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

#include "check_paths.h"
#include "engine_answer.h"

namespace {

std::string JsonText(const testkit::Text &text) {
    if (!text) return "null";
    std::string out = "\"";
    for (const unsigned char c : *text) {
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

// "[a,b,...]" of each item as `item` writes it.
template <class List, class Item>
std::string JsonList(const List &list, Item &&item) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += item(list[i]);
    }
    return out + "]";
}

std::string Probe(const char *path) {
    const testkit::EngineAnswer answer = testkit::AnswerOf(path);
    std::string line = "{\"file\":";
    line += JsonText(std::string(path));
    line += ",\"open_ok\":" + std::string(answer.opened ? "true" : "false");
    line += ",\"open_err\":" + JsonText(answer.openError);
    line += ",\"exec_rc\":" + (answer.code ? std::to_string(*answer.code) : "null");
    line += ",\"exec_err\":" + JsonText(answer.execError);
    line +=
        ",\"ncols\":" + JsonList(answer.rows, [](const testkit::AnswerRow &r) { return std::to_string(r.columns); });
    line +=
        ",\"rows\":" + JsonList(answer.rows, [](const testkit::AnswerRow &r) { return JsonList(r.values, JsonText); });
    return line + "}";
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
