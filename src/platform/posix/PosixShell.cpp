// The desktop's handler for a target: the URL handler Qt finds on this desktop
// (xdg-open and the like).
#include "platform/Shell.h"

#include <QDesktopServices>

bool ShellOpenTarget(const QUrl& target)
{
    return QDesktopServices::openUrl(target);
}
