// Waits for a lost port's device to come back, and reopens the port when it does.
//
// Start(n) begins the wait for COM<n>; from then on a timer checks four times a second
// whether a device is present (Present(n)) and, when one is, tries to reopen it
// (Reopen(n)). A reopen that fails (the device is still settling, or refuses) is simply
// tried again at the next check: nothing is reported while waiting. The wait ends when
// a reopen succeeds (OnReopened runs) or Stop() is called.
//
// Between checks nothing runs: the waiting costs one timer tick every kCheckIntervalMs.
// Check() is the tick itself, public so that tests can drive the wait without the
// clock.
//
// User-interface thread only. Present and Reopen may raise: an exception from either
// counts as "not yet" and is logged to wirlex.ui at debug level, never shown.
#pragma once

#include <QObject>
#include <functional>

class QTimer;

class TPortWaiter : public QObject {
public:
    static constexpr int kCheckIntervalMs = 250;

    using TPresence = std::function<bool(int PortNo)>;
    using TReopen = std::function<void(int PortNo)>;  // raises when the port cannot be opened

    TPortWaiter(TPresence present, TReopen reopen, QObject* parent = nullptr);

    void Start(int portNo);
    void Stop();
    bool Waiting() const { return FPortNo > 0; }
    // The port waited for; 0 when not waiting.
    int PortNo() const { return FPortNo; }

    // One check: true when the device was present and the port reopened (the wait is
    // then over). Does nothing and returns false when not waiting.
    bool Check();

    // Runs after a successful reopen, once the wait has ended.
    std::function<void(int PortNo)> OnReopened;

    QTimer* Timer() const { return FTimer; }

private:
    TPresence FPresent;
    TReopen FReopen;
    QTimer* FTimer;
    int FPortNo = 0;
};
