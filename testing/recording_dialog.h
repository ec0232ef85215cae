/*
 * A stand-in for the tester dialog that records what a run sends it.
 *
 * It is a real window of the build's message system, owned by the test's
 * thread: Run() starts RunTest on its own thread exactly as "Start Test"
 * does (or the run with a front end of the test's, which passes the events
 * on to the dialog's) and handles the window's messages until WM_TEST_DONE
 * arrives. Status
 * lines are added to the two lists (and released); direct control calls are
 * carried out on the lists and the bar, and logged in order.
 */
#ifndef TARNO_TESTING_RECORDING_DIALOG_H
#define TARNO_TESTING_RECORDING_DIALOG_H

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class RunEvents;

struct RecordedDialog {
    std::vector<std::string> progress; // progress list, top to bottom
    std::vector<std::string> errors;   // error list, top to bottom
    // Of the last run: status messages in the order they were handled: "P <text>", "E <text>", "DONE".
    std::vector<std::string> posted;
    // Of the last run: direct control calls in order, e.g. "1008 PBM_SETRANGE 0 0 3".
    std::vector<std::string> controlCalls;
    long rangeMin = 0;
    long rangeMax = 100;
    long position = 0;
    bool handledOffThread = false; // a message was handled off the window's thread
};

class RecordingDialog {
public:
    RecordingDialog();
    ~RecordingDialog();
    // One run over `directory` (copied into g_directory as the dialog does).
    // False when the run did not finish within the timeout.
    bool Run(const std::string &directory, int timeoutSeconds = 120);
    // One run over `directory` told to `events`, which must pass them on to
    // the dialog's front end (RecordingEvents does), on a thread of its own.
    bool Run(const std::string &directory, RunEvents &events, int timeoutSeconds = 120);
    // Handles the status lines that are queued now (for calls made on the
    // test's own thread, such as CheckDatabase).
    void DispatchPending();
    const RecordedDialog &Result() const;

private:
    enum class RunEnd { Done, TimedOut, NotStarted };
    // Starts `procedure` with `argument` as _beginthread does and handles
    // messages until WM_TEST_DONE or the timeout.
    RunEnd RunThread(void(__cdecl *procedure)(void *), void *argument, int timeoutSeconds);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

#endif
