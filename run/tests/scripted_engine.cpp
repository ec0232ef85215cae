/*
 * Implements the engine's C entry points over per-path scripts, with all shared state guarded by
 * one mutex. An open copies its path's script into a heap handle, and may mark that handle locked.
 * Exec replays the copied rows into the caller's callback. Texts handed out are malloc'd and
 * tracked until freemem, and handles are tracked until close. Reset frees whatever is still
 * tracked and clears scripts, counts and the call log.
 */
#include "scripted_engine.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "check_run.h"
#include "sqlite.h"
#include "timeline.h"

// Holds its own copy of the script, taken at open, so a later SetScript does not change an already
// open handle.
struct sqlite {
    scripted::Script script;
    bool locked = false; // this open's check is refused
};

namespace scripted {
namespace {

std::mutex g_mutex;
std::map<std::string, Script> g_scripts;
Counts g_counts;
std::vector<std::string> g_calls;
// Membership lets freemem and close tell a pointer handed out here from an unknown or already
// released one.
std::set<void *> g_liveTexts;
std::set<sqlite *> g_handles;

void Record(const std::string &call) {
    g_calls.push_back(call);
    TimelineAdd(call);
}

char *HandOut(const std::string &text) {
    // Copies the terminator too, so callers get a C string that stays tracked until freemem or
    // Reset.
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    g_liveTexts.insert(copy);
    ++g_counts.textsHandedOut;
    return copy;
}

} // namespace

void Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scripts.clear();
    g_counts = {};
    g_calls.clear();
    for (void *p : g_liveTexts) std::free(p);
    g_liveTexts.clear();
    for (sqlite *db : g_handles) delete db;
    g_handles.clear();
}

void SetScript(const std::string &path, const Script &script) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scripts[path] = script;
}

const Counts &GetCounts() { return g_counts; }
const std::vector<std::string> &Calls() { return g_calls; }
int OutstandingTexts() { return int(g_liveTexts.size()); }

} // namespace scripted

using namespace scripted;

extern "C" sqlite *sqlite_open(const char *filename, int, char **errmsg) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Record(std::string("open ") + filename);
    auto it = g_scripts.find(filename);
    // A path with no script gets the defaults: the open succeeds and the check delivers one row,
    // "ok".
    Script script = it != g_scripts.end() ? it->second : Script{};
    if (!script.openOk) {
        if (script.openError && errmsg) *errmsg = HandOut(*script.openError);
        return nullptr;
    }
    auto *db = new sqlite{script};
    // Counts down the stored script, not the handle's copy: with lockedOpens 2, the first two
    // opens are locked and the third is not.
    if (it != g_scripts.end() && it->second.lockedOpens > 0) {
        --it->second.lockedOpens;
        db->locked = true;
    }
    g_handles.insert(db);
    ++g_counts.handlesOpened;
    return db;
}

extern "C" int sqlite_exec(sqlite *db, const char *, sqlite_callback callback, void *arg, char **errmsg) {
    Script script;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Record("exec " + static_cast<const CheckedDatabase *>(arg)->fileName);
        // Copied under the lock so the rows are replayed and the callback runs without holding the
        // mutex.
        script = db->script;
        if (db->locked) {
            if (errmsg) *errmsg = HandOut("database is locked");
            return SQLITE_BUSY;
        }
    }
    for (const Row &row : script.rows) {
        std::vector<std::string> storage;
        std::vector<char *> values;
        // Reserving stops push_back from reallocating, which keeps earlier data() pointers in
        // values valid.
        storage.reserve(row.size());
        for (const Value &v : row) {
            if (v) {
                storage.push_back(*v);
                values.push_back(storage.back().data());
            } else {
                values.push_back(nullptr);
            }
        }
        std::vector<char *> names(row.size(), const_cast<char *>("integrity_check"));
        char **valuesArg = script.nullValuesArray ? nullptr : values.data();
        if (callback(arg, int(row.size()), valuesArg, names.data()) != 0) ++g_counts.callbackResultsNonZero;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // The error text is handed out after every row, even when execRc is zero.
    if (script.execError && errmsg) *errmsg = HandOut(*script.execError);
    return script.execRc;
}

extern "C" void sqlite_freemem(void *p) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Record("freemem");
    // Erasing nothing means a double free or a foreign pointer; it is counted and left unfreed.
    if (g_liveTexts.erase(p) == 0) {
        ++g_counts.badFrees;
        return;
    }
    ++g_counts.textsFreed;
    std::free(p);
}

extern "C" void sqlite_close(sqlite *db) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Record("close");
    // A closed handle is released at once, so a second close finds it gone.
    if (db == nullptr || g_handles.erase(db) == 0) {
        ++g_counts.badCloses;
        return;
    }
    delete db;
    ++g_counts.handlesClosed;
}
