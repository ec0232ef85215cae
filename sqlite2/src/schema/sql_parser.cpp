// Schema statement parser; see sql_parser.h for the grammar it accepts.
#include "sql_parser.h"

#include <cctype>

#include "contract.h"

namespace sq2::sql {

namespace {
constexpr std::string_view kOnInsertOnly = "only 'on insert restrict' is supported";

// Uses the C library's locale-dependent classification, so which bytes count as white space
// follows the current C locale.
bool IsSpaceByte(unsigned char c) { return std::isspace(c) != 0; }

// Tests whether the three bytes just after position i equal `three`, folding ASCII upper case to
// lower case; `three` must be lower case. The contract asks for all four bytes of the window, i
// itself included, to lie inside `b`.
bool WindowIs(const std::string &b, size_t i, const char *three) {
    SQ2_CONTRACT(i + 4 <= b.size());
    for (int k = 0; k < 3; ++k) {
        unsigned char c = static_cast<unsigned char>(b[i + 1 + k]);
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        if (c != static_cast<unsigned char>(three[k])) return false;
    }
    return true;
}
} // namespace

// Returns true when the span holds "blob", "clob", "char" or "text" anywhere, ignoring ASCII case,
// so "VARCHAR(10)" and "longtext" both count. With removeSpaces the span is first compacted, so
// "VAR CHAR" also matches.
bool TextClassOf(std::string_view span, bool removeSpaces) {
    std::string buf(span);
    size_t n = span.size();
    if (removeSpaces) {
        size_t j = 0;
        for (size_t i = 0; i < n; ++i)
            if (!IsSpaceByte(static_cast<unsigned char>(span[i]))) buf[j++] = span[i];
        // Marks where the compacted bytes end; a window that includes this byte cannot match,
        // because no letter compares equal to it.
        if (j < n) buf[j] = '\0';
    }
    for (size_t i = 0; i + 4 <= n; ++i) {
        // OR-ing with 0x60 folds an upper-case ASCII letter to lower case ('B' 0x42 becomes 'b'
        // 0x62) before the first byte of the window is compared.
        unsigned char c = static_cast<unsigned char>(buf[i]) | 0x60;
        if ((c == 'b' || c == 'c') && WindowIs(buf, i, "lob")) return true;
        if (c == 'c' && WindowIs(buf, i, "har")) return true;
        if (c == 't' && WindowIs(buf, i, "ext")) return true;
    }
    return false;
}

// The whole text is tokenized once, up front; every later step walks toks_ by index pos_.
Parser::Parser(std::string_view text, const SchemaLookup &lookup)
    : text_(text), toks_(Tokenize(text)), lookup_(lookup) {}

// Returns null past the last token, so every caller must handle null; IsKw, IsIdent and the other
// tests already do.
const Token *Parser::Peek(size_t ahead) const {
    size_t i = pos_ + ahead;
    return i < toks_.size() ? &toks_[i] : nullptr;
}

void Parser::CheckIllegal(const Token &t) {
    if (t.kind == TokKind::Illegal) FailWith("unrecognized token: \"" + std::string(t.text) + "\"");
}

// Consumes one token. At the end it raises a syntax error, and it reports an illegal token before
// handing it out.
const Token &Parser::Take() {
    if (AtEnd()) SyntaxError();
    CheckIllegal(toks_[pos_]);
    return toks_[pos_++];
}

// Reports at the current token; an illegal token there gets "unrecognized token" instead. At the
// end it quotes the last token, so "CREATE TABLE t(" reports near "(".
void Parser::SyntaxError() {
    if (!AtEnd()) {
        CheckIllegal(toks_[pos_]);
        FailWith("near \"" + std::string(toks_[pos_].text) + "\": syntax error");
    }
    if (toks_.empty()) FailWith("incomplete SQL statement");
    // The statement ended early: the implicit final ";" carries the text of
    // the last real token.
    FailWith("near \"" + std::string(toks_.back().text) + "\": syntax error");
}

// Records the message and unwinds to Next, which turns the Fail into a false return with Error()
// set.
void Parser::FailWith(std::string msg) {
    error_ = std::move(msg);
    throw Fail{};
}

// Compares against the upper-case spelling, so "create" and "Create" both match "CREATE".
bool Parser::IsKw(const Token *t, const char *kw) const { return t && t->kind == TokKind::Keyword && t->upper == kw; }

bool Parser::AcceptKw(const char *kw) {
    if (!IsKw(Peek(), kw)) return false;
    ++pos_;
    return true;
}

void Parser::ExpectKw(const char *kw) {
    if (!AcceptKw(kw)) SyntaxError();
}

// Semi tokens are accepted too, so AcceptOp(";") would match a statement separator.
bool Parser::AcceptOp(std::string_view op) {
    const Token *t = Peek();
    bool isOp = t && (t->kind == TokKind::Op || t->kind == TokKind::Semi);
    if (!isOp || t->text != op) return false;
    ++pos_;
    return true;
}

void Parser::ExpectOp(std::string_view op) {
    if (!AcceptOp(op)) SyntaxError();
}

// Ident is a subset of TypeWord, which is a subset of Name. Join words such as LEFT can name
// things but never continue a type, and strings can be types or names but not identifiers.
bool Parser::IsIdent(const Token *t) const {
    return t && (t->kind == TokKind::Id || (t->kind == TokKind::Keyword && t->kw == KwClass::NameCapable));
}

bool Parser::IsTypeWord(const Token *t) const { return t && (IsIdent(t) || t->kind == TokKind::String); }

bool Parser::IsName(const Token *t) const {
    return t && (IsTypeWord(t) || (t->kind == TokKind::Keyword && t->kw == KwClass::JoinWord));
}

// Records the token's index in names_ before consuming it; the text returned is the name as
// written, quotes included.
std::string_view Parser::TakeName() {
    if (!IsName(Peek())) SyntaxError();
    names_.push_back(pos_);
    return Take().text;
}

// A statement must end at the end of the text or at a ";", which is consumed here.
void Parser::EndOfStatement() {
    if (AtEnd()) return;
    if (toks_[pos_].kind == TokKind::Semi) {
        ++pos_;
        return;
    }
    SyntaxError();
}

// Leading ";" tokens are skipped, so empty statements yield nothing; false comes back both at the
// end and on failure, and the two are told apart by Error().
bool Parser::Next(Statement &out) {
    error_.clear();
    while (!AtEnd() && toks_[pos_].kind == TokKind::Semi) ++pos_;
    if (AtEnd()) return false;
    // Resetting `out` makes sure nothing from an earlier statement survives in this result.
    out = Statement{};
    try {
        ParseStatement(out);
        EndOfStatement();
    } catch (const Fail &) {
        return false;
    }
    return true;
}

void Parser::ParseStatement(Statement &out) {
    if (!AcceptKw("CREATE")) {
        // Statements that start with these keywords are skipped to their end and reported as
        // Kind::Other.
        static const char *kHarmless[] = {"SELECT", "INSERT", "UPDATE",  "DELETE",   "DROP",   "PRAGMA",
                                          "BEGIN",  "COMMIT", "END",     "ROLLBACK", "VACUUM", "COPY",
                                          "ATTACH", "DETACH", "EXPLAIN", "REPLACE",  "CALL",   "EXEC"};
        for (const char *kw : kHarmless) {
            if (IsKw(Peek(), kw)) {
                SkipToStatementEnd();
                return;
            }
        }
        SyntaxError();
    }
    // TEMP is accepted only before TABLE, VIEW or TRIGGER; "CREATE TEMP INDEX" falls through to
    // the syntax error.
    bool temp = AcceptKw("TEMP");
    if (AcceptKw("TABLE")) return ParseCreateTable(out, temp);
    if (AcceptKw("VIEW")) return ParseCreateView(out, temp);
    if (AcceptKw("TRIGGER")) return ParseCreateTrigger(out, temp);
    if (!temp) {
        if (AcceptKw("PROCEDURE")) {
            // Jumping to the end consumes all of the remaining text, so Next returns false on its
            // next call.
            pos_ = toks_.size(); // a stored procedure registers nothing
            return;
        }
        bool unique = AcceptKw("UNIQUE");
        if (AcceptKw("INDEX")) return ParseCreateIndex(out, unique);
    }
    SyntaxError();
}

// Stops before a ";" at parenthesis depth 0 and leaves it for EndOfStatement. A ";" inside
// parentheses does not end the statement.
void Parser::SkipToStatementEnd() {
    int depth = 0;
    while (!AtEnd()) {
        const Token &t = toks_[pos_];
        if (t.kind == TokKind::Semi && depth == 0) return;
        Take();
        if (t.text == "(") ++depth;
        else if (t.text == ")" && depth > 0) --depth;
    }
}

void Parser::ParseCreateTable(Statement &out, bool temp) {
    // The name is checked against registered tables, views and indices before the body is parsed,
    // so "already exists" wins over later syntax errors in the same statement.
    std::string_view written = TakeName();
    out.kind = Statement::Kind::Table;
    out.temp = temp;
    CreateTable &t = out.table;
    t.name = Dequote(written);
    t.temp = temp;
    if (lookup_.tableExists(t.name)) FailWith("table " + std::string(written) + " already exists");
    if (lookup_.indexExists(t.name)) FailWith("there is already an index named " + t.name);
    // CREATE TABLE ... AS SELECT records the name but leaves the table with no columns.
    if (AcceptKw("AS")) {
        SkipSelect();
        return;
    }
    ExpectOp("(");
    ParseColumn(t);
    while (AcceptOp(",")) {
        const Token *n = Peek();
        // Once a constraint keyword follows a comma, every later entry is a table constraint; no
        // column may come after it.
        if (IsKw(n, "CONSTRAINT") || IsKw(n, "PRIMARY") || IsKw(n, "UNIQUE") || IsKw(n, "CHECK") ||
            IsKw(n, "FOREIGN")) {
            ParseTableConstraints(t);
            break;
        }
        ParseColumn(t);
    }
    ExpectOp(")");
}

void Parser::ParseColumn(CreateTable &t) {
    // Duplicate column names are compared without regard to ASCII case, so "a" and "A" clash.
    std::string name = Dequote(TakeName());
    for (const ColumnDef &c : t.columns)
        if (EqualsNoCase(c.name, name)) FailWith("duplicate column name: " + name);
    ColumnDef col;
    col.name = name;
    ParseType(col);
    // The column is pushed before its arguments are parsed, because AddKey and COLLATE act on
    // t.columns.back().
    t.columns.push_back(col);
    ParseColumnArgs(t);
}

void Parser::ParseType(ColumnDef &c) {
    if (!IsTypeWord(Peek())) return;
    // `begin` points into text_ (tokens view the source), so the span below covers the type
    // exactly as written.
    const char *begin = Take().text.data();
    const Token *last = &toks_[pos_ - 1];
    while (IsTypeWord(Peek())) last = &Take();
    if (AcceptOp("(")) {
        // Accepts one or two signed integers in parentheses, as in "DECIMAL(10,-2)"; a non-integer
        // there is a syntax error.
        for (int part = 0; part < 2; ++part) {
            if (!AcceptOp("+")) AcceptOp("-");
            const Token *n = Peek();
            if (!n || n->kind != TokKind::Integer) SyntaxError();
            Take();
            if (part == 0 && !AcceptOp(",")) break;
        }
        ExpectOp(")");
        // The closing ")" becomes the end of the span.
        last = &toks_[pos_ - 1];
    }
    std::string_view span(begin, size_t(last->text.data() + last->text.size() - begin));
    // "VARCHAR ( 10 )" gives type "VARCHAR(10)" and textClass true, through "char".
    c.textClass = TextClassOf(span, true);
    for (char ch : span)
        if (!IsSpaceByte(static_cast<unsigned char>(ch))) c.type += ch;
}

// Returns true only for ON CONFLICT REPLACE. An ON that is not followed by CONFLICT is consumed
// and reported as a syntax error.
bool Parser::ParseConflict() {
    if (!IsKw(Peek(), "ON")) return false;
    ++pos_;
    ExpectKw("CONFLICT");
    static const char *kActions[] = {"ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE"};
    for (const char *a : kActions)
        if (AcceptKw(a)) return std::string_view(a) == "REPLACE";
    SyntaxError();
}

void Parser::ParseSortOrder() {
    if (!AcceptKw("ASC")) AcceptKw("DESC");
}

// Sort orders are accepted after each name and then dropped.
std::vector<std::string> Parser::ParseIdList() {
    std::vector<std::string> names;
    do {
        names.push_back(Dequote(TakeName()));
        ParseSortOrder();
    } while (AcceptOp(","));
    return names;
}

void Parser::ParseDeferSubclause() {
    // [NOT] DEFERRABLE already consumed up to DEFERRABLE by the caller.
    if (AcceptKw("INITIALLY")) {
        if (!AcceptKw("DEFERRED")) ExpectKw("IMMEDIATE");
    }
}

// After the table and optional column list, MATCH and ON DELETE/UPDATE/INSERT clauses may come in
// any order and may repeat.
void Parser::ParseReferences() {
    TakeName();
    if (AcceptOp("(")) {
        ParseIdList();
        ExpectOp(")");
    }
    for (;;) {
        if (AcceptKw("MATCH")) {
            TakeName();
            continue;
        }
        // An ON followed by anything else, such as ON CONFLICT, is left unconsumed for the caller.
        if (!IsKw(Peek(), "ON")) return;
        const Token *what = Peek(1);
        if (!(IsKw(what, "DELETE") || IsKw(what, "UPDATE") || IsKw(what, "INSERT"))) return;
        // Skips both ON and the event keyword, which `what` still points at.
        pos_ += 2;
        bool restrict = false;
        if (AcceptKw("SET")) {
            if (!AcceptKw("NULL")) ExpectKw("DEFAULT");
        } else if (AcceptKw("RESTRICT")) {
            restrict = true;
        } else {
            ExpectKw("CASCADE");
        }
        // The check runs after the action is read, so "ON INSERT CASCADE" fails with this message
        // rather than with a syntax error.
        if (IsKw(what, "INSERT") && !restrict) FailWith(std::string(kOnInsertOnly));
    }
}

void Parser::AddKey(CreateTable &t, bool primary, const std::vector<std::string> *names, bool replace) {
    std::vector<int> cols;
    // A column's own PRIMARY KEY or UNIQUE comes after the column is added.
    SQ2_CONTRACT(names != nullptr || !t.columns.empty());
    // With no names, the key is on the column just added.
    if (!names) {
        cols.push_back(int(t.columns.size()) - 1);
    } else {
        for (const std::string &n : *names) {
            int found = -1;
            for (size_t i = 0; i < t.columns.size(); ++i)
                if (EqualsNoCase(t.columns[i].name, n)) found = int(i);
            // A missing name in a UNIQUE list fails here, and in a PRIMARY KEY list only after the
            // INTEGER test below.
            if (found < 0 && !primary) FailWith("table " + t.name + " has no column named " + n);
            cols.push_back(found);
        }
    }
    if (primary) {
        bool single = cols.size() == 1 && cols[0] >= 0;
        // Only a single column whose compacted type is exactly "INTEGER" becomes the integer key,
        // with no automatic index; "INT" or "INTEGER(5)" gets an index instead.
        if (single && EqualsNoCase(t.columns[size_t(cols[0])].type, "INTEGER")) {
            t.integerKey = cols[0];
            return;
        }
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i] < 0) FailWith("table " + t.name + " has no column named " + (*names)[i]);
    }
    AutoIndexDef def;
    def.columns = cols;
    def.replace = replace;
    t.autoIndices.push_back(def);
}

