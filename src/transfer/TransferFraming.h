// The framing of XMODEM and YMODEM: control bytes, the two checks, blocks and the
// YMODEM file header (block 0). Pure functions on bytes; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace transfer {

constexpr char SOH = 0x01;  // a 128-byte block follows
constexpr char STX = 0x02;  // a 1024-byte block follows
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char CrcRequest = 'C';
constexpr char PadByte = 0x1A;  // fills the last block of a file

constexpr int ShortBlock = 128;
constexpr int LongBlock = 1024;

// CRC-16 with polynomial 0x1021, initial value 0, no reflection (the XMODEM CRC).
uint16_t Crc16(QByteArrayView data);
// The arithmetic sum of the bytes, modulo 256.
uint8_t Checksum8(QByteArrayView data);

// One block as it goes on the line: SOH or STX (by the size of `payload`, which must be
// 128 or 1024 bytes), the block number, its complement, the payload and the check
// (two CRC bytes, high first, or one checksum byte).
QByteArray FrameBlock(uint8_t number, QByteArrayView payload, bool crc);
// `data` (at most `size` bytes) padded with PadByte to `size` bytes.
QByteArray PadBlock(QByteArrayView data, int size, char pad = PadByte);

// A YMODEM file header: the name, NUL, the size in decimal, then the optional fields
// (modification time in octal seconds since 1970, mode in octal) separated by spaces,
// and zeros to fill the block. 128 bytes when it fits, else 1024; empty when even 1024
// cannot hold the name.
struct YmodemHeader {
    QByteArray Name;            // as sent: a relative name, '/' between folders
    qint64 Size = -1;           // -1: not given
    qint64 ModifiedSeconds = -1;  // -1: not given
    int Mode = -1;              // -1: not given
};
QByteArray BuildYmodemHeader(const YmodemHeader& header);
// The header carried in a block 0's payload. An empty Name marks the end of a batch.
// Fields that do not parse are left unset; the name is everything before the first NUL
// (the whole payload when there is none).
YmodemHeader ParseYmodemHeader(QByteArrayView payload);

}  // namespace transfer
