// TCustomCommX: the transmit and receive paths as the user-interface thread sees them.
#include <algorithm>
#include <new>

#include "serial/CommXImpl.h"

bool TCustomCommX::Write(const void* Buffer, int Count)
{
    if (Count == 0)
        return true;
    if (Count < 0 || !Buffer)
        return false;
    const std::shared_ptr<CommShared> session = d->Shared;
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    int remaining = Count;
    while (remaining > 0) {
        // Event handlers run inside the wait below; one may close (or close and reopen)
        // the port, which ends this Write: the rest never goes to another session.
        if (!d->IsCurrent(session) || !d->TransThread)
            return false;
        int blocks = 0;
        {
            std::lock_guard lock(session->CountLock);
            blocks = session->PendingBlocks;
        }
        if (blocks >= kMaxBlocksInFlight) {
            // Called from the handler of a transmit error, the worker that reported it
            // must go on to free a slot.
            d->Channel->ReleaseRunning(CommSource::TransmitThread);
            d->WaitStep();
            continue;
        }
        // A block length below 1 would never advance; such a BufLenTrans sends bytes
        // one block each.
        const int length = std::min(remaining, std::max(1, d->BufLenTrans));
        try {
            TransQueue::Block block(bytes, bytes + length);
            {
                std::lock_guard lock(session->CountLock);
                session->PendingBytes += length;
                ++session->PendingBlocks;
            }
            try {
                session->Queue.Post(std::move(block));
            } catch (const std::bad_alloc&) {
                session->CountOff(static_cast<std::size_t>(length));
            }
        } catch (const std::bad_alloc&) {
            // No memory for this block: it is skipped, the rest still goes.
        }
        bytes += length;
        remaining -= length;
    }
    return true;
}

bool TCustomCommX::SendByte(uint8_t Value)
{
    return Write(&Value, 1);
}

bool TCustomCommX::SendString(const QByteArray& S)
{
    if (S.isEmpty())
        return true;
    return Write(S.constData(), static_cast<int>(S.size()));
}

int TCustomCommX::Read(void* Buffer, int Count)
{
    if (!d->IsOpen() || !d->ReceiveThread || !Buffer || Count < 0)
        return -1;
    const std::shared_ptr<CommShared> session = d->Shared;
    // Each call has its own pending read, so a Read started by a handler that runs
    // inside this one's wait does not disturb it.
    std::unique_ptr<CommPendingRead> read =
        session->Device->StartRead(static_cast<uint8_t*>(Buffer), static_cast<std::size_t>(Count));
    if (!read) {
        d->ReportReadErrors();
        return -1;
    }
    for (;;) {
        const IoResult result = read->Poll();
        if (result.Status == IoStatus::Done)
            return static_cast<int>(result.Count);
        if (result.Status != IoStatus::Pending) {
            d->ReportReadErrors();
            return -1;
        }
        d->WaitStep();
        if (!d->IsCurrent(session) || !d->ReceiveThread)
            return -1;
    }
}

int TCustomCommX::ReadByte()
{
    uint8_t byte = 0;
    if (Read(&byte, 1) != 1)
        return -1;
    return byte;
}
