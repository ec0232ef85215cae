// The open and save file dialogs over QFileDialog; see commdlg.h.
#include <QFileDialog>
#include <QStringList>
#include <cstring>

#include "commdlg.h"
#include "dialog_text.h"
#include "dialog_window.h"

namespace {

// "Name\0*.a;*.b\0...\0\0" as Qt's "Name (*.a *.b);;..."; the chosen pair first.
QString QtFilter(const OPENFILENAMEA &d, QString &selected) {
    // The filter is pairs of NUL-ended strings that end at an empty one: "Text
    // (*.txt)\0*.txt;*.log\0All\0*.*\0\0" gives "Text (*.txt *.log);;All (*)".
    QStringList filters;
    for (const char *p = d.lpstrFilter; p != nullptr && *p != '\0';) {
        const QString name = TextFromLocal(p);
        p += std::strlen(p) + 1;
        QString patterns = TextFromLocal(p);
        p += std::strlen(p) + 1;
        patterns.replace(';', ' ').replace("*.*", "*");
        // A bracketed part of the display name is dropped, so the patterns appear only once.
        filters << (name.contains('(') ? name.left(name.indexOf('(')).trimmed() : name) + " (" + patterns + ")";
    }
    // nFilterIndex counts from 1; 0 or an index past the list leaves no filter chosen.
    const int chosen = int(d.nFilterIndex) - 1;
    if (chosen >= 0 && chosen < filters.size()) selected = filters[chosen];
    return filters.join(";;");
}

BOOL Ask(LPOPENFILENAMEA d, bool save) {
    if (d == nullptr || d->lStructSize < sizeof(OPENFILENAMEA) || d->lpstrFile == nullptr || d->nMaxFile == 0)
        return FALSE;
    QWidget *parent = WidgetOfWindow(d->hwndOwner);
    const QString title = d->lpstrTitle ? TextFromLocal(d->lpstrTitle) : QString();
    QString start = TextFromLocal(d->lpstrFile);
    if (start.isEmpty() && d->lpstrInitialDir) start = TextFromLocal(d->lpstrInitialDir);
    QString selected;
    const QString filter = QtFilter(*d, selected);
    QFileDialog::Options options;
    // The overwrite question is asked only under OFN_OVERWRITEPROMPT.
    if (!(d->Flags & OFN_OVERWRITEPROMPT)) options |= QFileDialog::DontConfirmOverwrite;
    const QString chosen = save ? QFileDialog::getSaveFileName(parent, title, start, filter, &selected, options)
                                : QFileDialog::getOpenFileName(parent, title, start, filter, &selected, options);
    // An empty result means the user cancelled.
    if (chosen.isEmpty()) return FALSE;
    const std::string bytes = TextToLocal(chosen);
    // A name that does not fit nMaxFile together with its NUL fails and leaves lpstrFile as it
    // was.
    if (bytes.size() + 1 > d->nMaxFile) return FALSE;
    std::memcpy(d->lpstrFile, bytes.c_str(), bytes.size() + 1);
    const std::size_t slash = bytes.rfind('/');
    d->nFileOffset = WORD(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = bytes.rfind('.');
    // Both are offsets into lpstrFile: "/tmp/x.txt" gives a file offset of 5 and an extension
    // offset of 7, while a dot only in the directory part, as in "/a.b/c", gives 0.
    d->nFileExtension = WORD(dot == std::string::npos || dot < d->nFileOffset ? 0 : dot + 1);
    return TRUE;
}

} // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA dialog) { return Ask(dialog, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog) { return Ask(dialog, true); }
