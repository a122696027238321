// The serial port component: one COM port, its line settings, a transmit worker and
// a receive worker, and events raised on the user-interface thread.
//
// Threads. Every member of TCustomCommX/TCommX is called on the user-interface thread
// (the thread that created the component). Events are raised only there, from the
// notification channel; workers never call them directly.
//
// Failures raise ECommError, with a Japanese or English message chosen by Language.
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
#include "platform/Errors.h"

class QObject;

enum TCommParityBits : uint8_t { cpbNone, cpbOdd, cpbEven };
enum TCommStopBits : uint8_t { csb1, csb1p5, csb2 };
enum TCommFlowCtrls : uint8_t { cfcRtsCts, cfcDtrDsr, cfcXonXoff, cfcHalfHigh, cfcHalfLow, cfcNone };
enum TCommLanguage : uint8_t { clJapanese, clEnglish };

class TCustomCommX;
using TCommReceiveEvent = std::function<void(TCustomCommX* Sender, int ReceiveSize)>;
using TCommBreakEvent = std::function<void(TCustomCommX* Sender)>;
using TCommErrEvent = std::function<void(TCustomCommX* Sender, int ErrorState)>;

// Every failure of the component. what() is the message in UTF-8.
class ECommError : public EWirlexError {
public:
    using EWirlexError::EWirlexError;
};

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
    void Open();
    void Close();
    void ClearTrans();
    void ClearReceive();
    int TransPending();
    int ReceiveCount();
    void SetRts(bool Value);
    void SetDtr(bool Value);

    // Transmit path.
    virtual bool Write(const void* Buffer, int Count);
    bool SendByte(uint8_t Value);
    bool SendString(const QByteArray& S);

    // Receive path.
    virtual int Read(void* Buffer, int Count);
    int ReadByte();

    // Properties.
    uint32_t Handle() const;
    int PortNo() const;
    void SetPortNo(int Value);
    int BitRate() const;
    void SetBitRate(int Value);
    int CharSize() const;
    void SetCharSize(int Value);
    TCommParityBits ParityBit() const;
    void SetParityBit(TCommParityBits Value);
    TCommStopBits StopBit() const;
    void SetStopBit(TCommStopBits Value);
    TCommFlowCtrls FlowCtrl() const;
    void SetFlowCtrl(TCommFlowCtrls Value);
    int TimeOutTrans() const;
    void SetTimeOutTrans(int Value);
    int TimeOutReceive() const;
    void SetTimeOutReceive(int Value);
    char XonChar() const;
    void SetXonChar(char Value);
    char XoffChar() const;
    void SetXoffChar(char Value);
    int BufLenTrans() const;
    void SetBufLenTrans(int Value);
    int BufLenReceive() const;
    void SetBufLenReceive(int Value);
    TCommLanguage Language() const;
    void SetLanguage(TCommLanguage Value);

    bool IsOpen() const { return Handle() != INVALID_HANDLE_VALUE; }

    // Events: assigned means non-empty.
    TCommReceiveEvent OnReceive;
    TCommBreakEvent OnBreak;
    TCommErrEvent OnError;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class TCommX : public TCustomCommX {
public:
    using TCustomCommX::TCustomCommX;
};
