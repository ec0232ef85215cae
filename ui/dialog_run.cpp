// The dialog's thread procedure: g_directory and the dialog's events handed
// to the run.
#include "dialog_run.h"

#include <string>

#include "check_run.h"
#include "dialog_events.h"
#include "tester.h"

void __cdecl RunTest(void *) {
    DialogEvents events;
    RunCheck(std::string(g_directory), events);
}
