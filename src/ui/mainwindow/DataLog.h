// The popup menu of the two receive panes: four clipboard commands and the data log
// (a pane's whole text saved to a file).
//
// Every command works on the target pane, the pane the menu was last opened on (its
// popup component). The shortcuts Ctrl+C, Ctrl+P, Ctrl+X and Ctrl+A run the same
// commands while the focus is in either pane, so after the menu was opened on the code
// pane, Ctrl+C in the text pane copies the code pane's selection. Until the menu has
// been opened on a pane there is no target; the shortcuts then act on the pane that has
// the focus.
//
// Thread: user-interface thread only. Ownership: a child of the main window, which owns
// the menu, its actions and the panes; this part owns the save dialog's last file name
// and makes the save dialog (a child of the window) on first use.
// Failure: popMenuSaveClick raises EWirlexError when the file cannot be written; an
// existing file is then left as it was and the pane unchanged. Called from the menu,
// the default error report shows it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QFileDialog;
class QKeyEvent;
class QMenu;
class QWidget;
class TCodePane;
class TReceivePane;

class TDataLog : public QObject {
    Q_OBJECT

public:
    // The window's widgets this part works on; none may be null.
    struct TWidgets {
        QWidget* Window = nullptr;  // parent of the save dialog
        QMenu* popMenu = nullptr;
        TReceivePane* Memo1 = nullptr;  // the text pane
        TCodePane* Memo2 = nullptr;     // the code pane
        QAction* popMenuCopy = nullptr;
        QAction* popMenuPaste = nullptr;
        QAction* popMenuCut = nullptr;
        QAction* popMenuSelectAll = nullptr;
        QAction* popMenuSave = nullptr;
    };
    // What this part needs from the rest of the window; both must be set.
    struct THooks {
        // The user's documents folder, not created when missing.
        std::function<QString()> DocumentsFolder;
        // True, after telling the user, when nothing may be written at `path`.
        std::function<bool(const QString& path)> RefuseWritingOver;
    };

    // Opens the menu from both panes and wires its actions to the handlers below.
    TDataLog(QObject* parent, const TWidgets& widgets, THooks hooks);

    // With nothing selected the clipboard keeps what it held.
    void popMenuCopyClick(QObject* Sender);
    // Only text is taken from the clipboard; with none there the selection stays.
    void popMenuPasteClick(QObject* Sender);
    void popMenuCutClick(QObject* Sender);
    void popMenuSelectAllClick(QObject* Sender);
    // Asks for a file (starting in the documents folder, proposing the name chosen
    // last) and writes the target pane's bytes there, replacing a file only once the
    // new one is complete.
    void popMenuSaveClick(QObject* Sender);

    // The pane the menu was last opened on; null before it was opened.
    QWidget* PopupComponent() const;

private:
    void HookPane(QWidget* pane);
    bool IsMenuShortcut(const QKeyEvent& key) const;
    QWidget* TargetPane() const;
    QFileDialog* SaveDialog();

    TWidgets FWidgets;
    THooks FHooks;
    QPointer<QWidget> FPopupComponent;  // Memo1 or Memo2
    QPointer<QFileDialog> FSaveDialog;  // a child of the window, made on first use
    QString FLastFileName;  // the file chosen last in the save dialog, this run
};
