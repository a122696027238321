// TCustomCommX: creation, Open and Close, the port's small operations and the handlers
// of the workers' notifications.
#include <QCoreApplication>
#include <exception>

#include "serial/CommXImpl.h"

namespace {
// EV_ERR has no branch of its own in the receive worker; it is there to wake it, since line errors
// are collected after each successful wait.
constexpr uint32_t kEventMask = EV_RXCHAR | EV_BREAK | EV_ERR;
constexpr int kAfterStartMs = 100;
constexpr int kBeforeStopMs = 100;
constexpr int kAfterCloseMs = 500;
}  // namespace

TCustomCommX::Impl::Impl(TCustomCommX* self, std::shared_ptr<CommDriver> driver)
    : Self(self), Driver(driver ? std::move(driver) : DefaultCommDriver())
{
    Channel = NotificationChannel::Create([this](const CommNotification& n) { Dispatch(n); });
}

void TCustomCommX::Impl::Fail(CommMessage message) const
{
    throw CommFailure(message, Language);
}

// Estimates the milliseconds one character takes, counting ten bits per character and adding 1 so
// that the integer division never rounds it down to nothing. At 9600 bit/s: 960 characters per
// second, 1000 / 960 = 1, result 2. At 300 bit/s: 30 per second, 33 + 1 = 34. A rate of 5 gives 0
// characters per second and returns false before the division by zero, leaving charTime untouched.
bool CharTimeFor(int bitRate, int& charTime)
{
    const int charsPerSecond = bitRate / 10;
    if (charsPerSecond == 0)
        return false;
    charTime = 1000 / charsPerSecond + 1;
    return true;
}

TCustomCommX::TCustomCommX(QObject*, std::shared_ptr<CommDriver> driver)
    : d(std::make_unique<Impl>(this, std::move(driver)))
{
}

TCustomCommX::~TCustomCommX()
{
    try {
        Close();
    } catch (...) {
        // A handler's failure during the last Close has nobody left to report to.
    }
    // Shut down before joining: a worker inside Notify waits for this thread to handle its report,
    // and this thread is about to block in the join.
    d->Channel->Shutdown();
    d->JoinAllWorkers();
}

uint32_t TCustomCommX::Handle() const
{
    return d->Handle;
}

void TCustomCommX::Open()
{
    if (d->IsOpen())
        d->Fail(CommMessage::AlreadyOpen);
    d->JoinFinishedWorkers();
    d->OpenDevice();
    try {
        d->ApplyAllSettings();
        d->Shared->Device->SetMask(kEventMask);
        d->StartThreads();
    } catch (...) {
        // Close also copes with a half-finished Open, because StopThreads and ClearTrans check
        // which workers exist.
        Close();
        throw;
    }
}

void TCustomCommX::Impl::OpenDevice()
{
    std::shared_ptr<CommDevice> device = Driver ? Driver->Open(PortNo) : nullptr;
    if (!device)
        Fail(CommMessage::CannotOpen);
    ++LastSession;
    Shared = std::make_shared<CommShared>(std::move(device), Channel, LastSession);
    // The handle is the session number cut to 32 bits, not a system handle. A session ending in
    // 0xFFFFFFFF would read as closed, so it becomes 1.
    Handle = static_cast<uint32_t>(LastSession);
    if (Handle == INVALID_HANDLE_VALUE)
        Handle = 1;
    Shared->FlowCtrl = FlowCtrl;
}

void TCustomCommX::Impl::ApplyAllSettings()
{
    ApplyBufferSizes();
    Shared->Device->Purge(PURGE_TXABORT | PURGE_TXCLEAR);
    Shared->Device->Purge(PURGE_RXABORT | PURGE_RXCLEAR);
    // Dcb is read before the line settings are applied, since each of those sends the component's
    // whole copy of the line state.
    Shared->Device->GetState(Dcb);
    ApplyBitRate();
    ApplyCharSize();
    ApplyParityBit();
    ApplyStopBit();
    ApplyFlowCtrl();
    ApplyTimeouts();
    ApplyXonChar();
    ApplyXoffChar();
}