void Parser::ParseColumnArgs(CreateTable &t) {
    // Stops at the end of the tokens or at the first token that starts no column argument, which
    // is usually "," or ")".
    while (Peek() && ParseColumnArg(t)) {}
}

bool Parser::ParseColumnArg(CreateTable &t) {
    if (AcceptKw("CONSTRAINT")) {
        ParseConstraintName();
        return true;
    }
    if (AcceptKw("DEFAULT")) {
        ParseDefault();
        return true;
    }
    if (AcceptKw("NULL")) {
        ParseConflict();
        return true;
    }
    if (AcceptKw("NOT")) {
        if (AcceptKw("NULL")) {
            ParseConflict();
            return true;
        }
        // After NOT, only NULL or DEFERRABLE may follow.
        ExpectKw("DEFERRABLE");
        ParseDeferSubclause();
        return true;
    }
    if (AcceptKw("DEFERRABLE")) {
        ParseDeferSubclause();
        return true;
    }
    if (AcceptKw("PRIMARY")) {
        ParseColumnPrimaryKey(t);
        return true;
    }
    if (AcceptKw("UNIQUE")) {
        bool replace = ParseConflict();
        AddKey(t, false, nullptr, replace);
        return true;
    }
    if (AcceptKw("CHECK")) {
        ExpectOp("(");
        SkipBalanced();
        ParseConflict();
        return true;
    }
    if (AcceptKw("REFERENCES")) {
        ParseReferences();
        return true;
    }
    if (AcceptKw("COLLATE")) {
        // Records the COLLATE token's index; the collation name is not added to names_.
        collates_.push_back(pos_ - 1);
        if (!IsIdent(Peek())) SyntaxError();
        const Token &id = Take();
        // The collation name replaces the textClass the type gave; it is matched as written,
        // without removing white space.
        t.columns.back().textClass = TextClassOf(id.text, false);
        return true;
    }
    return false;
}

