/*
 * Converts a line-state record into COM-PORT-OPTION settings, or refuses it, then compares two
 * sets of settings to find the commands a server still has to hear. Each command is encoded on its
 * own, and the server's answer is held against the value sent. No state is kept here, so the
 * caller must remember the settings last sent.
 */
#include "platform/net/ComPortLine.h"

#include "platform/net/TelnetCodec.h"

namespace {

uint32_t DcbControlField(uint32_t flags, uint32_t mask, uint32_t shift) { return (flags & mask) >> shift; }

}  // namespace

std::optional<ComPortSettings> ComPortSettingsFromDcb(const CommDcb& dcb)
{
    // These limits also keep the narrowing to eight bits below from losing anything.
    if (dcb.BaudRate < 1 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > 4 || dcb.StopBits > TWOSTOPBITS)
        return std::nullopt;
    const uint32_t dtr = DcbControlField(dcb.Flags, DcbDtrControlMask, DcbDtrControlShift);
    const uint32_t rts = DcbControlField(dcb.Flags, DcbRtsControlMask, DcbRtsControlShift);
    // RTS_CONTROL_TOGGLE is 3, one above handshake, so it is refused here.
    if (dtr > DTR_CONTROL_HANDSHAKE || rts > RTS_CONTROL_HANDSHAKE)
        return std::nullopt;
    // With equal characters, stop and go could not be told apart.
    if ((dcb.Flags & (DcbOutX | DcbInX)) && dcb.XonChar == dcb.XoffChar)
        return std::nullopt;

    ComPortSettings s;
    s.BaudRate = dcb.BaudRate;
    s.DataSize = dcb.ByteSize;
    // The record counts parity from 0, the option from ParityNone, 1: even goes from 2 to 3.
    s.Parity = static_cast<uint8_t>(dcb.Parity + ComPort::ParityNone);
    s.StopSize = dcb.StopBits == ONESTOPBIT ? ComPort::StopOne
                 : dcb.StopBits == TWOSTOPBITS ? ComPort::StopTwo
                                               : ComPort::StopOneAndHalf;
    // The first match wins: CTS flow together with XON/XOFF gives hardware.
    if ((dcb.Flags & DcbOutxCtsFlow) || rts == RTS_CONTROL_HANDSHAKE)
        s.Flow = ComPort::FlowHardware;
    else if (dcb.Flags & DcbOutxDsrFlow)
        s.Flow = ComPort::FlowDsr;
    else if (dcb.Flags & (DcbOutX | DcbInX))
        s.Flow = ComPort::FlowXonXoff;
    else
        s.Flow = ComPort::FlowNone;
    s.Dtr = dtr != DTR_CONTROL_DISABLE;
    s.RtsByFlow = rts == RTS_CONTROL_HANDSHAKE;
    s.Rts = rts != RTS_CONTROL_DISABLE;
    return s;
}

// Leaving RTS handshake sends RTS even when Rts stays true, because RtsByFlow changed.
std::vector<ComPortRequest> ComPortRequestsFor(const std::optional<ComPortSettings>& before,
                                              const ComPortSettings& after)
{
    std::vector<ComPortRequest> out;
    auto changed = [&](auto field) { return !before || (*before).*field != after.*field; };
    if (changed(&ComPortSettings::BaudRate))
        out.push_back({ComPort::SetBaudRate, after.BaudRate});
    if (changed(&ComPortSettings::DataSize))
        out.push_back({ComPort::SetDataSize, after.DataSize});
    if (changed(&ComPortSettings::Parity))
        out.push_back({ComPort::SetParity, after.Parity});
    if (changed(&ComPortSettings::StopSize))
        out.push_back({ComPort::SetStopSize, after.StopSize});
    if (changed(&ComPortSettings::Flow))
        out.push_back({ComPort::SetControl, after.Flow});
    if (changed(&ComPortSettings::Dtr))
        out.push_back({ComPort::SetControl, after.Dtr ? ComPort::DtrOn : ComPort::DtrOff});
    // Under hardware flow control the server drives RTS itself.
    if (!after.RtsByFlow && (changed(&ComPortSettings::Rts) || changed(&ComPortSettings::RtsByFlow)))
        out.push_back({ComPort::SetControl, after.Rts ? ComPort::RtsOn : ComPort::RtsOff});
    return out;
}

std::vector<uint8_t> EncodeComPortRequest(const ComPortRequest& request)
{
    // The rate needs all four bytes: 115200 cut to one byte would be 0.
    if (request.Command == ComPort::SetBaudRate)
        return ComPortBaudRate(request.Value);
    return ComPortCommand(request.Command, static_cast<uint8_t>(request.Value));
}

bool ComPortAnswerMatches(const ComPortRequest& request, uint32_t answer)
{
    // SendRequestsAndWait takes a mismatch as a refusal, except for SetControl, where it looks for
    // another answer.
    return request.Value == answer;
}
