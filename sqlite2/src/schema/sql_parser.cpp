// Schema statement parser; see sql_parser.h for the grammar it accepts.
#include "sql_parser.h"

#include <cctype>

namespace sq2::sql {

namespace {
constexpr std::string_view kOnInsertOnly = "only 'on insert restrict' is supported";

bool isSpaceByte(unsigned char c) { return std::isspace(c) != 0; }

bool windowIs(const std::string &b, size_t i, const char *three) {
  for (int k = 0; k < 3; ++k) {
    unsigned char c = static_cast<unsigned char>(b[i + 1 + k]);
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c != static_cast<unsigned char>(three[k])) return false;
  }
  return true;
}
}  // namespace

bool textClassOf(std::string_view span, bool removeSpaces) {
  std::string buf(span);
  size_t n = span.size();
  if (removeSpaces) {
    size_t j = 0;
    for (size_t i = 0; i < n; ++i)
      if (!isSpaceByte(static_cast<unsigned char>(span[i]))) buf[j++] = span[i];
    if (j < n) buf[j] = '\0';
  }
  for (size_t i = 0; i + 4 <= n; ++i) {
    unsigned char c = static_cast<unsigned char>(buf[i]) | 0x60;
    if ((c == 'b' || c == 'c') && windowIs(buf, i, "lob")) return true;
    if (c == 'c' && windowIs(buf, i, "har")) return true;
    if (c == 't' && windowIs(buf, i, "ext")) return true;
  }
  return false;
}

Parser::Parser(std::string_view text, const SchemaLookup &lookup)
    : text_(text), toks_(tokenize(text)), lookup_(lookup) {}

const Token *Parser::peek(size_t ahead) const {
  size_t i = pos_ + ahead;
  return i < toks_.size() ? &toks_[i] : nullptr;
}

void Parser::checkIllegal(const Token &t) {
  if (t.kind == TokKind::Illegal) fail("unrecognized token: \"" + std::string(t.text) + "\"");
}

const Token &Parser::take() {
  if (atEnd()) syntaxError();
  checkIllegal(toks_[pos_]);
  return toks_[pos_++];
}

void Parser::syntaxError() {
  if (!atEnd()) {
    checkIllegal(toks_[pos_]);
    fail("near \"" + std::string(toks_[pos_].text) + "\": syntax error");
  }
  if (toks_.empty()) fail("incomplete SQL statement");
  // The statement ended early: the implicit final ";" carries the text of
  // the last real token.
  fail("near \"" + std::string(toks_.back().text) + "\": syntax error");
}

void Parser::fail(std::string msg) {
  error_ = std::move(msg);
  throw Fail{};
}

bool Parser::isKw(const Token *t, const char *kw) const {
  return t && t->kind == TokKind::Keyword && t->upper == kw;
}

bool Parser::acceptKw(const char *kw) {
  if (!isKw(peek(), kw)) return false;
  ++pos_;
  return true;
}

void Parser::expectKw(const char *kw) {
  if (!acceptKw(kw)) syntaxError();
}

bool Parser::acceptOp(std::string_view op) {
  const Token *t = peek();
  bool isOp = t && (t->kind == TokKind::Op || t->kind == TokKind::Semi);
  if (!isOp || t->text != op) return false;
  ++pos_;
  return true;
}

void Parser::expectOp(std::string_view op) {
  if (!acceptOp(op)) syntaxError();
}

bool Parser::isIdent(const Token *t) const {
  return t && (t->kind == TokKind::Id ||
               (t->kind == TokKind::Keyword && t->kw == KwClass::NameCapable));
}

bool Parser::isTypeWord(const Token *t) const {
  return t && (isIdent(t) || t->kind == TokKind::String);
}

bool Parser::isName(const Token *t) const {
  return t && (isTypeWord(t) || (t->kind == TokKind::Keyword && t->kw == KwClass::JoinWord));
}

std::string_view Parser::takeName() {
  if (!isName(peek())) syntaxError();
  return take().text;
}

void Parser::endOfStatement() {
  if (atEnd()) return;
  if (toks_[pos_].kind == TokKind::Semi) {
    ++pos_;
    return;
  }
  syntaxError();
}

bool Parser::next(Statement &out) {
  error_.clear();
  while (!atEnd() && toks_[pos_].kind == TokKind::Semi) ++pos_;
  if (atEnd()) return false;
  out = Statement{};
  try {
    parseStatement(out);
    endOfStatement();
  } catch (const Fail &) {
    return false;
  }
  return true;
}

