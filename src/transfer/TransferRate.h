// The rate of a transfer and the time it still needs, from how many bytes had gone by
// when. The rate is taken over the last few seconds, so a pause (a repeated block, a
// receiver busy writing) shows at once and a long transfer's start does not weigh on it.
// A plain value, fed by one thread; it reads no clock (the caller passes milliseconds
// on any steady clock).
#pragma once

#include <QtGlobal>
#include <deque>

namespace transfer {

class TransferRate {
public:
    // The span the rate is measured over.
    static constexpr qint64 WindowMs = 3000;

    // `bytes` of the current file had gone by at `nowMs`. A count lower than the last
    // one (a new file) starts the measure again.
    void Add(qint64 nowMs, qint64 bytes);
    void Reset() { FSamples.clear(); }
    // Bytes per second over the window; 0 until two samples at least 100 ms apart.
    double BytesPerSecond() const;
    // Seconds until `total` bytes, at the current rate; -1 when it cannot be told (no
    // rate yet, or the total is unknown).
    qint64 SecondsLeft(qint64 total) const;

private:
    struct Sample {
        qint64 Ms;
        qint64 Bytes;
    };
    std::deque<Sample> FSamples;
};

}  // namespace transfer
