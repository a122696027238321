// Capture: every received byte to a file, with a timestamp index beside it, from the
// receive panes' popup menu; a status panel of its own shows the file and its size.
//
// The capture takes the bytes where they enter the window (ComPortReceive), before the
// panes, so it holds every byte whatever the panes show. It belongs to the window, not
// to the connection: it goes on across disconnect and connect until it is stopped, the
// window closes, or it fails. A failure stops it with one box that names the file and
// the cause; receiving goes on.
//
// Nothing is held back for later: each burst is written as soon as the capture's
// worker takes it from the queue, and synced within a second. So when the device goes
// away (which the window is not told of), everything that came before it is already
// in the file; disconnect asks for the sync at once, quit and closing the window end
// the capture with everything written.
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
#include "ui/capture/CaptureWriter.h"
#include "ui/app/Dialogs.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

const char FileNameProperty[] = "FileName";
constexpr int kCaptureStatusMs = 250;

QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, menu);
    action->setObjectName(QLatin1String(name));
    menu->addAction(action);
    return action;
}

// Made on first use; it keeps the name chosen last for the rest of the run.
QFileDialog* CaptureDialogOf(TWirlexForm& form)
{
    if (auto* dialog = form.findChild<QFileDialog*>(QStringLiteral("CaptureDialog"), Qt::FindDirectChildrenOnly))
        return dialog;
    auto* dialog = new QFileDialog(&form);
    dialog->setObjectName(QStringLiteral("CaptureDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("キャプチャ(*.bin)"));
    dialog->setDefaultSuffix(QStringLiteral("bin"));
    dialog->setSizeGripEnabled(true);
    return dialog;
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

void TWirlexForm::WireCapture()
{
    N2 = popMenu->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    popMenuCaptureStart = AddMenuItem(popMenu, "popMenuCaptureStart", QStringLiteral("キャプチャ開始..."));
    popMenuCaptureStop = AddMenuItem(popMenu, "popMenuCaptureStop", QStringLiteral("キャプチャ停止"));
    connect(popMenuCaptureStart, &QAction::triggered, this,
            Guard([this](bool) { popMenuCaptureStartClick(popMenuCaptureStart); }));
    connect(popMenuCaptureStop, &QAction::triggered, this,
            Guard([this](bool) { popMenuCaptureStopClick(popMenuCaptureStop); }));

    StatusCapture = new QLabel(StatusBar);
    StatusCapture->setObjectName(QStringLiteral("StatusCapture"));
    StatusCapture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A fixed size, as the other panels: a text that changes four times a second must
    // not lay the window out again.
    StatusCapture->setFixedSize(300, StatusPanels[0] ? StatusPanels[0]->height() : StatusCapture->sizeHint().height());
    StatusBar->addWidget(StatusCapture);
    tmCaptureStatus = new QTimer(this);
    tmCaptureStatus->setObjectName(QStringLiteral("tmCaptureStatus"));
    tmCaptureStatus->setInterval(kCaptureStatusMs);
    connect(tmCaptureStatus, &QTimer::timeout, this, [this] { ShowCaptureStatus(); });
    ShowCaptureState();
}

bool TWirlexForm::IsCapturing() const
{
    return Capture && Capture->IsRunning();
}

void TWirlexForm::CaptureBurst(const QByteArray& burst, const TArrivalTime& arrival)
{
    if (Capture)
        Capture->Append(burst, arrival);
}

void TWirlexForm::FlushCapture()
{
    if (Capture)
        Capture->Flush();
}

void TWirlexForm::StopCapture()
{
    if (Capture)
        Capture->Stop();
    ShowCaptureState();
}

// Only the command that applies is enabled; the panel is there while a capture runs.
void TWirlexForm::ShowCaptureState()
{
    const bool running = IsCapturing();
    popMenuCaptureStart->setEnabled(!running);
    popMenuCaptureStop->setEnabled(running);
    StatusCapture->setVisible(running);
    if (running) {
        StatusCapture->setToolTip(QDir::toNativeSeparators(Capture->FileName()));
        ShowCaptureStatus();
        tmCaptureStatus->start();
    } else {
        tmCaptureStatus->stop();
    }
}

void TWirlexForm::ShowCaptureStatus()
{
    if (!IsCapturing())
        return;
    const QString name = QFileInfo(Capture->FileName()).fileName();
    const QString size = QStringLiteral(" %1 bytes").arg(Capture->BytesWritten());
    const QString prefix = QStringLiteral("Capture: ");
    // The size always shows; a long name gives way in its middle.
    const int room = StatusCapture->contentsRect().width() - 2 * StatusCapture->margin() - 6;
    const QFontMetrics metrics(StatusCapture->font());
    const QString shownName = metrics.elidedText(name, Qt::ElideMiddle, room - metrics.horizontalAdvance(prefix + size));
    const QString text = prefix + shownName + size;
    if (StatusCapture->text() != text)
        StatusCapture->setText(text);
}

// A file that cannot be created ends the command with the default error report; a
// capture that failed before is replaced (its remaining bytes written first).
void TWirlexForm::popMenuCaptureStartClick(QObject* /*Sender*/)
{
    if (IsCapturing())
        return;
    QFileDialog* dialog = CaptureDialogOf(*this);
    dialog->setDirectory(GetUserDocumentFolder(false));
    const QString last = dialog->property(FileNameProperty).toString();
    if (!last.isEmpty())
        dialog->selectFile(last);
    const QString path = ExecuteSaveDialog(dialog);
    if (path.isEmpty())
        return;
    dialog->setProperty(FileNameProperty, path);

    delete Capture;
    Capture = new TCaptureWriter(this);
    Capture->OnFailed = [this](const QString& fileName, const QString& cause, qint64 kept) {
        ShowCaptureState();
        ShowMessageBox(this, TMessageKind::Error, QStringLiteral("エラー"),
                       CaptureFailedText(fileName, cause, kept, Capture->FileLost()));
    };
    if (!Capture->Start(path, TArrivalTime::Now())) {
        const QString error = Capture->ErrorText();
        delete Capture;
        Capture = nullptr;
        ShowCaptureState();
        throw EWirlexError(error);
    }
    ShowCaptureState();
}

// A file found deleted or replaced in the last write is told here; a quit or a closing
// window has no one left to tell.
void TWirlexForm::popMenuCaptureStopClick(QObject* /*Sender*/)
{
    StopCapture();
    if (Capture)
        Capture->ReportFailureAtStop();
}

bool TWirlexForm::RefuseWritingOverCapture(const QString& path)
{
    if (!Capture || !Capture->IsOneOfItsFiles(path))
        return false;
    ShowMessageBox(this, TMessageKind::Error, QStringLiteral("エラー"),
                   QStringLiteral("ファイル %1 にはキャプチャを書いています。\n\n"
                                  "ここに保存すると、キャプチャしたデータが失われます。"
                                  "別のファイル名を選ぶか、キャプチャを停止してから保存してください。")
                       .arg(QDir::toNativeSeparators(path)));
    return true;
}
