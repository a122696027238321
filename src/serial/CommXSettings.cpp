// TCustomCommX: the settings. A write stores the value; while the port is open it is
// also handed to the driver at once, and a refusal raises the setting's message (the
// value stays stored, and the refused field stays in the line-state copy).
#include "serial/CommXImpl.h"

namespace {

// The whole flag word of the line state for each flow control: fBinary and fParity
// always set, every bit not named by the flow control clear.
constexpr uint32_t kFlowFlagWords[] = {
    0x2017,  // cfcRtsCts: CTS output flow, DTR enable, RTS handshake
    0x102B,  // cfcDtrDsr: DSR output flow, DTR handshake, RTS enable
    0x1313,  // cfcXonXoff: XON/XOFF both ways, DTR enable, RTS enable
    0x0013,  // cfcHalfHigh: DTR enable, RTS off while idle
    0x1013,  // cfcHalfLow: DTR enable, RTS on while idle
    0x1013,  // cfcNone: DTR enable, RTS enable
};

uint8_t ParityCode(TCommParityBits parity)
{
    switch (parity) {
    case cpbNone: return NOPARITY;
    case cpbOdd: return ODDPARITY;
    case cpbEven: return EVENPARITY;
    }
    return static_cast<uint8_t>(parity);
}

uint8_t StopBitsCode(TCommStopBits stopBits)
{
    switch (stopBits) {
    case csb1: return ONESTOPBIT;
    case csb1p5: return ONE5STOPBITS;
    case csb2: return TWOSTOPBITS;
    }
    return static_cast<uint8_t>(stopBits);
}

}  // namespace

void TCustomCommX::Impl::SendDcb(CommMessage message)
{
    if (!Shared->Device->SetState(Dcb))
        Fail(message);
}

void TCustomCommX::Impl::ApplyBitRate()
{
    if (!IsOpen())
        return;
    Dcb.BaudRate = static_cast<uint32_t>(BitRate);
    SendDcb(CommMessage::BitRate);
    // Below 10 bit/s there is no character time; the worker keeps the one it has.
    int charTime = 0;
    if (TransThread && CharTimeFor(BitRate, charTime))
        Shared->CharTime = charTime;
}

void TCustomCommX::Impl::ApplyCharSize()
{
    if (!IsOpen())
        return;
    Dcb.ByteSize = static_cast<uint8_t>(CharSize);
    SendDcb(CommMessage::CharSize);
}

void TCustomCommX::Impl::ApplyParityBit()
{
    if (!IsOpen())
        return;
    Dcb.Parity = ParityCode(ParityBit);
    SendDcb(CommMessage::ParityBit);
}

void TCustomCommX::Impl::ApplyStopBit()
{
    if (!IsOpen())
        return;
    Dcb.StopBits = StopBitsCode(StopBit);
    SendDcb(CommMessage::StopBit);
}

void TCustomCommX::Impl::ApplyFlowCtrl()
{
    if (!IsOpen())
        return;
    const std::size_t index = FlowCtrl < std::size(kFlowFlagWords) ? FlowCtrl : cfcNone;
    Dcb.Flags = kFlowFlagWords[index];
    Dcb.XonLim = static_cast<uint16_t>(BufLenReceive / 4);
    Dcb.XoffLim = static_cast<uint16_t>(BufLenReceive / 4);
    SendDcb(CommMessage::FlowCtrl);
}

void TCustomCommX::Impl::ApplyTimeouts()
{
    if (!IsOpen())
        return;
    CommTimeouts timeouts;
    Shared->Device->GetTimeouts(timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<uint32_t>(TimeOutReceive);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<uint32_t>(TimeOutTrans);
    if (!Shared->Device->SetTimeouts(timeouts))
        Fail(CommMessage::Timeouts);
}

void TCustomCommX::Impl::ApplyXonChar()
{
    if (!IsOpen())
        return;
    Dcb.XonChar = XonChar;
    SendDcb(CommMessage::XonChar);
}

void TCustomCommX::Impl::ApplyXoffChar()
{
    if (!IsOpen())
        return;
    Dcb.XoffChar = XoffChar;
    SendDcb(CommMessage::XoffChar);
}

void TCustomCommX::Impl::ApplyBufferSizes()
{
    if (!IsOpen())
        return;
    if (!Shared->Device->SetupComm(static_cast<uint32_t>(BufLenReceive), static_cast<uint32_t>(BufLenTrans)))
        Fail(CommMessage::BufferSizes);
}

int TCustomCommX::PortNo() const { return d->PortNo; }
void TCustomCommX::SetPortNo(int Value)
{
    d->PortNo = Value;
    if (d->IsOpen()) {
        Close();
        Open();
    }
}

int TCustomCommX::BitRate() const { return d->BitRate; }
void TCustomCommX::SetBitRate(int Value)
{
    d->BitRate = Value;
    d->ApplyBitRate();
}

int TCustomCommX::CharSize() const { return d->CharSize; }
void TCustomCommX::SetCharSize(int Value)
{
    d->CharSize = Value;
    d->ApplyCharSize();
}

TCommParityBits TCustomCommX::ParityBit() const { return d->ParityBit; }
void TCustomCommX::SetParityBit(TCommParityBits Value)
{
    d->ParityBit = Value;
    d->ApplyParityBit();
}

TCommStopBits TCustomCommX::StopBit() const { return d->StopBit; }
void TCustomCommX::SetStopBit(TCommStopBits Value)
{
    d->StopBit = Value;
    d->ApplyStopBit();
}

TCommFlowCtrls TCustomCommX::FlowCtrl() const { return d->FlowCtrl; }
void TCustomCommX::SetFlowCtrl(TCommFlowCtrls Value)
{
    d->FlowCtrl = Value;
    if (d->IsOpen())
        d->Shared->FlowCtrl = Value;
    d->ApplyFlowCtrl();
}

int TCustomCommX::TimeOutTrans() const { return d->TimeOutTrans; }
void TCustomCommX::SetTimeOutTrans(int Value)
{
    d->TimeOutTrans = Value;
    d->ApplyTimeouts();
}

int TCustomCommX::TimeOutReceive() const { return d->TimeOutReceive; }
void TCustomCommX::SetTimeOutReceive(int Value)
{
    d->TimeOutReceive = Value;
    d->ApplyTimeouts();
}

char TCustomCommX::XonChar() const { return d->XonChar; }
void TCustomCommX::SetXonChar(char Value)
{
    d->XonChar = Value;
    d->ApplyXonChar();
}

char TCustomCommX::XoffChar() const { return d->XoffChar; }
void TCustomCommX::SetXoffChar(char Value)
{
    d->XoffChar = Value;
    d->ApplyXoffChar();
}

int TCustomCommX::BufLenTrans() const { return d->BufLenTrans; }
void TCustomCommX::SetBufLenTrans(int Value)
{
    d->BufLenTrans = Value;
    d->ApplyBufferSizes();
}

int TCustomCommX::BufLenReceive() const { return d->BufLenReceive; }
void TCustomCommX::SetBufLenReceive(int Value)
{
    d->BufLenReceive = Value;
    d->ApplyBufferSizes();
    // XonLim and XoffLim follow the input queue size.
    d->ApplyFlowCtrl();
}

TCommLanguage TCustomCommX::Language() const { return d->Language; }
void TCustomCommX::SetLanguage(TCommLanguage Value)
{
    d->Language = Value;
}
