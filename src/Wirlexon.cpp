// The program's entry: the command line (answered before any display is opened), the
// application object, its title and help-file name, the main window, and the message
// loop until that window closes.
#include "ProgramOptions.h"
#include "ui/Application.h"
#include "ui/Wirlex.h"

int main(int argc, char** argv)
{
    if (const int exitCode = HandleCommandLine(argc, argv); exitCode >= 0)
        return exitCode;
    // Lets the desktop match the window with the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.wirlex.Wirlex"));
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Wirlexon"));
    app.SetHelpFile(QStringLiteral("WIRLEX.HLP"));
    TWirlexForm form;
    form.show();
    return app.exec();
}
