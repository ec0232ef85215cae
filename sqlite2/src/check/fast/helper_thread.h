// The helper thread of one check: a second thread that takes one job at a
// time. Run(here, there) runs `here` on the calling thread and `there` on
// the helper, and returns once both are done. The helper is started once
// (on first use, or earlier with Start()) and kept until the check ends:
// starting a thread, and waking an idle processor for it, can take
// milliseconds, which a check of a few milliseconds would otherwise pay at
// each step. Between jobs the helper waits spinning for a moment, then
// sleeps.
//
// Without a thread (none can be started) both pieces run one after the
// other here. An exception of either comes out of Run() once both are done.
#pragma once
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace sq2 {

class HelperThread {
public:
    HelperThread() = default;
    ~HelperThread();
    HelperThread(const HelperThread &) = delete;
    HelperThread &operator=(const HelperThread &) = delete;

    // Starts the helper now (so that it runs by the time work comes).
    void Start();

    template <class Here, class There>
    void Run(Here &&here, There &&there) {
        std::function<void()> job = [&] { there(); };
        if (!Post(job)) {
            here();
            there();
            return;
        }
        try {
            here();
        } catch (...) {
            Finish(); // `job` refers to this frame: wait for it either way
            throw;
        }
        if (std::exception_ptr e = Finish()) std::rethrow_exception(e);
    }

private:
    enum State { kIdle, kPosted, kDone, kQuit };
    // Hands `job` to the helper; false when there is no helper thread.
    bool Post(std::function<void()> &job);
    // Waits for the posted job; its exception, if it threw one.
    std::exception_ptr Finish();
    void Loop();
    void SetState(State s);
    // Waits until `ready()`, spinning for a moment before sleeping.
    template <class Ready>
    void WaitUntil(Ready &&ready);

    bool tried_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int> state_{kIdle};
    std::function<void()> *job_ = nullptr;
    std::exception_ptr error_;
};

} // namespace sq2
