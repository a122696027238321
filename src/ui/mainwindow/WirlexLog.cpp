// The popup menu of the two receive panes: four clipboard commands and the data log.
//
// Every command works on the target pane, the pane the menu was last opened on, which
// the menu remembers as its popup component. The shortcuts Ctrl+C, Ctrl+P, Ctrl+X and
// Ctrl+A run the same commands while the focus is in either pane, so after the menu was
// opened on the code pane, Ctrl+C in the text pane copies the code pane's selection.
// Until the menu has been opened on a pane there is no target; the shortcuts then act
// on the pane that has the focus.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QSaveFile>
#include <QVariant>

#include "platform/Errors.h"
#include "ui/app/Application.h"
#include "ui/app/Dialogs.h"
#include "ui/app/EventHooks.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

const char PopupComponentProperty[] = "PopupComponent";
const char LogFileNameProperty[] = "FileName";

void SetPopupComponent(QMenu* menu, QWidget* pane)
{
    menu->setProperty(PopupComponentProperty, QVariant::fromValue(static_cast<QObject*>(pane)));
}

bool HasFocusInside(const QWidget* pane)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == pane || pane->isAncestorOf(focus));
}

TReceivePane* FindTargetPane(const TWirlexForm& form)
{
    const QObject* remembered = form.popMenu->property(PopupComponentProperty).value<QObject*>();
    for (TReceivePane* pane : {form.Memo1, form.Memo2})
        if (remembered == pane)
            return pane;
    for (TReceivePane* pane : {form.Memo1, form.Memo2})
        if (HasFocusInside(pane))
            return pane;
    return nullptr;
}

// The pane the commands act on, showing everything that arrived before the command;
// null when the menu was never opened on a pane and the focus is elsewhere.
TReceivePane* TargetPane(const TWirlexForm& form)
{
    TReceivePane* pane = FindTargetPane(form);
    if (pane)
        pane->FlushPending();
    return pane;
}

// A plain-text edit claims Ctrl+C, Ctrl+X and Ctrl+A for itself before shortcuts are
// looked at; declining the claim for the menu's shortcuts lets the menu's commands win.
// Every other key (Ctrl+V, Ctrl+Insert, ...) stays with the pane.
bool IsMenuShortcut(const TWirlexForm& form, const QKeyEvent& key)
{
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : {form.popMenuCopy, form.popMenuPaste, form.popMenuCut, form.popMenuSelectAll})
        if (action->isEnabled() && action->shortcut() == pressed)
            return true;
    return false;
}

// The save dialog of the main window, made on first use; it keeps the name chosen last
// for the rest of the run.
QFileDialog* SaveDialogOf(TWirlexForm& form)
{
    if (auto* dialog = form.findChild<QFileDialog*>(QStringLiteral("SaveDialog"), Qt::FindDirectChildrenOnly))
        return dialog;
    auto* dialog = new QFileDialog(&form);
    dialog->setObjectName(QStringLiteral("SaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("データログ(*.log)"));
    dialog->setDefaultSuffix(QStringLiteral("log"));
    dialog->setSizeGripEnabled(true);
    return dialog;
}

// Starts in the documents folder, or at the file chosen last.
void PrepareSaveDialog(TWirlexForm& form, QFileDialog* dialog)
{
    dialog->setDirectory(form.GetUserDocumentFolder(false));
    const QString last = dialog->property(LogFileNameProperty).toString();
    if (!last.isEmpty())
        dialog->selectFile(last);
}

// The bytes go to a temporary file beside the target, which replaces the target only
// once it is complete: a failure leaves an existing file as it was.
void WriteLogFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EWirlexError(QStringLiteral("ファイル %1 を作成できません").arg(path));
}

}  // namespace

void TWirlexForm::WirePaneMenu()
{
    for (TReceivePane* pane : {Memo1, Memo2}) {
        // The panes already carry the four shortcut actions (Wirlex.cpp); this makes
        // them take precedence over the pane's own handling of the same keys.
        HookEvent(pane, QEvent::ShortcutOverride, [this](QEvent* event) {
            if (!IsMenuShortcut(*this, *static_cast<QKeyEvent*>(event)))
                return false;
            event->ignore();
            return true;
        });
        // The right button reaches the viewport, the context-menu key the pane itself;
        // either way the menu opens where the event says (pointer or caret).
        auto openMenu = [this, pane](QEvent* event) {
            SetPopupComponent(popMenu, pane);
            popMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        };
        HookEvent(pane, QEvent::ContextMenu, openMenu);
        HookEvent(pane->viewport(), QEvent::ContextMenu, openMenu);
    }
    connect(popMenuCopy, &QAction::triggered, this, Guard([this](bool) { popMenuCopyClick(popMenuCopy); }));
    connect(popMenuPaste, &QAction::triggered, this, Guard([this](bool) { popMenuPasteClick(popMenuPaste); }));
    connect(popMenuCut, &QAction::triggered, this, Guard([this](bool) { popMenuCutClick(popMenuCut); }));
    connect(popMenuSelectAll, &QAction::triggered, this, Guard([this](bool) { popMenuSelectAllClick(popMenuSelectAll); }));
    connect(popMenuSave, &QAction::triggered, this, Guard([this](bool) { popMenuSaveClick(popMenuSave); }));
}

// With nothing selected the clipboard keeps what it held.
void TWirlexForm::popMenuCopyClick(QObject* /*Sender*/)
{
    if (TReceivePane* pane = TargetPane(*this))
        pane->copy();
}

// Only text is taken from the clipboard; with none there the selection stays.
void TWirlexForm::popMenuPasteClick(QObject* /*Sender*/)
{
    TReceivePane* pane = TargetPane(*this);
    if (!pane || QApplication::clipboard()->text().isEmpty())
        return;
    pane->paste();
}

void TWirlexForm::popMenuCutClick(QObject* /*Sender*/)
{
    if (TReceivePane* pane = TargetPane(*this))
        pane->cut();
}

void TWirlexForm::popMenuSelectAllClick(QObject* /*Sender*/)
{
    if (TReceivePane* pane = TargetPane(*this))
        pane->selectAll();
}

// The file gets the pane's text of the moment the dialog closes: bursts that arrive
// while it is open are in it.
void TWirlexForm::popMenuSaveClick(QObject* /*Sender*/)
{
    TReceivePane* pane = TargetPane(*this);
    if (!pane)
        return;
    QFileDialog* dialog = SaveDialogOf(*this);
    PrepareSaveDialog(*this, dialog);
    const QString path = ExecuteSaveDialog(dialog);
    if (path.isEmpty())
        return;
    dialog->setProperty(LogFileNameProperty, path);
    if (RefuseWritingOverCapture(path))
        return;
    WriteLogFile(path, pane->Bytes());
}