void Parser::parseStatement(Statement &out) {
  if (!acceptKw("CREATE")) {
    static const char *kHarmless[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "DROP", "PRAGMA",
                                      "BEGIN", "COMMIT", "END", "ROLLBACK", "VACUUM", "COPY",
                                      "ATTACH", "DETACH", "EXPLAIN", "REPLACE", "CALL", "EXEC"};
    for (const char *kw : kHarmless) {
      if (isKw(peek(), kw)) {
        skipToStatementEnd();
        return;
      }
    }
    syntaxError();
  }
  bool temp = acceptKw("TEMP");
  if (acceptKw("TABLE")) return parseCreateTable(out, temp);
  if (acceptKw("VIEW")) return parseCreateView(out, temp);
  if (acceptKw("TRIGGER")) return parseCreateTrigger(out, temp);
  if (!temp) {
    if (acceptKw("PROCEDURE")) {
      pos_ = toks_.size();   // a stored procedure registers nothing
      return;
    }
    bool unique = acceptKw("UNIQUE");
    if (acceptKw("INDEX")) return parseCreateIndex(out, unique);
  }
  syntaxError();
}

void Parser::skipToStatementEnd() {
  int depth = 0;
  while (!atEnd()) {
    const Token &t = toks_[pos_];
    if (t.kind == TokKind::Semi && depth == 0) return;
    take();
    if (t.text == "(") ++depth;
    else if (t.text == ")" && depth > 0) --depth;
  }
}

void Parser::parseCreateTable(Statement &out, bool temp) {
  std::string_view written = takeName();
  out.kind = Statement::Kind::Table;
  out.temp = temp;
  CreateTable &t = out.table;
  t.name = dequote(written);
  t.temp = temp;
  if (lookup_.tableExists(t.name)) fail("table " + std::string(written) + " already exists");
  if (lookup_.indexExists(t.name)) fail("there is already an index named " + t.name);
  if (acceptKw("AS")) {
    skipSelect();
    return;
  }
  expectOp("(");
  parseColumn(t);
  while (acceptOp(",")) {
    const Token *n = peek();
    if (isKw(n, "CONSTRAINT") || isKw(n, "PRIMARY") || isKw(n, "UNIQUE") || isKw(n, "CHECK") ||
        isKw(n, "FOREIGN")) {
      parseTableConstraints(t);
      break;
    }
    parseColumn(t);
  }
  expectOp(")");
}

void Parser::parseColumn(CreateTable &t) {
  std::string name = dequote(takeName());
  for (const ColumnDef &c : t.columns)
    if (equalsNoCase(c.name, name)) fail("duplicate column name: " + name);
  ColumnDef col;
  col.name = name;
  parseType(col);
  t.columns.push_back(col);
  parseColumnArgs(t);
}

void Parser::parseType(ColumnDef &c) {
  if (!isTypeWord(peek())) return;
  const char *begin = take().text.data();
  const Token *last = &toks_[pos_ - 1];
  while (isTypeWord(peek())) last = &take();
  if (acceptOp("(")) {
    for (int part = 0; part < 2; ++part) {
      if (!acceptOp("+")) acceptOp("-");
      const Token *n = peek();
      if (!n || n->kind != TokKind::Integer) syntaxError();
      take();
      if (part == 0 && !acceptOp(",")) break;
    }
    expectOp(")");
    last = &toks_[pos_ - 1];
  }
  std::string_view span(begin, size_t(last->text.data() + last->text.size() - begin));
  c.textClass = textClassOf(span, true);
  for (char ch : span)
    if (!isSpaceByte(static_cast<unsigned char>(ch))) c.type += ch;
}

bool Parser::parseConflict() {
  if (!isKw(peek(), "ON")) return false;
  ++pos_;
  expectKw("CONFLICT");
  static const char *kActions[] = {"ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE"};
  for (const char *a : kActions)
    if (acceptKw(a)) return std::string_view(a) == "REPLACE";
  syntaxError();
}

void Parser::parseSortOrder() {
  if (!acceptKw("ASC")) acceptKw("DESC");
}

std::vector<std::string> Parser::parseIdList() {
  std::vector<std::string> names;
  do {
    names.push_back(dequote(takeName()));
    parseSortOrder();
  } while (acceptOp(","));
  return names;
}

void Parser::parseDeferSubclause() {
  // [NOT] DEFERRABLE already consumed up to DEFERRABLE by the caller.
  if (acceptKw("INITIALLY")) {
    if (!acceptKw("DEFERRED")) expectKw("IMMEDIATE");
  }
}

void Parser::parseReferences() {
  takeName();
  if (acceptOp("(")) {
    parseIdList();
    expectOp(")");
  }
  for (;;) {
    if (acceptKw("MATCH")) {
      takeName();
      continue;
    }
    if (!isKw(peek(), "ON")) return;
    const Token *what = peek(1);
    if (!(isKw(what, "DELETE") || isKw(what, "UPDATE") || isKw(what, "INSERT"))) return;
    pos_ += 2;
    bool restrict = false;
    if (acceptKw("SET")) {
      if (!acceptKw("NULL")) expectKw("DEFAULT");
    } else if (acceptKw("RESTRICT")) {
      restrict = true;
    } else {
      expectKw("CASCADE");
    }
    if (isKw(what, "INSERT") && !restrict) fail(std::string(kOnInsertOnly));
  }
}

