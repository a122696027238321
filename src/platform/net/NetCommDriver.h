// Remote serial ports: a device served over TCP, by a server that speaks telnet with
// COM-PORT-OPTION (rfc2217://) or one that carries only the bytes (tcp://), used
// through the same CommDevice promises as a local port (see CommDriver.h).
//
// Opening connects without blocking beyond NetOpenOptions::OpenLimit in all (the name
// lookup is the system's and has its own time-outs), then, for rfc2217://, negotiates
// BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION, asks for line-state and modem-state
// notifications, and raises DTR and RTS (as the server's open of its port did), waiting
// up to AnswerLimit to learn whether the server answers those; so the first line-state
// record, set from whichever thread opens the component, does not wait for a server
// that never does. A failure names its cause (OpenFailure.h): host not found, connection
// refused, timed out, not speaking RFC 2217 (no agreement within NegotiationLimit), or
// the server closed at once: its words, which are kept, tell a port held by another
// client from a device behind it that would not open; no words at all is a cause too.
//
// The device, rfc2217://:
//   - SetState sends SET-BAUDRATE, -DATASIZE, -PARITY, -STOPSIZE and SET-CONTROL (flow
//     control, DTR, RTS) for what changed (ComPortLine.h) and waits up to AnswerLimit
//     for the server's answers. An answer with another value than asked (rate, size,
//     parity, stop bits) refuses the record. A command the server never answers is
//     logged to wirlex.platform once and not waited for again on that connection
//     (SET-CONTROL per line it sets: flow, break, DTR, RTS, inbound flow).
//   - Escape switches DTR and RTS, SetBreak the break state, with SET-CONTROL.
//   - Purge sends PURGE-DATA for the cleared directions and drops our unsent output.
//   - NOTIFY-LINESTATE parity, framing and overrun errors become CE_RXPARITY, CE_FRAME
//     and CE_OVERRUN with EV_ERR; its break bit becomes EV_BREAK. NOTIFY-MODEMSTATE is
//     kept (ModemState). FLOWCONTROL-SUSPEND holds our data until RESUME.
// The device, tcp://: bytes only; the line-state record is kept but never sent, so the
// settings stay as the server has them; Escape does nothing and succeeds.
//
// Input, events, reads and time-outs behave as on a local port: one I/O thread per
// device reads into a bounded queue (it stops reading when the queue is full, so TCP
// holds the rest back), and it is the only one that touches the socket; writers queue
// encoded bytes and wait until the socket took them. A write completes when its bytes
// are in the socket, within the write time-out (Done with the count sent when it
// passes). A closed or reset connection is a lost device: waits return false, writes
// fail, bytes already queued can still be read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/CommDriver.h"
#include "platform/net/RemoteAddress.h"

struct NetOpenOptions {
    // Resolving, connecting and negotiating, all together.
    std::chrono::milliseconds OpenLimit{5000};
    // From connected to the server's agreement to COM-PORT-OPTION (within OpenLimit).
    std::chrono::milliseconds NegotiationLimit{2000};
    // How long tcp:// waits after connecting for a server that closes at once.
    std::chrono::milliseconds RawSettle{200};
    // How long a command waits for the server's answer before going on without it.
    std::chrono::milliseconds AnswerLimit{500};
    // Host name to numeric addresses; empty means not found. Unset: the system's
    // resolver. Tests replace it so that no name lookup leaves the machine.
    std::function<std::vector<std::string>(const std::string& host)> Resolve;
    // Asked while connecting and negotiating (from the opening thread, at least every
    // CancelCheckInterval); true ends the open at once as failed (Cause Other). Unset:
    // never. The name lookup itself is not interrupted.
    std::function<bool()> Cancelled;
};

constexpr std::chrono::milliseconds CancelCheckInterval{50};

class NetCommDevice : public CommDevice {
public:
    // Break on the server's line (rfc2217:// only; false otherwise or when gone).
    virtual bool SetBreak(bool on) = 0;
    // The last NOTIFY-MODEMSTATE bits (ComPort::Modem*); 0 before any.
    virtual uint8_t ModemState() = 0;
    // True when the server asked us to stop sending (FLOWCONTROL-SUSPEND).
    virtual bool Suspended() = 0;
};

// Connects to `address`. nullptr on failure, with `failure` telling why; failures are
// logged to wirlex.platform. Blocks the calling thread up to options.OpenLimit.
std::shared_ptr<NetCommDevice> OpenNetCommDevice(const RemoteAddress& address, const NetOpenOptions& options,
                                                 OpenFailure& failure);

// The driver that gives a port number to the network when it has a remote address and
// to the local driver otherwise, so a local port behaves exactly as before. `lookup` is
// asked on every open (from the thread that opens; it must be safe there).
//
// A caller that must not block for a remote open (the user-interface thread) connects
// on a thread of its own with OpenNetCommDevice(RemoteAddressOf(n), Options()) and hands
// the outcome over; the next open of that number takes it instead of connecting.
// Every member may be called from any thread.
class RemoteAwareCommDriver final : public CommDriver {
public:
    using Lookup = std::function<std::optional<RemoteAddress>(int portNo)>;

    RemoteAwareCommDriver(std::shared_ptr<CommDriver> local, Lookup lookup, NetOpenOptions options = {});
    ~RemoteAwareCommDriver() override;

    std::shared_ptr<CommDevice> Open(int portNo) override;
    std::shared_ptr<CommDevice> OpenExplained(int portNo, OpenFailure& failure) override;

    // The address COM<portNo> opens on the network; none for a local port.
    std::optional<RemoteAddress> RemoteAddressOf(int portNo) const;
    const NetOpenOptions& Options() const { return FOptions; }

    // The next open of COM<portNo> returns `device` (or, when null, fails with
    // `failure`) without connecting. An outcome handed over before and not taken is
    // dropped (its device closed). An open of another number drops it too.
    void HandOver(int portNo, std::shared_ptr<CommDevice> device, const OpenFailure& failure);
    // Drops an outcome not taken (its device closed).
    void DropHandOver();

private:
    struct HandedOver {
        int PortNo = 0;
        std::shared_ptr<CommDevice> Device;
        OpenFailure Failure;
    };
    std::optional<HandedOver> TakeHandOver();

    std::shared_ptr<CommDriver> FLocal;
    Lookup FLookup;
    NetOpenOptions FOptions;
    mutable std::mutex FMutex;
    std::optional<HandedOver> FHandedOver;  // guarded by FMutex
};
