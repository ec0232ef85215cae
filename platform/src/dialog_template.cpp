// Reading dialog templates out of resource-script text.
#include "dialog_template.h"

#include <cctype>
#include <map>
#include <stdexcept>

namespace {

// One lexical unit of the preprocessed script. `text` holds a word's spelling, a string's contents
// or a punctuation character; `value` is set only for numbers.
struct Token {
    enum Kind { Word, Number, String, Punct, End } kind;
    std::string text;
    long long value = 0;
};

// Thrown for every fault in a script; ReadResourceScript catches it, along with any other
// std::exception such as std::stoll's out_of_range, and turns it into the result's error text.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Preprocessing: #include of registered headers, object-like #define, and
// #ifdef/#ifndef/#else/#endif. Produces the lines the compiler proper sees.
class Preprocessor {
public:
    // Only a reference to the lookup is kept, so the lookup must outlive the preprocessor.
    Preprocessor(const IncludeLookup &includes) : includes_(includes) {}

    // Depth 0 is the script itself, so includes may nest eight deep and the ninth level throws.
    // Each source line yields exactly one output newline, including skipped lines and directives,
    // so line breaks carry through to the text the parser sees.
    std::string Run(const std::string &fileName, const std::string &text, int depth = 0) {
        if (depth > 8) throw ScriptError(fileName + ": includes nest too deep");
        std::string out;
        // Stack of conditional states: the bottom entry is the file's own level and is always
        // true, and back() decides whether the current line is kept.
        std::vector<bool> active{true};
        std::size_t pos = 0;
        int line = 0;
        while (pos <= text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string l = text.substr(pos, end - pos);
            pos = end + 1;
            ++line;
            // Dropping a trailing CR lets scripts with CRLF line ends read the same as LF ones.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            std::size_t first = l.find_first_not_of(" \t");
            if (first != std::string::npos && l[first] == '#') {
                Directive(fileName, line, l.substr(first + 1), active, out, depth);
                continue;
            }
            if (active.back()) out += l;
            out += '\n';
            if (end == text.size()) break;
        }
        if (active.size() != 1) throw ScriptError(fileName + ": #if without #endif");
        return out;
    }

    const std::map<std::string, std::string> &Macros() const { return macros_; }

private:
    // Conditionals are tracked even inside skipped text so that nesting stays balanced. For
    // example, `#ifdef X` under a false branch pushes false whatever X is. define, include and
    // undef act only while the current state is on.
    void Directive(const std::string &file, int line, const std::string &rest, std::vector<bool> &active,
                   std::string &out, int depth) {
        std::size_t i = rest.find_first_not_of(" \t");
        std::size_t j = rest.find_first_of(" \t", i == std::string::npos ? rest.size() : i);
        const std::string name = i == std::string::npos ? "" : rest.substr(i, j - i);
        std::string arg = j == std::string::npos ? "" : rest.substr(j);
        arg = Trim(StripComment(arg));
        const std::string where = file + ":" + std::to_string(line) + ": ";
        const bool on = active.back();
        if (name == "ifdef" || name == "ifndef") {
            bool defined = macros_.count(arg) != 0;
            active.push_back(on && (name == "ifdef" ? defined : !defined));
        } else if (name == "else") {
            if (active.size() < 2) throw ScriptError(where + "#else without #if");
            // An #else can only turn lines on if the enclosing level is on. With {true, false},
            // #else gives true; with {false, false} it stays false.
            bool outer = active[active.size() - 2];
            active.back() = outer && !active.back();
        } else if (name == "endif") {
            if (active.size() < 2) throw ScriptError(where + "#endif without #if");
            active.pop_back();
        } else if (!on) {
            // Skipped text.
        } else if (name == "define") {
            // `#define IDD_MAIN 100` stores "100" under IDD_MAIN. A bare `#define FOO` stores "",
            // and using FOO as a value later fails with "number expected".
            std::size_t sp = arg.find_first_of(" \t");
            std::string macro = arg.substr(0, sp);
            std::string value = sp == std::string::npos ? "" : Trim(arg.substr(sp));
            // A function-like macro shows up here as a name such as "F(x)", because the name ends
            // at the first blank.
            if (macro.find('(') != std::string::npos) throw ScriptError(where + "macros with arguments are not read");
            macros_[macro] = value;
        } else if (name == "include") {
            if (arg.size() < 2 || (arg[0] != '"' && arg[0] != '<')) throw ScriptError(where + "bad #include");
            // Drops the first and last characters, so `"res.h"` and `<res.h>` both look up res.h.
            // The included file's output is spliced in place and shares this preprocessor's
            // macros.
            std::string inc = arg.substr(1, arg.size() - 2);
            auto text = includes_ ? includes_(inc) : std::nullopt;
            if (!text) throw ScriptError(where + "cannot find " + inc);
            out += Run(inc, *text, depth + 1);
        } else if (name == "pragma" || name == "undef" || name.empty()) {
            if (name == "undef") macros_.erase(arg);
        } else {
            throw ScriptError(where + "unknown directive #" + name);
        }
        out += '\n';
    }

