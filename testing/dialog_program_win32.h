// A dialog program of the Windows build started as its own process and
// driven through the window manager, as a user drives it: its dialog found
// by its caption, clicks, keys and the focus given by posted messages, the
// texts of its fields and lists read back (for the end-to-end tests under
// Wine).
#ifndef TARNO_TESTING_DIALOG_PROGRAM_WIN32_H
#define TARNO_TESTING_DIALOG_PROGRAM_WIN32_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Sleeps in steps of 20 ms until `done` holds; false after the time.
bool WaitFor(const std::function<bool()> &done, int milliseconds = 60000);

// The text of a window of another process (GetWindowText would give only a
// control's stored caption there, not what the field holds).
std::string WindowText(HWND window);

// A list box's lines. Its texts are read in their wide form and turned into
// the program's 8-bit texts here: across processes only the wide form
// reaches the reader unchanged.
std::vector<std::string> ListLines(HWND list);

class DialogProgram {
public:
    // Starts `commandLine` (the program's path first) and waits until its
    // dialog with `caption` is shown; Dialog() is null when none came.
    DialogProgram(std::string commandLine, const std::string &caption);
    ~DialogProgram();
    DialogProgram(const DialogProgram &) = delete;
    DialogProgram &operator=(const DialogProgram &) = delete;

    HWND Dialog() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    bool Running() const;
    // Waits for the program to end; its exit code, or -1 while it still runs.
    long ExitCode(int milliseconds = 10000) const;

    // Moves the focus to the given control, as Tab would, and waits until it
    // is there. Messages are handled in posting order, so everything posted
    // before has been handled then too.
    void Focus(int id) const;
    HWND FocusedControl() const;
    // A key pressed and released on the control: the messages the keyboard
    // gives the focused control (the dialog's loop makes the characters).
    void Key(int id, WPARAM key) const;
    // A click on a button.
    void Click(int id) const { PostMessageA(Item(id), BM_CLICK, 0, 0); }

private:
    PROCESS_INFORMATION process_{};
    HWND dialog_ = nullptr;
};

#endif
