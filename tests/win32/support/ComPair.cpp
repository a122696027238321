/*
 * Finds the wired ports through the environment and plays the device on the far one. A peer opens
 * and sets up its port in the constructor; Send, Receive and Drain then share that one device and
 * do nothing when the open failed. Since a read may return empty, Receive keeps asking until its
 * count or deadline is reached.
 */
#include "support/ComPair.h"

#include <QThread>
#include <windows.h>

std::optional<ComPairPorts> TestComPair()
{
    bool deviceOk = false;
    bool peerOk = false;
    const int device = qEnvironmentVariableIntValue("WIRLEX_TEST_COM_DEVICE", &deviceOk);
    const int peer = qEnvironmentVariableIntValue("WIRLEX_TEST_COM_PEER", &peerOk);
    // Unset, non-numeric, zero and negative values all mean there is no pair.
    if (!deviceOk || !peerOk || device <= 0 || peer <= 0)
        return std::nullopt;
    return ComPairPorts{device, peer};
}

bool RunningUnderWine()
{
    // Wine's ntdll exports wine_get_version, Windows's own does not. The module is already loaded
    // in the process, so no reference is taken or released.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

ComPeer::ComPeer(int portNo) : FDevice(DefaultCommDriver()->Open(portNo))
{
    if (!FDevice)
        return;
    CommDcb dcb;
    // Read first so that fields not set below keep the driver's values; Flags is replaced whole,
    // which leaves handshaking off.
    FDevice->GetState(dcb);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.Flags = DcbBinary | (DTR_CONTROL_ENABLE << DcbDtrControlShift) | (RTS_CONTROL_ENABLE << DcbRtsControlShift);
    FDevice->SetState(dcb);
    CommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = MAXDWORD;  // a read takes what is queued and returns
    // A stuck write ends after five seconds, so Send returns false instead of hanging.
    timeouts.WriteTotalTimeoutConstant = 5000;
    FDevice->SetTimeouts(timeouts);
}

bool ComPeer::Send(const QByteArray& bytes)
{
    if (!FDevice)
        return false;
    const IoResult result = FDevice->Write(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    return result.Status == IoStatus::Done && result.Count == std::size_t(bytes.size());
}

QByteArray ComPeer::Receive(std::size_t count, std::chrono::milliseconds timeout)
{
    QByteArray received;
    if (!FDevice)
        return received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::size_t(received.size()) < count && std::chrono::steady_clock::now() < deadline) {
        // Asks only for what is missing: with 3 of 4 bytes in, one more. Declared before the read,
        // so the buffer outlives it.
        QByteArray chunk(qsizetype(count - received.size()), '\0');
        auto read = FDevice->StartRead(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size());
        if (!read)
            break;
        IoResult result = read->Poll();
        while (result.Status == IoStatus::Pending && std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(2);  // polling a read that completes at once; no event to wait on
            result = read->Poll();
        }
        // A read still pending at the deadline also ends here; the bytes gathered so far are
        // returned.
        if (result.Status != IoStatus::Done)
            break;
        received += chunk.left(qsizetype(result.Count));
        if (result.Count == 0)
            QThread::msleep(2);  // nothing queued yet: poll the line again shortly
    }
    return received;
}

void ComPeer::Drain()
{
    if (FDevice)
        FDevice->Purge(PURGE_RXCLEAR | PURGE_RXABORT);
}
