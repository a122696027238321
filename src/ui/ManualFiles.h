// Finding the pages of the user manual (the help page, the about page) on disk. The
// manual is looked for in three places, first match wins:
//   1. below the current directory, as a program started in its own folder finds it;
//   2. beside the program file (a build folder, an unpacked archive);
//   3. in the documentation folder of an installation, at a place relative to the
//      program file that the build computes from the install prefix, so an
//      installation under any prefix finds its own copy.
// Pure file-system reads; any thread.
#pragma once

#include <QString>
#include <QStringList>

// The installed documentation folder relative to the folder of the installed program,
// e.g. "../share/doc/wirlex".
QString InstalledDocFolder();

// The places where `relativePath` (e.g. "manual/index.html") is looked for, in order.
// The first stays relative, to be taken against the current directory when used.
QStringList ManualFileCandidates(const QString& relativePath, const QString& programFolder);

// The first candidate that is a file; empty when none is.
QString FindManualFile(const QString& relativePath, const QString& programFolder);
