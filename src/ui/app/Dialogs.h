// Modal message boxes of the program, behind one replaceable hook so that tests can
// record them instead of blocking on them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

enum class TMessageKind { Warning, Error, Information, Critical, Plain };

struct TMessageRecord {
    TMessageKind Kind;
    QString Caption;
    QString Text;
    QString Detail = {};  // the informative text beneath Text; empty for none
};

// Shows a modal box with one OK button. `Plain` has no icon. A non-empty `detail` is
// shown beneath the text, in the box's informative text.
void ShowMessageBox(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text,
                    const QString& detail = {});

// When set, ShowMessageBox calls this instead of showing anything.
extern std::function<void(const TMessageRecord&)> MessageBoxHook;

class QDialog;
class QFileDialog;

// Shows a dialog modally (exec) and returns its result code. When ModalDialogHook is
// set, it is called instead and its value returned: tests look at the dialog (or call
// open() themselves) without blocking.
int ShowModal(QDialog* dialog);
extern std::function<int(QDialog*)> ModalDialogHook;

// Runs a save-file dialog that the caller has set up (folder, proposed name, filter,
// default suffix) and returns the chosen file's path, empty when the user cancelled.
// When SaveFileHook is set, it is called with the prepared dialog instead of showing it
// and its answer is returned as it stands.
QString ExecuteSaveDialog(QFileDialog* dialog);
// A save-file dialog, a child of `parent` named `name`, that offers files of `filter`
// and adds `suffix` to a name typed without one. The caller keeps it for later saves.
QFileDialog* MakeSaveDialog(QWidget* parent, const char* name, const QString& filter, const QString& suffix);
extern std::function<QString(QFileDialog&)> SaveFileHook;

// Runs an open-file or folder dialog that the caller has set up and returns what was
// chosen (several files when the dialog allows it), empty when the user cancelled.
// When FileDialogHook is set, it is called with the prepared dialog instead of showing
// it and its answer is returned as it stands.
QStringList ExecuteFileDialog(QFileDialog* dialog);
extern std::function<QStringList(QFileDialog&)> FileDialogHook;
