// wirlex_manual_shots: takes the user manual's screenshots from the program itself.
//
// It builds the real main window, drives it with mouse and key events the way a user
// would (open the port list, connect to the virtual device, fill the send list, type
// text, open the settings dialog and the about box) and saves the windows and parts of them as PNG
// files. scripts/manual-screenshots.sh runs it on a virtual display beside the
// virtual device, with a settings file that preselects that device's port.
//
// Usage: wirlex_manual_shots OUTPUT_FOLDER
// Exit status 0 when every picture was saved; 1 when the window lacks a control the
// pictures need (nothing is written then) or a picture could not be saved.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <functional>

#include "ui/WindowControls.h"
#include "ui/app/Application.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/app/Dialogs.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/dialogs/TransferDialog.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

void Say(const QString& text)
{
    std::fprintf(stderr, "wirlex_manual_shots: %s\n", qPrintable(text));
}

// Runs the event loop until the condition holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Lets layout and painting settle: pending events first, then a few paint cycles.
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

class ShotWriter {
public:
    explicit ShotWriter(QString folder) : FFolder(std::move(folder)) {}

    void Save(QWidget* widget, const QString& name)
    {
        Settle();
        const QString path = QDir(FFolder).filePath(name + QStringLiteral(".png"));
        if (widget->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            Say(QStringLiteral("cannot save %1").arg(path));
            FFailed = true;
        }
    }

    bool Failed() const { return FFailed; }

private:
    QString FFolder;
    bool FFailed = false;
};

// The controls the pictures show; without them the window is not built yet and the
// pictures would mislead.
bool WindowIsComplete(const TWirlexForm& form)
{
    const QObject* needed[] = {Controls(form).ToolBar1(), Controls(form).tbtnConnect(), Controls(form).tbtnConfig(), Controls(form).cbxBaudRate(), Controls(form).cbxPort(),
                               Controls(form).cbxParity(), Controls(form).cbxShowCode(), Controls(form).Panel7(), Controls(form).Panel5(),
                               Controls(form).edChr(), Controls(form).memIn(), Controls(form).sgSendData(), Controls(form).btnSendQueue(), Controls(form).Memo1(),
                               Controls(form).Memo2(), Controls(form).showVersion(), Controls(form).StatusBar()};
    for (const QObject* control : needed)
        if (!control)
            return false;
    return true;
}

void TypeInto(QWidget* widget, const QString& text)
{
    widget->setFocus();
    QTest::keyClicks(widget, text);
}

void PressEnter(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Return);
}

// One entry per character, typed into the CHR field and added with Enter.
void FillSendList(TWirlexForm& form, const QString& characters)
{
    for (const QChar c : characters) {
        TypeInto(Controls(form).edChr(), QString(c));
        PressEnter(Controls(form).edChr());
    }
}

// Picks an entry the way a user does: open the list, move to the entry, press Enter.
// Opening the list also makes the port box read the ports afresh.
bool Pick(QComboBox* box, const QString& text)
{
    box->setFocus();
    box->showPopup();
    Settle();
    const int index = box->findText(text, Qt::MatchStartsWith);
    if (index >= 0) {
        box->view()->setCurrentIndex(box->model()->index(index, box->modelColumn()));
        QTest::keyClick(box->view(), Qt::Key_Return);
    }
    box->hidePopup();
    Settle();
    if (index < 0 || box->currentIndex() != index) {
        Say(QStringLiteral("cannot pick \"%1\" in %2").arg(text, box->objectName()));
        return false;
    }
    return true;
}

// The line settings the pictures show: the virtual device at 9600 bit/s, no parity,
// received codes in hexadecimal.
void ChooseSettings(TWirlexForm& form)
{
    Pick(Controls(form).cbxBaudRate(), QStringLiteral("9600"));
    Pick(Controls(form).cbxPort(), QStringLiteral("COM99"));
    Pick(Controls(form).cbxParity(), QStringLiteral("なし/None"));
    Pick(Controls(form).cbxShowCode(), QStringLiteral("HEX"));
}

bool Connect(TWirlexForm& form)
{
    QTest::mouseClick(Controls(form).tbtnConnect(), Qt::LeftButton);
    if (WaitUntil([&] { return form.StatusText(0).endsWith(QStringLiteral(" is open.")); }))
        return true;
    Say(QStringLiteral("could not connect (status: \"%1\"); is the virtual device running?").arg(form.StatusText(0)));
    return false;
}

