// Arrival times of a receive pane's lines: when the bytes of a read came, and the time
// each line (text block) keeps in its user data. User-interface thread only, like the
// document the blocks belong to.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

class QTextBlock;

namespace PaneArrivals {

constexpr qint64 kNone = -1;  // no time known (typed or pasted text, or not given)

// From Offset on, the bytes of a read came at WallMs (ms since 1970-01-01 UTC), up to
// the next mark. Sorted by Offset.
struct TArrivalMark {
    qsizetype Offset;
    qint64 WallMs;
};
using TArrivals = std::vector<TArrivalMark>;

// The marks of bytes [from, to), with offsets counted from `from`; the mark in force
// at `from` moves to 0.
TArrivals ArrivalsWithin(const TArrivals& arrivals, qsizetype from, qsizetype to);
// When the byte at `offset` came; kNone when no mark covers it.
qint64 ArrivalAt(const TArrivals& arrivals, qsizetype offset);

// The time a block keeps, kNone for none. Setting kNone removes it.
qint64 ArrivalOf(const QTextBlock& block);
void SetArrival(QTextBlock block, qint64 wallMs);
// The block's time as the gutter shows it, in local time: "hh:mm:ss.mmm" (made once per
// block); empty for none.
QString ArrivalText(const QTextBlock& block);

}  // namespace PaneArrivals
