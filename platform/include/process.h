/*
 * Linux stand-in for the C runtime's thread start call.
 */
#ifndef TARNO_PLATFORM_PROCESS_H
#define TARNO_PLATFORM_PROCESS_H

#include <cstdint>

/* Starts `start(arg)` on a new, detached thread with the given stack size
 * (0: the default). Returns (uintptr_t)-1 when no thread can be started. */
extern "C" std::uintptr_t _beginthread(void (*start)(void *), unsigned stackSize, void *arg);

#endif
