#include "ui/mainwindow/DataLog.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QSaveFile>

#include "platform/Errors.h"
#include "ui/app/Application.h"
#include "ui/app/Dialogs.h"
#include "ui/app/EventHooks.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"

namespace {

bool HasFocusInside(const QWidget* pane)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == pane || pane->isAncestorOf(focus));
}

// The bytes go to a temporary file beside the target, which replaces the target only
// once it is complete: a failure leaves an existing file as it was.
void WriteLogFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EWirlexError(QStringLiteral("ファイル %1 を作成できません").arg(path));
}

// The menu's commands on either pane: the text pane (a plain-text edit) or the code
// pane, each with its own commands of the same names.
template <typename Command> void OnPane(QWidget* pane, Command command)
{
    if (auto* text = qobject_cast<TReceivePane*>(pane))
        command(text);
    else if (auto* codes = qobject_cast<TCodePane*>(pane))
        command(codes);
}

}  // namespace

QWidget* TDataLog::PopupComponent() const
{
    return FPopupComponent;
}

TDataLog::TDataLog(QObject* parent, const TWidgets& widgets, THooks hooks)
    : QObject(parent), FWidgets(widgets), FHooks(std::move(hooks))
{
    setObjectName(QStringLiteral("DataLog"));
    HookPane(FWidgets.Memo1);
    HookPane(FWidgets.Memo2);
    const TWidgets& w = FWidgets;
    connect(w.popMenuCopy, &QAction::triggered, this, Guard([this, a = w.popMenuCopy](bool) { popMenuCopyClick(a); }));
    connect(w.popMenuPaste, &QAction::triggered, this, Guard([this, a = w.popMenuPaste](bool) { popMenuPasteClick(a); }));
    connect(w.popMenuCut, &QAction::triggered, this, Guard([this, a = w.popMenuCut](bool) { popMenuCutClick(a); }));
    connect(w.popMenuSelectAll, &QAction::triggered, this,
            Guard([this, a = w.popMenuSelectAll](bool) { popMenuSelectAllClick(a); }));
    connect(w.popMenuSave, &QAction::triggered, this, Guard([this, a = w.popMenuSave](bool) { popMenuSaveClick(a); }));
}

void TDataLog::HookPane(QWidget* pane)
{
    // The panes already carry the four shortcut actions (the window adds them); this
    // makes them take precedence over the pane's own handling of the same keys.
    HookEvent(pane, QEvent::ShortcutOverride, [this](QEvent* event) {
        if (!IsMenuShortcut(*static_cast<QKeyEvent*>(event)))
            return false;
        event->ignore();
        return true;
    });
    // The right button reaches the viewport, the context-menu key the pane itself;
    // either way the menu opens where the event says (pointer or caret).
    auto openMenu = [this, pane](QEvent* event) {
        FPopupComponent = pane;
        FWidgets.popMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    };
    HookEvent(pane, QEvent::ContextMenu, openMenu);
    HookEvent(static_cast<QAbstractScrollArea*>(pane)->viewport(), QEvent::ContextMenu, openMenu);
}

// A plain-text edit claims Ctrl+C, Ctrl+X and Ctrl+A for itself before shortcuts are
// looked at; declining the claim for the menu's shortcuts lets the menu's commands win.
// Every other key (Ctrl+V, Ctrl+Insert, ...) stays with the pane.
bool TDataLog::IsMenuShortcut(const QKeyEvent& key) const
{
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : {FWidgets.popMenuCopy, FWidgets.popMenuPaste, FWidgets.popMenuCut, FWidgets.popMenuSelectAll})
        if (action->isEnabled() && action->shortcut() == pressed)
            return true;
    return false;
}

// The pane the commands act on, showing everything that arrived before the command;
// null when the menu was never opened on a pane and the focus is elsewhere.
QWidget* TDataLog::TargetPane() const
{
    QWidget* pane = FPopupComponent;
    if (!pane)
        for (QWidget* candidate : {static_cast<QWidget*>(FWidgets.Memo1), static_cast<QWidget*>(FWidgets.Memo2)})
            if (HasFocusInside(candidate)) {
                pane = candidate;
                break;
            }
    if (auto* text = qobject_cast<TReceivePane*>(pane))
        text->FlushPending();
    return pane;
}

// Made on first use; it stays for the rest of the run.
QFileDialog* TDataLog::SaveDialog()
{
    if (FSaveDialog)
        return FSaveDialog;
    FSaveDialog = MakeSaveDialog(FWidgets.Window, "SaveDialog", QStringLiteral("データログ(*.log)"), QStringLiteral("log"));
    return FSaveDialog;
}

void TDataLog::popMenuCopyClick(QObject* /*Sender*/)
{
    OnPane(TargetPane(), [](auto* pane) { pane->copy(); });
}

void TDataLog::popMenuPasteClick(QObject* /*Sender*/)
{
    QWidget* pane = TargetPane();
    if (!pane || QApplication::clipboard()->text().isEmpty())
        return;
    OnPane(pane, [](auto* p) { p->paste(); });
}

void TDataLog::popMenuCutClick(QObject* /*Sender*/)
{
    OnPane(TargetPane(), [](auto* pane) { pane->cut(); });
}

void TDataLog::popMenuSelectAllClick(QObject* /*Sender*/)
{
    OnPane(TargetPane(), [](auto* pane) { pane->selectAll(); });
}

// The file gets the pane's text of the moment the dialog closes: bursts that arrive
// while it is open are in it.
void TDataLog::popMenuSaveClick(QObject* /*Sender*/)
{
    QWidget* pane = TargetPane();
    if (!pane)
        return;
    QFileDialog* dialog = SaveDialog();
    dialog->setDirectory(FHooks.DocumentsFolder());
    if (!FLastFileName.isEmpty())
        dialog->selectFile(FLastFileName);
    const QString path = ExecuteSaveDialog(dialog);
    if (path.isEmpty())
        return;
    FLastFileName = path;
    if (FHooks.RefuseWritingOver(path))
        return;
    QByteArray bytes;
    OnPane(pane, [&bytes](auto* p) { bytes = p->Bytes(); });
    WriteLogFile(path, bytes);
}
