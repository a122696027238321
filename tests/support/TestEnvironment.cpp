/*
 * Gives the test process a home of its own: a temporary root, with the home and XDG variables
 * pointing into it, that lasts as long as gHome.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> gHome;
}

void UseTemporaryHome()
{
    gHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/wirlex-test-XXXXXX");
    const QString root = gHome->path();
    // Folders are for the owner alone, as the XDG rules demand of the runtime folder.
    auto setDir = [&](const char* name, const QString& sub) {
        const QString path = root + sub;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv(name, path.toLocal8Bit().constData(), 1);
    };
    setDir("HOME", "");
    setDir("XDG_CONFIG_HOME", "/.config");
    setDir("XDG_DATA_HOME", "/.local/share");
    setDir("XDG_CACHE_HOME", "/.cache");
    setDir("XDG_RUNTIME_DIR", "/runtime");
}

QString TemporaryHome()
{
    return gHome ? gHome->path() : QString();
}
