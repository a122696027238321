// Modal message boxes of the program, behind one replaceable hook so that tests can
// record them instead of blocking on them.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class TMessageKind { Warning, Error, Information, Critical, Plain };

struct TMessageRecord {
    TMessageKind Kind;
    QString Caption;
    QString Text;
};

// Shows a modal box with one OK button. `Plain` has no icon.
void ShowMessageBox(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text);

// When set, ShowMessageBox calls this instead of showing anything.
extern std::function<void(const TMessageRecord&)> MessageBoxHook;
