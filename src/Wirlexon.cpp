// The program's entry: the application object, its title and help-file name, the main
// window, and the message loop until that window closes.
#include "ui/Application.h"
#include "ui/Wirlex.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Wirlexon"));
    app.SetHelpFile(QStringLiteral("WIRLEX.HLP"));
    TWirlexForm form;
    form.show();
    return app.exec();
}