    // If neither marker is found, both finds return npos, so `cut` is npos and the text is
    // returned whole.
    static std::string StripComment(const std::string &s) {
        std::size_t c = s.find("//");
        std::size_t b = s.find("/*");
        std::size_t cut = std::min(c, b);
        return cut == std::string::npos ? s : s.substr(0, cut);
    }
    static std::string Trim(const std::string &s) {
        std::size_t a = s.find_first_not_of(" \t");
        if (a == std::string::npos) return "";
        std::size_t b = s.find_last_not_of(" \t");
        return s.substr(a, b - a + 1);
    }

    const IncludeLookup &includes_;
    std::map<std::string, std::string> macros_;
};

// Strings use only doubled quotes as an escape: `"say ""hi"""` yields say "hi". Backslashes are
// kept as written. Every token list ends with one End token.
std::vector<Token> Tokenize(const std::string &text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace((unsigned char)c)) {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            std::size_t e = text.find("*/", i + 2);
            i = e == std::string::npos ? text.size() : e + 2;
        } else if (c == '"') {
            std::string s;
            ++i;
            for (;;) {
                if (i >= text.size()) throw ScriptError("unterminated string");
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        s += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += text[i++];
            }
            tokens.push_back({Token::String, s});
        } else if (std::isdigit((unsigned char)c)) {
            std::size_t used = 0;
            // Base 0 accepts decimal, 0x hex and leading-0 octal, reading at most 20 characters.
            // For example, "0x10L" gives 16, and the L suffix is then skipped.
            long long v = std::stoll(text.substr(i, 20), &used, 0);
            i += used;
            while (i < text.size() && (text[i] == 'L' || text[i] == 'l' || text[i] == 'U' || text[i] == 'u')) ++i;
            tokens.push_back({Token::Number, "", v});
        } else if (std::isalpha((unsigned char)c) || c == '_') {
            std::size_t s = i;
            while (i < text.size() && (std::isalnum((unsigned char)text[i]) || text[i] == '_')) ++i;
            tokens.push_back({Token::Word, text.substr(s, i - s)});
        } else {
            tokens.push_back({Token::Punct, std::string(1, c)});
            ++i;
        }
    }
    tokens.push_back({Token::End, ""});
    return tokens;
}

// Recursive-descent reader over one token list. Macro values are kept as text and parsed by a
// nested Parser each time they are used.
class Parser {
public:
    Parser(std::vector<Token> tokens, const std::map<std::string, std::string> &macros)
        : tokens_(std::move(tokens)), macros_(macros) {}

    // LANGUAGE applies to every dialog that follows it. `LANGUAGE 9, 1` gives (1 << 10) | 9 =
    // 0x409.
    void Script(ResourceScript &result) {
        WORD language = 0;
        while (Peek().kind != Token::End) {
            if (IsWord("LANGUAGE")) {
                Next();
                long long primary = Expression();
                Expect(",");
                long long sub = Expression();
                language = WORD((sub << 10) | primary);
                continue;
            }
            // The name may be a number, a word #defined to a number (resolved through its macro),
            // or any other word or string, which is kept as a text name.
            Token name = Next();
            if (!IsWord("DIALOGEX") && !IsWord("DIALOG")) throw ScriptError("only dialog resources are read");
            DialogTemplate d;
            d.language = language;
            d.extended = Next().text == "DIALOGEX";
            if (name.kind == Token::Number) {
                d.number = int(name.value);
            } else if (auto m = macros_.find(name.text); m != macros_.end()) {
                d.number = int(Evaluate(m->second));
            } else {
                d.nameIsNumber = false;
                d.name = name.text;
            }
            Rectangle(d.x, d.y, d.cx, d.cy);
            Dialog(d);
            result.dialogs.push_back(d);
        }
    }

private:
    // "x, y, cx, cy" in dialog units.
    void Rectangle(int &x, int &y, int &cx, int &cy) {
        x = int(Expression());
        Expect(",");
        y = int(Expression());
        Expect(",");
        cx = int(Expression());
        Expect(",");
        cy = int(Expression());
    }

