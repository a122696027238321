// The about box: the program's name, its version, our notice and our logo, which opens
// the program's web page. Made anew by every "version information" command, owned by
// the main window (destroyed with it), shown modally. User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;

// The page the logo opens: the build setting WIRLEX_WEB_ADDRESS, by default the
// manual's about page, a path that the logo looks up as it looks up the help page.
QString WebAddress();

class TVersionInfoForm : public QDialog {
    Q_OBJECT

public:
    // Builds every control at its place; the caller sets lvVersion's text and the font.
    explicit TVersionInfoForm(QWidget* owner = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnOK = nullptr;
    QLabel* lvVersion = nullptr;
    QLabel* lvCopyright = nullptr;
    QLabel* imgYTLogo = nullptr;
    QLabel* lvAllRights = nullptr;

    // Opens the web page with the desktop's handler (a manual page from where the manual
    // is found); failures are not reported.
    void imgYTLogoClick(QObject* Sender);
};
