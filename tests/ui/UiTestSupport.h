// Helpers shared by the window tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <vector>

#include "ui/Dialogs.h"

// Message boxes shown since the last ClearMessageBoxes(), oldest first.
std::vector<TMessageRecord>& RecordedMessageBoxes();
void ClearMessageBoxes();
// Installs the recorder (main() does this for every test).
void RecordMessageBoxes();

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
