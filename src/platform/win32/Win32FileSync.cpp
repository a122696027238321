// Forcing written data to the storage device with the system's FlushFileBuffers on the
// file's own handle.
#include "platform/FileSync.h"

#include <QFileDevice>
#include <io.h>
#include <windows.h>

bool SyncFileData(QFileDevice& file)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    if (FlushFileBuffers(handle))
        return true;
    // Handles on which flushing makes no sense (pipes, the console) say so.
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION;
}
