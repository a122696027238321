#include "ui/IntText.h"

#include <cstdint>

#include "platform/Errors.h"

namespace {
int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
}  // namespace

bool TryTextToInt(const QString& text, int& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return false;
    // Hexadecimal texts may use all 32 bits ($FFFFFFFF is -1); decimal ones must fit
    // the signed range.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i].unicode());
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + uint64_t(digit);
        if (magnitude > limit)
            return false;
    }
    const auto bits = static_cast<uint32_t>(magnitude);
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
}

int TextToIntDef(const QString& text, int fallback)
{
    int value = fallback;
    return TryTextToInt(text, value) ? value : fallback;
}

int TextToInt(const QString& text)
{
    int value = 0;
    if (!TryTextToInt(text, value))
        throw EConvertError(NotAnIntegerMessage(text));
    return value;
}
