/*
 * Identifiers of the salvage dialog and its controls. Plain macros: the
 * dialog template's resource script includes this file too.
 */
#ifndef TARNO_SALVAGE_DIALOG_SALVAGE_IDS_H
#define TARNO_SALVAGE_DIALOG_SALVAGE_IDS_H

#define IDD_SALVAGE 20

#ifndef IDCLOSE
#define IDCLOSE 8
#endif
#define IDC_SOURCE 2001
#define IDC_SOURCE_BROWSE 2002
#define IDC_TARGET 2003
#define IDC_TARGET_BROWSE 2004
#define IDC_WRITE_SQL 2005
#define IDC_SALVAGE 2006
#define IDC_SALVAGE_PROGRESS 2007
#define IDC_REPORT_LIST 2008

#endif
