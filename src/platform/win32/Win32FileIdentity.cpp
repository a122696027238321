// The volume's serial number and the file's index, which name one file on the system
// whatever path led to it.
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFileDevice>
#include <io.h>
#include <windows.h>

namespace {

TFileIdentity IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return {};
    const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return {quint64(info.dwVolumeSerialNumber), index, true};
}

}  // namespace

TFileIdentity IdentityOfOpenFile(QFileDevice& file)
{
    const int fd = file.handle();
    if (fd < 0)
        return {};
    return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

TFileIdentity IdentityOfPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // No access asked for, every kind of sharing allowed: looking must never get in the
    // way of the file's writer. Folders need the backup flag to be opened at all.
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    const TFileIdentity identity = IdentityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}
