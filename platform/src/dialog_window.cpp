// The dialog manager's pipeline on Qt: template -> widgets -> WM_INITDIALOG
// -> modal loop, with the dialog keys and the close request.
#include "dialog_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdint>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

#include "commctrl.h"
#include "dialog_text.h"

// Progress bars are built only while this reports true; otherwise the progress class counts as
// unknown and the dialog fails to build.
bool ProgressClassRegistered();

namespace {

// The top-level widget: passes the dialog keys and the close request on to
// the dialog manager instead of acting on them itself.
class DialogSurface : public QWidget {
public:
    explicit DialogSurface(DialogWindow *dialog) : dialog_(dialog) {}

protected:
    void closeEvent(QCloseEvent *event) override {
        // Only EndDialog closes a dialog; the request goes to the procedure.
        event->ignore();
        dialog_->Deliver(WM_CLOSE, 0, 0);
    }
    bool event(QEvent *e) override {
        // Accepting the shortcut override for Esc, Return and Enter keeps them from acting as
        // shortcuts, so they arrive as key presses that DialogKeys handles.
        if (e->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(e);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                e->accept();
                return true;
            }
        }
        return QWidget::event(e);
    }

private:
    DialogWindow *dialog_;
};

// Dialog keys, seen before the focused control: Esc gives IDCANCEL; Enter
// presses a focused push button, elsewhere gives IDOK (no default button).
class DialogKeys : public QObject {
public:
    // Parented to the dialog's widget, so it is deleted with it; the constructor installs it on
    // that widget and on every control.
    explicit DialogKeys(DialogWindow *dialog) : QObject(dialog->Widget()), dialog_(dialog) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            dialog_->Deliver(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // An enabled push button's click sends that button's own BN_CLICKED; on a disabled one
            // the key is swallowed.
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                if (button->isEnabled()) button->click();
            } else {
                // Any other watched widget gives IDOK, the dialog's own widget and a focused list
                // or edit included.
                dialog_->Deliver(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    DialogWindow *dialog_;
};

QFont DialogFont(const DialogTemplate &t) {
    // "MS Shell Dlg" names the platform's shell dialog font: here the
    // desktop's general font, at the template's size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Without a FONT statement, or with a size of 0, the general font keeps its own size; the
    // typeface is never used.
    if (t.hasFont && t.pointSize > 0) font.setPointSize(t.pointSize);
    if (t.weight >= 600) font.setBold(true);
    font.setItalic(t.italic);
    return font;
}

// Class names are compared in lower case, so "BUTTON" and "Button" both match.
std::string Lower(std::string s) {
    for (char &c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

QListWidget *AsList(QWidget *w) { return qobject_cast<QListWidget *>(w); }

} // namespace

// The steps run in a fixed order: the font and base units come before any Pixels call, the event
// counter before the controls, and the key filter last so it reaches every control. When the
// counter or a control fails, `error` is set and the constructor returns with the dialog only
// partly built.
DialogWindow::DialogWindow(const DialogTemplate &t, DLGPROC procedure, std::string &error) : procedure_(procedure) {
    auto *surface = new DialogSurface(this);
    widget_ = surface;
    const QFont font = DialogFont(t);
    widget_->setFont(font);
    // Base units as Win32 takes them: the average width of the 52 letters,
    // rounded, and the font's height.
    QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // For example, 52 letters 390 pixels wide give 390 / 26 = 15 half-widths, and (15 + 1) / 2 =
    // 8, the 7.5-pixel average rounded up.
    baseX_ = std::max(1, (letters / 26 + 1) / 2);
    baseY_ = std::max(1, metrics.height());

    widget_->setWindowTitle(TextFromLocal(t.caption.c_str()));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    widget_->setWindowFlags(flags);
    // The template's cx and cy give the client size; its x and y are not used, because RunModal
    // places the dialog.
    const QRect client = Pixels(0, 0, t.cx, t.cy);
    widget_->setFixedSize(client.size());
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error = "no event counter for the dialog's messages";
        return;
    }
    wakeNotifier_ = new QSocketNotifier(qintptr(wakeFd_), QSocketNotifier::Read, widget_);
    // Runs on the dialog's thread. It reads the counter to reset it and clears the flag before
    // dispatching, so a message queued during DispatchPending schedules a fresh wake-up instead of
    // waiting.
    QObject::connect(wakeNotifier_, &QSocketNotifier::activated, widget_, [this] {
        std::uint64_t count = 0;
        if (read(wakeFd_, &count, sizeof count) < 0) {
            // Nothing to take: another wake-up got there first.
        }
        wakeScheduled_ = false;
        DispatchPending();
    });
    if (!CreateControls(t, error)) return;
    auto *keys = new DialogKeys(this);
    widget_->installEventFilter(keys);
    for (auto &entry : controls_)
        if (entry.second->widget) entry.second->widget->installEventFilter(keys);
}

// Close runs first. Deleting the widget then deletes the controls' widgets, the key filter and the
// notifier, and the counter is closed only after the notifier is gone.
DialogWindow::~DialogWindow() {
    Close();
    delete widget_;
    if (wakeFd_ >= 0) close(wakeFd_);
}

QRect DialogWindow::Pixels(int x, int y, int cx, int cy) const {
    // Scales with rounding half away from zero: x = 10 with baseX 7 gives (70 + 2) / 4 = 18
    // pixels, and y = 14 with baseY 16 gives (224 + 4) / 8 = 28.
    auto scale = [](int v, int base, int div) { return (v * base + (v >= 0 ? div / 2 : -div / 2)) / div; };
    return QRect(scale(x, baseX_, 4), scale(y, baseY_, 8), scale(cx, baseX_, 4), scale(cy, baseY_, 8));
}

bool DialogWindow::CreateControls(const DialogTemplate &t, std::string &error) {
    QWidget *previousTabStop = nullptr;
    // Items with id -1 get distinct keys -1000, -1001 and so on, so all of them stay in controls_
    // while Control(-1) finds none.
    int anonymous = -1000;
    for (const DialogItemTemplate &item : t.items) {
        const std::string cls = Lower(item.className);
        const QString text = TextFromLocal(item.text.c_str());
        QWidget *w = nullptr;
        if (cls == "button" &&
            ((item.style & BS_TYPEMASK) == BS_AUTOCHECKBOX || (item.style & BS_TYPEMASK) == BS_CHECKBOX)) {
            auto *box = new QCheckBox(text, widget_);
            // BS_CHECKBOX leaves the state to the procedure; BS_AUTOCHECKBOX toggles itself.
            const bool automatic = (item.style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
            const int id = item.id;
            // QCheckBox toggles itself before it emits clicked; for BS_CHECKBOX the handler flips
            // the state back, so only BM_SETCHECK changes it.
            QObject::connect(box, &QCheckBox::clicked, widget_, [this, box, automatic, id](bool checked) {
                if (!automatic) box->setChecked(!checked);
                Deliver(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            });
            w = box;
        } else if (cls == "button") {
            auto *button = new QPushButton(text, widget_);
            // No button becomes the auto-default; Enter is handled by DialogKeys instead.
            button->setAutoDefault(false);
            const int id = item.id;
            QObject::connect(button, &QPushButton::clicked, widget_,
                             [this, id] { Deliver(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); });
            w = button;
        } else if (cls == "edit") {
            auto *edit = new QLineEdit(text, widget_);
            edit->setMaxLength(32767);
            w = edit;
        } else if (cls == "static") {
            auto *label = new QLabel(text, widget_);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = label;
        } else if (cls == "listbox") {
            auto *list = new QListWidget(widget_);
            list->setUniformItemSizes(true);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            list->setTextElideMode(Qt::ElideNone);
            list->setWordWrap(false);
            w = list;
        } else if (cls == Lower(PROGRESS_CLASSA) && ProgressClassRegistered()) {
            auto *bar = new QProgressBar(widget_);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            w = bar;
        } else {
            error = "no window class \"" + item.className + "\"";
            return false;
        }
        w->setGeometry(Pixels(item.x, item.y, item.cx, item.cy));
        // Tab stops are chained in template order; items without WS_TABSTOP never take focus, not
        // even by a click.
        if (item.style & WS_TABSTOP) {
            w->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, w);
            previousTabStop = w;
        } else {
            w->setFocusPolicy(Qt::NoFocus);
        }
        if (item.style & WS_DISABLED) w->setEnabled(false);
        // Visibility follows WS_VISIBLE alone; a CONTROL item has it unless its style removes it
        // with NOT.
        w->setVisible(item.style & WS_VISIBLE);
        const int key = item.id == -1 ? anonymous-- : item.id;
        // A later item with the same id replaces the earlier one's handle, and the earlier widget
        // stays on the dialog.
        controls_[key] = std::make_unique<ControlHandle>(this, item.id, w);
    }
    return true;
}

ControlHandle *DialogWindow::Control(int id) {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.get();
}

INT_PTR DialogWindow::RunModal(LPARAM initParam) {
    // The procedure gets WM_INITDIALOG with initParam as lParam before the dialog is shown; its
    // return value is not used.
    procedure_(this, WM_INITDIALOG, 0, initParam);
    // Not centred: with no owner the dialog sits at the screen's upper left.
    if (QScreen *screen = QGuiApplication::primaryScreen()) widget_->move(screen->availableGeometry().topLeft());
    widget_->show();
    QEventLoop loop;
    // loop_ lets End exit the loop. It is cleared afterwards, so a later End only records its
    // result.
    loop_ = &loop;
    // An EndDialog during WM_INITDIALOG sets ended_ first, so the loop is skipped and result_ is
    // returned at once.
    if (!ended_) loop.exec();
    loop_ = nullptr;
    widget_->hide();
    return result_;
}

void DialogWindow::End(INT_PTR result) {
    result_ = result;
    ended_ = true;
    // No more messages: posts to the ended dialog fail and their senders
    // keep what they would have posted.
    Close();
    if (loop_) loop_->exit(0);
}

void DialogWindow::Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
    if (procedure_(this, message, wParam, lParam)) return;
    // A WM_CLOSE left unhandled (FALSE) becomes a second call with WM_COMMAND and IDCANCEL; other
    // unhandled messages get nothing more.
    if (message == WM_CLOSE) procedure_(this, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

void DialogWindow::HandlePosted(UINT message, WPARAM wParam, LPARAM lParam) { Deliver(message, wParam, lParam); }

void DialogWindow::OnMessageQueued() {
    // Only the first message since the last wake-up writes to the counter; later ones find the
    // flag set and return, and all of them are dispatched together.
    if (wakeScheduled_.exchange(true)) return;
    const std::uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
        // The counter is full (2^64 - 2 wake-ups pending): the dialog's
        // thread is woken already.
    }
}

LRESULT DialogWindow::HandleItemMessage(int item, UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget *w = WidgetOfWindow(Control(item));
    if (w == nullptr) return 0;
    if (auto *list = AsList(w)) {
        switch (message) {
        case LB_ADDSTRING:
            list->addItem(TextFromLocal(reinterpret_cast<const char *>(lParam)));
            // addItem appends, so the new item's index is the count less one; a third item gives
            // index 2.
            return list->count() - 1;
        case LB_RESETCONTENT: list->clear(); return 0;
        case LB_SETTOPINDEX: {
            // wParam is read as signed, so -1 stays -1 and is refused with LB_ERR, like any index
            // past the end.
            const auto index = static_cast<long long>(static_cast<std::intptr_t>(wParam));
            if (index < 0 || index >= list->count()) return LB_ERR;
            list->scrollToItem(list->item(int(index)), QAbstractItemView::PositionAtTop);
            return 0;
        }
        }
        return 0;
    }
    if (auto *bar = qobject_cast<QProgressBar *>(w)) {
        switch (message) {
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            // The old range is returned packed, with the minimum in the low word and the maximum
            // in the high word, so 0..100 gives 0x00640000.
            const LRESULT previous = MAKELONG(bar->minimum(), bar->maximum());
            // PBM_SETRANGE takes 16-bit bounds from lParam's two words, so 0x00C80000 sets 0..200;
            // PBM_SETRANGE32 takes them from wParam and lParam.
            if (message == PBM_SETRANGE) bar->setRange(LOWORD(lParam), HIWORD(lParam));
            else bar->setRange(int(wParam), int(lParam));
            return previous;
        }
        case PBM_SETPOS: {
            const LRESULT previous = bar->value();
            // The control keeps its position within the range.
            bar->setValue(std::clamp(int(wParam), bar->minimum(), bar->maximum()));
            return previous;
        }
        case PBM_GETPOS: return bar->value();
        }
        return 0;
    }
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        switch (message) {
        case BM_GETCHECK: return box->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        // Only BST_CHECKED checks the box; any other value, BST_INDETERMINATE included, clears it.
        case BM_SETCHECK: box->setChecked(wParam == BST_CHECKED); return 0;
        }
        return 0;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        switch (message) {
        // A limit of 0 sets 0x7FFFFFFE characters; every other message to an edit gives 0.
        case EM_LIMITTEXT: edit->setMaxLength(wParam == 0 ? 0x7FFFFFFE : int(wParam)); return 0;
        }
    }
    return 0;
}

QWidget *WidgetOfWindow(HWND window) {
    // The handle's dynamic type tells which widget it stands for; any other handle, or null, gives
    // null.
    if (auto *dialog = dynamic_cast<DialogWindow *>(window)) return dialog->Widget();
    if (auto *control = dynamic_cast<ControlHandle *>(window)) return control->widget.data();
    return nullptr;
}