void TCustomCommX::Impl::StartThreads()
{
    int charTime = 0;
    if (!CharTimeFor(BitRate, charTime))
        Fail(CommMessage::TransThread);
    // Stored before the transmit worker starts, because BeginSend and EndSend read it for their
    // pauses.
    Shared->CharTime = charTime;
    try {
        auto thread = std::make_unique<TCommTransThread>(Shared);
        thread->Start();
        // The member is set only after Start succeeds, so a non-null pointer means a started
        // thread that must be told to stop.
        TransThread = std::move(thread);
    } catch (const std::exception&) {
        Fail(CommMessage::TransThread);
    }
    try {
        auto thread = std::make_unique<TCommReceiveThread>(Shared);
        thread->Start();
        ReceiveThread = std::move(thread);
    } catch (const std::exception&) {
        Fail(CommMessage::ReceiveThread);
    }
    SleepMs(kAfterStartMs);
}

void TCustomCommX::Close()
{
    if (!d->IsOpen())
        return;
    SetDtr(false);
    SetRts(false);
    // ClearTrans may run an OnError handler; if that raises, the port is still closed
    // completely and the handler's exception goes on afterwards.
    std::exception_ptr handlerFailure;
    try {
        ClearTrans();
    } catch (...) {
        handlerFailure = std::current_exception();
    }
    ClearReceive();
    SleepMs(kBeforeStopMs);
    d->StopThreads();
    // Gives the workers time for their 100 ms tail pause, so that the join below normally finds
    // them finished. One that is still running stays in Retired until the next Open or
    // destruction.
    SleepMs(kAfterCloseMs);
    d->JoinFinishedWorkers();
    if (handlerFailure)
        std::rethrow_exception(handlerFailure);
}

// Detaches the session first, so IsOpen is false and Dispatch drops late reports. Termination is
// requested before the device is closed; otherwise the receive worker would take its failed wait
// for a lost device. The local pointer keeps the session alive until the end of this method.
void TCustomCommX::Impl::StopThreads()
{
    std::shared_ptr<CommShared> session = std::move(Shared);
    Handle = INVALID_HANDLE_VALUE;
    if (TransThread)
        session->Queue.RequestTermination();
    if (ReceiveThread)
        session->RequestReceiveTermination();
    // What the old workers still report fires nothing, and must not hold them up.
    Channel->Cancel(session->Session);
    session->Device->Close();
    if (TransThread)
        Retired.push_back(std::move(TransThread));
    if (ReceiveThread)
        Retired.push_back(std::move(ReceiveThread));
}

void TCustomCommX::Impl::JoinFinishedWorkers()
{
    // Erasing destroys the worker, which joins its thread; picking only finished ones keeps this
    // from blocking.
    std::erase_if(Retired, [](const std::unique_ptr<CommWorker>& worker) { return worker->Finished(); });
}

void TCustomCommX::Impl::JoinAllWorkers()
{
    Retired.clear();  // each worker joins as it goes
}

