// Causes are told by the GetLastError() code of CreateFile on \\.\COM<n>. The system
// opens a COM port for one program at a time: a port another program holds answers
// ERROR_ACCESS_DENIED (some drivers ERROR_SHARING_VIOLATION or ERROR_BUSY), so those
// mean "in use", not a missing right. A right the caller lacks is told by
// ERROR_PRIVILEGE_NOT_HELD. A port whose adapter is unplugged has no device object
// behind its name: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or, while the adapter's
// removal is under way, ERROR_DEVICE_NOT_CONNECTED / ERROR_DEV_NOT_EXIST.
#include "platform/OpenFailure.h"

#include <windows.h>

#include "platform/win32/Win32SystemMessage.h"

namespace {

OpenFailureCause CauseOf(DWORD error)
{
    switch (error) {
    case ERROR_PRIVILEGE_NOT_HELD:
        return OpenFailureCause::NoPermission;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return OpenFailureCause::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
        return OpenFailureCause::NotPresent;
    default:
        return OpenFailureCause::Other;
    }
}

}  // namespace

QString ResolvedDevicePath(const QString& path)
{
    return path;
}

OpenFailure DiagnoseOpenFailure(int error, const QString& path, const OpenFailureRoots&)
{
    const DWORD code = DWORD(error);
    OpenFailure failure;
    failure.Error = error;
    failure.Cause = CauseOf(code);
    failure.Device = ResolvedDevicePath(path);
    failure.SystemMessage = SystemMessageOf(code);
    return failure;
}
