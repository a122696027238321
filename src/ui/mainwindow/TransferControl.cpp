#include "ui/mainwindow/TransferControl.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "serial/CommX.h"
#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/LocalFiles.h"
#include "transfer/PortTransfer.h"
#include "transfer/RawSender.h"
#include "ui/app/Application.h"
#include "ui/app/UiLog.h"
#include "ui/app/Dialogs.h"
#include "ui/dialogs/TransferDialog.h"
#include "ui/widgets/NamedWidget.h"

using namespace transfer;

// The folder a receive writes into; it remembers the partial name of the file it made
// last, so that a failure can say where the bytes that came are.
class TReceiveFolder : public TransferFolder {
public:
    explicit TReceiveFolder(const QString& path) : FLocal(path) {}
    bool IsOpen() const { return FLocal.IsOpen(); }
    QString Error() const { return FLocal.Error(); }
    QString Path() const { return FLocal.Path(); }
    QString LastPartial() const { return FLastPartial; }
    bool Exists(const QString& name) override { return FLocal.Exists(name); }
    std::unique_ptr<TransferSink> Create(const QString& name, QString& error) override
    {
        std::unique_ptr<TransferSink> sink = FLocal.Create(name, error);
        if (sink) {
            FLastPartial = sink->PartialName();
            ++FCreated;
        }
        return sink;
    }
    // Files begun in this folder.
    int Created() const { return FCreated; }

private:
    LocalFolder FLocal;
    QString FLastPartial;
    int FCreated = 0;
};

namespace {

struct TCommandText {
    TTransferKind Kind;
    const char* Name;
    const char* Caption;  // the menu item; the title of the dialogs without the dots
};

const TCommandText Commands[] = {
    {TTransferKind::RawSend, "popTransferSendFile", "ファイル送信..."},
    {TTransferKind::XmodemSend, "popTransferXmodemSend", "XMODEM送信..."},
    {TTransferKind::XmodemReceive, "popTransferXmodemReceive", "XMODEM受信..."},
    {TTransferKind::YmodemSend, "popTransferYmodemSend", "YMODEM送信..."},
    {TTransferKind::YmodemReceive, "popTransferYmodemReceive", "YMODEM受信..."},
};

int IndexOf(TTransferKind kind) { return int(kind); }

QString Title(TTransferKind kind)
{
    QString caption = QString::fromUtf8(Commands[IndexOf(kind)].Caption);
    caption.chop(3);
    return caption;
}

bool IsReceive(TTransferKind kind)
{
    return kind == TTransferKind::XmodemReceive || kind == TTransferKind::YmodemReceive;
}

bool IsYmodem(TTransferKind kind)
{
    return kind == TTransferKind::YmodemSend || kind == TTransferKind::YmodemReceive;
}

QString ProtocolName(TTransferKind kind)
{
    if (kind == TTransferKind::RawSend)
        return QStringLiteral("そのまま送信");
    return IsYmodem(kind) ? QStringLiteral("YMODEM") : QStringLiteral("XMODEM");
}

// The most a byte takes on the line: a start bit, 8 data bits, parity and 2 stop bits.
constexpr qint64 kBitsPerByteOnTheLine = 12;

QString Bytes(qint64 n) { return TTransferDialog::Count(n) + QStringLiteral(" バイト"); }

// The cause of a failure and what the user can try, for the failure box.
struct TFailureText {
    QString Cause;
    QString Remedy;
};

TFailureText FailureText(const TransferEvent& event, const TransferTiming& timing, bool receiving)
{
    switch (event.Cause) {
    case TransferCause::PeerCancelled:
        return {QStringLiteral("相手側が転送を中止しました。"),
                QStringLiteral("相手側の準備ができてから、もう一度転送してください。")};
    case TransferCause::NoAnswer:
        return {QStringLiteral("%1秒のあいだ相手から応答がありませんでした。").arg(timing.SilenceLimitMs / 1000),
                QStringLiteral("相手側で受信(または送信)を始めてから、もう一度転送してください。ポートと通信速度も確かめてください。")};
    case TransferCause::Unanswered:
        return {receiving ? QStringLiteral("要求を%1回繰り返しましたが、相手から応答がありませんでした。").arg(timing.MaxRetries)
                          : QStringLiteral("同じデータを%1回送り直しましたが、相手から応答がありませんでした。").arg(timing.MaxRetries),
                QStringLiteral("相手側が転送を続けているか確かめてから、もう一度転送してください。回線、通信速度、フロー制御の設定も確かめてください。")};
    case TransferCause::TooManyRetries:
        return {QStringLiteral("ブロック%1の再送が%2回を超えました。").arg(event.Block).arg(timing.MaxRetries),
                QStringLiteral("回線、通信速度、フロー制御の設定を確かめてから、もう一度転送してください。")};
    case TransferCause::OutOfSequence:
        return {QStringLiteral("相手がブロックを飛ばして送ってきたため、データが欠けます。"),
                QStringLiteral("もう一度転送してください。")};
    case TransferCause::ReadFailed:
        return {QStringLiteral("送るファイルを読めませんでした。"),
                QStringLiteral("ファイルがあるか、読み取れるかを確かめてください。")};
    case TransferCause::WriteFailed:
        return {QStringLiteral("受信したファイルを書けませんでした。%1").arg(event.Name),
                QStringLiteral("保存先の空き容量と書き込みの権限を確かめてください。")};
    case TransferCause::FileExists:
        return {QStringLiteral("同じ名前のファイルがすでにあります。%1").arg(event.Name),
                QStringLiteral("別のフォルダーを選んでください。")};
    case TransferCause::Incomplete:
        return {QStringLiteral("相手が、知らせた大きさより前にファイルを終えました。"),
                QStringLiteral("相手側のファイルを確かめて、もう一度転送してください。")};
    case TransferCause::PortClosed:
        return {QStringLiteral("ポートがデータを受け付けませんでした(切断されたか、機器が外れました)。"),
                QStringLiteral("接続を確かめてから、もう一度転送してください。")};
    case TransferCause::UserCancelled:
    case TransferCause::None:
        break;
    }
    return {QStringLiteral("転送が中止されました。"), {}};
}

}  // namespace

