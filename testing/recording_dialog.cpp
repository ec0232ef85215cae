// The recording dialog's run with a front end of the test's, the same on
// both builds.
#include "recording_dialog.h"

#include <memory>

#include "check_run.h"

namespace {

struct EventsRun {
    std::string directory;
    RunEvents *events;
};

// Owns its argument: a run that outlives a timed-out Run() still finds it.
void __cdecl RunWithEvents(void *argument) {
    const std::unique_ptr<EventsRun> run(static_cast<EventsRun *>(argument));
    RunCheck(run->directory, *run->events);
}

} // namespace

bool RecordingDialog::Run(const std::string &directory, RunEvents &events, int timeoutSeconds) {
    auto *run = new EventsRun{directory, &events};
    const RunEnd end = RunThread(RunWithEvents, run, timeoutSeconds);
    if (end == RunEnd::NotStarted) delete run;
    return end == RunEnd::Done;
}
