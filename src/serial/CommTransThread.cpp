#include "serial/CommTransThread.h"

#include "serial/CommX.h"

namespace {
// RTS is switched this long before the first byte of a batch, so the far end's receiver
// is ready when the data comes.
constexpr int kRtsLeadMs = 50;
}  // namespace

void TCommTransThread::Execute()
{
    CommShared& shared = Shared();
    TransQueue::Block block;
    for (;;) {
        bool batch = false;
        shared.Queue.WaitForWork();
        while (shared.Queue.TryTake(block)) {
            if (!StopWriting()) {
                if (!batch) {
                    batch = true;
                    BeginSend();
                }
                WriteBlock(block);
            }
            shared.CountOff(block.size());
        }
        if (batch)
            EndSend();
        if (shared.Queue.TerminationRequested())
            break;
    }
    SleepMs(TailPauseMs);
    // Blocks posted after the last look are counted off too, so no count is left behind.
    while (shared.Queue.TryTake(block))
        shared.CountOff(block.size());
}

bool TCommTransThread::StopWriting() const
{
    return Shared().Clearing.load() > 0 || Shared().Queue.TerminationRequested();
}

void TCommTransThread::WriteBlock(const TransQueue::Block& block)
{
    CommShared& shared = Shared();
    std::size_t position = 0;
    std::size_t remaining = block.size();
    while (remaining > 0) {
        {
            // A purge of ClearTrans and the decision to start a write never overlap; a
            // write that starts just after a purge is aborted by ClearTrans's next one.
            std::lock_guard lock(shared.WriteLock);
            if (StopWriting())
                return;
        }
        const IoResult result = shared.Device->Write(block.data() + position, remaining);
        switch (result.Status) {
        case IoStatus::Done:
            // A write cut short by the write time-out is complete; the rest is dropped.
            return;
        case IoStatus::Aborted:
            // The write was under way and ended badly: report, then resume from the
            // first unwritten byte unless a clear or termination is what ended it.
            shared.ReportLineErrors(CommSource::TransmitThread);
            if (result.Count >= remaining)
                return;
            position += result.Count;
            remaining -= result.Count;
            break;
        case IoStatus::Pending:  // not a write result; treated as the device refusing
        case IoStatus::Failed:
            // The device refused the write: report and give the block up.
            shared.ReportLineErrors(CommSource::TransmitThread);
            return;
        }
    }
}

void TCommTransThread::BeginSend()
{
    const auto flow = static_cast<TCommFlowCtrls>(Shared().FlowCtrl.load());
    if (flow != cfcHalfHigh && flow != cfcHalfLow)
        return;
    SleepMs(kRtsLeadMs);
    Shared().Device->Escape(flow == cfcHalfHigh ? CommEscape::SetRts : CommEscape::ClrRts);
    SleepMs(Shared().CharTime.load());
}

void TCommTransThread::EndSend()
{
    const auto flow = static_cast<TCommFlowCtrls>(Shared().FlowCtrl.load());
    if (flow != cfcHalfHigh && flow != cfcHalfLow)
        return;
    SleepMs(Shared().CharTime.load());
    Shared().Device->Escape(flow == cfcHalfHigh ? CommEscape::ClrRts : CommEscape::SetRts);
}