// The name must be followed by one of these keywords, so "CONSTRAINT c DEFAULT 1" is a syntax
// error.
void Parser::ParseConstraintName() {
    TakeName();
    const Token *n = Peek();
    if (!(IsKw(n, "NULL") || IsKw(n, "NOT") || IsKw(n, "PRIMARY") || IsKw(n, "UNIQUE") || IsKw(n, "CHECK") ||
          IsKw(n, "REFERENCES") || IsKw(n, "DEFERRABLE") || IsKw(n, "COLLATE")))
        SyntaxError();
}

void Parser::ParseDefault() {
    const Token *v = Peek();
    // A default is NULL, a string, an identifier, or a number with an optional single sign.
    if (IsKw(v, "NULL") || (v && (v->kind == TokKind::String || IsIdent(v)))) {
        Take();
        return;
    }
    if (!AcceptOp("+")) AcceptOp("-");
    v = Peek();
    if (!v || (v->kind != TokKind::Integer && v->kind != TokKind::Float)) SyntaxError();
    Take();
}

void Parser::ParseColumnPrimaryKey(CreateTable &t) {
    ExpectKw("KEY");
    ParseSortOrder();
    bool replace = ParseConflict();
    // A second primary key, whether given on a column or as a table constraint, fails.
    if (t.hasPrimaryKey) FailWith("table \"" + t.name + "\" has more than one primary key");
    t.hasPrimaryKey = true;
    AddKey(t, true, nullptr, replace);
}