TTransferControl::TTransferControl(QObject* parent, TCustomCommX& port, const TPlaces& places, THooks hooks)
    : QObject(parent), FPort(port), FPlaces(places), FHooks(std::move(hooks))
{
    setObjectName(QStringLiteral("TransferControl"));
    CreateMenu(places.tbtnTransfer);
    FProgressDue.setSingleShot(true);
    connect(&FProgressDue, &QTimer::timeout, this, [this] { ShowProgressNow(); });
}

TTransferControl::~TTransferControl()
{
    // Stops without a word to the other side: the window is going, and with it the port.
    FTransfer.reset();
}

void TTransferControl::CreateMenu(QToolButton* button)
{
    FMenu = MakeNamed<QMenu>(FPlaces.Window, "popTransfer");
    for (const TCommandText& command : Commands) {
        auto* action = new QAction(QString::fromUtf8(command.Caption), FMenu);
        action->setObjectName(QLatin1String(command.Name));
        const TTransferKind kind = command.Kind;
        connect(action, &QAction::triggered, this, Guard([this, kind](bool) { CommandClick(kind); }));
        FMenu->addAction(action);
        FCommands[IndexOf(kind)] = action;
    }
    button->setMenu(FMenu);
    button->setPopupMode(QToolButton::InstantPopup);
    // The keyboard's way to the menu; Alt, so that no character typed for the port is taken.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_T), FPlaces.Window);
    shortcut->setObjectName(QStringLiteral("TransferShortcut"));
    connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled())
            button->showMenu();
    });
}

QAction* TTransferControl::Command(TTransferKind kind) const { return FCommands[IndexOf(kind)]; }

TTransferDialog* TTransferControl::Dialog() const { return FDialog; }

bool TTransferControl::Running() const { return FTransfer && !FTransfer->Finished(); }

void TTransferControl::CommandClick(TTransferKind kind)
{
    if (Running() || RefuseWhileSending())
        return;
    const QStringList paths = AskForPaths(kind);
    if (!paths.isEmpty())
        Start(kind, paths);
}

