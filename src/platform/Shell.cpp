/*
 * Turns a path or web address into a QUrl and refuses an absent local file before the hook or the
 * desktop sees it.
 */
#include "platform/Shell.h"

#include <QFileInfo>

std::function<bool(const QUrl&)> ShellOpenHook;

namespace {

// "http:", "mailto:" and the like; a one-letter scheme would be a drive letter.
bool HasScheme(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1;
}

}  // namespace

QUrl ShellTargetUrl(const QString& fileOrUrl)
{
    if (HasScheme(fileOrUrl))
        return QUrl(fileOrUrl, QUrl::StrictMode);
    QString path = fileOrUrl;
    // Backslashes are turned in paths alone; a URL has already returned as it stands.
    path.replace(u'\\', u'/');
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

bool ShellOpen(const QString& fileOrUrl)
{
    const QUrl url = ShellTargetUrl(fileOrUrl);
    // Other targets cannot be checked here and go on.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    if (ShellOpenHook)
        return ShellOpenHook(url);
    return ShellOpenTarget(url);
}
