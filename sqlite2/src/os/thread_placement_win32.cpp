// Thread placement on Windows; see thread_placement.h. The ideal processor is a
// hint the scheduler follows when it can.
#include <windows.h>

#include "thread_placement.h"

namespace sq2::os {

int CurrentProcessor() { return int(GetCurrentProcessorNumber()); }

void MoveOffProcessor(int busy) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int count = int(info.dwNumberOfProcessors);
    if (busy < 0 || count < 2) return;
    SetThreadIdealProcessor(GetCurrentThread(), DWORD((busy + 1) % count));
}

} // namespace sq2::os
