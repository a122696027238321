// The settings file of the test's temporary home, read and written as text lines
// (code page 932, CR LF), as a user or another program would see it.
#pragma once

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <ostream>

#include "platform/CodePage932.h"

inline QString ConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

inline QString IniPath()
{
    return ConfigFolder() + QStringLiteral("/Wirlex.ini");
}

inline void RemoveIni()
{
    QFile file(IniPath());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.remove();
}

// Writes the lines, each ended by CR LF.
inline void WriteIni(const QStringList& lines)
{
    QDir().mkpath(ConfigFolder());
    QFile file(IniPath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString& line : lines)
        file.write(CodePage932::FromUnicode(line) + "\r\n");
}

inline QByteArray IniBytes()
{
    QFile file(IniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's lines; a file that does not end its last line with CR LF gets a marker
// line so the difference shows in a comparison.
inline QStringList ReadIni()
{
    const QByteArray bytes = IniBytes();
    QStringList lines = CodePage932::ToUnicode(bytes).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    else
        lines << QStringLiteral("<no CR LF at end>");
    return lines;
}

// The value of section/key as the first matching line has it, or a null string.
inline QString IniValue(const QStringList& lines, const QString& section, const QString& key)
{
    bool inSection = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection && line.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1);
    }
    return QString();
}

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