void Parser::addKey(CreateTable &t, bool primary, const std::vector<std::string> *names,
                    bool replace) {
  std::vector<int> cols;
  if (!names) {
    cols.push_back(int(t.columns.size()) - 1);
  } else {
    for (const std::string &n : *names) {
      int found = -1;
      for (size_t i = 0; i < t.columns.size(); ++i)
        if (equalsNoCase(t.columns[i].name, n)) found = int(i);
      if (found < 0 && !primary)
        fail("table " + t.name + " has no column named " + n);
      cols.push_back(found);
    }
  }
  if (primary) {
    bool single = cols.size() == 1 && cols[0] >= 0;
    if (single && equalsNoCase(t.columns[size_t(cols[0])].type, "INTEGER")) {
      t.integerKey = cols[0];
      return;
    }
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i] < 0) fail("table " + t.name + " has no column named " + (*names)[i]);
  }
  AutoIndexDef def;
  def.columns = cols;
  def.replace = replace;
  t.autoIndices.push_back(def);
}

void Parser::parseColumnArgs(CreateTable &t) {
  for (;;) {
    const Token *n = peek();
    if (!n) return;
    if (acceptKw("CONSTRAINT")) {
      takeName();
      n = peek();
      if (!(isKw(n, "NULL") || isKw(n, "NOT") || isKw(n, "PRIMARY") || isKw(n, "UNIQUE") ||
            isKw(n, "CHECK") || isKw(n, "REFERENCES") || isKw(n, "DEFERRABLE") ||
            isKw(n, "COLLATE")))
        syntaxError();
      continue;
    }
    if (acceptKw("DEFAULT")) {
      const Token *v = peek();
      if (isKw(v, "NULL") || (v && (v->kind == TokKind::String || isIdent(v)))) {
        take();
        continue;
      }
      if (!acceptOp("+")) acceptOp("-");
      v = peek();
      if (!v || (v->kind != TokKind::Integer && v->kind != TokKind::Float)) syntaxError();
      take();
      continue;
    }
    if (acceptKw("NULL")) {
      parseConflict();
      continue;
    }
    if (acceptKw("NOT")) {
      if (acceptKw("NULL")) {
        parseConflict();
        continue;
      }
      expectKw("DEFERRABLE");
      parseDeferSubclause();
      continue;
    }
    if (acceptKw("DEFERRABLE")) {
      parseDeferSubclause();
      continue;
    }
    if (acceptKw("PRIMARY")) {
      expectKw("KEY");
      parseSortOrder();
      bool replace = parseConflict();
      if (t.hasPrimaryKey) fail("table \"" + t.name + "\" has more than one primary key");
      t.hasPrimaryKey = true;
      addKey(t, true, nullptr, replace);
      continue;
    }
    if (acceptKw("UNIQUE")) {
      bool replace = parseConflict();
      addKey(t, false, nullptr, replace);
      continue;
    }
    if (acceptKw("CHECK")) {
      expectOp("(");
      skipBalanced();
      parseConflict();
      continue;
    }
    if (acceptKw("REFERENCES")) {
      parseReferences();
      continue;
    }
    if (acceptKw("COLLATE")) {
      if (!isIdent(peek())) syntaxError();
      const Token &id = take();
      t.columns.back().textClass = textClassOf(id.text, false);
      continue;
    }
    return;
  }
}

void Parser::parseTableConstraints(CreateTable &t) {
  for (;;) {
    if (acceptKw("CONSTRAINT")) {
      takeName();
    } else if (acceptKw("PRIMARY")) {
      expectKw("KEY");
      expectOp("(");
      std::vector<std::string> names = parseIdList();
      expectOp(")");
      bool replace = parseConflict();
      if (t.hasPrimaryKey) fail("table \"" + t.name + "\" has more than one primary key");
      t.hasPrimaryKey = true;
      addKey(t, true, &names, replace);
    } else if (acceptKw("UNIQUE")) {
      expectOp("(");
      std::vector<std::string> names = parseIdList();
      expectOp(")");
      bool replace = parseConflict();
      addKey(t, false, &names, replace);
    } else if (acceptKw("CHECK")) {
      skipExpression();
      parseConflict();
    } else if (acceptKw("FOREIGN")) {
      expectKw("KEY");
      expectOp("(");
      parseIdList();
      expectOp(")");
      expectKw("REFERENCES");
      parseReferences();
      if (acceptKw("NOT")) {
        expectKw("DEFERRABLE");
        parseDeferSubclause();
      } else if (acceptKw("DEFERRABLE")) {
        parseDeferSubclause();
      }
    } else {
      syntaxError();
    }
    const Token *n = peek();
    if (acceptOp(",")) continue;
    if (isKw(n, "CONSTRAINT") || isKw(n, "PRIMARY") || isKw(n, "UNIQUE") || isKw(n, "CHECK") ||
        isKw(n, "FOREIGN"))
      continue;
    return;
  }
}

