// The help page and the about box, reached from the help tool button and its menu.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "platform/Shell.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/ManualFiles.h"
#include "ui/VersionInfo.h"
#include "ui/Wirlex.h"

namespace {

// Looked for below the current directory (which the program never changes) first, so a
// program started in its own folder opens that copy; then beside the program and in
// the installed documentation folder, so an installed program finds its manual too.
const QString HelpPagePath = QStringLiteral("manual/index.html");

}  // namespace

void TWirlexForm::WireHelp()
{
    // The button itself; its arrow opens popHelp.
    connect(tbtnAbout, &QToolButton::clicked, this, Guard([this](bool) { tbtnAboutClick(tbtnAbout); }));
    connect(showHelp, &QAction::triggered, this, Guard([this](bool) { showHelpClick(showHelp); }));
    connect(showVersion, &QAction::triggered, this, Guard([this](bool) { showVersionClick(showVersion); }));
}

// Whether the desktop managed to open the page is not examined.
void TWirlexForm::showHelpClick(QObject* /*Sender*/)
{
    const QString page = FindManualFile(HelpPagePath, QCoreApplication::applicationDirPath());
    if (page.isEmpty()) {
        ShowMessageBox(this, TMessageKind::Error, QStringLiteral("エラー"), QStringLiteral("ヘルプファイルが見つかりませんでした。"));
        return;
    }
    ShellOpen(page);
}

void TWirlexForm::tbtnAboutClick(QObject* Sender)
{
    showHelpClick(Sender);
}

// A new box each time, so the version is read afresh. Boxes stay (hidden) until the main
// window goes. A version block without a translation raises before the box shows.
void TWirlexForm::showVersionClick(QObject* /*Sender*/)
{
    VersionInfoForm = new TVersionInfoForm(this);
    VersionInfoForm->setFont(font());
    QString version;
    GetVersionInfo(3, version);
    VersionInfoForm->lvVersion->setText(QStringLiteral("Version ") + version);
    ShowModal(VersionInfoForm);
}
