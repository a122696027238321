// The timestamp index that goes beside a capture file (`night.bin` -> `night.bin.idx`):
// a small text file with one line per row of received bytes. The capture file holds
// only the bytes; the times live here.
//
// Format (UTF-8 text, lines end with LF):
//   Lines starting with '#' are comments; the file begins with a few of them that name
//   the capture, its start time and these columns. Every other line is one row, four
//   fields separated by tabs:
//     offset   byte offset of the row's first byte in the capture file (decimal)
//     bytes    number of bytes in the row (decimal)
//     time     arrival time of the row's first byte on the wall clock, local time in
//              ISO 8601 with milliseconds and the offset from UTC,
//              e.g. 2026-12-15T23:59:58.123+09:00
//     elapsed  milliseconds since the capture started to the row's first byte, from a
//              monotonic clock that the wall clock's adjustments do not move, with
//              three decimals (us)
//   A row joins the bursts that arrived within 100 ms of its first byte, up to 4 KiB
//   (a larger burst is a row of its own); a row may end sooner, where the capture was
//   written out to the disk. So a slow device that sends a byte at a time does not make
//   an index many times larger than its capture.
//   The rows follow one another: each offset is the previous one plus its bytes, and
//   the last offset plus its bytes is the capture file's size. A capture stopped by a
//   write failure may have bytes after the last line; they belong to its last row.
//
// Pure functions, any thread (TCaptureIndexRows: one thread at a time).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class QIODevice;

// `capture.bin` -> `capture.bin.idx`: the whole name, so that captures that differ only
// in their extension keep indexes of their own, and the index never replaces a capture.
QString CaptureIndexPath(const QString& capturePath);

// The index to read for a capture: its own (CaptureIndexPath), or else the one earlier
// versions wrote (`capture.idx`) unless that one's header names another capture; empty
// when there is neither.
QString CaptureIndexToRead(const QString& capturePath);

QByteArray CaptureIndexHeader(const QString& captureFileName, qint64 startWallMs);

struct TCaptureIndexEntry {
    qint64 Offset = 0;
    qint64 Bytes = 0;
    qint64 WallMs = 0;
    qint64 ElapsedUs = 0;  // since the capture started
};

// One row's line, LF included. Formats the wall clock through `cache`, which keeps the
// part of the text that stays the same within a second.
struct TWallClockCache {
    qint64 Second = -1;
    QByteArray DateAndTime;  // up to the seconds
    QByteArray Zone;         // +hh:mm
};
void AppendCaptureIndexLine(QByteArray& out, const TCaptureIndexEntry& entry, TWallClockCache& cache);

// The ISO 8601 text of a wall-clock time in the local zone, as the index writes it.
QByteArray CaptureWallClockText(qint64 wallMs);

// One line (without its end); nothing for comments, blank lines and lines that are no
// row. The wall clock is not read back (WallMs stays 0).
std::optional<TCaptureIndexEntry> ParseCaptureIndexLine(const QByteArray& line);

// Every row of an index, in file order.
std::vector<TCaptureIndexEntry> ReadCaptureIndex(QIODevice& index);

// Joins bursts into rows as the format above says. Bursts come in the order of the
// capture file; each row's offset follows from the bytes before it, so the rows always
// add up to what was given.
class TCaptureIndexRows {
public:
    static constexpr qint64 kRowSpanUs = 100 * 1000;
    static constexpr qint64 kRowBytes = 4096;

    // Adds `bytes` that arrived at `wallMs`, `elapsedUs` after the start; the line of a
    // row that this ends goes to `out`.
    void Add(qint64 bytes, qint64 wallMs, qint64 elapsedUs, QByteArray& out);
    // Ends the open row, if any: its line goes to `out`. The next burst starts a row.
    void Close(QByteArray& out);
    bool HasOpenRow() const { return FHasOpenRow; }

private:
    TCaptureIndexEntry FOpenRow;
    bool FHasOpenRow = false;
    qint64 FNextOffset = 0;
    TWallClockCache FWallClock;
};
