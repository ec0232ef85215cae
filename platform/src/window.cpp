// The message queue behind every window handle of the Linux build.
#include "win32_window.h"
#include "windows.h"

HWND__::HWND__() : owner_(std::this_thread::get_id()) {}

HWND__::~HWND__() { Close(); }

bool HWND__::OnOwnerThread() const { return std::this_thread::get_id() == owner_; }

void HWND__::Leave() {
    --inside_;
    left_.notify_all();
}

BOOL HWND__::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (posted_.size() >= kPostedLimit) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    posted_.push_back({message, wParam, lParam});
    // The owner may take the message at once; the window stays until this
    // call has left it (Close waits).
    ++inside_;
    lock.unlock();
    queued_.notify_all();
    OnMessageQueued();
    lock.lock();
    Leave();
    return TRUE;
}

LRESULT HWND__::SendToItem(int item, UINT message, WPARAM wParam, LPARAM lParam) {
    if (OnOwnerThread()) {
        if (IsClosed()) return 0;
        return HandleItemMessage(item, message, wParam, lParam);
    }
    SentCall call{item, message, wParam, lParam};
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) return 0;
    sent_.push_back(&call);
    ++inside_;
    lock.unlock();
    queued_.notify_all();
    OnMessageQueued();
    lock.lock();
    // Once the owner has taken the call it finishes it, closed or not.
    answered_.wait(lock, [&] { return call.done || (closed_ && !call.taken); });
    Leave();
    if (!call.done) {
        // Closed before the owner got to it: withdraw the call.
        for (auto it = sent_.begin(); it != sent_.end(); ++it) {
            if (*it == &call) {
                sent_.erase(it);
                break;
            }
        }
        return 0;
    }
    return call.result;
}

// Takes the next message (sent calls first) and handles it with the lock
// released. Returns false when nothing was queued.
bool HWND__::TakeOne(std::unique_lock<std::mutex> &lock) {
    if (closed_) return false;
    if (!sent_.empty()) {
        SentCall *call = sent_.front();
        sent_.pop_front();
        call->taken = true;
        handlingSent_ = true;
        lock.unlock();
        LRESULT result = HandleItemMessage(call->item, call->message, call->wParam, call->lParam);
        lock.lock();
        handlingSent_ = false;
        call->result = result;
        call->done = true;
        answered_.notify_all();
        return true;
    }
    if (!posted_.empty()) {
        Posted p = posted_.front();
        posted_.pop_front();
        lock.unlock();
        HandlePosted(p.message, p.wParam, p.lParam);
        lock.lock();
        return true;
    }
    return false;
}

int HWND__::DispatchPending() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only what is queued now: a handler that posts again does not keep the
    // caller here forever.
    std::size_t budget = posted_.size() + sent_.size();
    int handled = 0;
    while (budget-- > 0 && TakeOne(lock)) ++handled;
    // Sent calls that arrived meanwhile wait for nobody else: answer them.
    while (!sent_.empty() && TakeOne(lock)) ++handled;
    return handled;
}

bool HWND__::WaitAndDispatch(std::chrono::milliseconds timeout) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!queued_.wait_for(lock, timeout, [&] { return closed_ || !posted_.empty() || !sent_.empty(); }))
            return false;
        if (closed_) return false;
    }
    return DispatchPending() > 0;
}

void HWND__::Close() {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    answered_.notify_all();
    queued_.notify_all();
    // A handler of a sent call that closes its window cannot wait for that
    // call's sender: it waits for the handler.
    const int handling = OnOwnerThread() && handlingSent_ ? 1 : 0;
    left_.wait(lock, [&] { return inside_ == handling; });
}

bool HWND__::IsClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return window->Post(message, wParam, lParam);
}

LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam) {
    if (dialog == nullptr) return 0;
    return dialog->SendToItem(item, message, wParam, lParam);
}
