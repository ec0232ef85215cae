// Rewriting stored statements for SQLite 3; see sql_statements.h.
#include "sql_statements.h"

#include <algorithm>
#include <vector>

#include "sql_parser.h"
#include "sql_text.h"

namespace salvage {

namespace sql = sq2::sql;

namespace {

// Names starting with this prefix, compared without regard to case, get kRenamePrefix put in front
// of them.
constexpr std::string_view kReservedPrefix = "sqlite_";
constexpr std::string_view kRenamePrefix = "salvaged_";
constexpr const char *kKnownCollations[] = {"binary", "nocase", "rtrim"};

// Replaces bytes [begin, end) of the stored text; an empty `with` deletes them.
struct Edit {
    size_t begin, end; // bytes of the stored text replaced
    std::string with;  // UTF-8
};

// Parses the whole text; the lookup's answers only decide which existence
// errors the parser raises, so both are tried.
bool Parse(std::string_view text, bool tablesExist, std::vector<sql::Token> &tokens, std::vector<size_t> &names,
           std::vector<size_t> &collates, std::vector<sql::Statement> &statements, std::string &error) {
    // Every question about a table's existence gets `tablesExist`; the second lookup always
    // answers false.
    const sql::SchemaLookup lookup{[&](std::string_view) { return tablesExist; },
                                   [](std::string_view) { return false; }};
    sql::Parser parser(text, lookup);
    sql::Statement st;
    statements.clear();
    while (parser.Next(st)) statements.push_back(st);
    error = parser.Error();
    tokens = parser.Tokens();
    names = parser.NameTokens();
    collates = parser.CollateTokens();
    // Success needs no parser error and at least one statement, so a text of only comments or
    // spaces fails.
    return error.empty() && !statements.empty();
}

// A token's text views into `text`, so pointer distance gives its byte offset; Begin and End bound
// a half-open range.
size_t Begin(std::string_view text, const sql::Token &t) { return size_t(t.text.data() - text.data()); }
size_t End(std::string_view text, const sql::Token &t) { return Begin(text, t) + t.text.size(); }

bool IsKeyword(const sql::Token &t, const char *word) { return t.kind == sql::TokKind::Keyword && t.upper == word; }

// Finds FOR EACH STATEMENT as three keyword tokens in a row.
bool HasStatementTrigger(const std::vector<sql::Token> &tokens) {
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
        if (IsKeyword(tokens[i], "FOR") && IsKeyword(tokens[i + 1], "EACH") && IsKeyword(tokens[i + 2], "STATEMENT"))
            return true;
    return false;
}

void NameEdits(std::string_view text, const std::vector<sql::Token> &tokens, const std::vector<size_t> &names,
               std::vector<Edit> &edits) {
    for (size_t n = 0; n < names.size(); ++n) {
        const size_t i = names[n];
        // A name followed by "." and another name is a qualifier, such as "main" in main.t. It and
        // the dot are deleted, and "t" gets its own quoted edit, so the result is "t".
        const bool qualifier = i + 2 < tokens.size() && tokens[i + 1].text == "." &&
                               std::find(names.begin(), names.end(), i + 2) != names.end();
        if (qualifier) edits.push_back({Begin(text, tokens[i]), End(text, tokens[i + 1]), ""});
        else
            edits.push_back(
                {Begin(text, tokens[i]), End(text, tokens[i]), NameForSqlite3(sql::Dequote(tokens[i].text))});
    }
}

void CollateEdits(std::string_view text, const std::vector<sql::Token> &tokens, const std::vector<size_t> &collates,
                  std::vector<Edit> &edits) {
    for (size_t c : collates) {
        // A COLLATE that is the last token has no name after it, and nothing is edited.
        if (c + 1 >= tokens.size()) continue;
        const std::string name = sql::Dequote(tokens[c + 1].text);
        bool known = false;
        for (const char *k : kKnownCollations) known = known || sql::EqualsNoCase(name, k);
        // For an unknown collation both the keyword and the name are removed: COLLATE numeric
        // vanishes, while COLLATE NOCASE is kept as written.
        if (!known) edits.push_back({Begin(text, tokens[c]), End(text, tokens[c + 1]), ""});
    }
}

// What ends the text after its last token: a "--" comment runs to the end
// of its line, an unclosed "/*" to the end of the text; either would take
// the ";" that follows.
std::string CloseTail(std::string_view tail) {
    const size_t line = tail.rfind("--"), block = tail.rfind("/*");
    if (block != std::string_view::npos && tail.find("*/", block + 2) == std::string_view::npos &&
        (line == std::string_view::npos || block > line))
        return "*/";
    // A line comment with no newline after it needs "\n" so that a following ";" is not swallowed.
    if (line != std::string_view::npos && tail.find('\n', line) == std::string_view::npos) return "\n";
    return "";
}

} // namespace

std::string NameForSqlite3(std::string_view name) {
    const bool reserved = name.size() >= kReservedPrefix.size() &&
                          sql::EqualsNoCase(name.substr(0, kReservedPrefix.size()), kReservedPrefix);
    // "SQLite_seq" becomes "salvaged_SQLite_seq"; every name comes out quoted either way.
    return QuotedName(reserved ? std::string(kRenamePrefix) + std::string(name) : std::string(name));
}

std::string StatementForSqlite3(std::string_view text, std::string &why) {
    std::vector<sql::Token> tokens;
    std::vector<size_t> names, collates;
    std::vector<sql::Statement> statements;
    // The text is parsed first as if no table existed, then as if every table did, and the first
    // success is used; if both fail, `why` holds the second parse's error.
    if (!Parse(text, false, tokens, names, collates, statements, why) &&
        !Parse(text, true, tokens, names, collates, statements, why)) {
        if (why.empty()) why = "not a statement";
        return "";
    }
    for (const sql::Statement &st : statements) {
        // A single statement of kind Other makes the whole text have no SQLite 3 form.
        if (st.kind != sql::Statement::Kind::Other) continue;
        why = "SQLite 3 has no such statement";
        return "";
    }
    if (HasStatementTrigger(tokens)) {
        why = "SQLite 3 has no FOR EACH STATEMENT triggers";
        return "";
    }
    std::vector<Edit> edits;
    NameEdits(text, tokens, names, edits);
    CollateEdits(text, tokens, collates, edits);
    // Sorting the edits by start lets the text be copied in one pass.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin < b.begin; });
    std::string out;
    size_t at = 0;
    for (const Edit &e : edits) {
        // An edit starting before `at` overlaps one already applied, and it is skipped.
        if (e.begin < at) continue; // inside an edit made already
        // Unedited stretches are turned into UTF-8 as well.
        AppendUtf8(out, text.substr(at, e.begin - at));
        out += e.with;
        at = e.end;
    }
    const size_t last = tokens.empty() ? 0 : End(text, tokens.back());
    AppendUtf8(out, text.substr(at));
    // The tail is checked from the later of the last edit's end and the last token's end, so only
    // text after every token is searched for an open comment.
    out += CloseTail(text.substr(std::max(at, last)));
    return out;
}

} // namespace salvage
