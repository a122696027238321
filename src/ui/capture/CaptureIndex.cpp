/*
 * Turns received bursts into the text lines of a capture's index, and turns such lines back into
 * entries. On the writing side, bursts gather in one open row, and a line comes out only when a
 * burst no longer fits or the row is closed, so the final row needs a Close. Wall-clock text goes
 * through a cache that the row object keeps from line to line. On the reading side, a path is
 * chosen first, then lines are parsed one by one and those that are no row are skipped.
 */
#include "ui/capture/CaptureIndex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace {

// Shared by the header and by the check of an earlier index; a change here would stop names in
// existing indexes from being recognised.
const char CaptureNameComment[] = "# capture: ";

// Where earlier versions put the index: the capture's name without its last extension.
QString EarlierCaptureIndexPath(const QString& capturePath)
{
    // A capture named `run.idx` would otherwise get itself as its index.
    const QFileInfo info(capturePath);
    if (info.suffix().compare(QStringLiteral("idx"), Qt::CaseInsensitive) == 0)
        return capturePath + QStringLiteral(".idx");
    // For a name such as `.bin` the base is empty, so the whole name is used: `.bin.idx`.
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QStringLiteral(".idx"));
}

// Whether the index's opening comments name a capture other than `captureFileName`
// (one written for `run.cap` must not time `run.bin`). An index that names none, as
// one written by hand, is taken.
bool IndexNamesOtherCapture(const QString& indexPath, const QString& captureFileName)
{
    // An index that cannot be opened counts as another capture's, so it is not used.
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadOnly))
        return true;
    const QByteArray prefix = QByteArray(CaptureNameComment).trimmed();
    while (!index.atEnd()) {
        const QByteArray line = index.readLine(4096).trimmed();
        // The first line that is no comment ends the search, so the rows are not scanned.
        if (!line.startsWith('#'))
            return false;
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed() != captureFileName.toUtf8();
    }
    return false;
}

}  // namespace

QString CaptureIndexPath(const QString& capturePath)
{
    return capturePath + QStringLiteral(".idx");
}

QString CaptureIndexToRead(const QString& capturePath)
{
    const QString own = CaptureIndexPath(capturePath);
    if (QFileInfo(own).isFile())
        return own;
    const QString earlier = EarlierCaptureIndexPath(capturePath);
    if (QFileInfo(earlier).isFile() && !IndexNamesOtherCapture(earlier, QFileInfo(capturePath).fileName()))
        return earlier;
    return {};
}

QByteArray CaptureIndexHeader(const QString& captureFileName, qint64 startWallMs)
{
    QByteArray header;
    header += "# Wirlex capture index\n";
    header += CaptureNameComment + captureFileName.toUtf8() + "\n";
    header += "# started: " + CaptureWallClockText(startWallMs) + "\n";
    // These figures repeat kRowSpanUs and kRowBytes as plain text and must change with them.
    header += "# One line per row of received bytes (the bursts of up to 100 ms, up to 4 KiB),\n";
    header += "# fields separated by tabs:\n";
    header += "#   offset: byte offset of the row's first byte in the capture file\n";
    header += "#   bytes: number of bytes in the row\n";
    header += "#   time: arrival time of its first byte, local wall clock, ISO 8601 with milliseconds\n";
    header += "#   elapsed: milliseconds since the capture started (monotonic clock)\n";
    header += "# offset\tbytes\ttime\telapsed\n";
    return header;
}

namespace {

void FillCache(TWallClockCache& cache, qint64 second)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
    const int offset = local.offsetFromUtc();
    cache.Second = second;
    cache.DateAndTime = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    // The sign is written separately, so the division works on the magnitude: -12600 s is 210
    // minutes, giving -03:30.
    const int minutes = std::abs(offset) / 60;
    cache.Zone = QByteArray(offset < 0 ? "-" : "+") + QByteArray::number(minutes / 60).rightJustified(2, '0') + ':'
                 + QByteArray::number(minutes % 60).rightJustified(2, '0');
}

