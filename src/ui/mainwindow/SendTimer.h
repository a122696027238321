// The repeat timer: a QTimer with an on/off state of its own. Switched on with an
// interval of 0 it stays on but never fires, and a later non-zero interval lets it fire
// again (a bare QTimer would fire continuously at 0). Changing the interval of a running
// timer restarts its period.
//
// Thread: user-interface thread only. Lifetime: a component of the main window, owned
// by it as a child. Switch and time it through Enabled/SetEnabled and
// Interval/SetInterval only; QTimer's own start, stop and setInterval bypass the state.
#pragma once

#include <QTimer>

class TSendTimer : public QTimer {
public:
    explicit TSendTimer(QObject* parent = nullptr);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval(); }
    // A negative interval counts as 0.
    void SetInterval(int milliseconds);

private:
    // Runs the QTimer exactly when it is on with a non-zero interval.
    void Apply();

    bool FEnabled = false;
};