// The newest top-level window of the given class that is shown.
QWidget* ShownWindowOfClass(const char* className)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->inherits(className))
            return window;
    return nullptr;
}

// The port box's open list: each COM<n> with its real device beside it. The list is a
// window of its own (the combo box's popup), so that window is what is saved.
void ShootPortList(TWirlexForm& form, ShotWriter& shots)
{
    Controls(form).cbxPort()->setFocus();
    Controls(form).cbxPort()->showPopup();
    Settle();
    QWidget* popup = Controls(form).cbxPort()->view()->window();
    if (popup == &form || !popup->isVisible())
        Say(QStringLiteral("the port list did not open"));
    else
        shots.Save(popup, QStringLiteral("port-list"));
    Controls(form).cbxPort()->hidePopup();
    Settle();
}

// The remote ports' editor over the settings dialog, on the entries of the settings
// file, with an address being typed that is not finished yet, so its check shows.
void ShootRemotePortsEditor(QWidget* configDialog, ShotWriter& shots)
{
    auto* item = configDialog->findChild<QAction*>(QStringLiteral("actRemotePorts"));
    if (!item) {
        Say(QStringLiteral("the settings dialog has no remote ports item"));
        return;
    }
    item->trigger();
    QWidget* editor = nullptr;
    if (!WaitUntil([&] { return (editor = ShownWindowOfClass("TRemotePortsForm")) != nullptr; })) {
        Say(QStringLiteral("the remote ports' editor did not open"));
        return;
    }
    if (auto* number = editor->findChild<QSpinBox*>(QStringLiteral("sePortNo")))
        number->setValue(16);
    if (auto* address = editor->findChild<QLineEdit*>(QStringLiteral("edAddress")))
        QTest::keyClicks(address, QStringLiteral("rfc2217://rack-02.lab:"));
    Settle();
    if (!QTest::qWaitForWindowExposed(editor))
        Say(QStringLiteral("the remote ports' editor was never exposed; its picture may be empty"));
    shots.Save(editor, QStringLiteral("remote-ports"));
    editor->close();
}

void ShootConfigDialog(TWirlexForm& form, ShotWriter& shots)
{
    QTest::mouseClick(Controls(form).tbtnConfig(), Qt::LeftButton);
    QWidget* dialog = nullptr;
    if (!WaitUntil([&] { return (dialog = ShownWindowOfClass("TConfigForm")) != nullptr; })) {
        Say(QStringLiteral("the settings dialog did not open"));
        return;
    }
    if (!QTest::qWaitForWindowExposed(dialog))
        Say(QStringLiteral("the settings dialog was never exposed; its picture may be empty"));
    shots.Save(dialog, QStringLiteral("config"));
    ShootRemotePortsEditor(dialog, shots);
    dialog->close();
}

// The about box is modal: its own event loop runs inside trigger(), so the picture is
// taken from a timer while that loop runs.
void ShootAboutBox(TWirlexForm& form, ShotWriter& shots)
{
    bool taken = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || taken)
            return;
        taken = true;
        if (!QTest::qWaitForWindowExposed(box))
            Say(QStringLiteral("the about box was never exposed; its picture may be empty"));
        shots.Save(box, QStringLiteral("about"));
        box->close();
    });
    poll.start();
    QTimer::singleShot(10000, [&] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    Controls(form).showVersion()->trigger();
    poll.stop();
    if (!taken)
        Say(QStringLiteral("the about box did not open"));
}

// The text pane with each line's arrival time: switched on in the settings dialog as
// the user does, then a few lines typed a moment apart, which the device echoes.
void ShootArrivalTimes(TWirlexForm& form, ShotWriter& shots, bool connected)
{
    QTest::mouseClick(Controls(form).tbtnConfig(), Qt::LeftButton);
    QWidget* dialog = nullptr;
    if (!WaitUntil([&] { return (dialog = ShownWindowOfClass("TConfigForm")) != nullptr; })) {
        Say(QStringLiteral("the settings dialog did not open"));
        return;
    }
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chbShowTimestamps"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"));
    if (!box || !ok) {
        Say(QStringLiteral("the settings dialog has no arrival-time box; no picture of the times"));
        dialog->close();
        return;
    }
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    if (connected) {
        for (const QString& line : {QStringLiteral("temp=21.4 rh=48"), QStringLiteral("temp=21.5 rh=47"),
                                    QStringLiteral("ALARM door open")}) {
            // A moment between lines, so their times differ as a device's would.
            QThread::msleep(350);
            TypeInto(Controls(form).memIn(), line);
            PressEnter(Controls(form).memIn());
            WaitUntil([&] { return Controls(form).Memo1()->Bytes().contains(line.toLatin1()); });
        }
        Controls(form).memIn()->setFocus();
    }
    shots.Save(Controls(form).Panel5(), QStringLiteral("arrival-times"));
}

