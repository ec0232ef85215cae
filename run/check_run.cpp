// The run's spine: preparing the dialog, choosing the directory, listing and
// examining the databases, announcing the end.
#include "check_run.h"

#include <commctrl.h>
#include <windows.h>

#include <vector>

#include "tester.h"

namespace {

// Range of the progress bar: 0 .. count - 1. The 16-bit message carries at
// most 0xFFFF; larger installations need the 32-bit one.
void SetProgressRange(std::size_t count) {
    const std::size_t maximum = count - 1;
    if (maximum <= 0xFFFF) SendDlgItemMessageA(g_dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, maximum));
    else SendDlgItemMessageA(g_dialog, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, LPARAM(maximum));
}

std::vector<std::string> ListMatchingNames(const std::string &pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

} // namespace

void TestDirectory(const std::string &databaseDirectory) {
    PostProgressLine("Searching - " + databaseDirectory);
    const std::vector<std::string> names = ListMatchingNames(databaseDirectory + TARNO_DIR_SEPARATOR "*.db");
    if (names.empty()) return;

    SetProgressRange(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        PostProgressLine("testing " + names[i]);
        CheckDatabase(databaseDirectory + TARNO_DIR_SEPARATOR + names[i], names[i]);
        SendDlgItemMessageA(g_dialog, IDC_PROGRESS_BAR, PBM_SETPOS, WPARAM(i), 0);
    }
}

void __cdecl RunTest(void *) {
    // The lists are emptied before the first line is posted, so that the
    // clearing cannot wipe "Test Starting".
    SendDlgItemMessageA(g_dialog, IDC_ERROR_LIST, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(g_dialog, IDC_PROGRESS_LIST, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(g_dialog, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);
    PostProgressLine("Test Starting");

    const std::string directory(g_directory);
    const std::string candidate = directory + TARNO_DIR_SEPARATOR "_database";
    DeleteLog();

    // Any entry of that name counts, also a plain file.
    std::string databaseDirectory = directory;
    WIN32_FIND_DATAA found;
    HANDLE probe = FindFirstFileA(candidate.c_str(), &found);
    if (probe != INVALID_HANDLE_VALUE) {
        FindClose(probe);
        databaseDirectory = candidate;
    }

    TestDirectory(databaseDirectory);

    PostProgressLine("Test Completed");
    PostToDialog(WM_TEST_DONE, 0);
}
