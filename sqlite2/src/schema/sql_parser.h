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
  std::string type;         // declared type with white space removed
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
  int integerKey = -1;      // INTEGER PRIMARY KEY column
  bool hasPrimaryKey = false;
  std::vector<AutoIndexDef> autoIndices;   // creation order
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
  std::function<bool(std::string_view)> tableExists;   // tables and views
  std::function<bool(std::string_view)> indexExists;
};

// Splits a stored text into statements, one at a time.
class Parser {
 public:
  Parser(std::string_view text, const SchemaLookup &lookup);
  // Parses the next statement. Returns false at the end or on an error
  // (then error() is set).
  bool next(Statement &out);
  const std::string &error() const { return error_; }

 private:
  struct Fail {};

  const Token *peek(size_t ahead = 0) const;
  const Token &take();
  bool atEnd() const { return pos_ >= toks_.size(); }
  [[noreturn]] void syntaxError();
  [[noreturn]] void fail(std::string msg);
  bool isKw(const Token *t, const char *kw) const;
  bool acceptKw(const char *kw);
  void expectKw(const char *kw);
  bool acceptOp(std::string_view op);
  void expectOp(std::string_view op);
  bool isName(const Token *t) const;       // identifier, string, join word, name-capable keyword
  bool isTypeWord(const Token *t) const;   // identifier, string, name-capable keyword
  bool isIdent(const Token *t) const;      // identifier or name-capable keyword
  std::string_view takeName();
  void endOfStatement();
  void checkIllegal(const Token &t);

  void parseStatement(Statement &out);
  void parseCreateTable(Statement &out, bool temp);
  void parseColumn(CreateTable &t);
  void parseType(ColumnDef &c);
  void parseColumnArgs(CreateTable &t);
  void parseTableConstraints(CreateTable &t);
  bool parseConflict();
  void parseSortOrder();
  std::vector<std::string> parseIdList();
  void parseReferences();
  void parseDeferSubclause();
  void addKey(CreateTable &t, bool primary, const std::vector<std::string> *names, bool replace);
  void parseCreateIndex(Statement &out, bool unique);
  void parseCreateView(Statement &out, bool temp);
  void parseCreateTrigger(Statement &out, bool temp);
  void skipSelect();
  void skipExpression();
  void skipBalanced();
  void skipToStatementEnd();

  std::string_view text_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  const SchemaLookup &lookup_;
  std::string error_;
};

// Text class of a declared type span or a collation name (see the index-key
// rules): true when it names a text-like type.
bool textClassOf(std::string_view span, bool removeSpaces);

}  // namespace sq2::sql
