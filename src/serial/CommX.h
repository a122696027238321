// The serial port component: one COM port, its line settings, a transmit worker and
// a receive worker, and events raised on the user-interface thread.
//
// Threads. Every member of TCustomCommX/TCommX is called on the user-interface thread
// (the thread that created the component). Events are raised only there, from the
// notification channel; workers never call them directly. A handler may call any
// operation: ClearTrans, Close and a Write that waits for room, called from the
// OnError of a transmit error, let the reporting worker go on instead of waiting for it.
//
// Failures raise ECommError, with a Japanese or English message chosen by Language and
// its Code() (which message, whatever the language); a failed Open carries the cause
// and remedy as the error's Detail() and its OpenCause() where the driver can tell them. Failures and a lost device are logged to wirlex.serial.
// Operations that only query, clear or switch a line never raise.
//
// Ownership. The component shares its device and its notification channel with its
// workers, so a worker that is still finishing after Close or after destruction
// never touches freed memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/CommDriver.h"
#include "serial/CommError.h"

class QObject;

enum TCommParityBits : uint8_t { cpbNone, cpbOdd, cpbEven };
enum TCommStopBits : uint8_t { csb1, csb1p5, csb2 };
enum TCommFlowCtrls : uint8_t { cfcRtsCts, cfcDtrDsr, cfcXonXoff, cfcHalfHigh, cfcHalfLow, cfcNone };

class TCustomCommX;
using TCommReceiveEvent = std::function<void(TCustomCommX* Sender, int ReceiveSize)>;
using TCommBreakEvent = std::function<void(TCustomCommX* Sender)>;
using TCommErrEvent = std::function<void(TCustomCommX* Sender, int ErrorState)>;

// <windows.h> has a macro of this name whose value is a pointer, while the component's
// handle is a number; where that header came first, its macro gives way to this one.
#ifdef INVALID_HANDLE_VALUE
#undef INVALID_HANDLE_VALUE
#endif
constexpr uint32_t INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

struct CommShared;  // what the workers share with the component

class TCustomCommX {
public:
    // `owner` is only remembered (the component is owned by whoever holds it).
    // `driver` defaults to the OS driver; tests pass a scripted one.
    explicit TCustomCommX(QObject* owner = nullptr, std::shared_ptr<CommDriver> driver = nullptr);
    virtual ~TCustomCommX();  // closes the port when open

    TCustomCommX(const TCustomCommX&) = delete;
    TCustomCommX& operator=(const TCustomCommX&) = delete;

    // Lifecycle.
    // Open: opens COM<PortNo>, applies every setting (buffers, purges, line state:
    // BitRate, CharSize, ParityBit, StopBit, FlowCtrl, time-outs, XonChar, XoffChar),
    // starts both workers and pauses 100 ms. Raises ECommError; a failed Open leaves
    // the port closed. A BitRate below 10 fails with the transmit-thread message.
    void Open();
    // Close: drops DTR and RTS, clears both directions, stops the workers and releases
    // the device; pauses 600 ms in all. Nothing the old workers still report fires. It
    // raises only what an OnError handler run inside it raised, after closing.
    void Close();
    // ClearTrans: drops all output not yet written and returns when nothing is pending.
    // Processes no application events; only the transmit worker's own reports
    // (OnError) are handled while it waits.
    void ClearTrans();
    void ClearReceive();
    int TransPending();
    int ReceiveCount();
    void SetRts(bool Value);
    void SetDtr(bool Value);

    // Transmit path. Write copies the bytes into blocks of at most BufLenTrans bytes
    // (1 when BufLenTrans is below 1) and hands them to the transmit worker, waiting
    // (and processing application events) while 32 blocks are in flight. True when
    // every block was handed over (Count 0 included); false when the port is closed,
    // or closes while Write waits, or Count is negative or Buffer null.
    virtual bool Write(const void* Buffer, int Count);
    bool SendByte(uint8_t Value);
    bool SendString(const QByteArray& S);

