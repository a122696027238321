#include "ui/mainwindow/CaptureControl.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include "platform/Errors.h"
#include "ui/app/Application.h"
#include "ui/app/Dialogs.h"
#include "ui/capture/CaptureWriter.h"

namespace {

constexpr int kCaptureStatusMs = 250;

QAction* AddCaptureMenuItem(QMenu* menu, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, menu);
    action->setObjectName(QLatin1String(name));
    menu->addAction(action);
    return action;
}

// Says where the bytes written before the stop are: in the file, or, when the path no
// longer names the file they went to, not there.
QString CaptureFailedText(const QString& fileName, const QString& cause, qint64 kept, bool fileLost)
{
    const QString where = fileLost ? QStringLiteral("停止までに書いた %1 バイトは、このファイル名のファイルにはありません"
                                                    "（ファイルを移動したのでなければ、失われています）。")
                                   : QStringLiteral("停止までの %1 バイトはファイルに残っています。");
    return QStringLiteral("キャプチャを停止しました。\n\nファイル: %1\n原因: %2\n\n").arg(fileName, cause)
           + where.arg(kept) + QStringLiteral("受信は続いています。");
}

}  // namespace

TCaptureControl::TCaptureControl(QObject* parent, const TPlaces& places, THooks hooks)
    : QObject(parent), FWindow(places.Window), FHooks(std::move(hooks))
{
    setObjectName(QStringLiteral("CaptureControl"));
    AddCommands(places.popMenu);
    AddPanel(places.StatusBar, places.PanelHeight);
    ShowCaptureState();
}

TCaptureControl::~TCaptureControl() = default;

void TCaptureControl::AddCommands(QMenu* menu)
{
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QStringLiteral("N2"));
    FStart = AddCaptureMenuItem(menu, "popMenuCaptureStart", QStringLiteral("キャプチャ開始..."));
    FStop = AddCaptureMenuItem(menu, "popMenuCaptureStop", QStringLiteral("キャプチャ停止"));
    connect(FStart, &QAction::triggered, this, Guard([this](bool) { popMenuCaptureStartClick(FStart); }));
    connect(FStop, &QAction::triggered, this, Guard([this](bool) { popMenuCaptureStopClick(FStop); }));
}

void TCaptureControl::AddPanel(QStatusBar* bar, int height)
{
    FPanel = new QLabel(bar);
    FPanel->setObjectName(QStringLiteral("StatusCapture"));
    FPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A fixed size, as the other panels: a text that changes four times a second must
    // not lay the window out again.
    FPanel->setFixedSize(300, height > 0 ? height : FPanel->sizeHint().height());
    bar->addWidget(FPanel);
    FStatusTimer = new QTimer(this);
    FStatusTimer->setObjectName(QStringLiteral("tmCaptureStatus"));
    FStatusTimer->setInterval(kCaptureStatusMs);
    connect(FStatusTimer, &QTimer::timeout, this, [this] { ShowCaptureStatus(); });
}

bool TCaptureControl::IsCapturing() const
{
    return FCapture && FCapture->IsRunning();
}

void TCaptureControl::CaptureBurst(const QByteArray& burst, const TArrivalTime& arrival)
{
    if (FCapture)
        FCapture->Append(burst, arrival);
}

void TCaptureControl::FlushCapture()
{
    if (FCapture)
        FCapture->Flush();
}

void TCaptureControl::StopCapture()
{
    if (FCapture)
        FCapture->Stop();
    ShowCaptureState();
}

// Only the command that applies is enabled; the panel is there while a capture runs.
void TCaptureControl::ShowCaptureState()
{
    const bool running = IsCapturing();
    FStart->setEnabled(!running);
    FStop->setEnabled(running);
    FPanel->setVisible(running);
    if (running) {
        FPanel->setToolTip(QDir::toNativeSeparators(FCapture->FileName()));
        ShowCaptureStatus();
        FStatusTimer->start();
    } else {
        FStatusTimer->stop();
    }
}

void TCaptureControl::ShowCaptureStatus()
{
    if (!IsCapturing())
        return;
    const QString name = QFileInfo(FCapture->FileName()).fileName();
    const QString size = QStringLiteral(" %1 bytes").arg(FCapture->BytesWritten());
    const QString prefix = QStringLiteral("Capture: ");
    // The size always shows; a long name gives way in its middle.
    const int room = FPanel->contentsRect().width() - 2 * FPanel->margin() - 6;
    const QFontMetrics metrics(FPanel->font());
    const QString shownName = metrics.elidedText(name, Qt::ElideMiddle, room - metrics.horizontalAdvance(prefix + size));
    const QString text = prefix + shownName + size;
    if (FPanel->text() != text)
        FPanel->setText(text);
}

// Made on first use; it stays for the rest of the run.
QFileDialog* TCaptureControl::CaptureDialog()
{
    if (FDialog)
        return FDialog;
    FDialog = MakeSaveDialog(FWindow, "CaptureDialog", QStringLiteral("キャプチャ(*.bin)"), QStringLiteral("bin"));
    return FDialog;
}

void TCaptureControl::popMenuCaptureStartClick(QObject* /*Sender*/)
{
    if (IsCapturing())
        return;
    QFileDialog* dialog = CaptureDialog();
    dialog->setDirectory(FHooks.DocumentsFolder());
    if (!FLastFileName.isEmpty())
        dialog->selectFile(FLastFileName);
    const QString path = ExecuteSaveDialog(dialog);
    if (path.isEmpty())
        return;
    FLastFileName = path;

    // The one that ran last goes first, its remaining bytes written.
    FCapture.reset();
    FCapture = std::make_unique<TCaptureWriter>();
    FCapture->OnFailed = [this](const QString& fileName, const QString& cause, qint64 kept) {
        ShowCaptureState();
        ShowMessageBox(FWindow, TMessageKind::Error, QStringLiteral("エラー"),
                       CaptureFailedText(fileName, cause, kept, FCapture->FileLost()));
    };
    if (!FCapture->Start(path, TArrivalTime::Now())) {
        const QString error = FCapture->ErrorText();
        FCapture.reset();
        ShowCaptureState();
        throw EWirlexError(error);
    }
    ShowCaptureState();
}

// A quit or a closing window has no one left to tell; a stop the user asked for does.
void TCaptureControl::popMenuCaptureStopClick(QObject* /*Sender*/)
{
    StopCapture();
    if (FCapture)
        FCapture->ReportFailureAtStop();
}

bool TCaptureControl::RefuseWritingOverCapture(const QString& path)
{
    if (!FCapture || !FCapture->IsOneOfItsFiles(path))
        return false;
    ShowMessageBox(FWindow, TMessageKind::Error, QStringLiteral("エラー"),
                   QStringLiteral("ファイル %1 にはキャプチャを書いています。\n\n"
                                  "ここに保存すると、キャプチャしたデータが失われます。"
                                  "別のファイル名を選ぶか、キャプチャを停止してから保存してください。")
                       .arg(QDir::toNativeSeparators(path)));
    return true;
}
