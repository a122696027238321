/*
 * Keeps the wanted on state in a property apart from whether the timer is running, and Apply
 * reconciles the two after each change. Switched on at 0 it stays stopped; a later interval of 500
 * starts it.
 */
#include "ui/SendTimer.h"

#include <QTimer>
#include <QVariant>

namespace {

const char* const EnabledProperty = "TimerEnabled";

void Apply(QTimer* timer)
{
    const bool shouldRun = TimerEnabled(timer) && timer->interval() > 0;
    // Starting an active timer again would restart its period.
    if (shouldRun && !timer->isActive())
        timer->start();
    else if (!shouldRun && timer->isActive())
        timer->stop();
}

}  // namespace

bool TimerEnabled(const QTimer* timer) { return timer->property(EnabledProperty).toBool(); }

void SetTimerEnabled(QTimer* timer, bool enabled)
{
    if (TimerEnabled(timer) == enabled)
        return;
    timer->setProperty(EnabledProperty, enabled);
    Apply(timer);
}

int TimerInterval(const QTimer* timer) { return timer->interval(); }

void SetTimerInterval(QTimer* timer, int milliseconds)
{
    // Negative intervals count as 0, which pauses the timer.
    milliseconds = milliseconds < 0 ? 0 : milliseconds;
    if (timer->interval() == milliseconds)
        return;
    timer->setInterval(milliseconds);  // restarts the period when running
    Apply(timer);
}
