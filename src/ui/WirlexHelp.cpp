// The help page and the about box, reached from the help tool button and its menu.
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "platform/Shell.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/VersionInfo.h"
#include "ui/Wirlex.h"

namespace {

// Relative to the current directory, which the program never changes: the page is
// found only when the program was started in its own folder.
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
    if (!QFileInfo(HelpPagePath).isFile()) {
        ShowMessageBox(this, TMessageKind::Error, QStringLiteral("エラー"), QStringLiteral("ヘルプファイルが見つかりませんでした。"));
        return;
    }
    ShellOpen(HelpPagePath);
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
