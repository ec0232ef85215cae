// Schema SQL tokenizer; see sql_lexer.h.
#include "sql_lexer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sq2::sql {

namespace {

// Words in this list are classed Reserved. ClassifyWord checks this list first, then the
// name-capable words, then the join words.
constexpr std::array kReserved = {"ALL", "AND", "AS", "BEGIN", "BETWEEN", "BY", "CASE", "CHECK", "COLLATE", "COMMIT",
                                  "CONSTRAINT", "CREATE", "DEFAULT", "DEFERRABLE", "DELETE", "DISTINCT", "DROP", "ELSE",
                                  "END", "EXCEPT", "FOREIGN", "FROM", "GROUP", "HAVING", "IN", "INDEX", "INSERT",
                                  "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "LIMIT", "NOT", "NOTNULL", "NULL", "ON",
                                  "OR", "ORDER", "PRIMARY", "REFERENCES", "ROLLBACK", "SELECT", "SET", "TABLE", "THEN",
                                  "TRANSACTION", "UNION", "UNIQUE", "UPDATE", "USING", "VALUES", "WHEN", "WHERE",
                                  // reserved words of the stored-procedure build
                                  "CALL", "DECLARE", "ELSIF", "EXCEPTION", "EXEC", "EXIT", "IF", "LOOP", "OTHERS",
                                  "PRINT", "PROCEDURE", "RETURN", "WHILE"};
constexpr std::array kNameCapable = {
    "ABORT", "AFTER",     "ASC",      "ATTACH",     "BEFORE",    "CASCADE",   "CLUSTER", "CONFLICT",
    "COPY",  "DATABASE",  "DEFERRED", "DELIMITERS", "DESC",      "DETACH",    "EACH",    "EXPLAIN",
    "FAIL",  "FOR",       "GLOB",     "IGNORE",     "IMMEDIATE", "INITIALLY", "INSTEAD", "LIKE",
    "MATCH", "KEY",       "OF",       "OFFSET",     "PRAGMA",    "RAISE",     "REPLACE", "RESTRICT",
    "ROW",   "STATEMENT", "TEMP",     "TEMPORARY",  "TRIGGER",   "VACUUM",    "VIEW"};
constexpr std::array kJoinWords = {"CROSS", "FULL", "INNER", "LEFT", "NATURAL", "OUTER", "RIGHT"};

// Compares the already upper-cased word exactly against each entry.
template <size_t N>
bool InList(const std::array<const char *, N> &list, const std::string &w) {
    return std::any_of(list.begin(), list.end(), [&](const char *k) { return w == k; });
}

// A run of blanks must begin with one of these five bytes. Tokenize then uses std::isspace for the
// rest of the run, which also absorbs \v inside it.
bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
// Bytes of 0x80 and above start and continue words, so multi-byte names are read as one word.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return IsWordStart(c) || std::isdigit(c); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Classes a word on an upper-cased copy, with TEMPORARY turned into TEMP. A keyword keeps its
// upper-cased form in `upper`. A word in no list becomes an Id, with its text left as written and
// `upper` unset.
void ClassifyWord(Token &t) {
    std::string up(t.text);
    for (char &c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (up == "TEMPORARY") up = "TEMP";
    KwClass k = KwClass::None;
    if (InList(kReserved, up)) k = KwClass::Reserved;
    else if (InList(kNameCapable, up)) k = KwClass::NameCapable;
    else if (InList(kJoinWords, up)) k = KwClass::JoinWord;
    if (k == KwClass::None) {
        t.kind = TokKind::Id;
        return;
    }
    t.kind = TokKind::Keyword;
    t.kw = k;
    t.upper = up;
}

// Length of a number token starting at s[i] (a digit).
size_t NumberLength(std::string_view s, size_t i, bool &isFloat) {
    size_t j = i;
    isFloat = false;
    while (j < s.size() && IsDigit(s[j])) ++j;
    // A fraction needs a digit after the period. In "12." the number is only "12", and the period
    // is lexed as an operator.
    if (j + 1 < s.size() && s[j] == '.' && IsDigit(s[j + 1])) {
        isFloat = true;
        j += 2;
        while (j < s.size() && IsDigit(s[j])) ++j;
    }
    // An exponent counts only when a digit follows the e and optional sign. "1e" stays the integer
    // "1", while "12.5e-3x" gives a float of length 7.
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && IsDigit(s[k])) {
            isFloat = true;
            j = k;
            while (j < s.size() && IsDigit(s[j])) ++j;
        }
    }
    return j - i;
}

