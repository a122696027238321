// Runs a transfer engine over an open serial port: what the port receives goes to the
// engine (not to the port's previous OnReceive), the engine's bytes go out through
// Write, and a timer calls the engine when its time comes or when the bytes it waits
// on have left (TransPending() reaches 0).
//
// The user-interface thread only, like the port. While it runs it owns the port's
// OnReceive, and after the end for as long as the engine takes the far side's tail
// (InTail: the rest of a block, the answers, a cancel told again), at most a few
// seconds; bytes that are no part of the tail go to OnUnclaimed. It gives the previous
// handler back from the event loop once that is over (bytes arriving before that are
// passed to it; OnReleased says so), or when it is destroyed. Events reach OnEvent in order, from the port's events and the timer; a
// handler may call Cancel() (not delete this object: do that later, from the event
// loop). A Write that fails (the port was closed or lost its device) ends the transfer
// with PortClosed.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

#include "serial/CommX.h"
#include "transfer/TransferEngine.h"

namespace transfer {

class PortTransfer {
public:
    PortTransfer(TCustomCommX& port, std::unique_ptr<TransferEngine> engine);
    // Stops without telling the other side (call Cancel() first to tell it).
    ~PortTransfer();
    PortTransfer(const PortTransfer&) = delete;
    PortTransfer& operator=(const PortTransfer&) = delete;

    void Start();
    // Cancels from our side: CAN CAN goes out (for the block protocols) and the
    // transfer ends at once; the tail tells the far side again on its next turns.
    void Cancel();
    // Cancel() for a port about to close, when no tail can follow: waits, reading the
    // port itself (no events are processed), until the far side had its turn and heard
    // the cancel again, or went quiet, and our bytes have left; at most `maxWaitMs`.
    void CancelBeforeClose(int maxWaitMs);
    bool Finished() const { return FEngine->Finished(); }
    // The port's OnReceive is no longer needed (the tail is over or there was none).
    bool Released() const { return FReleased; }
    const TransferEngine& Engine() const { return *FEngine; }

    std::function<void(const TransferEvent&)> OnEvent;
    // Every byte read from the port for the engine, as read (a capture records them),
    // and the number of bytes the port took for the other side; both optional.
    std::function<void(const QByteArray&)> OnArrived;
    std::function<void(int)> OnSent;
    // Bytes read after the end that are no part of the transfer's tail (the far side's
    // own text): what the port's previous handler would have shown. Optional.
    std::function<void(const QByteArray&)> OnUnclaimed;
    // The tail is over: the object may be deleted from the event loop. Optional.
    std::function<void()> OnReleased;

private:
    qint64 Now() const { return FClock.elapsed(); }
    void OnPortReceive(TCustomCommX* sender, int size);
    // The engine still wants received bytes: running, or taking its tail.
    bool TakesBytes() const { return !FEngine->Finished() || FEngine->InTail(); }
    void ReadIntoEngine(TCustomCommX* sender, int size);
    void PassOnUnclaimed();
    // Sends what the engine has, hands out its events, and sets the timer.
    void Step();
    void Flush();
    void OnTimer();
    void Release();
    void RestoreHandler();

    TCustomCommX& FPort;
    std::unique_ptr<TransferEngine> FEngine;
    TCommReceiveEvent FPreviousOnReceive;
    QElapsedTimer FClock;
    QTimer FTimer;
    bool FWaitingForDrain = false;
    bool FFlushing = false;
    bool FStepping = false;
    bool FReleased = false;
    bool FRestored = false;
};

}  // namespace transfer
