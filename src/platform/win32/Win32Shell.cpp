// The shell's "open" verb (ShellExecuteW): the program the user associated with the
// file type, or the web browser for a web address.
#include "platform/Shell.h"

#include <QDir>
#include <windows.h>
#include <shellapi.h>

bool ShellOpenTarget(const QUrl& target)
{
    const QString file =
        target.isLocalFile() ? QDir::toNativeSeparators(target.toLocalFile()) : target.toString(QUrl::FullyEncoded);
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(file.utf16()), nullptr,
                                           nullptr, SW_SHOW);
    // Values above 32 mean the shell started the handler.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
