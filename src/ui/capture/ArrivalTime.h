// When a burst of received bytes came: taken once, where the bytes enter the window,
// so that everything that records the time (the capture's index, a time column beside
// the text) agrees on it.
#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <chrono>
#include <functional>

struct TArrivalTime {
    qint64 WallMs = 0;       // wall clock, milliseconds since 1970-01-01 UTC
    qint64 MonotonicNs = 0;  // steady clock: differences are true elapsed times

    // The clock, or what Clock gives when it is set (tests set it to play bursts that
    // came at given times without waiting for them).
    static TArrivalTime Now()
    {
        if (Clock)
            return Clock();
        const auto steady = std::chrono::steady_clock::now().time_since_epoch();
        return {QDateTime::currentMSecsSinceEpoch(), std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count()};
    }
    static inline std::function<TArrivalTime()> Clock;
};