void AppendWallClock(QByteArray& out, qint64 wallMs, TWallClockCache& cache)
{
    // Rounds down for times before 1970 too, which keeps the milliseconds within 0 to 999: -1
    // gives second -1 and 999 ms.
    const qint64 second = wallMs >= 0 ? wallMs / 1000 : -((-wallMs + 999) / 1000);
    if (second != cache.Second)
        FillCache(cache, second);
    const int ms = int(wallMs - second * 1000);
    out += cache.DateAndTime;
    out += '.';
    out += char('0' + ms / 100);
    out += char('0' + ms / 10 % 10);
    out += char('0' + ms % 10);
    out += cache.Zone;
}

}  // namespace

QByteArray CaptureWallClockText(qint64 wallMs)
{
    TWallClockCache cache;
    QByteArray text;
    AppendWallClock(text, wallMs, cache);
    return text;
}

void AppendCaptureIndexLine(QByteArray& out, const TCaptureIndexEntry& entry, TWallClockCache& cache)
{
    out += QByteArray::number(entry.Offset);
    out += '\t';
    out += QByteArray::number(entry.Bytes);
    out += '\t';
    AppendWallClock(out, entry.WallMs, cache);
    out += '\t';
    // Whole numbers keep the three decimals exact; without the padding 12034 us would read 12.34
    // instead of 12.034.
    out += QByteArray::number(entry.ElapsedUs / 1000);
    out += '.';
    out += QByteArray::number(entry.ElapsedUs % 1000).rightJustified(3, '0');
    out += '\n';
}

std::optional<TCaptureIndexEntry> ParseCaptureIndexLine(const QByteArray& line)
{
    if (line.isEmpty() || line.startsWith('#'))
        return std::nullopt;
    const QList<QByteArray> fields = line.trimmed().split('\t');
    // Fields after the fourth are ignored, and the time field is not checked.
    if (fields.size() < 4)
        return std::nullopt;
    bool offsetOk = false, bytesOk = false, elapsedOk = false;
    TCaptureIndexEntry entry;
    entry.Offset = fields[0].toLongLong(&offsetOk);
    entry.Bytes = fields[1].toLongLong(&bytesOk);
    const double elapsedMs = fields[3].toDouble(&elapsedOk);
    if (!offsetOk || !bytesOk || !elapsedOk || entry.Offset < 0 || entry.Bytes < 0 || elapsedMs < 0)
        return std::nullopt;
    // Adding a half rounds to the nearest microsecond, since a decimal such as 12.034 may be held
    // as slightly less and would be cut to 12033.
    entry.ElapsedUs = qint64(elapsedMs * 1000 + 0.5);
    return entry;
}

std::vector<TCaptureIndexEntry> ReadCaptureIndex(QIODevice& index)
{
    std::vector<TCaptureIndexEntry> entries;
    while (!index.atEnd()) {
        QByteArray line = index.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (const auto entry = ParseCaptureIndexLine(line))
            entries.push_back(*entry);
    }
    return entries;
}

void TCaptureIndexRows::Add(qint64 bytes, qint64 wallMs, qint64 elapsedUs, QByteArray& out)
{
    if (bytes <= 0)
        return;
    // The span counts from the row's first burst, not the latest one. With 4000 bytes open, 96
    // more still join and 97 start a new row; so does a burst exactly 100 ms after the first.
    if (FHasOpenRow && FOpenRow.Bytes + bytes <= kRowBytes && elapsedUs - FOpenRow.ElapsedUs < kRowSpanUs) {
        FOpenRow.Bytes += bytes;
    } else {
        // The old row's line must go out before FOpenRow is overwritten.
        Close(out);
        FOpenRow = {FNextOffset, bytes, wallMs, elapsedUs};
        FHasOpenRow = true;
    }
    FNextOffset += bytes;
}

void TCaptureIndexRows::Close(QByteArray& out)
{
    if (!FHasOpenRow)
        return;
    AppendCaptureIndexLine(out, FOpenRow, FWallClock);
    // FNextOffset is left alone, so the next row continues where this one ended; a second Close
    // adds nothing.
    FHasOpenRow = false;
}
