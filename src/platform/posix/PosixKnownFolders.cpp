// The known folders as Qt finds them on this desktop (the XDG folders).
#include "platform/KnownFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace KnownFolders {

QString GetFolder(TKnownFolder folder, bool create)
{
    const QStandardPaths::StandardLocation location = folder == TKnownFolder::LocalAppData
                                                          ? QStandardPaths::GenericConfigLocation
                                                          : QStandardPaths::DocumentsLocation;
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        path = QDir::homePath();  // never let an empty answer turn "<folder>/file" into "/file"
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (create)
        QDir().mkpath(path);
    return path;
}

}  // namespace KnownFolders
