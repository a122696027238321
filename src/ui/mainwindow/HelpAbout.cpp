#include "ui/mainwindow/HelpAbout.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "platform/Shell.h"
#include "ui/app/Application.h"
#include "ui/app/Dialogs.h"
#include "ui/app/ManualFiles.h"
#include "ui/dialogs/VersionInfo.h"

namespace {

// Looked for below the current directory (which the program never changes) first, so a
// program started in its own folder opens that copy; then beside the program and in
// the installed documentation folder, so an installed program finds its manual too.
const QString HelpPagePath = QStringLiteral("manual/index.html");

}  // namespace

THelpAbout::THelpAbout(QWidget& window, const THelpAboutControls& controls, TVersionLookup programVersion)
    : QObject(&window), FWindow(window), FProgramVersion(std::move(programVersion))
{
    setObjectName(QStringLiteral("HelpAbout"));
    Wire(controls);
}

TVersionInfoForm* THelpAbout::VersionInfoForm() const
{
    return FVersionInfoForm;
}

void THelpAbout::Wire(const THelpAboutControls& controls)
{
    // The button itself; its arrow opens the help menu.
    QToolButton* button = controls.tbtnAbout;
    QAction* help = controls.showHelp;
    QAction* version = controls.showVersion;
    connect(button, &QToolButton::clicked, this, Guard([this, button](bool) { tbtnAboutClick(button); }));
    connect(help, &QAction::triggered, this, Guard([this, help](bool) { showHelpClick(help); }));
    connect(version, &QAction::triggered, this, Guard([this, version](bool) { showVersionClick(version); }));
}

void THelpAbout::showHelpClick(QObject* /*Sender*/)
{
    const QString page = FindManualFile(HelpPagePath, QCoreApplication::applicationDirPath());
    if (page.isEmpty()) {
        ShowMessageBox(&FWindow, TMessageKind::Error, QStringLiteral("エラー"), QStringLiteral("ヘルプファイルが見つかりませんでした。"));
        return;
    }
    ShellOpen(page);
}

void THelpAbout::tbtnAboutClick(QObject* Sender)
{
    showHelpClick(Sender);
}

void THelpAbout::showVersionClick(QObject* /*Sender*/)
{
    FVersionInfoForm = new TVersionInfoForm(&FWindow);
    FVersionInfoForm->setFont(FWindow.font());
    const QString version = FProgramVersion();
    FVersionInfoForm->lvVersion->setText(QStringLiteral("Version ") + version);
    ShowModal(FVersionInfoForm);
}
