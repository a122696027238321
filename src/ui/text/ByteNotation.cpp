#include "ui/text/ByteNotation.h"

#include <limits>

#include "platform/CodePage932.h"
#include "platform/Errors.h"
#include "ui/text/BinaryDigits.h"

namespace ByteNotation {

namespace {

int DigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Digits only, no sign and no blanks: the fields' key filters let nothing else in, so
// anything else came by pasting and is not taken for a number. Values too large for an
// int count as not numbers.
bool TryDigits(const QString& text, int base, int& value)
{
    if (text.isEmpty())
        return false;
    long long result = 0;
    for (QChar c : text) {
        const int digit = DigitValue(c);
        if (digit < 0 || digit >= base)
            return false;
        result = result * base + digit;
        if (result > std::numeric_limits<int>::max())
            return false;
    }
    value = int(result);
    return true;
}

}  // namespace

QString ChrField(int code) { return code == 0 ? QString() : ChrCell(code); }

QString ChrCell(int code) { return CodePage932::ByteChar(uint8_t(code & 0xFF)); }

int ChrValue(const QString& text) { return text.isEmpty() ? 0 : CodePage932::CharByte(text); }

QString Bin(int code) { return IntToBin(code, 8); }

QString Dec(int code) { return QString::number(code); }

QString Hex(int code) { return QStringLiteral("%1").arg(code & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

bool TryDecValue(const QString& text, int& code)
{
    int value = 0;
    if (!TryDigits(text, 10, value) || value > 255)
        return false;
    code = value;
    return true;
}

int DecValueDef(const QString& text, int fallback)
{
    int value = 0;
    return TryDigits(text, 10, value) ? value : fallback;
}

int HexValue(const QString& text)
{
    int value = 0;
    if (!TryDigits(text, 16, value))
        throw EConvertError(NotAnIntegerMessage(text));
    return value;
}

}  // namespace ByteNotation