void TCustomCommX::ClearTrans()
{
    if (!d->IsOpen())
        return;
    // A handler run by Drain may close the port and empty d->Shared; this copy keeps the session
    // valid for the rest of the loop.
    std::shared_ptr<CommShared> session = d->Shared;
    // Without a transmit worker, as when Open fails before starting it, nobody would count blocks
    // off, so one purge is enough.
    if (!d->TransThread) {
        session->Device->Purge(PURGE_TXABORT | PURGE_TXCLEAR);
        return;
    }
    // While Clearing is above zero the worker discards queued blocks instead of writing them. A
    // counter lets nested calls overlap, and the destructor lowers it even when a handler throws
    // out of Drain.
    struct ClearingScope {
        CommShared& Session;
        explicit ClearingScope(CommShared& s) : Session(s) { ++Session.Clearing; }
        ~ClearingScope() { --Session.Clearing; }
    } clearing(*session);
    for (;;) {
        {
            std::lock_guard lock(session->WriteLock);
            session->Device->Purge(PURGE_TXABORT | PURGE_TXCLEAR);
        }
        // No application events here; only the transmit worker's own reports get
        // through, so a worker waiting to report an error cannot stall this loop. When
        // this runs inside the handler of such a report, that worker is let go on.
        d->Channel->ReleaseRunning(CommSource::TransmitThread);
        d->Channel->Drain(CommSource::TransmitThread);
        SleepMs(1);
        // WriteLock was released above, which keeps the rule that the two locks are never held
        // together.
        std::lock_guard lock(session->CountLock);
        if (session->PendingBytes == 0)
            break;
    }
}

void TCustomCommX::ClearReceive()
{
    if (d->IsOpen())
        d->Shared->Device->Purge(PURGE_RXABORT | PURGE_RXCLEAR);
}

int TCustomCommX::TransPending()
{
    if (!d->IsOpen())
        return 0;
    std::lock_guard lock(d->Shared->CountLock);
    return d->Shared->PendingBytes;
}

int TCustomCommX::ReceiveCount()
{
    if (!d->IsOpen())
        return 0;
    uint32_t errors = 0;
    uint32_t inQueue = 0;
    if (!d->Shared->Device->ClearError(errors, inQueue))
        return 0;
    return static_cast<int>(inQueue);
}

void TCustomCommX::SetRts(bool Value)
{
    if (d->IsOpen())
        d->Shared->Device->Escape(Value ? CommEscape::SetRts : CommEscape::ClrRts);
}

void TCustomCommX::SetDtr(bool Value)
{
    if (d->IsOpen())
        d->Shared->Device->Escape(Value ? CommEscape::SetDtr : CommEscape::ClrDtr);
}

// One turn of a wait on the user-interface thread: it runs application events and the workers'
// reports, so handlers may have closed the port by the time it returns. The sleep keeps the
// caller's loop from spinning.
void TCustomCommX::Impl::WaitStep()
{
    QCoreApplication::processEvents();
    Channel->Drain();
    SleepMs(1);
}

void TCustomCommX::Impl::Dispatch(const CommNotification& notification)
{
    // A report of a closed session (the port closed, perhaps reopened) fires nothing.
    if (!Shared || notification.Session != Shared->Session)
        return;
    switch (notification.Notice) {
    case CommNotice::Receive:
        DoReceive();
        break;
    case CommNotice::Break:
        DoBreak();
        break;
    case CommNotice::Error:
        DoError(static_cast<int>(notification.Param));
        break;
    }
}

void TCustomCommX::Impl::DoReceive()
{
    if (!IsOpen() || !Self->OnReceive)
        return;
    // The count is taken now, not when the report was sent. If an earlier handler has already read
    // those bytes it is 0, and no event fires.
    const int count = Self->ReceiveCount();
    if (count > 0)
        Self->OnReceive(Self, count);
}

void TCustomCommX::Impl::DoBreak()
{
    if (IsOpen() && Self->OnBreak)
        Self->OnBreak(Self);
}

void TCustomCommX::Impl::DoError(int errorState)
{
    if (IsOpen() && Self->OnError)
        Self->OnError(Self, errorState);
}

// Calls DoError directly instead of going through the channel, as this already runs on the
// user-interface thread. The mask keeps only the reported bits: errors of 0x18 give 0x08, while
// 0x10 alone raises nothing.
void TCustomCommX::Impl::ReportReadErrors()
{
    if (!IsOpen())
        return;
    uint32_t errors = 0;
    uint32_t inQueue = 0;
    Shared->Device->ClearError(errors, inQueue);
    if (const uint32_t lineErrors = errors & kReportedLineErrors)
        DoError(static_cast<int>(lineErrors));
}