QFileDialog* TTransferControl::FileDialog(TTransferKind kind)
{
    QFileDialog*& dialog = FDialogs[IndexOf(kind)];
    if (dialog)
        return dialog;
    if (kind == TTransferKind::XmodemReceive) {
        dialog = MakeSaveDialog(FPlaces.Window, "XmodemReceiveDialog", QStringLiteral("すべてのファイル (*)"), QString());
    } else {
        dialog = new QFileDialog(FPlaces.Window);
        dialog->setObjectName(QStringLiteral("%1Dialog").arg(QLatin1String(Commands[IndexOf(kind)].Name)));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        if (kind == TTransferKind::YmodemReceive) {
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
        } else {
            dialog->setFileMode(kind == TTransferKind::YmodemSend ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        }
    }
    dialog->setWindowTitle(Title(kind));
    dialog->setDirectory(FHooks.DocumentsFolder());
    return dialog;
}

QStringList TTransferControl::AskForPaths(TTransferKind kind)
{
    QFileDialog* dialog = FileDialog(kind);
    if (kind == TTransferKind::XmodemReceive) {
        const QString path = ExecuteSaveDialog(dialog);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    return ExecuteFileDialog(dialog);
}

// The file dialog runs the event loop, so a send may have begun while it was open.
bool TTransferControl::RefuseWhileSending()
{
    if (!FHooks.SendingBusy())
        return false;
    FHooks.ShowNotice(QStringLiteral("送信中です。送信が終わってから転送を始めてください。"));
    return true;
}

bool TTransferControl::Start(TTransferKind kind, const QStringList& paths)
{
    if (Running() || paths.isEmpty() || RefuseWhileSending())
        return false;
    Discard();
    FKind = kind;
    std::unique_ptr<TransferEngine> engine = MakeEngine(kind, paths);
    if (!engine)
        return false;
    FTransfer = std::make_unique<PortTransfer>(FPort, std::move(engine));
    FTransfer->OnEvent = [this](const TransferEvent& event) { OnEvent(event); };
    FTransfer->OnArrived = [this](const QByteArray& bytes) { FHooks.Arrived(bytes); };
    FTransfer->OnUnclaimed = [this](const QByteArray& bytes) {
        if (FHooks.Leftover)
            FHooks.Leftover(bytes);
    };
    // It keeps the port's bytes for the far side's tail after the end; dropped after that.
    FTransfer->OnReleased = [this] {
        QTimer::singleShot(0, this, [this] {
            if (FTransfer && FTransfer->Released())
                Discard();
        });
    };
    FTransfer->OnSent = [this](int n) {
        FHooks.Sent(n);
        // The first block (or the first bytes of a raw send) has gone out.
        if (FDialog && !IsReceive(FKind))
            FDialog->LockOptions();
    };
    FEndedBy.clear();
    FFilesDone.clear();
    FNamesReplaced.clear();
    FBytesDone = 0;
    FEndUnanswered = false;
    FRate.Reset();
    FClock.start();
    FProgressShownMs = -1;
    EnableCommands(false);
    FHooks.HoldSending(true);
    OpenDialog(kind, paths);
    FHooks.PaneLine(QStringLiteral("--- %1を始めました: %2 ---").arg(Title(kind), FDialog->lblFile->text()));
    FTransfer->Start();
    return true;
}

std::unique_ptr<TransferEngine> TTransferControl::MakeEngine(TTransferKind kind, const QStringList& paths)
{
    if (IsReceive(kind))
        return MakeReceiver(kind, paths.first());
    return MakeSender(kind, paths);
}

std::unique_ptr<TransferEngine> TTransferControl::MakeSender(TTransferKind kind, const QStringList& paths)
{
    std::vector<std::unique_ptr<TransferSource>> sources;
    for (const QString& path : paths) {
        QString error;
        std::unique_ptr<LocalSource> source = LocalSource::Open(path, error);
        if (!source) {
            ShowError(QStringLiteral("送るファイルを開けません。\n%1").arg(QDir::toNativeSeparators(path)), error);
            return nullptr;
        }
        sources.push_back(std::move(source));
        if (kind != TTransferKind::YmodemSend)
            break;  // raw and XMODEM send one file
    }
    const TTransferOptions options = FHooks.Options();
    if (kind == TTransferKind::RawSend) {
        auto raw = std::make_unique<RawSender>(std::move(sources.front()), options.Pacing);
        FRawSender = raw.get();
        return raw;
    }
    BlockSendOptions send;
    send.Protocol = IsYmodem(kind) ? BlockProtocol::Ymodem : BlockProtocol::Xmodem;
    send.OneK = options.OneK;
    send.Timing = FTiming;
    auto sender = std::make_unique<BlockSender>(std::move(sources), send);
    FBlockSender = sender.get();
    return sender;
}

std::unique_ptr<TransferEngine> TTransferControl::MakeReceiver(TTransferKind kind, const QString& path)
{
    const QFileInfo chosen(path);
    BlockReceiveOptions receive;
    receive.Timing = FTiming;
    QString folder = path;
    if (kind == TTransferKind::XmodemReceive) {
        if (FHooks.RefuseWritingOver(path))
            return nullptr;
        folder = chosen.absolutePath();
        receive.Protocol = BlockProtocol::Xmodem;
        receive.XmodemName = chosen.fileName();
        // The save dialog has asked already; the old file goes only once the new one is whole.
        receive.OnExistingFile = [](const QString&) { return ExistingFileAnswer::Replace; };
    } else {
        receive.Protocol = BlockProtocol::Ymodem;
        // The other side picks the names: an existing file is never replaced, the new
        // one arrives beside it under a free name.
        receive.OnExistingFile = [](const QString&) { return ExistingFileAnswer::KeepBoth; };
    }
    FFolder = std::make_unique<TReceiveFolder>(folder);
    if (!FFolder->IsOpen()) {
        ShowError(QStringLiteral("受信するフォルダーを使えません。\n%1").arg(QDir::toNativeSeparators(folder)), FFolder->Error());
        FFolder.reset();
        return nullptr;
    }
    auto receiver = std::make_unique<BlockReceiver>(*FFolder, receive);
    FBlockReceiver = receiver.get();
    return receiver;
}

void TTransferControl::OpenDialog(TTransferKind kind, const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << (kind == TTransferKind::YmodemReceive ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName());
    TTransferHeading heading;
    heading.Title = Title(kind);
    heading.Protocol = ProtocolName(kind);
    heading.Files = names.join(QStringLiteral(", "));
    heading.OffersOneK = kind == TTransferKind::XmodemSend || kind == TTransferKind::YmodemSend;
    heading.OffersPacing = kind == TTransferKind::RawSend;
    heading.PaddingStays = kind == TTransferKind::XmodemReceive;
    const TTransferOptions options = FHooks.Options();
    auto* dialog = new TTransferDialog(FPlaces.Window, heading, options.OneK, options.Pacing);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->OnCancel = [this] {
        if (Running()) {
            FEndedBy = QStringLiteral("キャンセルしました");
            FTransfer->Cancel();
        }
    };
    dialog->OnOneKChanged = [this](bool oneK) {
        if (FBlockSender)
            FBlockSender->SetOneK(oneK);
        TTransferOptions kept = FHooks.Options();
        kept.OneK = oneK;
        FHooks.SetOptions(kept);
    };
    dialog->OnPacingChanged = [this](RawPacing pacing) {
        if (FRawSender)
            FRawSender->SetPacing(pacing);
        TTransferOptions kept = FHooks.Options();
        kept.Pacing = pacing;
        FHooks.SetOptions(kept);
    };
    FDialog = dialog;
    dialog->show();
}

void TTransferControl::OnEvent(const TransferEvent& event)
{
    using Kind = TransferEvent::Kind;
    switch (event.What) {
    case Kind::FileStarted:
        FRate.Reset();
        FRate.Add(FClock.elapsed(), FTransfer->Engine().Progress().Bytes);
        ShowProgressNow();
        break;
    case Kind::Progress:
        ShowProgress();
        break;
    case Kind::NameReplaced:
        FNamesReplaced << QStringLiteral("%1 → %2").arg(event.Detail, event.Name);
        break;
    case Kind::FileDone:
        FEndUnanswered = FEndUnanswered || event.EndUnanswered;
        FFilesDone << event.Name;
        FBytesDone += FTransfer->Engine().Progress().Bytes;
        break;
    case Kind::Done:
        FEndUnanswered = FEndUnanswered || event.EndUnanswered;
        Finish(event);
        break;
    case Kind::Failed:
        Finish(event);
        break;
    }
}

void TTransferControl::ShowProgress()
{
    const TransferProgress& progress = FTransfer->Engine().Progress();
    const qint64 now = FClock.elapsed();
    FRate.Add(now, progress.Bytes);
    if (!FDialog)
        return;
    const qint64 due = FProgressShownMs < 0 ? now : FProgressShownMs + kProgressShowMs;
    if (now >= due || progress.Bytes == progress.Total) {
        ShowProgressNow();
        return;
    }
    if (!FProgressDue.isActive())
        FProgressDue.start(int(due - now));
}

void TTransferControl::ShowProgressNow()
{
    FProgressDue.stop();
    if (!FDialog || !FTransfer)
        return;
    const TransferProgress& progress = FTransfer->Engine().Progress();
    FProgressShownMs = FClock.elapsed();
    FDialog->ShowVariant(Variant());
    FDialog->ShowProgress(progress, FRate.BytesPerSecond(), FRate.SecondsLeft(progress.Total));
}

// Known once the first block has gone: until then the receiver has not chosen.
QString TTransferControl::Variant() const
{
    const TransferProgress& progress = FTransfer->Engine().Progress();
    if (progress.Blocks == 0 && progress.Bytes == 0)
        return {};
    if (FBlockSender) {
        if (!FBlockSender->UsesCrc())
            return QStringLiteral("チェックサム");
        return FBlockSender->OneK() ? QStringLiteral("CRC-16, 1K") : QStringLiteral("CRC-16");
    }
    if (FBlockReceiver)
        return FBlockReceiver->UsesCrc() ? QStringLiteral("CRC-16") : QStringLiteral("チェックサム");
    return {};
}

void TTransferControl::Finish(const TransferEvent& event)
{
    const bool done = event.What == TransferEvent::Kind::Done;
    FProgressDue.stop();
    if (FDialog) {
        FDialog->OnCancel = nullptr;
        FDialog->close();
    }
    FDialog = nullptr;
    FHooks.HoldSending(false);
    EnableCommands(true);
    const QString title = Title(FKind);
    if (done) {
        FHooks.PaneLine(QStringLiteral("--- %1を終えました ---").arg(title));
        FHooks.ShowNotice(SuccessText());
    } else if (!FEndedBy.isEmpty() || event.Cause == TransferCause::UserCancelled) {
        const QString why = FEndedBy.isEmpty() ? QStringLiteral("キャンセルしました") : FEndedBy;
        FHooks.PaneLine(QStringLiteral("--- %1を中止しました ---").arg(title));
        FHooks.ShowNotice(QStringLiteral("%1を中止しました: %2").arg(title, why));
    } else {
        FHooks.PaneLine(QStringLiteral("--- %1は失敗しました ---").arg(title));
        ReportFailure(event);
    }
    // The transfer is dropped from the event loop (this runs inside its own handler),
    // once it no longer takes the far side's tail (OnReleased).
    QTimer::singleShot(0, this, [this] {
        if (FTransfer && FTransfer->Released())
            Discard();
    });
}

QString TTransferControl::SuccessText() const
{
    const QString title = Title(FKind);
    QString text;
    if (FKind == TTransferKind::YmodemReceive)
        text = FFilesDone.isEmpty() ? QStringLiteral("%1: 相手はファイルを送りませんでした").arg(title)
                                    : QStringLiteral("%1: %2 を受信しました(%3)")
                                          .arg(title, FFilesDone.join(QStringLiteral(", ")), QDir::toNativeSeparators(FFolder->Path()));
    else if (IsReceive(FKind))
        text = QStringLiteral("%1: %2 を受信しました(%3)").arg(title, FFilesDone.join(QStringLiteral(", ")), Bytes(FBytesDone));
    else
        text = QStringLiteral("%1: %2 を送信しました(%3)").arg(title, FFilesDone.join(QStringLiteral(", ")), Bytes(FBytesDone));
    if (FEndUnanswered)
        text += QStringLiteral(" 相手は終了の確認を返しませんでした");
    if (!FNamesReplaced.isEmpty())
        text += QStringLiteral(" 使えない名前を置き換えました: %1").arg(FNamesReplaced.join(QStringLiteral(", ")));
    return text;
}

void TTransferControl::ReportFailure(const TransferEvent& event)
{
    const TFailureText failure = FailureText(event, FTiming, IsReceive(FKind));
    QString detail = failure.Remedy;
    if (FFolder && !FFolder->LastPartial().isEmpty() && FFilesDone.size() < FFolder->Created()) {
        detail += QStringLiteral("\n途中まで受信したデータは、未完成のファイル名で残っています: %1")
                      .arg(QDir::toNativeSeparators(QDir(FFolder->Path()).filePath(FFolder->LastPartial())));
    }
    if (!FNamesReplaced.isEmpty())
        detail += QStringLiteral("\n使えない名前を置き換えました: %1").arg(FNamesReplaced.join(QStringLiteral(", ")));
    qCWarning(lcUi, "%s failed: %s (block %d)", qUtf8Printable(Title(FKind)), CauseName(event.Cause), event.Block);
    // The notice of an earlier transfer would tell of a success while this one failed.
    FHooks.ShowNotice(QStringLiteral("%1に失敗しました: %2").arg(Title(FKind), failure.Cause));
    ShowError(QStringLiteral("%1に失敗しました。%2").arg(Title(FKind), failure.Cause), detail);
}

void TTransferControl::EndForPort(const QString& why)
{
    if (!Running())
        return;
    FEndedBy = why;
    // A device that is gone takes nothing: no far side to wait for.
    if (FPort.DeviceLost())
        FTransfer->Cancel();
    else
        FTransfer->CancelBeforeClose(kCloseWaitMs);
    LetOutputLeave();
}

// The port closes next, and closing drops what is still queued: the cancel would never
// reach the other side, which then waits out its own time-outs. So the queue is given
// the time its bytes take on the line, plus a margin, within a bound that keeps 切断 and
// 終了 prompt even when flow control holds the line (a raw send tells the other side
// nothing, so its queue is not waited for). What is dropped after all was never written
// and leaves the TX count. Only the transmit worker is waited for: no event is handled
// meanwhile, so nothing else can run in the middle of closing.
void TTransferControl::LetOutputLeave()
{
    if (!FPort.IsOpen() || FPort.DeviceLost())
        return;
    const int pending = FPort.TransPending();
    if (pending == 0)
        return;
    const qint64 lineMs = qint64(pending) * kBitsPerByteOnTheLine * 1000 / std::max(FPort.BitRate(), 1);
    const qint64 limitMs = FKind == TTransferKind::RawSend ? 0 : std::min(kLeaveMarginMs + lineMs, kLeaveLimitMs);
    QElapsedTimer waited;
    waited.start();
    while (FPort.TransPending() > 0 && waited.elapsed() < limitMs)
        QThread::msleep(1);
    if (const int unsent = FPort.TransPending(); unsent > 0) {
        qCWarning(lcUi, "%d bytes of the transfer were still queued after %lld ms and are dropped unsent", unsent,
                  waited.elapsed());
        FHooks.Sent(-unsent);
        return;
    }
    // Written is not yet read: a pseudo-terminal (a virtual device, a relay) hands the
    // bytes to its other end from a kernel worker, and the purge of closing discards
    // what that worker has not moved yet. A real port's write returned once sent.
    if (limitMs > 0)
        QThread::msleep(kFarEndSettleMs);
}

void TTransferControl::EnableCommands(bool on)
{
    for (QAction* command : FCommands)
        command->setEnabled(on);
}

void TTransferControl::Discard()
{
    FRawSender = nullptr;
    FBlockSender = nullptr;
    FBlockReceiver = nullptr;
    FTransfer.reset();
    FFolder.reset();  // after the engine that writes into it
}

void TTransferControl::ShowError(const QString& text, const QString& detail)
{
    ShowMessageBox(FPlaces.Window, TMessageKind::Error, QStringLiteral("エラー"), text, detail);
}
