// Layer os: the engine's doors to the operating system, one header each with
// a POSIX and a Win32 file (CMake builds the platform's): a read-only file
// with the readers' shared lock and the writers' lock probe (file.h), zeroed
// memory blocks for large lookup tables (memory_block.h), and moving the
// helper thread off the check's processor (thread_placement.h). Nothing here
// creates, writes or deletes a file. It may use base. Included by no one.
#pragma once
