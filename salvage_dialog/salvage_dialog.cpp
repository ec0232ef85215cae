/*
 * A Windows dialog that takes the damaged database and the copy's path, starts one SalvageRun and
 * shows what the run reports. The dialog procedure receives progress positions in 0 to 1000,
 * report lines as heap texts that it frees, and a done message that clears g_run. g_run exists
 * only while a run is going, and the inputs stay disabled for that time. Closing during a run
 * cancels it, and the dialog ends only when the done message reports the cancel.
 */
#include "salvage_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <memory>
#include <string>

#include "command_line.h"
#include "salvage_ids.h"
#include "salvage_run.h"
#include "target_name.h"

// Set when the dialog starts and cleared just before it ends.
HWND g_salvageDialog = nullptr;

namespace {

// Texts in the dialog's fields are paths: MAX_PATH and some room for the
// longer paths of the system.
const int kPathLimit = 32768;
// The filter is pairs of display text and pattern, each ended by NUL. The literal's own
// terminating NUL supplies the final empty entry.
const char kDatabaseFilter[] = "Databases (*.db)\0*.db\0All files (*.*)\0*.*\0";

// Non-null from a successful start until SalvageDone.
std::unique_ptr<SalvageRun> g_run;

std::string FieldText(HWND window, int item) {
    std::string text(kPathLimit, '\0');
    // The buffer is sized to the limit, then shrunk to the number of characters copied.
    text.resize(GetDlgItemTextA(window, item, text.data(), kPathLimit));
    return text;
}

void AddLine(HWND window, const char *text) {
    const LRESULT index = SendDlgItemMessageA(window, IDC_REPORT_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The list is scrolled so that the newest line is visible.
    SendDlgItemMessageA(window, IDC_REPORT_LIST, LB_SETTOPINDEX, WPARAM(index), 0);
}

void SetSource(HWND window, const std::string &source) {
    SetDlgItemTextA(window, IDC_SOURCE, source.c_str());
    // A new source always replaces the target with a free name derived from it, and an empty
    // source clears the target.
    SetDlgItemTextA(window, IDC_TARGET, source.empty() ? "" : FreeTargetName(source).c_str());
}

// The file dialog over this one; the chosen path, or empty on cancel.
std::string AskForFile(HWND window, bool save, const std::string &start) {
    std::string path(kPathLimit, '\0');
    // The rest of the buffer stays zero, so the start path is NUL-terminated for the system
    // dialog.
    path.replace(0, start.size(), start);
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = kDatabaseFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = DWORD(path.size());
    dialog.lpstrTitle = save ? "The salvaged copy" : "The damaged database";
    dialog.lpstrDefExt = "db";
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | (save ? 0 : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    // c_str() cuts the result at its first NUL, dropping the unused part of the buffer.
    return chosen ? std::string(path.c_str()) : std::string();
}

void EnableInputs(HWND window, BOOL enable) {
    // IDCLOSE is not in this list, so closing stays possible during a run.
    for (int item : {IDC_SALVAGE, IDC_SOURCE_BROWSE, IDC_TARGET_BROWSE, IDC_SOURCE, IDC_TARGET, IDC_WRITE_SQL})
        EnableWindow(GetDlgItem(window, item), enable);
}

void StartSalvage(HWND window) {
    // The report and the progress bar are cleared on every press, even when the source turns out
    // to be missing.
    SendDlgItemMessageA(window, IDC_REPORT_LIST, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(window, IDC_SALVAGE_PROGRESS, PBM_SETPOS, 0, 0);
    salvage::SalvageJob job;
    job.source = FieldText(window, IDC_SOURCE);
    if (job.source.empty()) {
        AddLine(window, "Choose the damaged database under Source.");
        return;
    }
    job.target = FieldText(window, IDC_TARGET);
    if (job.target.empty()) {
        // An empty target is filled with the free name and shown in its field.
        job.target = FreeTargetName(job.source);
        SetDlgItemTextA(window, IDC_TARGET, job.target.c_str());
    }
    // The SQL path is derived from the target only when the box is checked; otherwise job.sql
    // stays as it was made.
    if (IsDlgButtonChecked(window, IDC_WRITE_SQL) == BST_CHECKED) job.sql = SqlTextPath(job.target);
    g_run = std::make_unique<SalvageRun>(window, std::move(job));
    // Without a thread the run is dropped and the inputs stay enabled.
    if (!g_run->Started()) {
        g_run.reset();
        AddLine(window, "The salvage could not be started (the system has no thread to give); try again.");
        return;
    }
    EnableInputs(window, FALSE);
}

void End(HWND window) {
    g_salvageDialog = nullptr;
    EndDialog(window, 0);
}

void SalvageDone(HWND window, WPARAM how) {
    g_run.reset(); // the worker has posted its last message: it ends now
    // A cancelled run ends the dialog. A source held by another program relabels the button "Try
    // again", and any other end restores "Salvage".
    if (how == kDoneCancelled) {
        End(window);
        return;
    }
    EnableInputs(window, TRUE);
    SetDlgItemTextA(window, IDC_SALVAGE, how == kDoneHeld ? "Try again" : "Salvage");
}

// Without a run the program ends at once. A run is asked to stop; the
// dialog stays responsive and ends when the worker reports that it has
// (its files removed).
void Close(HWND window) {
    if (!g_run) {
        End(window);
        return;
    }
    // A disabled close button marks that the cancel was already asked, so a second Esc does
    // nothing.
    if (!IsWindowEnabled(GetDlgItem(window, IDCLOSE))) return; // asked already (Esc again)
    g_run->Cancel();
    EnableWindow(GetDlgItem(window, IDCLOSE), FALSE);
    AddLine(window, "Stopping the salvage; nothing of it is kept.");
}

void OnCommand(HWND window, int identifier) {
    switch (identifier) {
    case IDCLOSE:
    // Esc arrives as IDCANCEL and takes the same path as the close button.
    case IDCANCEL: Close(window); break;
    case IDC_SALVAGE: StartSalvage(window); break;
    case IDC_SOURCE_BROWSE: {
        const std::string source = AskForFile(window, false, FieldText(window, IDC_SOURCE));
        // A chosen source also resets the target; cancelling the file dialog leaves both fields as
        // they were.
        if (!source.empty()) SetSource(window, source);
        break;
    }
    case IDC_TARGET_BROWSE: {
        const std::string target = AskForFile(window, true, FieldText(window, IDC_TARGET));
        if (!target.empty()) SetDlgItemTextA(window, IDC_TARGET, target.c_str());
        break;
    }
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    // Only the progress bar's control class is registered.
    controls.dwICC = ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);
    // The raw command line reaches WM_INITDIALOG as lParam. The program returns 0 however the
    // dialog ended.
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SALVAGE), nullptr, SalvageDialogProc,
                    reinterpret_cast<LPARAM>(commandLine));
    return 0;
}

INT_PTR CALLBACK SalvageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_salvageDialog = window;
        // The range 0 to 1000 matches the positions sent with WM_SALVAGE_PROGRESS.
        SendDlgItemMessageA(window, IDC_SALVAGE_PROGRESS, PBM_SETRANGE32, 0, 1000);
        SetSource(window, FirstArgument(reinterpret_cast<const char *>(lParam)));
        return TRUE;
    case WM_COMMAND:
        // Only button clicks are acted on; other notifications are still answered TRUE.
        if (HIWORD(wParam) == BN_CLICKED) OnCommand(window, LOWORD(wParam));
        return TRUE;
    case WM_SALVAGE_PROGRESS: SendDlgItemMessageA(window, IDC_SALVAGE_PROGRESS, PBM_SETPOS, wParam, 0); return TRUE;
    case WM_SALVAGE_LINE: {
        char *text = reinterpret_cast<char *>(lParam);
        AddLine(window, text);
        // The sender allocated the text with new[], and the dialog frees it once the line is
        // added.
        delete[] text;
        return TRUE;
    }
    case WM_SALVAGE_DONE: SalvageDone(window, wParam); return TRUE;
    }
    // FALSE lets default dialog processing handle every other message.
    return FALSE;
}