// The transfer dialog part-way through a YMODEM send of a firmware image, as the
// transfer part fills it (a real transfer on the virtual display finishes too fast to
// be caught half-way).
void ShootTransferDialog(TWirlexForm& form, ShotWriter& shots)
{
    TTransferHeading heading;
    heading.Title = QStringLiteral("YMODEM送信");
    heading.Protocol = QStringLiteral("YMODEM");
    heading.Files = QStringLiteral("firmware-2.4.1.bin");
    heading.OffersOneK = true;
    TTransferDialog dialog(&form, heading, true, {});
    transfer::TransferProgress progress;
    progress.FileName = QStringLiteral("firmware-2.4.1.bin");
    progress.FileIndex = 1;
    progress.Total = 262144;
    progress.Bytes = 110592;
    progress.Blocks = 108;
    progress.Retries = 1;
    dialog.ShowVariant(QStringLiteral("CRC-16, 1K"));
    dialog.ShowProgress(progress, 11.2 * 1024, 14);
    dialog.LockOptions();
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        Say(QStringLiteral("the transfer dialog was never exposed; its picture may be empty"));
    shots.Save(&dialog, QStringLiteral("transfer-dialog"));
    dialog.hide();
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Wirlexon"));
    app.SetHelpFile(QStringLiteral("WIRLEX.HLP"));
    if (argc != 2) {
        Say(QStringLiteral("usage: wirlex_manual_shots OUTPUT_FOLDER"));
        return 2;
    }
    // A message box would stop the run until someone clicks it; report it instead.
    MessageBoxHook = [](const TMessageRecord& box) { Say(QStringLiteral("message box \"%1\": %2").arg(box.Caption, box.Text)); };

    TWirlexForm form;
    if (!WindowIsComplete(form)) {
        Say(QStringLiteral("the main window is not built yet; the manual's pictures are left as they are"));
        return 1;
    }
    if (!QDir().mkpath(QString::fromLocal8Bit(argv[1]))) {
        Say(QStringLiteral("cannot create %1").arg(QString::fromLocal8Bit(argv[1])));
        return 1;
    }
    ShotWriter shots(QString::fromLocal8Bit(argv[1]));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        Say(QStringLiteral("the main window was never shown"));
        return 1;
    }
    // The code fields act only while they have the keyboard focus, which needs an
    // active window; a virtual display has no window manager to activate it.
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        Say(QStringLiteral("the main window did not become active; typed codes may not show"));

    ShootPortList(form, shots);
    ChooseSettings(form);
    // The tool bar as the user meets it: settings chosen, not yet connected.
    shots.Save(Controls(form).ToolBar1(), QStringLiteral("toolbar"));
    const bool connected = Connect(form);
    FillSendList(form, QStringLiteral("Wirlex"));
    if (connected) {
        // The device echoes, so what is sent comes back into both panes.
        TypeInto(Controls(form).memIn(), QStringLiteral("Hello, Wirlex!"));
        PressEnter(Controls(form).memIn());
        QTest::mouseClick(Controls(form).btnSendQueue(), Qt::LeftButton);
        WaitUntil([&] { return Controls(form).Memo1()->Bytes().count("Wirlex") >= 2; });
        // The pictures should not show the mouse-over state of the last button.
        Controls(form).memIn()->setFocus();
    }

    shots.Save(&form, QStringLiteral("main-window"));
    shots.Save(Controls(form).Panel7(), QStringLiteral("input-area"));
    shots.Save(Controls(form).Panel5(), QStringLiteral("receive-area"));
    ShootConfigDialog(form, shots);
    ShootAboutBox(form, shots);
    ShootArrivalTimes(form, shots, connected);
    ShootTransferDialog(form, shots);

    // Closing the window without the quit button leaves the settings file alone.
    form.close();
    return shots.Failed() ? 1 : 0;
}