void Parser::ParseTableConstraints(CreateTable &t) {
    for (;;) {
        if (AcceptKw("CONSTRAINT")) {
            TakeName();
        } else if (AcceptKw("PRIMARY")) {
            ExpectKw("KEY");
            ExpectOp("(");
            std::vector<std::string> names = ParseIdList();
            ExpectOp(")");
            bool replace = ParseConflict();
            if (t.hasPrimaryKey) FailWith("table \"" + t.name + "\" has more than one primary key");
            t.hasPrimaryKey = true;
            AddKey(t, true, &names, replace);
        } else if (AcceptKw("UNIQUE")) {
            ExpectOp("(");
            std::vector<std::string> names = ParseIdList();
            ExpectOp(")");
            bool replace = ParseConflict();
            AddKey(t, false, &names, replace);
        } else if (AcceptKw("CHECK")) {
            SkipExpression();
            ParseConflict();
        } else if (AcceptKw("FOREIGN")) {
            ExpectKw("KEY");
            ExpectOp("(");
            ParseIdList();
            ExpectOp(")");
            ExpectKw("REFERENCES");
            ParseReferences();
            if (AcceptKw("NOT")) {
                ExpectKw("DEFERRABLE");
                ParseDeferSubclause();
            } else if (AcceptKw("DEFERRABLE")) {
                ParseDeferSubclause();
            }
        } else {
            SyntaxError();
        }
        // Constraints may be separated by commas or simply written one after another, as in
        // "PRIMARY KEY(a) UNIQUE(b)".
        const Token *n = Peek();
        if (AcceptOp(",")) continue;
        if (IsKw(n, "CONSTRAINT") || IsKw(n, "PRIMARY") || IsKw(n, "UNIQUE") || IsKw(n, "CHECK") || IsKw(n, "FOREIGN"))
            continue;
        return;
    }
}

