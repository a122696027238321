#include "serial/CommReceiveThread.h"

void TCommReceiveThread::Execute()
{
    CommShared& shared = Shared();
    for (;;) {
        uint32_t mask = 0;
        const bool reported = shared.Device->WaitEvent(mask);
        if (shared.ReceiveTerminated)
            break;
        if (!reported) {
            // The device can report nothing more: say so once, then sleep until Close
            // ends the thread rather than spin on a wait that fails at once.
            shared.DeviceLost = true;
            shared.Notify(CommNotice::DeviceLost, 0, CommSource::ReceiveThread);
            shared.WaitForReceiveTermination();
            break;
        }
        shared.ReportLineErrors(CommSource::ReceiveThread);
        if (mask & EV_BREAK)
            shared.Notify(CommNotice::Break, mask, CommSource::ReceiveThread);
        if (mask & EV_RXCHAR)
            shared.Notify(CommNotice::Receive, 0, CommSource::ReceiveThread);
        if (shared.ReceiveTerminated)
            break;
    }
    shared.Device->SetMask(0);
    SleepMs(TailPauseMs);
}
