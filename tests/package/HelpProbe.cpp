// Loaded into the program with LD_PRELOAD by the program checks. It plays the user, who
// presses the help button, and the desktop, which is asked to open a page; the program
// is the file under test, unchanged. It prints one line and ends the program's event
// loop:
//   "opened <path>"   the program asked the desktop to open this local page (exit 0);
//   "message <text>"  a message box came up instead (exit 1);
//   "no help button" or "no answer" after 20 seconds (exit 1).
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

constexpr int GiveUpAfterMs = 20000;

class THelpProbe : public QObject {
    Q_OBJECT

public:
    explicit THelpProbe(QObject* parent) : QObject(parent)
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open");
        Clock.start();
        connect(&Ticker, &QTimer::timeout, this, &THelpProbe::Tick);
        Ticker.start(50);
    }

public slots:
    // Called by name by QDesktopServices in place of the desktop's handler.
    void Open(const QUrl& url) { Finish(QStringLiteral("opened ") + url.toLocalFile(), 0); }

private:
    void Tick()
    {
        if (!Clicked) {
            if (auto* button = HelpButton()) {
                Clicked = true;
                // From a timer of its own: a message box the click brings up runs its
                // loop there, while this ticker goes on watching.
                QTimer::singleShot(0, button, &QAbstractButton::click);
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Finish(QStringLiteral("message ") + box->text(), 1);
        }
        if (Clock.elapsed() > GiveUpAfterMs)
            Finish(Clicked ? QStringLiteral("no answer") : QStringLiteral("no help button"), 1);
    }

    static QAbstractButton* HelpButton()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            if (auto* button = window->findChild<QAbstractButton*>(QStringLiteral("tbtnAbout")))
                return button;
        }
        return nullptr;
    }

    void Finish(const QString& line, int exitCode)
    {
        if (Done)
            return;
        Done = true;
        Ticker.stop();
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        // Leaves a message box's loop as well as the main one.
        QCoreApplication::exit(exitCode);
    }

    QTimer Ticker;
    QElapsedTimer Clock;
    bool Clicked = false;
    bool Done = false;
};

void StartProbe()
{
    new THelpProbe(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)

#include "HelpProbe.moc"
