/*
 * Turns a relative path and the program's folder into an ordered list of paths, then probes the
 * disk for the first that is a file.
 */
#include "ui/ManualFiles.h"

#include <QDir>
#include <QFileInfo>

// The build sets this from the install prefix (cmake/Install.cmake).
#ifndef WIRLEX_INSTALLED_DOC_DIR
#define WIRLEX_INSTALLED_DOC_DIR "../share/doc/wirlex"
#endif

QString InstalledDocFolder()
{
    return QStringLiteral(WIRLEX_INSTALLED_DOC_DIR);
}

QStringList ManualFileCandidates(const QString& relativePath, const QString& programFolder)
{
    const QDir program(programFolder);
    // With the default define, program folder /opt/w/bin and manual/index.html, the last entry is
    // /opt/w/share/doc/wirlex/manual/index.html, as cleanPath folds the "..".
    return {relativePath, QDir::cleanPath(program.filePath(relativePath)),
            QDir::cleanPath(program.filePath(InstalledDocFolder() + u'/' + relativePath))};
}

QString FindManualFile(const QString& relativePath, const QString& programFolder)
{
    for (const QString& candidate : ManualFileCandidates(relativePath, programFolder)) {
        // A folder of that name does not count, so the search goes on.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}
