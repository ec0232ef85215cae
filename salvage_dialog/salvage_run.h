// One salvage on a worker thread, for the dialog: the salvage job runs
// there and reaches the dialog only by posted messages (never a sent one,
// so that a dialog waiting for the worker cannot block it):
//
//   WM_SALVAGE_PROGRESS  wParam: thousandths of the work done (each value once)
//   WM_SALVAGE_LINE      lParam: a report line, a heap copy (new[]) that the
//                        dialog releases (delete[]); released here when the
//                        post fails
//   WM_SALVAGE_DONE      wParam: kDoneHeld when the source was held by
//                        another program (the dialog offers to try again),
//                        kDoneCancelled after Cancel, else kDoneEnded; the
//                        worker's last message
//
// Cancel asks the salvage to stop at its next step and returns at once;
// destroying the run cancels it and waits for the worker. Once the worker
// has ended, neither TARGET nor a temporary file of an unfinished salvage
// is left.
#pragma once
#include <windows.h>

#include <atomic>
#include <thread>

#include "salvage_job.h"

#define WM_SALVAGE_PROGRESS (WM_APP + 11)
#define WM_SALVAGE_LINE (WM_APP + 12)
#define WM_SALVAGE_DONE (WM_APP + 13)

enum SalvageEnd { kDoneEnded = 0, kDoneHeld = 1, kDoneCancelled = 2 };

class SalvageRun {
public:
    // Starts the worker; Started() is false when no thread could be had.
    SalvageRun(HWND dialog, salvage::SalvageJob job);
    ~SalvageRun();
    SalvageRun(const SalvageRun &) = delete;
    SalvageRun &operator=(const SalvageRun &) = delete;

    bool Started() const { return worker_.joinable(); }
    void Cancel() { cancel_ = true; }

private:
    void Work();
    void PostLine(const std::string &text);

    HWND dialog_;
    salvage::SalvageJob job_;
    std::atomic<bool> cancel_{false};
    int shown_ = -1; // the thousandths posted last
    std::thread worker_;
};
