// The program's entry: the command line (answered before any display is opened), the
// application object with Qt's own texts in the user's language, its title and
// help-file name, the main window, and the message loop until that window closes.
#include "ProgramOptions.h"
#include "ui/app/Application.h"
#include "ui/app/QtTranslations.h"
#include "ui/mainwindow/Wirlex.h"

int main(int argc, char** argv)
{
    if (const int exitCode = HandleCommandLine(argc, argv); exitCode >= 0)
        return exitCode;
    // Lets the desktop match the window with the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.wirlex.Wirlex"));
    TApplication app(argc, argv);
    InstallQtTranslations(QLocale(), QCoreApplication::applicationDirPath());
    app.SetTitle(QStringLiteral("Wirlexon"));
    app.SetHelpFile(QStringLiteral("WIRLEX.HLP"));
    TWirlexForm form;
    form.show();
    return app.exec();
}
