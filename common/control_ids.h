/*
 * Identifiers of the tester dialog and its controls. Plain macros: the
 * dialog template's resource script includes this file too.
 */
#ifndef TARNO_COMMON_CONTROL_IDS_H
#define TARNO_COMMON_CONTROL_IDS_H

#define IDD_TESTER 9

#ifndef IDCLOSE
#define IDCLOSE 8
#endif
#define IDC_PROGRESS_LIST 1001
#define IDC_PROGRESS_LABEL 1002
#define IDC_START_TEST 1003
#define IDC_DIRECTORY 1004
#define IDC_ERROR_LIST 1005
#define IDC_PROGRESS_BAR 1008

#endif
