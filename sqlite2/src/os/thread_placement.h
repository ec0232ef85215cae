// Where the helper thread of a check runs. Some schedulers first put a new
// thread on the processor of the thread that started it and move it only at
// a later balancing tick (milliseconds), so that the two share one processor
// while another stands idle. Chosen by CMake like file.h:
// thread_placement_posix.cpp or thread_placement_win32.cpp.
#pragma once

namespace sq2::os {

// The processor the calling thread runs on now, or -1 when unknown.
int CurrentProcessor();

// Moves the calling thread to a processor other than `busy` (one the
// process may use) when there is one, and leaves it free to run anywhere
// afterwards; the system may decline.
void MoveOffProcessor(int busy);

} // namespace sq2::os
