// Opening a document or a web page with the desktop's handler, as the shell's "open"
// verb does: the help page (a path relative to the current directory, backslashes
// allowed) and the maker's web page (a URL). User-interface thread.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Returns false when the target is a local file that does not exist or when the desktop
// refuses the request. The handler runs on its own; success means it was started.
bool ShellOpen(const QString& fileOrUrl);

// What ShellOpen hands to the desktop: a URL with a scheme as it stands, anything else
// as the absolute local file it names.
QUrl ShellTargetUrl(const QString& fileOrUrl);

// The OS's own "open" of a target, ShellOpen's last step (one per OS backend).
bool ShellOpenTarget(const QUrl& target);

// When set, ShellOpen calls this with the target instead of the desktop (tests).
extern std::function<bool(const QUrl&)> ShellOpenHook;