// A doubled quote character is an escaped quote: "'it''s'" has length 7. An unterminated string
// runs to the end of the text.
size_t QuotedLength(std::string_view s, size_t i) {
    char q = s[i];
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == q) {
            if (j + 1 < s.size() && s[j + 1] == q) {
                j += 2;
                continue;
            }
            return j + 1 - i;
        }
        ++j;
    }
    return s.size() - i;
}

// Returns 0 for a character that starts no operator, including a lone '!'. Tokenize then makes it
// a one-byte Illegal token.
size_t OperatorLength(std::string_view s, size_t i) {
    char c = s[i];
    char n = i + 1 < s.size() ? s[i + 1] : '\0';
    switch (c) {
    case '(':
    case ')':
    case ';':
    case ',':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '&':
    case '~':
    case '?':
    case ':': return 1;
    case '.': return n == '.' ? 2 : 1;
    case '=': return n == '=' ? 2 : 1;
    case '<': return (n == '=' || n == '>' || n == '<') ? 2 : 1;
    case '>': return (n == '=' || n == '>') ? 2 : 1;
    case '!': return n == '=' ? 2 : 0;
    case '|': return n == '|' ? 2 : 1;
    default: return 0;
    }
}

} // namespace

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsSpace(c)) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            continue;
        }
        // A line comment runs up to the newline, which the next pass skips as a blank.
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 2 < s.size() && s[i + 1] == '*') {
            // An unterminated block comment swallows the rest of the text.
            size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
            continue;
        }
        Token t;
        size_t len = 0;
        if (c == '\'' || c == '"') {
            len = QuotedLength(s, i);
            t.kind = TokKind::String;
        } else if (c == '[') {
            size_t end = s.find(']', i);
            len = end == std::string_view::npos ? s.size() - i : end + 1 - i;
            t.kind = TokKind::Id;
        } else if (IsDigit(c)) {
            bool isFloat = false;
            len = NumberLength(s, i, isFloat);
            t.kind = isFloat ? TokKind::Float : TokKind::Integer;
        } else if (IsWordStart(c)) {
            // Words are classified and pushed here, with their own text, instead of going through
            // the shared push below.
            len = 1;
            while (i + len < s.size() && IsWordChar(static_cast<unsigned char>(s[i + len]))) ++len;
            t.text = s.substr(i, len);
            ClassifyWord(t);
            out.push_back(t);
            i += len;
            continue;
        } else {
            len = OperatorLength(s, i);
            t.kind = TokKind::Op;
            // An unknown byte still advances by one, so every loop pass consumes at least one byte
            // and Tokenize always ends.
            if (len == 0) {
                len = 1;
                t.kind = TokKind::Illegal;
            } else if (c == ';') {
                t.kind = TokKind::Semi;
            }
        }
        t.text = s.substr(i, len);
        out.push_back(t);
        i += len;
    }
    return out;
}

// A bracketed text gives what lies between '[' and the first ']'. A quoted text collapses doubled
// quotes and stops at the first lone quote, so "'it''s'" becomes it's. Any other text comes back
// unchanged.
std::string Dequote(std::string_view t) {
    if (t.empty()) return std::string();
    char q = t[0];
    if (q == '[') {
        size_t end = t.find(']');
        return std::string(t.substr(1, end == std::string_view::npos ? t.size() - 1 : end - 1));
    }
    if (q != '\'' && q != '"') return std::string(t);
    std::string out;
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i] == q) {
            if (i + 1 < t.size() && t[i + 1] == q) {
                out += q;
                ++i;
                continue;
            }
            break;
        }
        out += t[i];
    }
    return out;
}

// Folds ASCII A-Z only; other bytes must match exactly, and the lengths must be equal.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

} // namespace sq2::sql