// Depth starts at 1 for the "(" the caller already took. Running out of tokens fails in Take.
void Parser::SkipBalanced() {
    // Called after "("; consumes through the matching ")".
    int depth = 1;
    bool any = false;
    while (depth > 0) {
        const Token &t = Take();
        if (t.kind == TokKind::Semi) {
            // Steps back so the error is reported at the ";".
            --pos_;
            SyntaxError();
        }
        if (t.text == "(") ++depth;
        else if (t.text == ")") --depth;
        if (depth > 0) any = true;
    }
    // Empty parentheses, as in "CHECK()", are reported at the ")".
    if (!any) {
        --pos_;
        SyntaxError();
    }
}

void Parser::SkipExpression() {
    // A CHECK expression of a table constraint: up to "," or ")" at depth 0,
    // or an ON CONFLICT clause.
    bool any = false;
    for (;;) {
        const Token *t = Peek();
        if (!t || t->kind == TokKind::Semi) break;
        if (t->text == "," || t->text == ")") break;
        if (IsKw(t, "ON") && IsKw(Peek(1), "CONFLICT")) break;
        Take();
        any = true;
        // `t` stays valid after Take because toks_ never changes; nested parentheses are consumed
        // whole, so commas inside them do not stop the scan.
        if (t->text == "(") SkipBalanced();
    }
    if (!any) SyntaxError();
}

