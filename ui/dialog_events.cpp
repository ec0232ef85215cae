// The dialog's front end of the run: status lines and control calls.
#include <windows.h>

#include <commctrl.h>

#include "dialog_events.h"

#include "tester.h"

void DialogEvents::RunStarting() {
    // The lists are emptied before the first line is posted, so that the
    // clearing cannot wipe "Test Starting".
    SendDlgItemMessageA(g_dialog, IDC_ERROR_LIST, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(g_dialog, IDC_PROGRESS_LIST, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(g_dialog, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);
    PostProgressLine(ProgressLineText(ProgressLine::RunStarting));
}

void DialogEvents::Searching(const std::string &databaseDirectory) {
    PostProgressLine(ProgressLineText(ProgressLine::Searching, databaseDirectory));
}

// Range of the progress bar: 0 .. count - 1. The 16-bit message carries at
// most 0xFFFF; larger installations need the 32-bit one.
void DialogEvents::DatabasesFound(std::size_t count) {
    const std::size_t maximum = count - 1;
    if (maximum <= 0xFFFF) SendDlgItemMessageA(g_dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, maximum));
    else SendDlgItemMessageA(g_dialog, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, LPARAM(maximum));
}

void DialogEvents::DatabaseStarted(std::size_t, const std::string &name) {
    PostProgressLine(ProgressLineText(ProgressLine::Testing, name));
}

void DialogEvents::Error(const ErrorLine &line) { PostErrorLine(ErrorLineText(line)); }

void DialogEvents::Progress(std::size_t index) {
    SendDlgItemMessageA(g_dialog, IDC_PROGRESS_BAR, PBM_SETPOS, WPARAM(index), 0);
}

void DialogEvents::RunDone() {
    PostProgressLine(ProgressLineText(ProgressLine::RunDone));
    PostToDialog(WM_TEST_DONE, 0);
}
