// Tokenizer for the SQL texts stored in the schema table. Bytes in, tokens
// out; white space and comments are dropped. Keywords are recognised ignoring
// ASCII case and classified as the schema grammar needs:
//
//   reserved     CREATE TABLE PRIMARY ... (never a name)
//   name-capable ABORT AFTER ... VIEW      (a name where a keyword does not fit)
//   join word    CROSS FULL INNER LEFT NATURAL OUTER RIGHT (names, not type words)
//
// Operators follow the schema dialect, including `:` and `..`. Any other
// byte is an illegal token; the parser reports it when it reaches it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sq2::sql {

enum class TokKind { Id, String, Integer, Float, Keyword, Op, Illegal, Semi };
enum class KwClass { None, Reserved, NameCapable, JoinWord };

struct Token {
    TokKind kind = TokKind::Op;
    KwClass kw = KwClass::None;
    std::string upper;     // keyword spelling in upper case (keywords only)
    std::string_view text; // the token as written
};

// Splits `sql` into tokens (no white space or comments).
std::vector<Token> Tokenize(std::string_view sql);

// A name token's meaning: quotes removed ('x', "x", [x]; doubled quotes
// inside stand for one; stops at the first lone closing quote).
std::string Dequote(std::string_view text);

// ASCII case-insensitive equality.
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace sq2::sql