void Parser::skipBalanced() {
  // Called after "("; consumes through the matching ")".
  int depth = 1;
  bool any = false;
  while (depth > 0) {
    const Token &t = take();
    if (t.kind == TokKind::Semi) {
      --pos_;
      syntaxError();
    }
    if (t.text == "(") ++depth;
    else if (t.text == ")") --depth;
    if (depth > 0) any = true;
  }
  if (!any) {
    --pos_;
    syntaxError();
  }
}

void Parser::skipExpression() {
  // A CHECK expression of a table constraint: up to "," or ")" at depth 0,
  // or an ON CONFLICT clause.
  bool any = false;
  for (;;) {
    const Token *t = peek();
    if (!t || t->kind == TokKind::Semi) break;
    if (t->text == "," || t->text == ")") break;
    if (isKw(t, "ON") && isKw(peek(1), "CONFLICT")) break;
    take();
    any = true;
    if (t->text == "(") skipBalanced();
  }
  if (!any) syntaxError();
}

void Parser::skipSelect() {
  const Token *t = peek();
  if (!isKw(t, "SELECT") && !(t && t->text == "(")) syntaxError();
  skipToStatementEnd();
}

void Parser::parseCreateIndex(Statement &out, bool unique) {
  out.kind = Statement::Kind::Index;
  CreateIndex &ix = out.index;
  ix.unique = unique;
  std::string_view written = takeName();
  ix.name = dequote(written);
  expectKw("ON");
  std::string first = dequote(takeName());
  std::string db;
  bool hasDb = false;
  if (acceptOp(".")) {
    db = first;
    hasDb = true;
    ix.table = dequote(takeName());
  } else {
    ix.table = first;
  }
  expectOp("(");
  ix.columns = parseIdList();
  expectOp(")");
  ix.replace = parseConflict() && unique;
  if (hasDb && !equalsNoCase(db, "main"))
    fail("index " + ix.name + " cannot reference objects in database " + db);
}

void Parser::parseCreateView(Statement &out, bool temp) {
  std::string_view written = takeName();
  out.kind = Statement::Kind::View;
  out.temp = temp;
  out.viewName = dequote(written);
  if (lookup_.tableExists(out.viewName)) fail("table " + std::string(written) + " already exists");
  if (lookup_.indexExists(out.viewName)) fail("there is already an index named " + out.viewName);
  expectKw("AS");
  skipSelect();
}

void Parser::parseCreateTrigger(Statement &out, bool temp) {
  out.kind = Statement::Kind::Trigger;
  out.temp = temp;
  takeName();
  if (!acceptKw("BEFORE") && !acceptKw("AFTER") && acceptKw("INSTEAD")) expectKw("OF");
  if (acceptKw("UPDATE")) {
    if (acceptKw("OF")) parseIdList();
  } else if (!acceptKw("DELETE")) {
    expectKw("INSERT");
  }
  expectKw("ON");
  std::string first = dequote(takeName());
  out.triggerTable = first;
  if (acceptOp(".")) out.triggerTable = dequote(takeName());
  if (!temp && !lookup_.tableExists(out.triggerTable))
    fail("no such table: main." + out.triggerTable);
  if (acceptKw("FOR")) {
    expectKw("EACH");
    if (!acceptKw("ROW")) expectKw("STATEMENT");
  }
  if (acceptKw("WHEN")) {
    bool any = false;
    while (!isKw(peek(), "BEGIN")) {
      const Token &t = take();
      any = true;
      if (t.kind == TokKind::Semi) {
        --pos_;
        syntaxError();
      }
      if (t.text == "(") skipBalanced();
    }
    if (!any) syntaxError();
  }
  expectKw("BEGIN");
  // Body: statements separated by ";", closed by END right after BEGIN or ";".
  bool stepStart = true;
  int depth = 0;
  for (;;) {
    const Token &t = take();
    if (depth == 0 && stepStart && isKw(&t, "END")) break;
    stepStart = false;
    if (t.text == "(") ++depth;
    else if (t.text == ")" && depth > 0) --depth;
    else if (t.kind == TokKind::Semi && depth == 0) stepStart = true;
  }
}

}  // namespace sq2::sql
