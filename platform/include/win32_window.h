/*
 * The objects behind window handles, and the message queue that ties a
 * window to the thread that owns it.
 *
 * A window is owned by the thread that created it. Messages reach it in two
 * ways:
 *   posted  - PostMessageA appends the message to the window's queue and
 *             returns; the owner handles queued messages in posting order.
 *   sent    - SendDlgItemMessageA from the owner thread is handled at once;
 *             from any other thread it is queued as a sent call, and the
 *             caller waits until the owner has handled it and returns the
 *             result. Sent calls are handled ahead of posted messages, as the
 *             Win32 message loop does.
 * Once closed, a window takes no more messages: posts fail, and sent calls
 * return 0 without being handled (waiting callers are released). Close()
 * returns only when no other thread is inside Post or SendToItem of the
 * window any more, so the window may be destroyed after it (a derived
 * window calls it before its own state goes).
 *
 * Whoever runs the window's loop calls DispatchPending or WaitAndDispatch on
 * the owner thread. A window living inside another event loop (the dialog's
 * toolkit) overrides OnMessageQueued to learn that it has work.
 */
#ifndef TARNO_PLATFORM_WIN32_WINDOW_H
#define TARNO_PLATFORM_WIN32_WINDOW_H

#include "win32_types.h"

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

struct HWND__ {
public:
    HWND__();
    virtual ~HWND__();
    HWND__(const HWND__ &) = delete;
    HWND__ &operator=(const HWND__ &) = delete;

    // Windows' default limit of posted messages waiting in one queue.
    static constexpr std::size_t kPostedLimit = 10000;

    // Queues a posted message. FALSE (with the thread's last error set) once
    // the window is closed, or while kPostedLimit posted messages wait.
    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam);
    // Has a control of this window handle a message on the owner thread.
    LRESULT SendToItem(int item, UINT message, WPARAM wParam, LPARAM lParam);

    // Owner thread: handles every sent call and posted message that is queued
    // now, sent calls first. Returns the number of messages handled.
    int DispatchPending();
    // Owner thread: waits up to `timeout` for a message, then dispatches what
    // is queued. Returns false when the timeout passed with nothing to do.
    bool WaitAndDispatch(std::chrono::milliseconds timeout);
    // Any thread: the window takes no more messages; posted messages still
    // queued are never delivered (as on Win32, where a destroyed window's
    // queue is discarded) but stay with the window, so that what their
    // lParams own is not lost while the window lives. Waits for the
    // calls other threads are making into the window to return (not for a
    // sent call whose handler closes the window).
    void Close();
    bool IsClosed() const;
    bool OnOwnerThread() const;

protected:
    // Owner thread: a posted message taken from the queue.
    virtual void HandlePosted(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Owner thread: a message for control `item`.
    virtual LRESULT HandleItemMessage(int item, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Any thread, called without the queue's lock held: something was queued.
    virtual void OnMessageQueued() {}

private:
    struct Posted {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct SentCall {
        int item;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result = 0;
        bool taken = false; // the owner is handling it
        bool done = false;
    };

    bool TakeOne(std::unique_lock<std::mutex> &lock);
    // With the lock held: a caller of Post or SendToItem leaves the window.
    void Leave();

    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;   // owner waits for work
    std::condition_variable answered_; // senders wait for their results
    std::condition_variable left_;     // Close waits for callers to leave
    int inside_ = 0;                   // threads inside Post or SendToItem
    bool handlingSent_ = false;        // the owner is in a sent call's handler
    std::deque<Posted> posted_;
    std::deque<SentCall *> sent_;
    bool closed_ = false;
};

#endif
