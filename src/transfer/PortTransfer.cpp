#include "transfer/PortTransfer.h"

#include <QThread>

namespace transfer {

namespace {
// How often the port is asked whether the engine's bytes have left. Short, so a paced
// send keeps its gaps close to what was asked; only while bytes are on their way.
constexpr int DrainPollMs = 1;
}  // namespace

PortTransfer::PortTransfer(TCustomCommX& port, std::unique_ptr<TransferEngine> engine)
    : FPort(port), FEngine(std::move(engine))
{
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { OnTimer(); });
}

PortTransfer::~PortTransfer()
{
    FTimer.stop();
    RestoreHandler();
}

void PortTransfer::Start()
{
    FClock.start();
    FPreviousOnReceive = std::move(FPort.OnReceive);
    FPort.OnReceive = [this](TCustomCommX* sender, int size) { OnPortReceive(sender, size); };
    FEngine->Start(Now());
    // Bytes that came before the handler was ours raised their event already; the
    // other side may have sent its start request then and wait long for an answer.
    if (const int waiting = FPort.ReceiveCount(); waiting > 0)
        OnPortReceive(&FPort, waiting);
    Step();
}

void PortTransfer::Cancel()
{
    FEngine->Cancel(Now());
    Step();
}

void PortTransfer::CancelBeforeClose(int maxWaitMs)
{
    Cancel();
    QElapsedTimer waited;
    waited.start();
    while (!FReleased && FPort.IsOpen() && waited.elapsed() < maxWaitMs) {
        const bool drained = FPort.TransPending() == 0;
        if (drained && FWaitingForDrain) {
            FWaitingForDrain = false;
            FEngine->OutputDrained(Now());
        }
        if (drained && !FEngine->AwaitsPeerTurn())
            return;
        if (FPort.ReceiveCount() > 0)
            ReadIntoEngine(&FPort, 0);
        FEngine->Tick(Now());
        Step();
        QThread::msleep(2);
    }
}

void PortTransfer::OnPortReceive(TCustomCommX* sender, int size)
{
    if (FReleased) {
        // Bytes after the end, before the previous handler is back, are its own.
        if (FPreviousOnReceive)
            FPreviousOnReceive(sender, size);
        return;
    }
    ReadIntoEngine(sender, size);
    Step();
    // The tail ended in this read: what is still waiting belongs to the handler before.
    if (FReleased && FPreviousOnReceive)
        if (const int waiting = FPort.ReceiveCount(); waiting > 0)
            FPreviousOnReceive(sender, waiting);
}

void PortTransfer::ReadIntoEngine(TCustomCommX* sender, int size)
{
    // What is waiting now, not only what the event counted: bytes that arrived while
    // an earlier handler ran raise no event of their own.
    for (int waiting = std::max(size, FPort.ReceiveCount()); waiting > 0 && TakesBytes();
         waiting = FPort.ReceiveCount()) {
        QByteArray bytes(waiting, Qt::Uninitialized);
        const int n = sender->Read(bytes.data(), waiting);
        if (n <= 0)
            break;
        bytes.truncate(n);
        if (OnArrived)
            OnArrived(bytes);
        FEngine->Receive(bytes, Now());
        PassOnUnclaimed();
    }
}

void PortTransfer::PassOnUnclaimed()
{
    const QByteArray unclaimed = FEngine->TakeUnclaimed();
    if (!unclaimed.isEmpty() && OnUnclaimed)
        OnUnclaimed(unclaimed);
}

void PortTransfer::OnTimer()
{
    if (FWaitingForDrain && FPort.TransPending() == 0) {
        FWaitingForDrain = false;
        FEngine->OutputDrained(Now());
    }
    FEngine->Tick(Now());
    Step();
}

void PortTransfer::Flush()
{
    // Write may run the event loop while the port's queue is full; what the engine
    // says meanwhile is sent by this same loop, in order.
    if (FFlushing)
        return;
    FFlushing = true;
    for (QByteArray out = FEngine->TakeOutput(); !out.isEmpty(); out = FEngine->TakeOutput()) {
        if (!FPort.Write(out.constData(), static_cast<int>(out.size()))) {
            FEngine->PortFailed(Now());
            FEngine->TakeOutput();
            break;
        }
        if (OnSent)
            OnSent(static_cast<int>(out.size()));
        // The tail's quiet counts from the moment a cancel has left.
        if (FEngine->WaitsForDrain() || FEngine->Finished())
            FWaitingForDrain = true;
    }
    FFlushing = false;
}

void PortTransfer::Step()
{
    if (FStepping || FReleased)
        return;
    FStepping = true;
    Flush();
    for (const TransferEvent& event : FEngine->TakeEvents())
        if (OnEvent)
            OnEvent(event);
    FStepping = false;
    if (FEngine->Finished()) {
        Flush();  // the cancel bytes of a failure raised by an event handler
        for (const TransferEvent& event : FEngine->TakeEvents())
            if (OnEvent)
                OnEvent(event);
        if (!FEngine->InTail()) {
            Release();
            return;
        }
    }
    if (FWaitingForDrain) {
        FTimer.start(DrainPollMs);
        return;
    }
    const qint64 deadline = FEngine->NextDeadline();
    if (deadline < 0) {
        FTimer.stop();
        return;
    }
    FTimer.start(static_cast<int>(std::clamp<qint64>(deadline - Now(), 0, 60000)));
}

void PortTransfer::Release()
{
    if (FReleased)
        return;
    FReleased = true;
    FTimer.stop();
    FWaitingForDrain = false;
    if (OnReleased)
        OnReleased();
    // Not here: this may run inside our own OnReceive handler, which must not be
    // replaced while it runs.
    QTimer::singleShot(0, &FTimer, [this] { RestoreHandler(); });
}

void PortTransfer::RestoreHandler()
{
    if (FRestored || !FClock.isValid())
        return;
    FRestored = true;
    FPort.OnReceive = std::move(FPreviousOnReceive);
}

}  // namespace transfer