    // Receive path. Read returns the bytes read (0 on time-out), or -1 when the port
    // is closed (also when it closes while Read waits), Buffer is null, Count is
    // negative or the read failed. While waiting it processes application events every
    // millisecond; a Read started from inside has its own state.
    virtual int Read(void* Buffer, int Count);
    int ReadByte();

    // Properties. Every setter stores its value first, whatever happens next: the
    // getter returns it, and the next Open applies it. While the port is closed that is
    // all a setter does, and it never raises. While the port is open a setter also
    // hands the value to the device at once, as described beside it; when the device
    // refuses, the setter raises ECommError with that setting's message (Code() names
    // it), the port stays open, and the value stays stored (and, for a line-state
    // field, in the component's copy of the line state, so the next line-state write
    // sends it again, and the next Open retries it).
    uint32_t Handle() const;
    int PortNo() const;
    // Open: closes the port and opens it again on the new number (Close's and Open's
    // pauses included). A failed reopen raises Open's message and leaves the port
    // closed, with the new number stored.
    void SetPortNo(int Value);
    int BitRate() const;
    // Open: sends the whole line state; refused: CommMessage::BitRate. The transmit
    // worker's character time follows the rate; below 10 bit/s it keeps the old one.
    void SetBitRate(int Value);
    int CharSize() const;
    // Open: sends the whole line state; refused: CommMessage::CharSize.
    void SetCharSize(int Value);
    TCommParityBits ParityBit() const;
    // Open: sends the whole line state; refused: CommMessage::ParityBit.
    void SetParityBit(TCommParityBits Value);
    TCommStopBits StopBit() const;
    // Open: sends the whole line state; refused: CommMessage::StopBit.
    void SetStopBit(TCommStopBits Value);
    TCommFlowCtrls FlowCtrl() const;
    // Open: the workers follow the new flow control at once (also when the device
    // refuses it); the line state goes with the whole flag word replaced and the Xon/
    // Xoff limits at a quarter of BufLenReceive; refused: CommMessage::FlowCtrl.
    void SetFlowCtrl(TCommFlowCtrls Value);
    int TimeOutTrans() const;
    // Open: reads the device's time-outs and sends them back with both of the
    // component's time-outs in place; refused: CommMessage::Timeouts.
    void SetTimeOutTrans(int Value);
    int TimeOutReceive() const;
    // Open: as SetTimeOutTrans.
    void SetTimeOutReceive(int Value);
    char XonChar() const;
    // Open: sends the whole line state; refused: CommMessage::XonChar.
    void SetXonChar(char Value);
    char XoffChar() const;
    // Open: sends the whole line state; refused: CommMessage::XoffChar.
    void SetXoffChar(char Value);
    int BufLenTrans() const;
    // Open: asks the device for both queue sizes; refused: CommMessage::BufferSizes.
    // The next Write cuts its blocks to the new size.
    void SetBufLenTrans(int Value);
    int BufLenReceive() const;
    // Open: asks the device for both queue sizes (refused: CommMessage::BufferSizes,
    // and nothing more is sent), then sends the line state with the Xon/Xoff limits at
    // a quarter of the new size (refused: CommMessage::FlowCtrl).
    void SetBufLenReceive(int Value);
    TCommLanguage Language() const;
    // Open or closed: only stored; the next failure's message is in this language.
    void SetLanguage(TCommLanguage Value);

    bool IsOpen() const { return Handle() != INVALID_HANDLE_VALUE; }
    // True while the port is open but its device went away (an adapter pulled out).
    // The port stays open until Close; Write and the send functions then refuse every
    // byte (false), since none could reach a device.
    bool DeviceLost() const;

    // Events: assigned means non-empty.
    TCommReceiveEvent OnReceive;
    TCommBreakEvent OnBreak;
    TCommErrEvent OnError;
    // Raised once per open port when its device goes away, after the bytes that came
    // before have been reported. Close from inside it is allowed.
    std::function<void(TCustomCommX* Sender)> OnDeviceLost;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class TCommX : public TCustomCommX {
public:
    using TCustomCommX::TCustomCommX;
};
