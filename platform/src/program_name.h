/*
 * The name of the running dialog program (the last part of its path), for
 * the messages the dialog manager prints; "tarno-dbtester" until set.
 */
#ifndef TARNO_PLATFORM_PROGRAM_NAME_H
#define TARNO_PLATFORM_PROGRAM_NAME_H

void SetProgramName(const char *path);

#endif
