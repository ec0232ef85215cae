// The C interface of the engine (sqlite.h): open, exec of
// `pragma integrity_check`, freemem and close. Texts handed to the caller
// are malloc'ed so that sqlite_freemem (free) releases them.
//
//   statement accepted:  [blanks] PRAGMA <blanks> INTEGRITY_CHECK [blanks] [;] [blanks]
//                        (keywords in any case)
//   row delivered:       ncols 1, values {text, NULL}, names {"integrity_check", NULL}
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "database.h"
#include "messages.h"
#include "sqlite.h"

// The handle a caller holds; deleting it in sqlite_close destroys the database through the
// unique_ptr.
struct sqlite {
    std::unique_ptr<sq2::Database> db;
};

namespace {

// sqlite_exec checks this against its own writable copy of the name, so the two spellings keep the
// same size.
constexpr char kColumnName[] = "integrity_check";

// Uses malloc so that sqlite_freemem's free releases the text; a failed allocation yields null, so
// *errmsg can be null even when a call fails.
char *CopyText(const std::string &s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (!p) return nullptr;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

// A failure without text leaves *errmsg as the caller cleared it, which is null.
void SetError(char **errmsg, const sq2::Outcome &out) {
    if (errmsg && out.hasText) *errmsg = CopyText(out.text);
}

// The cast keeps a negative char away from isspace, which accepts only unsigned char values and
// EOF.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Takes a word of letters/underscores at `i`, compared ignoring case.
bool TakeWord(std::string_view s, size_t &i, std::string_view word) {
    // The caller keeps i <= s.size(), so this difference cannot wrap. `word` must be lowercase,
    // because only the input is lowered.
    if (s.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
    size_t end = i + word.size();
    if (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) return false;
    i = end;
    return true;
}

bool IsIntegrityCheck(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (!TakeWord(s, i, "pragma")) return false;
    size_t before = i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i == before) return false;
    if (!TakeWord(s, i, "integrity_check")) return false;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && s[i] == ';') ++i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i == s.size();
}

} // namespace

extern "C" sqlite *sqlite_open(const char *filename, int mode, char **errmsg) {
    (void)mode;
    // Cleared first, so a successful open leaves it null.
    if (errmsg) *errmsg = nullptr;
    std::string path = filename ? filename : "";
    try {
        sq2::Outcome out;
        // A null or empty name fails before the database layer is reached.
        if (path.empty()) {
            out = sq2::Outcome::Fail(sq2::kError, sq2::kCannotOpenText);
            SetError(errmsg, out);
            return nullptr;
        }
        auto db = sq2::Database::Open(path, out);
        // Open signals failure by returning null, with `out` carrying the text.
        if (!db) {
            SetError(errmsg, out);
            return nullptr;
        }
        // If this allocation throws, the local `db` still owns the database and frees it during
        // unwinding.
        auto *h = new sqlite;
        h->db = std::move(db);
        return h;
    } catch (const std::bad_alloc &) {
        // This copy can itself fail, leaving *errmsg null.
        if (errmsg) *errmsg = CopyText(sq2::kOutOfMemoryText);
        return nullptr;
    }
}

// Deleting the null returned by a failed open does nothing.
extern "C" void sqlite_close(sqlite *db) { delete db; }

extern "C" int sqlite_exec(sqlite *db, const char *sql, sqlite_callback callback, void *arg, char **errmsg) {
    if (errmsg) *errmsg = nullptr;
    // A null handle or a null statement is reported as misuse before the statement is looked at.
    if (!db || !sql) {
        if (errmsg) *errmsg = CopyText(sq2::kMisuseText);
        return SQLITE_MISUSE;
    }
    // Any other statement is refused, and the message quotes the SQL as given.
    if (!IsIntegrityCheck(sql)) {
        if (errmsg)
            *errmsg = CopyText(std::string("not supported by this read-only engine "
                                           "(only \"pragma integrity_check\" runs): ") +
                               sql);
        return SQLITE_ERROR;
    }
    try {
        // The callback takes char** rather than const char**, so the column name is passed from
        // this writable copy.
        char name[] = "integrity_check";
        static_assert(sizeof name == sizeof kColumnName);
        // Delivers one row per text and returns whether the callback returned 0.
        auto row = [&](const std::string &text) {
            // With no callback, rows are dropped but the check still runs.
            if (!callback) return true;
            // The callback gets a writable copy of the text, and both arrays end in a null
            // pointer.
            std::string copy = text;
            char *values[2] = {copy.data(), nullptr};
            char *names[2] = {name, nullptr};
            return callback(arg, 1, values, names) == 0;
        };
        sq2::Outcome out = db->db->IntegrityCheck(row);
        SetError(errmsg, out);
        // Rc shares its values with the C interface's result codes, so the code is returned
        // unchanged.
        return out.rc;
    } catch (const std::bad_alloc &) {
        if (errmsg) *errmsg = CopyText(sq2::kOutOfMemoryText);
        return SQLITE_NOMEM;
    }
}

// free(nullptr) does nothing, so a null message may be passed.
extern "C" void sqlite_freemem(void *p) { std::free(p); }
