#include "ui/text/BinaryDigits.h"

#include "platform/Errors.h"

void IntToBinBuf(int32_t value, char* buffer)
{
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 32; ++i) {
        buffer[i] = (bits & 0x80000000u) ? '1' : '0';
        bits <<= 1;
    }
    buffer[32] = '\0';
}

QString IntToBin(int32_t value, int digits)
{
    if (digits <= 1 || digits > 32)
        throw EConvertError(QStringLiteral("第二パラメータが範囲外です。"));
    char buffer[33];
    IntToBinBuf(value, buffer);
    return QString::fromLatin1(buffer + (32 - digits), digits);
}

int32_t BinToInt(const QString& text)
{
    // Unsigned arithmetic: the earliest digits of a long text shift out without
    // overflowing a signed integer.
    uint32_t result = 0;
    for (QChar c : text)
        result = (result << 1) | (c == QLatin1Char('1') ? 1u : 0u);
    return static_cast<int32_t>(result);
}
