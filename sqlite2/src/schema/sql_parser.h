// Parser for the statements stored in the schema table. It understands
// CREATE TABLE and CREATE INDEX fully, recognises CREATE VIEW, CREATE TRIGGER
// and CREATE PROCEDURE (their bodies only need to be well formed enough to
// find where they end), and accepts other statements as doing nothing - a
// stored statement is never executed.
//
//   create-table  := CREATE [TEMP] TABLE name ( "(" column {"," column} [constraints] ")" | AS select )
//   column        := name [type] {column-arg}
//   create-index  := CREATE [UNIQUE] INDEX name ON name ["." name] "(" idlist ")" [conflict]
//   create-view   := CREATE [TEMP] VIEW name AS select
//   create-trigger:= CREATE [TEMP] TRIGGER name ... ON name ["." name] ... BEGIN ... END
//
// Errors carry the reader's texts (`near "X": syntax error`, ...). Checks
// that need the registered objects go through SchemaLookup.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sql_lexer.h"

namespace sq2::sql {

struct ColumnDef {
    std::string name;
    std::string type; // declared type with white space removed
    bool textClass = false;
};

struct AutoIndexDef {
    std::vector<int> columns;
    bool replace = false;
};

struct CreateTable {
    std::string name;
    bool temp = false;
    std::vector<ColumnDef> columns;
    int integerKey = -1; // INTEGER PRIMARY KEY column
    bool hasPrimaryKey = false;
    std::vector<AutoIndexDef> autoIndices; // creation order
};

struct CreateIndex {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
    bool unique = false;
    bool replace = false;
};

struct Statement {
    enum class Kind { Table, Index, View, Trigger, Other } kind = Kind::Other;
    CreateTable table;        // Kind::Table
    CreateIndex index;        // Kind::Index
    std::string viewName;     // Kind::View
    bool temp = false;        // TEMP view or trigger
    std::string triggerTable; // Kind::Trigger
};

struct SchemaLookup {
    std::function<bool(std::string_view)> tableExists; // tables and views
    std::function<bool(std::string_view)> indexExists;
};

// Splits a stored text into statements, one at a time.
class Parser {
public:
    Parser(std::string_view text, const SchemaLookup &lookup);
    // Parses the next statement. Returns false at the end or on an error
    // (then Error() is set).
    bool Next(Statement &out);
    const std::string &Error() const { return error_; }
    // The text's tokens (white space and comments dropped).
    const std::vector<Token> &Tokens() const { return toks_; }
    // Where the names in the statements parsed so far are among Tokens(), in
    // order: the names of what they create (tables, columns, views, indices,
    // triggers, constraints) and the names they refer to (tables, columns,
    // a database). Names inside CHECK expressions, views' SELECTs and
    // trigger bodies are not among them.
    const std::vector<size_t> &NameTokens() const { return names_; }
    // Where the COLLATE keyword of each column's collation is (its name is
    // the next token).
    const std::vector<size_t> &CollateTokens() const { return collates_; }

private:
    struct Fail {};

    const Token *Peek(size_t ahead = 0) const;
    const Token &Take();
    bool AtEnd() const { return pos_ >= toks_.size(); }
    [[noreturn]] void SyntaxError();
    [[noreturn]] void FailWith(std::string msg);
    bool IsKw(const Token *t, const char *kw) const;
    bool AcceptKw(const char *kw);
    void ExpectKw(const char *kw);
    bool AcceptOp(std::string_view op);
    void ExpectOp(std::string_view op);
    bool IsName(const Token *t) const;     // identifier, string, join word, name-capable keyword
    bool IsTypeWord(const Token *t) const; // identifier, string, name-capable keyword
    bool IsIdent(const Token *t) const;    // identifier or name-capable keyword
    std::string_view TakeName();
    void EndOfStatement();
    void CheckIllegal(const Token &t);

    void ParseStatement(Statement &out);
    void ParseCreateTable(Statement &out, bool temp);
    void ParseColumn(CreateTable &t);
    void ParseType(ColumnDef &c);
    void ParseColumnArgs(CreateTable &t);
    bool ParseColumnArg(CreateTable &t); // false: no column argument here
    void ParseConstraintName();
    void ParseDefault();
    void ParseColumnPrimaryKey(CreateTable &t);
    void ParseTableConstraints(CreateTable &t);
    bool ParseConflict();
    void ParseSortOrder();
    std::vector<std::string> ParseIdList();
    void ParseReferences();
    void ParseDeferSubclause();
    void AddKey(CreateTable &t, bool primary, const std::vector<std::string> *names, bool replace);
    void ParseCreateIndex(Statement &out, bool unique);
    void ParseCreateView(Statement &out, bool temp);
    void ParseCreateTrigger(Statement &out, bool temp);
    void SkipSelect();
    void SkipExpression();
    void SkipBalanced();
    void SkipToStatementEnd();

    std::string_view text_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    const SchemaLookup &lookup_;
    std::string error_;
    std::vector<size_t> names_;
    std::vector<size_t> collates_;
};

// Text class of a declared type span or a collation name (see the index-key
// rules): true when it names a text-like type.
bool TextClassOf(std::string_view span, bool removeSpaces);

} // namespace sq2::sql
