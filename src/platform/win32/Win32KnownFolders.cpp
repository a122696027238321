// The known folders as the shell reports them (SHGetKnownFolderPath): local
// application data and documents, whatever the user's locale names them.
#include "platform/KnownFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace KnownFolders {

QString GetFolder(TKnownFolder folder, bool create)
{
    const KNOWNFOLDERID& id = folder == TKnownFolder::LocalAppData ? FOLDERID_LocalAppData : FOLDERID_Documents;
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, create ? DWORD(KF_FLAG_CREATE) : DWORD(0), nullptr, &path);
    QString text;
    if (SUCCEEDED(result) && path)
        text = QString::fromWCharArray(path);
    CoTaskMemFree(path);  // also owed when the call failed
    while (text.size() > 3 && (text.endsWith(u'\\') || text.endsWith(u'/')))
        text.chop(1);
    return text;
}

}  // namespace KnownFolders
