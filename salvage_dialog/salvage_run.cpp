// The salvage's worker thread; see salvage_run.h.
#include "salvage_run.h"

#include <cstring>
#include <system_error>

#include "report_lines.h"

SalvageRun::SalvageRun(HWND dialog, salvage::SalvageJob job) : dialog_(dialog), job_(std::move(job)) {
    job_.cancel = &cancel_;
    // Runs on the worker thread, the only user of shown_; it posts only when the thousandths
    // change, so a share of 0.4561 and then 0.4569 both give 456 and post once.
    job_.progress = [this](double share) {
        const int thousandths = int(share * 1000);
        if (thousandths == shown_) return;
        shown_ = thousandths;
        PostMessageA(dialog_, WM_SALVAGE_PROGRESS, WPARAM(thousandths), 0);
    };
    try {
        // Started last, once job_ is wired; a std::system_error leaves worker_ unjoinable, which
        // Started() reports.
        worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error &) {
        // No thread: Started() says so.
    }
}

SalvageRun::~SalvageRun() {
    // Setting cancel_ first makes the job stop at its next step, so join() does not wait for a
    // whole salvage.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void SalvageRun::PostLine(const std::string &text) {
    char *copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    // A failed post never reaches the dialog, so the copy is freed here.
    if (!PostMessageA(dialog_, WM_SALVAGE_LINE, 0, reinterpret_cast<LPARAM>(copy))) delete[] copy;
}

void SalvageRun::Work() {
    const salvage::SalvageResult result = salvage::RunSalvageJob(job_);
    // A cancelled run posts no lines and no full bar, only its end.
    if (cancel_) {
        PostMessageA(dialog_, WM_SALVAGE_DONE, kDoneCancelled, 0);
        return;
    }
    // The bar is full only for a copy that was made.
    if (result.report.written) PostMessageA(dialog_, WM_SALVAGE_PROGRESS, 1000, 0);
    for (const std::string &line : ReportLines(result)) PostLine(line);
    PostMessageA(dialog_, WM_SALVAGE_DONE,
                 result.failure == salvage::SalvageFailure::SourceHeld ? kDoneHeld : kDoneEnded, 0);
}
