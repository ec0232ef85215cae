/*
 * For tests of the Linux dialog manager: the Qt widget behind a window
 * handle (a dialog or one of its controls).
 */
#ifndef TARNO_PLATFORM_WIN32_DIALOG_QT_H
#define TARNO_PLATFORM_WIN32_DIALOG_QT_H

#include "windows.h"

class QWidget;
QWidget *WidgetOfWindow(HWND window);

#endif
