/*
 * Two shorthands that pass a fixed folder kind and the caller's create to GetFolder.
 */
#include "platform/KnownFolders.h"

namespace KnownFolders {

QString GetLocalAppDataFolder(bool create) { return GetFolder(TKnownFolder::LocalAppData, create); }

QString GetUserDocumentFolder(bool create) { return GetFolder(TKnownFolder::Documents, create); }

}  // namespace KnownFolders
