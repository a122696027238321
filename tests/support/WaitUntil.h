// The one way tests wait: on a condition, with a deadline, never a fixed sleep.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

// Checks `condition` until it holds or `timeout` passes; returns the condition's last
// answer, so a condition met at the deadline still counts.
//
// Between checks it runs the calling thread's event loop (queued signals, timers,
// window events), which is what lets a component or window under test make progress.
// A thread without an event dispatcher (no QCoreApplication, as in the platform tests)
// simply polls. Call it from the thread that owns the objects the condition reads.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The same with the time-out in milliseconds.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return WaitUntil(condition, std::chrono::milliseconds(timeoutMs));
}

// Lets `span` pass while running the event loop as WaitUntil does. Only for what no
// condition can show: that something does NOT happen within a span (no further send, no
// byte reaching the display), or a span that is itself the input (a modal box held open,
// a flood of a given length). Every use says which of the two it is.
inline void PauseFor(std::chrono::milliseconds span)
{
    WaitUntil([] { return false; }, span);
}

inline void PauseFor(int spanMs)
{
    PauseFor(std::chrono::milliseconds(spanMs));
}
