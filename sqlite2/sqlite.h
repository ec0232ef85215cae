/*
 * The version-2 engine's C interface, as the check run calls it.
 *
 * Only the four calls that open a database, run one statement on it with a
 * per-row callback, release an engine-allocated text and close the database
 * are offered. The engine behind them is read-only: it never writes, creates,
 * truncates, renames or deletes a file.
 *
 * Ownership: an error text that sqlite_open or sqlite_exec stores through
 * `errmsg` belongs to the caller, who hands it back with sqlite_freemem.
 * A handle from sqlite_open is released with sqlite_close.
 */
#ifndef TARNO_SQLITE2_SQLITE_H
#define TARNO_SQLITE2_SQLITE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle of one open database. */
typedef struct sqlite sqlite;

/* Row callback: argument given to sqlite_exec, column count, column values
 * (a value may be a null pointer), column names. A non-zero result stops the
 * statement with SQLITE_ABORT. */
typedef int (*sqlite_callback)(void *, int, char **, char **);

/* Result codes that the engine can return. */
#define SQLITE_OK 0
#define SQLITE_ERROR 1
#define SQLITE_INTERNAL 2
#define SQLITE_PERM 3
#define SQLITE_ABORT 4
#define SQLITE_BUSY 5
#define SQLITE_LOCKED 6
#define SQLITE_NOMEM 7
#define SQLITE_READONLY 8
#define SQLITE_INTERRUPT 9
#define SQLITE_IOERR 10
#define SQLITE_CORRUPT 11
#define SQLITE_NOTFOUND 12
#define SQLITE_FULL 13
#define SQLITE_CANTOPEN 14
#define SQLITE_PROTOCOL 15
#define SQLITE_EMPTY 16
#define SQLITE_SCHEMA 17
#define SQLITE_TOOBIG 18
#define SQLITE_CONSTRAINT 19
#define SQLITE_MISMATCH 20
#define SQLITE_MISUSE 21
#define SQLITE_NOLFS 22
#define SQLITE_AUTH 23
#define SQLITE_FORMAT 24
#define SQLITE_RANGE 25
#define SQLITE_NOTADB 26

/* Opens the database file at `filename` (mode is ignored, as by the
 * reference). Returns null on failure; *errmsg is then either left null or
 * set to an engine-allocated text. */
sqlite *sqlite_open(const char *filename, int mode, char **errmsg);

/* Closes a handle from sqlite_open and releases everything it holds. */
void sqlite_close(sqlite *db);

/* Runs one statement. The callback is called on the calling thread, once per
 * result row, before sqlite_exec returns. On failure *errmsg (when errmsg is
 * not null) may be set to an engine-allocated text. */
int sqlite_exec(sqlite *db, const char *sql, sqlite_callback callback, void *arg, char **errmsg);

/* Releases a text that sqlite_open or sqlite_exec handed out. */
void sqlite_freemem(void *p);

#ifdef __cplusplus
}
#endif

#endif
