// Thread placement on POSIX systems; see thread_placement.h. Only Linux offers it;
// elsewhere the scheduler decides alone.
#include "thread_placement.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace sq2::os {

#ifdef __linux__

int CurrentProcessor() { return sched_getcpu(); }

void MoveOffProcessor(int busy) {
    if (busy < 0 || busy >= CPU_SETSIZE) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return;
    if (!CPU_ISSET(busy, &allowed) || CPU_COUNT(&allowed) < 2) return;
    cpu_set_t others = allowed;
    CPU_CLR(busy, &others);
    // Narrowing the set moves the thread at once; widening it again does not
    // move it back.
    if (pthread_setaffinity_np(pthread_self(), sizeof others, &others) != 0) return;
    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
}

#else

int currentProcessor() { return -1; }
void moveOffProcessor(int) {}

#endif

} // namespace sq2::os