void Parser::SkipSelect() {
    const Token *t = Peek();
    // The SELECT itself is only skipped; it must start with SELECT or "(".
    if (!IsKw(t, "SELECT") && !(t && t->text == "(")) SyntaxError();
    SkipToStatementEnd();
}

void Parser::ParseCreateIndex(Statement &out, bool unique) {
    out.kind = Statement::Kind::Index;
    CreateIndex &ix = out.index;
    ix.unique = unique;
    std::string_view written = TakeName();
    ix.name = Dequote(written);
    ExpectKw("ON");
    // "db.table" is split at "."; a bare name is taken as the table.
    std::string first = Dequote(TakeName());
    std::string db;
    bool hasDb = false;
    if (AcceptOp(".")) {
        db = first;
        hasDb = true;
        ix.table = Dequote(TakeName());
    } else {
        ix.table = first;
    }
    ExpectOp("(");
    ix.columns = ParseIdList();
    ExpectOp(")");
    // REPLACE counts only on a UNIQUE index.
    ix.replace = ParseConflict() && unique;
    // The database check comes after the whole statement has parsed, so syntax errors are reported
    // first; only "main", in any case, is allowed.
    if (hasDb && !EqualsNoCase(db, "main"))
        FailWith("index " + ix.name + " cannot reference objects in database " + db);
}

void Parser::ParseCreateView(Statement &out, bool temp) {
    std::string_view written = TakeName();
    out.kind = Statement::Kind::View;
    out.temp = temp;
    out.viewName = Dequote(written);
    if (lookup_.tableExists(out.viewName)) FailWith("table " + std::string(written) + " already exists");
    if (lookup_.indexExists(out.viewName)) FailWith("there is already an index named " + out.viewName);
    ExpectKw("AS");
    SkipSelect();
}

void Parser::ParseCreateTrigger(Statement &out, bool temp) {
    out.kind = Statement::Kind::Trigger;
    out.temp = temp;
    TakeName();
    // The timing word is optional, and INSTEAD must be followed by OF.
    if (!AcceptKw("BEFORE") && !AcceptKw("AFTER") && AcceptKw("INSTEAD")) ExpectKw("OF");
    if (AcceptKw("UPDATE")) {
        if (AcceptKw("OF")) ParseIdList();
    } else if (!AcceptKw("DELETE")) {
        ExpectKw("INSERT");
    }
    ExpectKw("ON");
    std::string first = Dequote(TakeName());
    out.triggerTable = first;
    // A database prefix is dropped; the trigger table is always the last name.
    if (AcceptOp(".")) out.triggerTable = Dequote(TakeName());
    // Only a non-TEMP trigger needs its table to exist already.
    if (!temp && !lookup_.tableExists(out.triggerTable)) FailWith("no such table: main." + out.triggerTable);
    if (AcceptKw("FOR")) {
        ExpectKw("EACH");
        if (!AcceptKw("ROW")) ExpectKw("STATEMENT");
    }
    if (AcceptKw("WHEN")) {
        bool any = false;
        // The WHEN expression runs up to BEGIN; it must not be empty and must not contain a ";"
        // outside parentheses.
        while (!IsKw(Peek(), "BEGIN")) {
            const Token &t = Take();
            any = true;
            if (t.kind == TokKind::Semi) {
                --pos_;
                SyntaxError();
            }
            if (t.text == "(") SkipBalanced();
        }
        if (!any) SyntaxError();
    }
    ExpectKw("BEGIN");
    // Body: statements separated by ";", closed by END right after BEGIN or ";".
    bool stepStart = true;
    int depth = 0;
    for (;;) {
        const Token &t = Take();
        // END closes the body only at depth 0 and at the start of a step: "BEGIN END" closes at
        // once, and "BEGIN DELETE FROM t; END" closes after the ";". Without END, Take raises a
        // syntax error at the end.
        if (depth == 0 && stepStart && IsKw(&t, "END")) break;
        stepStart = false;
        if (t.text == "(") ++depth;
        else if (t.text == ")" && depth > 0) --depth;
        else if (t.kind == TokKind::Semi && depth == 0) stepStart = true;
    }
}

} // namespace sq2::sql
