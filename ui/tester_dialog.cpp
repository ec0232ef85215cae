#include "tester_dialog.h"

#include <commctrl.h>
#include <process.h>

#include <cstdint>

#include "dialog_run.h"
#include "tester.h"

namespace {

// The longest directory text the run takes (g_directory less its zero).
const int kDirectoryLimit = MAX_PATH - 1;
// What _beginthread returns when it cannot start a thread.
const std::uintptr_t kNoThread = ~std::uintptr_t(0);

// Adds a status line to a list, brings it into view and releases it.
void ShowStatusLine(HWND window, int list, LPARAM lParam) {
    LRESULT index = SendDlgItemMessageA(window, list, LB_ADDSTRING, 0, lParam);
    SendDlgItemMessageA(window, list, LB_SETTOPINDEX, WPARAM(index), 0);
    delete[] reinterpret_cast<char *>(lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_TESTER), nullptr, TesterDialogProc, 0);
    return 0;
}

INT_PTR CALLBACK TesterDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_dialog = window;
        SetDlgItemTextA(window, IDC_DIRECTORY, "d:\\tarno");
        // What the field shows is what the run gets: no longer text fits.
        SendDlgItemMessageA(window, IDC_DIRECTORY, EM_LIMITTEXT, kDirectoryLimit, 0);
        return FALSE;
    case WM_COMMAND: OnCommand(window, LOWORD(wParam)); return TRUE;
    case WM_TEST_DONE: EnableWindow(GetDlgItem(window, IDC_START_TEST), TRUE); return FALSE;
    case WM_ADD_PROGRESS: ShowStatusLine(window, IDC_PROGRESS_LIST, lParam); return FALSE;
    case WM_ADD_ERROR: ShowStatusLine(window, IDC_ERROR_LIST, lParam); return FALSE;
    }
    return FALSE;
}

void OnCommand(HWND window, int identifier) {
    switch (identifier) {
    case IDCLOSE: EndDialog(window, 0); break;
    case IDC_START_TEST:
        EnableWindow(GetDlgItem(window, IDC_START_TEST), FALSE);
        GetDlgItemTextA(window, IDC_DIRECTORY, g_directory, MAX_PATH);
        if (_beginthread(RunTest, 0, nullptr) == kNoThread) {
            // No run means no WM_TEST_DONE: the button would stay disabled for good.
            EnableWindow(GetDlgItem(window, IDC_START_TEST), TRUE);
            PostErrorLine("Test could not be started");
        }
        break;
    }
}
