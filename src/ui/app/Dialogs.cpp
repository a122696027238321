/*
 * Shows message boxes and modal dialogs, and lets a hook stand in for each kind of blocking call.
 * Every function that would block tests its own std::function first: a set hook gets the prepared
 * message or dialog and its answer becomes the result, while an empty hook leads to exec(). The
 * hooks are plain globals without a lock.
 */
#include "ui/app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

std::function<void(const TMessageRecord&)> MessageBoxHook;

void ShowMessageBox(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text,
                    const QString& detail)
{
    if (MessageBoxHook) {
        MessageBoxHook(TMessageRecord{kind, caption, text, detail});
        return;
    }
    // Plain keeps this value, so its box has no icon; Error and Critical share one.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case TMessageKind::Warning: icon = QMessageBox::Warning; break;
    case TMessageKind::Error:
    case TMessageKind::Critical: icon = QMessageBox::Critical; break;
    case TMessageKind::Information: icon = QMessageBox::Information; break;
    case TMessageKind::Plain: break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

std::function<int(QDialog*)> ModalDialogHook;
std::function<QString(QFileDialog&)> SaveFileHook;
std::function<QStringList(QFileDialog&)> FileDialogHook;

int ShowModal(QDialog* dialog)
{
    if (ModalDialogHook)
        return ModalDialogHook(dialog);
    return dialog->exec();
}

QFileDialog* MakeSaveDialog(QWidget* parent, const char* name, const QString& filter, const QString& suffix)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QLatin1String(name));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(suffix);
    dialog->setSizeGripEnabled(true);
    return dialog;
}

QString ExecuteSaveDialog(QFileDialog* dialog)
{
    if (SaveFileHook)
        return SaveFileHook(*dialog);
    // Cancelling gives an empty result, so callers need no separate status.
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog->selectedFiles();
    // Only one path is returned, and the check keeps first() from running on an empty list.
    return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList ExecuteFileDialog(QFileDialog* dialog)
{
    if (FileDialogHook)
        return FileDialogHook(*dialog);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFiles();
}
