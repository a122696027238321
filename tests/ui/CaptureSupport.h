// Reading a capture back in tests: its bytes, its index, and the checks every capture
// must pass whatever happened while it ran.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <vector>

#include "support/FileContents.h"
#include "ui/capture/CaptureIndex.h"

inline QByteArray CaptureBytes(const QString& path) { return FileBytes(path); }

inline std::vector<TCaptureIndexEntry> CaptureEntries(const QString& capturePath)
{
    QFile index(CaptureIndexPath(capturePath));
    if (!index.open(QIODevice::ReadOnly))
        return {};
    return ReadCaptureIndex(index);
}

// The burst lines' wall-clock texts, in order.
inline QStringList CaptureWallClockTexts(const QString& capturePath)
{
    QFile index(CaptureIndexPath(capturePath));
    QStringList times;
    if (!index.open(QIODevice::ReadOnly))
        return times;
    for (const QByteArray& line : index.readAll().split('\n'))
        if (ParseCaptureIndexLine(line))
            times << QString::fromUtf8(line.split('\t').value(2));
    return times;
}

// The bursts follow one another from offset 0 and add up to the file's size; elapsed
// times never go back; every wall-clock time is ISO 8601 with milliseconds and a zone
// offset and lies within [from, to].
inline void ExpectIndexDescribesFile(const QString& capturePath, const QDateTime& from, const QDateTime& to)
{
    const std::vector<TCaptureIndexEntry> entries = CaptureEntries(capturePath);
    const qint64 size = QFile(capturePath).size();
    qint64 next = 0;
    qint64 lastElapsed = 0;
    for (const TCaptureIndexEntry& entry : entries) {
        EXPECT_EQ(entry.Offset, next);
        EXPECT_GT(entry.Bytes, 0);
        EXPECT_GE(entry.ElapsedUs, lastElapsed);
        next = entry.Offset + entry.Bytes;
        lastElapsed = entry.ElapsedUs;
    }
    EXPECT_EQ(next, size) << "the index's bursts do not add up to the file";
    const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    const QStringList times = CaptureWallClockTexts(capturePath);
    EXPECT_EQ(times.size(), qsizetype(entries.size()));
    for (const QString& time : times) {
        EXPECT_TRUE(iso.match(time).hasMatch()) << time.toStdString();
        const QDateTime when = QDateTime::fromString(time, Qt::ISODateWithMs);
        EXPECT_TRUE(when >= from.addMSecs(-1) && when <= to.addMSecs(1)) << time.toStdString();
    }
}

// The elapsed time of the burst that holds byte `offset`; -1 when none does.
inline qint64 ElapsedUsAtOffset(const std::vector<TCaptureIndexEntry>& entries, qint64 offset)
{
    for (const TCaptureIndexEntry& entry : entries)
        if (offset >= entry.Offset && offset < entry.Offset + entry.Bytes)
            return entry.ElapsedUs;
    return -1;
}

inline QByteArray RandomBurst(QRandomGenerator& random, int maxSize)
{
    QByteArray burst(1 + random.bounded(maxSize), '\0');
    for (char& b : burst)
        b = char(random.bounded(256));
    return burst;
}
