/*
 * Polls for a lost port's return: Start records the port number and runs the timer, each tick
 * calls Check, and a successful Check ends the wait through Stop.
 */
#include "ui/mainwindow/PortWaiter.h"

#include <QTimer>
#include <exception>

#include "ui/app/UiLog.h"

TPortWaiter::TPortWaiter(TPresence present, TReopen reopen, QObject* parent)
    : QObject(parent), FPresent(std::move(present)), FReopen(std::move(reopen)), FTimer(new QTimer(this))
{
    FTimer->setInterval(kCheckIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Check(); });
}

void TPortWaiter::Start(int portNo)
{
    FPortNo = portNo;
    qCInfo(lcUi, "waiting for COM%d", portNo);
    // Calling this during a wait replaces the port and restarts the interval.
    FTimer->start();
}

void TPortWaiter::Stop()
{
    if (FPortNo > 0)
        qCInfo(lcUi, "no longer waiting for COM%d", FPortNo);
    FTimer->stop();
    FPortNo = 0;
}

bool TPortWaiter::Check()
{
    // Copied because a Stop during the reopen zeroes FPortNo, while the log and OnReopened still
    // need the number.
    const int portNo = FPortNo;
    if (portNo <= 0)
        return false;
    try {
        if (!FPresent(portNo))
            return false;
        FReopen(portNo);
    } catch (const std::exception& error) {
        qCDebug(lcUi, "COM%d not ready yet: %s", portNo, error.what());
        return false;
    } catch (...) {
        return false;
    }
    // A handler run inside the reopen may have stopped the wait meanwhile; the port is
    // open all the same.
    Stop();
    qCInfo(lcUi, "COM%d reopened", portNo);
    // Runs after Stop, so a new wait begun by the handler survives.
    if (OnReopened)
        OnReopened(portNo);
    return true;
}
