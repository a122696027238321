/*
 * Both setters record a change and leave starting or stopping to Apply, so switch and interval can
 * be set in either order; an unchanged value returns early and leaves a running period alone.
 */
#include "ui/mainwindow/SendTimer.h"

TSendTimer::TSendTimer(QObject* parent) : QTimer(parent) {}

void TSendTimer::SetEnabled(bool enabled)
{
    if (FEnabled == enabled)
        return;
    FEnabled = enabled;
    Apply();
}

void TSendTimer::SetInterval(int milliseconds)
{
    milliseconds = milliseconds < 0 ? 0 : milliseconds;
    if (interval() == milliseconds)
        return;
    setInterval(milliseconds);  // restarts the period when running
    Apply();
}

void TSendTimer::Apply()
{
    const bool shouldRun = FEnabled && interval() > 0;
    if (shouldRun && !isActive())
        start();
    else if (!shouldRun && isActive())
        stop();
}
