// The helper thread of one check; see helper_thread.h.
#include "helper_thread.h"

#include <chrono>
#include <system_error>

#include "contract.h"
#include "thread_placement.h"

namespace sq2 {

namespace {

// How long a waiting thread spins before it sleeps: longer than the gaps
// between the steps of a check, short enough not to matter otherwise.
constexpr auto kSpin = std::chrono::milliseconds(2);

inline void Pause() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

template <class Ready>
void HelperThread::WaitUntil(Ready &&ready) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned i = 1; !ready(); ++i) {
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, ready);
            return;
        }
        Pause();
    }
}

void HelperThread::SetState(State s) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.store(s, std::memory_order_release);
    }
    changed_.notify_all();
}

void HelperThread::Start() {
    if (tried_) return;
    tried_ = true;
    // The helper starts on a processor other than this thread's, where the
    // system allows.
    const int busy = os::CurrentProcessor();
    try {
        thread_ = std::thread([this, busy] {
            os::MoveOffProcessor(busy);
            Loop();
        });
    } catch (const std::system_error &) {
        // no thread: the pieces run one after the other
    }
}

HelperThread::~HelperThread() {
    SQ2_CONTRACT(state_.load(std::memory_order_relaxed) != kPosted); // Run() waits for its job
    if (!thread_.joinable()) return;
    SetState(kQuit);
    thread_.join();
}

void HelperThread::Loop() {
    for (;;) {
        WaitUntil([this] {
            int s = state_.load(std::memory_order_acquire);
            return s == kPosted || s == kQuit;
        });
        if (state_.load(std::memory_order_acquire) == kQuit) return;
        SQ2_CONTRACT(job_ != nullptr);
        try {
            (*job_)();
        } catch (...) {
            error_ = std::current_exception();
        }
        SetState(kDone);
    }
}

bool HelperThread::Post(std::function<void()> &job) {
    Start();
    if (!thread_.joinable()) return false;
    // One job at a time: the helper is idle before it gets the next.
    SQ2_CONTRACT(state_.load(std::memory_order_relaxed) == kIdle && job_ == nullptr);
    job_ = &job;
    error_ = nullptr;
    SetState(kPosted);
    return true;
}

std::exception_ptr HelperThread::Finish() {
    SQ2_CONTRACT(job_ != nullptr);
    WaitUntil([this] { return state_.load(std::memory_order_acquire) == kDone; });
    job_ = nullptr;
    state_.store(kIdle, std::memory_order_relaxed);
    std::exception_ptr e = error_;
    error_ = nullptr;
    return e;
}

} // namespace sq2
