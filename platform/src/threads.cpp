// The C runtime's thread start over POSIX threads.
#include "process.h"

#include <pthread.h>

namespace {

// The procedure and argument handed to the new thread on the heap; RunThread owns and deletes it,
// or _beginthread deletes it when creation fails.
struct Start {
    void (*procedure)(void *);
    void *argument;
};

void *RunThread(void *raw) {
    Start start = *static_cast<Start *>(raw);
    delete static_cast<Start *>(raw);
    start.procedure(start.argument);
    return nullptr;
}

} // namespace

std::uintptr_t _beginthread(void (*start)(void *), unsigned stackSize, void *arg) {
    // All bits set marks failure, the value the thread test compares against.
    const std::uintptr_t failed = ~std::uintptr_t(0);
    if (start == nullptr) return failed;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return failed;
    // Detached: nobody joins the thread, and its resources go when the procedure returns.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
    auto *startData = new Start{start, arg};
    pthread_t thread;
    int rc = pthread_create(&thread, &attributes, RunThread, startData);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        delete startData;
        return failed;
    }
    return std::uintptr_t(thread);
}
