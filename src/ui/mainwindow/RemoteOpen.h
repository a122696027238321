// Opening a remote port without freezing the window: connecting and negotiating (up to
// NetOpenOptions::OpenLimit, 5 s) run on a thread of their own; the outcome comes back to
// the user-interface thread and is handed to the remote-aware driver, so the port
// component's own Open then takes the connected device (or raises the failure with its
// cause and remedy) at once, and every local port opens exactly as before.
//
// One attempt at a time. Cancel ends it within NetOpenOptions' CancelCheckInterval (a
// name lookup the system is still doing runs to its end on the attempt's thread, and its
// outcome is dropped).
//
// Thread: user-interface thread only (the attempt's thread touches only the driver and
// its own state). Ownership: a child of the connection part; it shares the driver with
// the port. Destroying it cancels the attempt and waits for its thread.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/net/RemoteAddress.h"

class RemoteAwareCommDriver;
class TCommX;

class TRemoteOpen : public QObject {
public:
    TRemoteOpen(std::shared_ptr<RemoteAwareCommDriver> driver, QObject* parent);
    ~TRemoteOpen() override;

    // The address COM<portNo> has in the driver's table; none for a local port.
    std::optional<RemoteAddress> AddressOf(int portNo) const;

    // Starts connecting to COM<portNo>'s address (ending an attempt still running, as
    // Cancel does). When the attempt ends, its outcome waits in the driver and
    // `settled` runs (on this thread, from the event loop), unless cancelled before.
    void Start(int portNo, std::function<void()> settled);
    // Ends the running attempt (its connection, if any, closed; `settled` does not run)
    // and drops an outcome not taken yet.
    void Cancel();
    bool Running() const { return FAttempt != nullptr; }
    // True when an attempt for COM<portNo> has ended and its outcome waits to be taken.
    bool Settled(int portNo) const { return FSettledPortNo == portNo && portNo > 0; }

    // port.Open() with the waiting outcome (or, with none, the driver's own open); the
    // outcome is gone afterwards, taken or not. Raises what Open raises.
    void OpenPort(TCommX& port);

private:
    struct Attempt;
    void Settle(const std::shared_ptr<Attempt>& attempt);
    void JoinThread();

    std::shared_ptr<RemoteAwareCommDriver> FDriver;
    std::shared_ptr<Attempt> FAttempt;  // the running attempt; null when none
    std::thread FThread;                // the latest attempt's thread, joined before the next
    std::function<void()> FSettled;
    int FSettledPortNo = 0;
};
