/*
 * Do-nothing entry points: open yields null, exec always reports SQLITE_ERROR, and close and
 * freemem do nothing.
 */
#include "sqlite.h"
extern "C" sqlite *sqlite_open(const char *, int, char **) { return nullptr; }
extern "C" void sqlite_close(sqlite *) {}
extern "C" int sqlite_exec(sqlite *, const char *, sqlite_callback, void *, char **) { return SQLITE_ERROR; }
extern "C" void sqlite_freemem(void *) {}