    // STYLE, EXSTYLE, CAPTION and FONT may come in any order and may repeat, with the last one
    // winning. The body may open with { or BEGIN and close with } or END, in any pairing.
    void Dialog(DialogTemplate &d) {
        for (;;) {
            if (IsWord("STYLE")) {
                Next();
                d.style = DWORD(Expression());
            } else if (IsWord("EXSTYLE")) {
                Next();
                d.exStyle = DWORD(Expression());
            } else if (IsWord("CAPTION")) {
                Next();
                d.caption = String();
            } else if (IsWord("FONT")) {
                Next();
                d.hasFont = true;
                d.pointSize = int(Expression());
                Expect(",");
                d.typeface = String();
                // The FONT fields after the typeface are positional, so italic can only be given
                // together with weight.
                if (Accept(",")) d.weight = int(Expression());
                if (Accept(",")) d.italic = Expression() != 0;
                if (Accept(",")) d.charset = int(Expression());
            } else {
                break;
            }
        }
        if (!Accept("{") && !AcceptWord("BEGIN")) throw ScriptError("BEGIN expected");
        while (!Accept("}") && !AcceptWord("END")) {
            if (!AcceptWord("CONTROL"))
                throw ScriptError("only CONTROL statements are read, found '" + Peek().text + "'");
            DialogItemTemplate item;
            item.text = String();
            Expect(",");
            item.id = int(Expression());
            Expect(",");
            item.className = String();
            Expect(",");
            // Every control becomes a visible child, whatever its style expression says.
            item.style = DWORD(Expression()) | 0x50000000u; // WS_CHILD | WS_VISIBLE
            Expect(",");
            Rectangle(item.x, item.y, item.cx, item.cy);
            if (Accept(",")) item.exStyle = DWORD(Expression());
            // The help identifier is parsed so that the statement is consumed, then discarded.
            if (Accept(",")) Expression(); // help identifier
            d.items.push_back(item);
        }
    }

    // Operators apply strictly left to right with no precedence, so `1 | 2 + 4` is (1 | 2) + 4 =
    // 7. Binary NOT clears bits: `0x30 NOT 0x10` gives 0x20.
    long long Expression() {
        long long v = Term();
        for (;;) {
            if (Accept("|")) v |= Term();
            else if (Accept("+")) v += Term();
            else if (Accept("-")) v -= Term();
            else if (AcceptWord("NOT")) v &= ~Term();
            else return v;
        }
    }
    long long Term() {
        if (Accept("-")) return -Term();
        if (Accept("~")) return ~Term();
        if (AcceptWord("NOT")) return ~Term();
        if (Accept("(")) {
            long long v = Expression();
            Expect(")");
            return v;
        }
        Token t = Next();
        if (t.kind == Token::Number) return t.value;
        if (t.kind == Token::Word) {
            auto m = macros_.find(t.text);
            if (m == macros_.end()) throw ScriptError("unknown name " + t.text);
            // The count carries into nested parsers through Evaluate, so a self-referencing macro
            // such as `#define A A` fails after 32 expansions instead of recursing without end.
            if (++depth_ > 32) throw ScriptError("macro " + t.text + " expands without end");
            long long v = Evaluate(m->second);
            --depth_;
            return v;
        }
        throw ScriptError("number expected, found '" + t.text + "'");
    }
    // A macro's text must be one complete expression; any leftover token makes it a bad value.
    long long Evaluate(const std::string &text) {
        Parser inner(Tokenize(text), macros_);
        inner.depth_ = depth_;
        long long v = inner.Expression();
        if (inner.Peek().kind != Token::End) throw ScriptError("bad value '" + text + "'");
        return v;
    }
    std::string String() {
        Token t = Next();
        if (t.kind != Token::String) throw ScriptError("text expected, found '" + t.text + "'");
        return t.text;
    }

    const Token &Peek() const { return tokens_[pos_]; }
    // Never advances past the final End token, so reading beyond the script keeps returning End.
    // Accept and AcceptWord cannot pass it either, since End is neither punctuation nor a word.
    Token Next() { return pos_ + 1 < tokens_.size() ? tokens_[pos_++] : tokens_[pos_]; }
    bool IsWord(const char *w) const { return Peek().kind == Token::Word && Peek().text == w; }
    bool AcceptWord(const char *w) {
        if (!IsWord(w)) return false;
        ++pos_;
        return true;
    }
    bool Accept(const char *p) {
        if (Peek().kind != Token::Punct || Peek().text != p) return false;
        ++pos_;
        return true;
    }
    void Expect(const char *p) {
        if (!Accept(p)) throw ScriptError(std::string("'") + p + "' expected, found '" + Peek().text + "'");
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    const std::map<std::string, std::string> &macros_;
    int depth_ = 0;
};

} // namespace

// The parser sees the macro table as it stands after the whole file is preprocessed. As a result,
// a name #defined after the dialog that uses it still resolves, while one #undef'd later does not.
// Dialogs read before an error stay in the result next to the error text.
ResourceScript ReadResourceScript(const std::string &fileName, const std::string &text, const IncludeLookup &includes) {
    ResourceScript result;
    try {
        Preprocessor pre(includes);
        std::string body = pre.Run(fileName, text);
        Parser parser(Tokenize(body), pre.Macros());
        parser.Script(result);
    } catch (const std::exception &e) {
        result.error = fileName + ": " + e.what();
    }
    return result;
}
