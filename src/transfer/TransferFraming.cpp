/*
 * Wraps payloads into numbered, checked blocks and converts a file's name and attributes to and
 * from a header payload. A header that fits is padded to one of the two block sizes, so it can go
 * straight to FrameBlock, which picks the start byte by that size. No state is kept between calls;
 * the CRC table is built at compile time.
 */
#include "transfer/TransferFraming.h"

#include <array>

namespace transfer {

namespace {

// Each entry is the CRC of one byte on its own. For byte 1 the value starts at 0x0100, seven
// shifts bring it to 0x8000, and the eighth pushes the top bit out and leaves 0x1021.
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table {};
    for (int byte = 0; byte < 256; ++byte) {
        uint16_t crc = static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> CrcTable = MakeCrcTable();

// Digits of `text` from `at` in `base`, up to the first space or the end; unset when
// there are none or one is not a digit of the base, or the value runs out of range.
std::optional<qint64> ParseField(QByteArrayView text, qsizetype& at, int base)
{
    while (at < text.size() && text[at] == ' ')
        ++at;
    const qsizetype start = at;
    qint64 value = 0;
    bool bad = false;
    for (; at < text.size() && text[at] != ' '; ++at) {
        const int digit = text[at] - '0';
        // The limit is tested before multiplying, as signed overflow is undefined. In base 10,
        // 922337203685477580 still takes a 7 but not an 8. A bad field is scanned to its end all
        // the same, so `at` moves past it.
        if (digit < 0 || digit >= base || value > (Q_INT64_C(0x7FFFFFFFFFFFFFFF) - digit) / base)
            bad = true;
        else
            value = value * base + digit;
    }
    if (bad || at == start)
        return std::nullopt;
    return value;
}

}  // namespace

uint16_t Crc16(QByteArrayView data)
{
    uint16_t crc = 0;
    for (const char c : data)
        crc = static_cast<uint16_t>((crc << 8) ^ CrcTable[((crc >> 8) ^ static_cast<uint8_t>(c)) & 0xFF]);
    return crc;
}

uint8_t Checksum8(QByteArrayView data)
{
    uint8_t sum = 0;
    for (const char c : data)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

QByteArray FrameBlock(uint8_t number, QByteArrayView payload, bool crc)
{
    QByteArray block;
    block.reserve(payload.size() + 5);
    block.append(payload.size() == LongBlock ? STX : SOH);
    block.append(static_cast<char>(number));
    block.append(static_cast<char>(0xFF - number));
    block.append(payload);
    if (crc) {
        const uint16_t check = Crc16(payload);
        block.append(static_cast<char>(check >> 8));
        block.append(static_cast<char>(check & 0xFF));
    } else {
        block.append(static_cast<char>(Checksum8(payload)));
    }
    return block;
}

QByteArray PadBlock(QByteArrayView data, int size, char pad)
{
    // Longer data is cut to `size`, so the pad count below cannot go negative; 100 bytes in a
    // 128-byte block get 28.
    QByteArray block(data.first(std::min<qsizetype>(data.size(), size)).toByteArray());
    block.append(size - block.size(), pad);
    return block;
}

QByteArray BuildYmodemHeader(const YmodemHeader& header)
{
    QByteArray text = header.Name;
    text.append('\0');
    if (header.Size >= 0) {
        text.append(QByteArray::number(header.Size));
        // The fields are told apart by position alone, so a mode is written only after a time, and
        // a time only after a size.
        if (header.ModifiedSeconds >= 0) {
            text.append(' ').append(QByteArray::number(header.ModifiedSeconds, 8));
            if (header.Mode >= 0)
                text.append(' ').append(QByteArray::number(header.Mode, 8));
        }
    }
    // The field text ends with a NUL too, as receivers expect.
    if (text.size() < ShortBlock)
        return PadBlock(text, ShortBlock, '\0');
    // Strictly less leaves room for a closing NUL: 127 bytes of text fit the short block, 128 need
    // the long one, and 1024 give an empty result.
    if (text.size() < LongBlock)
        return PadBlock(text, LongBlock, '\0');
    return {};
}

YmodemHeader ParseYmodemHeader(QByteArrayView payload)
{
    YmodemHeader header;
    const qsizetype nameEnd = payload.indexOf('\0');
    header.Name = payload.first(nameEnd < 0 ? payload.size() : nameEnd).toByteArray();
    if (nameEnd < 0)
        return header;
    QByteArrayView fields = payload.sliced(nameEnd + 1);
    const qsizetype fieldsEnd = fields.indexOf('\0');
    if (fieldsEnd >= 0)
        fields = fields.first(fieldsEnd);
    qsizetype at = 0;
    // The first field that does not parse ends the reading, and what was read before it is kept.
    // From "5 10 644" come size 5, time 8 and mode 420.
    if (const auto size = ParseField(fields, at, 10))
        header.Size = *size;
    else
        return header;
    if (const auto modified = ParseField(fields, at, 8))
        header.ModifiedSeconds = *modified;
    else
        return header;
    if (const auto mode = ParseField(fields, at, 8); mode && *mode <= 0xFFFFFF)
        header.Mode = static_cast<int>(*mode);
    return header;
}


}  // namespace transfer
