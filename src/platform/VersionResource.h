// The program's version information, standing in for the version API, in the steps
// the version look-up takes: size, block, then values by sub-block path. Each
// executable that links the target wirlex_version carries it.
//   - Linux: the build embeds a block (layout in platform/version/VersionBlockFormat.h)
//     in the section ".wirlex_version"; these functions find it in the ELF program file
//     (posix/PosixVersionResource.cpp).
//   - Windows: the build makes a VERSIONINFO resource with the resource compiler; these
//     functions are the system's version functions (win32/Win32VersionResource.cpp).
//     Text values come back in UTF-8 as on Linux. ReadVersionBlock is Linux's alone.
//
// Pure reads; any thread. Hostile or damaged files give "no version information",
// never a crash or an unbounded allocation.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class QIODevice;

// <windows.h> maps this name to VerQueryValueA or VerQueryValueW; here it is the
// function below. Include <windows.h> before this header where both are needed.
#ifdef VerQueryValue
#undef VerQueryValue
#endif

// The running program's file.
QString ProgramFilePath();

// Size of the version block of the file in bytes; 0 when the file is missing, not an
// ELF file, or carries no (valid) version block.
uint32_t VersionInfoSize(const QString& file);
// The version block of the file; empty when VersionInfoSize is 0.
QByteArray VersionInfo(const QString& file);
// The same on an opened ELF image (used by VersionInfo and the fuzz targets).
QByteArray ReadVersionBlock(QIODevice& image);

struct TVersionValue {
    QByteArray Data;      // the value's bytes (text values in UTF-8)
    bool IsText = false;
    uint32_t Length = 0;  // characters of a text value, bytes of a binary value

    QString Text() const;
    // "\VarFileInfo\Translation": each entry holds the language in its low 16 bits and
    // the code page in its high 16 bits.
    QList<uint32_t> Translations() const;
};

// Looks up a sub-block path in the block: "\" for the fixed part,
// "\VarFileInfo\Translation", "\StringFileInfo\041103A4\FileVersion" and the like.
// Path names compare case-insensitively. False when the block is damaged or has no such
// value.
bool VerQueryValue(const QByteArray& block, const QString& subBlock, TVersionValue& value);
