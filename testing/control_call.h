// How the recording dialog writes down a direct control call of the run.
#ifndef TARNO_TESTING_CONTROL_CALL_H
#define TARNO_TESTING_CONTROL_CALL_H

#include <windows.h>

#include <string>

// "<item> <message> <wParam> <lParam>", the message by name where the run
// sends it (LB_RESETCONTENT, PBM_SETRANGE, PBM_SETRANGE32, PBM_SETPOS),
// PBM_SETRANGE's lParam as its two 16-bit halves: "1008 PBM_SETRANGE 0 0 3".
std::string DescribeControlCall(int item, UINT message, WPARAM wParam, LPARAM lParam);

#endif
