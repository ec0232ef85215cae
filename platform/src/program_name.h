/*
 * The name of the running dialog program (its file name, without folder), for
 * the messages the dialog manager prints; "tarno-dbtester" until set.
 */
#ifndef TARNO_PLATFORM_PROGRAM_NAME_H
#define TARNO_PLATFORM_PROGRAM_NAME_H

void SetProgramName(const char *path);

#endif
