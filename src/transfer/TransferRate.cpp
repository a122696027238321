#include "transfer/TransferRate.h"

#include <algorithm>
#include <cmath>

namespace transfer {

namespace {
// Closer samples than this give a rate of noise, not of the line.
constexpr qint64 MinSpanMs = 100;
}  // namespace

void TransferRate::Add(qint64 nowMs, qint64 bytes)
{
    if (!FSamples.empty() && bytes < FSamples.back().Bytes)
        FSamples.clear();
    FSamples.push_back({nowMs, bytes});
    // Keep one sample at or before the window's start, so the span covers the window.
    while (FSamples.size() > 2 && FSamples[1].Ms <= nowMs - WindowMs)
        FSamples.pop_front();
}

double TransferRate::BytesPerSecond() const
{
    if (FSamples.size() < 2)
        return 0;
    const Sample& first = FSamples.front();
    const Sample& last = FSamples.back();
    const qint64 span = last.Ms - first.Ms;
    if (span < MinSpanMs)
        return 0;
    return double(last.Bytes - first.Bytes) * 1000.0 / double(span);
}

qint64 TransferRate::SecondsLeft(qint64 total) const
{
    const double rate = BytesPerSecond();
    if (total < 0 || rate <= 0 || FSamples.empty())
        return -1;
    const qint64 left = std::max<qint64>(0, total - FSamples.back().Bytes);
    return qint64(std::ceil(double(left) / rate));
}

}  // namespace transfer
