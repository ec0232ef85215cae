/*
 * A dialog built from its template on Qt widgets, and the window handles of
 * the dialog and of each control.
 *
 * The dialog's handle is a message queue (win32_window.h) living in Qt's
 * event loop: posted messages go to the dialog procedure in posting order,
 * control messages from other threads are carried out on the dialog's thread
 * while the sender waits. Other threads never call Qt: they wake the
 * dialog's thread through an event counter (eventfd) that the event loop
 * watches. Control messages (LB_*, PBM_*, EM_LIMITTEXT, ...)
 * act on the widgets the template's classes map to:
 *   Button -> QPushButton (BS_CHECKBOX, BS_AUTOCHECKBOX: QCheckBox),
 *   Edit -> QLineEdit, Static -> QLabel,
 *   ListBox -> QListWidget, msctls_progress32 -> QProgressBar.
 * Positions and sizes come from dialog units through the dialog font's
 * average character width and height, as the Win32 dialog manager computes
 * them.
 */
#ifndef TARNO_PLATFORM_DIALOG_WINDOW_H
#define TARNO_PLATFORM_DIALOG_WINDOW_H

#include "dialog_template.h"
#include "win32_dialogs.h"
#include "win32_window.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>

class QEventLoop;
class QSocketNotifier;
class DialogWindow;

// The handle of one control of a dialog.
struct ControlHandle : public HWND__ {
    ControlHandle(DialogWindow *owner, int id, QWidget *widget) : dialog(owner), id(id), widget(widget) {}
    DialogWindow *dialog;
    int id;
    QPointer<QWidget> widget;

protected:
    void HandlePosted(UINT, WPARAM, LPARAM) override {}
    LRESULT HandleItemMessage(int, UINT, WPARAM, LPARAM) override { return 0; }
};

class DialogWindow : public HWND__ {
public:
    // Builds the dialog and its controls; `error` says why when it cannot.
    DialogWindow(const DialogTemplate &dialogTemplate, DLGPROC procedure, std::string &error);
    ~DialogWindow() override;

    // Sends WM_INITDIALOG, shows the dialog and runs its modal loop until
    // EndDialog; returns EndDialog's result.
    INT_PTR RunModal(LPARAM initParam);
    void End(INT_PTR result);

    ControlHandle *Control(int id);
    QWidget *Widget() const { return widget_; }
    // Hands a message to the dialog procedure, with the default handling
    // after FALSE (a close request becomes IDCANCEL).
    void Deliver(UINT message, WPARAM wParam, LPARAM lParam);
    // Dialog units to pixels.
    QRect Pixels(int x, int y, int cx, int cy) const;

protected:
    void HandlePosted(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleItemMessage(int item, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnMessageQueued() override;

private:
    bool CreateControls(const DialogTemplate &dialogTemplate, std::string &error);

    DLGPROC procedure_;
    QWidget *widget_ = nullptr;
    std::map<int, std::unique_ptr<ControlHandle>> controls_;
    int baseX_ = 6, baseY_ = 13;
    QEventLoop *loop_ = nullptr;
    INT_PTR result_ = 0;
    bool ended_ = false;
    // Wake-ups of the dialog's thread: one at a time, however many messages
    // arrive meanwhile.
    int wakeFd_ = -1;
    QSocketNotifier *wakeNotifier_ = nullptr;
    std::atomic<bool> wakeScheduled_{false};
};

// The widget behind a dialog handle or a control handle (for tests).
QWidget *WidgetOfWindow(HWND window);

#endif
