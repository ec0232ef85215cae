// Driving a dialog of the Linux build in a test (header only: for the test
// programs that link Qt): handling events until something holds, and the
// texts of a list.
#ifndef TARNO_TESTING_QT_DIALOG_DRIVING_H
#define TARNO_TESTING_QT_DIALOG_DRIVING_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

// Handles events until `done` holds; false after the timeout.
inline bool WaitUntil(const std::function<bool()> &done, int seconds = 60) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The lines of a list, top to bottom.
inline std::vector<std::string> Texts(QListWidget *list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

#endif
