// The repeat timer's rules on a QTimer: switched on with an interval of 0 it stays on
// but never fires, and a later non-zero interval lets it fire again (a QTimer would fire
// continuously at 0). Changing the interval of a running timer restarts its period.
// The on state is kept on the timer itself. User-interface thread only.
#pragma once

class QTimer;

bool TimerEnabled(const QTimer* timer);
void SetTimerEnabled(QTimer* timer, bool enabled);
int TimerInterval(const QTimer* timer);
void SetTimerInterval(QTimer* timer, int milliseconds);
