// The timestamp index that goes beside a capture file: a small text file with one line
// per received burst. The capture file holds only the bytes; the times live here.
//
// Format (UTF-8 text, lines end with LF):
//   Lines starting with '#' are comments; the file begins with a few of them that name
//   the capture, its start time and these columns. Every other line is one burst, four
//   fields separated by tabs:
//     offset   byte offset of the burst's first byte in the capture file (decimal)
//     bytes    number of bytes in the burst (decimal)
//     time     arrival time on the wall clock, local time in ISO 8601 with milliseconds
//              and the offset from UTC, e.g. 2026-12-15T23:59:58.123+09:00
//     elapsed  milliseconds since the capture started, from a monotonic clock that
//              the wall clock's adjustments do not move, with three decimals (us)
//   The bursts follow one another: each offset is the previous one plus its bytes, and
//   the last offset plus its bytes is the capture file's size. A capture stopped by a
//   write failure may have bytes after the last line; they belong to its last burst.
//
// Pure functions, any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class QIODevice;

// `capture.bin` -> `capture.idx`; a capture that is itself named *.idx gets `.idx`
// added, so the index never replaces the capture.
QString CaptureIndexPath(const QString& capturePath);

QByteArray CaptureIndexHeader(const QString& captureFileName, qint64 startWallMs);

struct TCaptureIndexEntry {
    qint64 Offset = 0;
    qint64 Bytes = 0;
    qint64 WallMs = 0;
    qint64 ElapsedUs = 0;  // since the capture started
};

// One burst line, LF included. Formats the wall clock through `cache`, which keeps the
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
// burst line. The wall clock is not read back (WallMs stays 0).
std::optional<TCaptureIndexEntry> ParseCaptureIndexLine(const QByteArray& line);

// Every burst line of an index, in file order.
std::vector<TCaptureIndexEntry> ReadCaptureIndex(QIODevice& index);
