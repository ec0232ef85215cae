// The dialog calls of the Win32 API over the Qt dialog windows.
#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <map>
#include <mutex>

#include "commctrl.h"
#include "dialog_text.h"
#include "dialog_window.h"
#include "windows.h"

namespace {

std::mutex g_registryMutex;
std::map<std::string, std::string> &Scripts() {
    static std::map<std::string, std::string> scripts;
    return scripts;
}
bool g_progressClass = false;

// Qt's messages while the application is made: a platform that cannot be
// set up (no display to connect to) is fatal to Qt, which would abort. The
// program says so in one line and ends instead; other messages are passed
// on once the application stands.
std::vector<std::string> *g_startMessages = nullptr;

std::string g_programName = "tarno-dbtester";

// What a user without a display runs instead of each dialog program.
const char *ConsoleAlternative() {
    if (g_programName == "tarno-dbsalvage-dialog") return "tarno-dbsalvage salvages from a console";
    return "tarno-dbcheck checks from a console";
}

void StartMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: the dialog cannot be shown: no display could be opened (is DISPLAY set?); %s\n",
                     g_programName.c_str(), ConsoleAlternative());
        std::_Exit(1);
    }
    if (g_startMessages != nullptr) g_startMessages->push_back(message.toStdString());
}

// The application object lives as long as the process: dialogs may be made
// more than once, and a run's thread may outlive the last one.
void EnsureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static std::string name = g_programName;
    static char *argv[] = {name.data(), nullptr};
    std::vector<std::string> messages;
    g_startMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(StartMessage);
    new QApplication(argc, argv);
    qInstallMessageHandler(previous);
    g_startMessages = nullptr;
    for (const std::string &message : messages) std::fprintf(stderr, "%s\n", message.c_str());
}

const DialogTemplate *FindTemplate(LPCSTR templateName, std::vector<DialogTemplate> &all) {
    std::map<std::string, std::string> scripts;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        scripts = Scripts();
    }
    IncludeLookup includes = [&](const std::string &name) -> std::optional<std::string> {
        auto it = scripts.find(name);
        if (it == scripts.end()) return std::nullopt;
        return it->second;
    };
    for (const auto &[name, text] : scripts) {
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".rc") != 0) continue;
        ResourceScript script = ReadResourceScript(name, text, includes);
        for (DialogTemplate &d : script.dialogs) all.push_back(d);
    }
    for (const DialogTemplate &d : all) {
        if (IS_INTRESOURCE(templateName) ? (d.nameIsNumber && d.number == int(std::uintptr_t(templateName)))
                                         : (!d.nameIsNumber && d.name == templateName))
            return &d;
    }
    return nullptr;
}

ControlHandle *ItemOf(HWND dialog, int item) {
    auto *d = dynamic_cast<DialogWindow *>(dialog);
    return d ? d->Control(item) : nullptr;
}

} // namespace

bool ProgressClassRegistered() { return g_progressClass; }

void SetProgramName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    g_programName = slash ? slash + 1 : path;
}

void RegisterResourceScript(const char *name, const char *text) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    Scripts()[name] = text;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *controls) {
    if (controls == nullptr || controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    if (controls->dwICC & ICC_PROGRESS_CLASS) g_progressClass = true;
    return TRUE;
}

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC dialogProc, LPARAM initParam) {
    std::vector<DialogTemplate> templates;
    const DialogTemplate *found = FindTemplate(templateName, templates);
    if (found == nullptr || dialogProc == nullptr) return -1;
    EnsureApplication();
    std::string error;
    // The dialog's handle is never freed: a run's thread may still post to
    // it after the dialog has ended, and such posts must fail, not crash.
    auto *dialog = new DialogWindow(*found, dialogProc, error);
    if (!error.empty()) {
        dialog->Close();
        return -1;
    }
    return dialog->RunModal(initParam);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto *d = dynamic_cast<DialogWindow *>(dialog);
    if (d == nullptr) return FALSE;
    d->End(result);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int item) { return ItemOf(dialog, item); }

BOOL EnableWindow(HWND window, BOOL enable) {
    QWidget *w = WidgetOfWindow(window);
    if (w == nullptr) return FALSE;
    const BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    QWidget *w = WidgetOfWindow(window);
    return w != nullptr && w->isEnabled();
}

UINT GetDlgItemTextA(HWND dialog, int item, LPSTR text, int maxCount) {
    if (text == nullptr || maxCount <= 0) return 0;
    text[0] = '\0';
    QWidget *w = WidgetOfWindow(ItemOf(dialog, item));
    if (w == nullptr) return 0;
    QString value;
    if (auto *edit = qobject_cast<QLineEdit *>(w)) value = edit->text();
    else value = w->property("text").toString();
    const std::string bytes = TextToLocal(value);
    const std::size_t n = std::min(bytes.size(), std::size_t(maxCount - 1));
    std::memcpy(text, bytes.data(), n);
    text[n] = '\0';
    return UINT(n);
}

UINT IsDlgButtonChecked(HWND dialog, int item) { return UINT(SendDlgItemMessageA(dialog, item, BM_GETCHECK, 0, 0)); }

BOOL CheckDlgButton(HWND dialog, int item, UINT check) {
    if (ItemOf(dialog, item) == nullptr) return FALSE;
    SendDlgItemMessageA(dialog, item, BM_SETCHECK, check, 0);
    return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text) {
    QWidget *w = WidgetOfWindow(ItemOf(dialog, item));
    if (w == nullptr) return FALSE;
    const QString value = TextFromLocal(text ? text : "");
    if (auto *edit = qobject_cast<QLineEdit *>(w)) edit->setText(value);
    else w->setProperty("text", value);
    return TRUE;
}
