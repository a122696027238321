/*
 * Shows a message in a modal box, or passes the same kind, caption and text to the hook when one
 * is set.
 */
#include "ui/Dialogs.h"

#include <QMessageBox>

std::function<void(const TMessageRecord&)> MessageBoxHook;

void ShowMessageBox(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text)
{
    if (MessageBoxHook) {
        MessageBoxHook(TMessageRecord{kind, caption, text});
        return;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case TMessageKind::Warning: icon = QMessageBox::Warning; break;
    case TMessageKind::Error:
    case TMessageKind::Critical: icon = QMessageBox::Critical; break;
    case TMessageKind::Information: icon = QMessageBox::Information; break;
    case TMessageKind::Plain: break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    // exec runs a nested event loop, so other events are handled before this returns.
    box.exec();
}
