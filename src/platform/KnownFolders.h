// The user's known folders, standing in for the shell's folder look-up: local
// application data (where the settings file lies) and documents (where the data log's
// save dialog starts).
//
// Paths come without a trailing separator. With create true a missing folder is made
// (with its parents); with create false nothing on disk changes and the folder may not
// exist. Any thread.
#pragma once

#include <QString>

namespace KnownFolders {

enum class TKnownFolder { LocalAppData, Documents };

QString GetFolder(TKnownFolder folder, bool create);

// Linux: $XDG_CONFIG_HOME, by default ~/.config. Windows: the local application-data
// folder.
QString GetLocalAppDataFolder(bool create);
// Linux: the XDG documents folder, by default ~/Documents. Windows: the documents folder.
QString GetUserDocumentFolder(bool create);

}  // namespace KnownFolders
