// The Windows form of the test processes' own folders: the user's local application
// data and documents folders are pointed at fresh folders under one temporary root, so
// settings files and data logs of one test process never meet another's.
//
// Windows takes these folders from the user's profile, not from the environment, so
// they are moved in the user's "User Shell Folders" registry key, where the shell looks
// them up (Wine 8 has no SHSetKnownFolderPath). That changes them for the user, so it
// is only done inside Wine, where scripts/windows-test.sh gives the tests a prefix of
// their own; on a real Windows machine the test processes stop rather than move the
// user's folders.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <windows.h>

#include "support/ComPair.h"

namespace {

std::unique_ptr<QTemporaryDir> gHome;

// `valueName`: the folder's name in the User Shell Folders key.
void MoveKnownFolder(const wchar_t* valueName, const QString& path)
{
    QDir().mkpath(path);
    const QString native = QDir::toNativeSeparators(path);
    const LSTATUS result = RegSetKeyValueW(HKEY_CURRENT_USER,
                                           L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                                           valueName, REG_EXPAND_SZ, native.utf16(), DWORD((native.size() + 1) * 2));
    if (result != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot move a known folder to %s\n", qPrintable(native));
        std::exit(2);
    }
}

}  // namespace

void UseTemporaryHome()
{
    if (!RunningUnderWine()) {
        std::fprintf(stderr, "The Windows tests run under Wine (make test-windows): they move the user's "
                             "known folders, which must not happen on a real Windows machine.\n");
        std::exit(2);
    }
    gHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/wirlex-test-XXXXXX");
    const QString root = gHome->path();
    MoveKnownFolder(L"Local AppData", root + "/AppData/Local");
    MoveKnownFolder(L"Personal", root + "/Documents");
    qputenv("USERPROFILE", QDir::toNativeSeparators(root).toLocal8Bit());
}

QString TemporaryHome()
{
    return gHome ? gHome->path() : QString();
}
