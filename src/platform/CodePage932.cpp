#include "platform/CodePage932.h"

#include <array>
#include <memory>

#include "platform/CodePage932System.h"

namespace CodePage932 {

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

namespace {

constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLoneCrMark = 0x200C;        // precedes U+2028 for a CR without LF
constexpr char16_t kControlPictures = 0x2400;   // U+2400 + byte for 0x00-0x1F
constexpr char16_t kDeletePicture = 0x2421;     // byte 0x7F
constexpr char16_t kRawBytes = kRawByteBase;  // U+F700 + byte for a byte that is no character
constexpr char16_t kHalfWidthKatakana = 0xFF61; // bytes 0xA1-0xDF
constexpr char16_t kReplacement = 0xFFFD;
constexpr char kUnmappable = '?';

bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool IsKatakanaByte(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }
bool IsControlByte(uint8_t b) { return b < 0x20 || b == 0x7F; }

// The double-byte half of the code page, taken once from the system's conversion
// (Microsoft's table, CodePage932System.h) so that every later conversion is a table
// look-up with no codec state shared between threads.
class DoubleByteTable {
public:
    DoubleByteTable()
    {
        FDecoded.fill(0);
        FEncoded.fill(0);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(uint8_t(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrailByte(uint8_t(trail)))
                    continue;
                const char16_t c = CodePage932System::DecodePair(uint8_t(lead), uint8_t(trail));
                if (c == kReplacement || QChar::isSurrogate(c))
                    continue;
                FDecoded[Index(lead, trail)] = c;
            }
        }
        // Several byte pairs can stand for one character (the same symbol in two
        // vendor rows); the codec's own choice is the canonical pair.
        for (size_t pair = 0; pair < FDecoded.size(); ++pair) {
            const char16_t c = FDecoded[pair];
            if (c == 0 || FEncoded[c] != 0)
                continue;
            const uint16_t canonical = CodePage932System::EncodeToPair(c);
            FEncoded[c] = canonical != 0 ? canonical : uint16_t(pair);
        }
    }

    // The character of a valid pair, 0 for none.
    char16_t Decode(uint8_t lead, uint8_t trail) const { return FDecoded[Index(lead, trail)]; }
    // True when the pair is the one pair that its character encodes to.
    bool IsCanonical(uint8_t lead, uint8_t trail) const
    {
        const char16_t c = Decode(lead, trail);
        return c != 0 && FEncoded[c] == Index(lead, trail);
    }
    // The canonical pair of a character, 0 for none.
    uint16_t Encode(char16_t c) const { return FEncoded[c]; }

private:
    static size_t Index(int lead, int trail) { return size_t(lead) << 8 | size_t(trail); }

    std::array<char16_t, 0x10000> FDecoded;
    std::array<uint16_t, 0x10000> FEncoded;
};

const DoubleByteTable& Table()
{
    static const auto table = std::make_unique<DoubleByteTable>();
    return *table;
}

// The code page 932 bytes of one character (not a control picture or raw byte);
// empty when the code page has no form for it.
QByteArray CharacterBytes(char16_t c)
{
    if (c < 0x80)
        return QByteArray(1, char(c));
    if (c >= kHalfWidthKatakana && c <= kHalfWidthKatakana + (0xDF - 0xA1))
        return QByteArray(1, char(0xA1 + (c - kHalfWidthKatakana)));
    const uint16_t pair = Table().Encode(c);
    if (pair == 0)
        return {};
    const char bytes[2] = {char(pair >> 8), char(pair & 0xFF)};
    return QByteArray(bytes, 2);
}

// The character of the single byte b when it is one (ASCII or half-width katakana).
bool SingleByteCharacter(uint8_t b, char16_t& c)
{
    if (b < 0x80) {
        c = b;
        return true;
    }
    if (IsKatakanaByte(b)) {
        c = char16_t(kHalfWidthKatakana + (b - 0xA1));
        return true;
    }
    return false;
}

char16_t ControlPicture(uint8_t b) { return b == 0x7F ? kDeletePicture : char16_t(kControlPictures + b); }

bool IsControlPicture(char16_t c) { return (c >= kControlPictures && c < kControlPictures + 0x20) || c == kDeletePicture; }

uint8_t ControlPictureByte(char16_t c) { return c == kDeletePicture ? 0x7F : uint8_t(c - kControlPictures); }

bool IsRawByteCharacter(char16_t c) { return c >= kRawBytes + 0x80 && c <= kRawBytes + 0xFF; }

// Length of a character at text[i] in UTF-16 units (2 for a surrogate pair).
qsizetype CharacterLength(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

}  // namespace

QString Decode(const QByteArray& bytes)
{
    const DoubleByteTable& table = Table();
    QString text;
    text.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        if (b == '\r') {
            if (i + 1 < n && bytes[i + 1] == '\n') {
                text += QChar('\n');
                ++i;
            } else {
                text += QChar(kLoneCrMark);
                text += QChar(kLineSeparator);
            }
        } else if (b == '\n') {
            text += QChar(kLineSeparator);
        } else if (IsControlByte(b)) {
            text += QChar(ControlPicture(b));
        } else if (char16_t c; SingleByteCharacter(b, c)) {
            text += QChar(c);
        } else if (IsLeadByte(b) && i + 1 < n && table.IsCanonical(b, uint8_t(bytes[i + 1]))) {
            text += QChar(table.Decode(b, uint8_t(bytes[i + 1])));
            ++i;
        } else {
            text += QChar(char16_t(kRawBytes + b));
        }
    }
    return text;
}

QByteArray Encode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; i += CharacterLength(text, i)) {
        const char16_t c = text[i].unicode();
        if (c == '\n' || c == kParagraphSeparator) {
            bytes += "\r\n";
        } else if (c == kLoneCrMark && i + 1 < n && text[i + 1].unicode() == kLineSeparator) {
            bytes += '\r';
            ++i;
        } else if (c == kLineSeparator) {
            bytes += '\n';
        } else if (IsControlPicture(c)) {
            bytes += char(ControlPictureByte(c));
        } else if (IsRawByteCharacter(c)) {
            bytes += char(c - kRawBytes);
        } else if (const QByteArray encoded = text[i].isSurrogate() ? QByteArray() : CharacterBytes(c);
                   !encoded.isEmpty()) {
            bytes += encoded;
        } else {
            bytes += kUnmappable;
        }
    }
    return bytes;
}

int PendingTailLength(const QString& decoded)
{
    const qsizetype n = decoded.size();
    if (n >= 2 && decoded[n - 2].unicode() == kLoneCrMark && decoded[n - 1].unicode() == kLineSeparator)
        return 2;
    if (n >= 1 && IsRawByteCharacter(decoded[n - 1].unicode())
        && IsLeadByte(uint8_t(decoded[n - 1].unicode() - kRawBytes)))
        return 1;
    return 0;
}

QString ToUnicode(const QByteArray& bytes)
{
    const DoubleByteTable& table = Table();
    QString text;
    text.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        if (char16_t c; SingleByteCharacter(b, c)) {
            text += QChar(c);
        } else if (IsLeadByte(b) && i + 1 < n && table.Decode(b, uint8_t(bytes[i + 1])) != 0) {
            text += QChar(table.Decode(b, uint8_t(bytes[i + 1])));
            ++i;
        } else {
            text += QChar(kReplacement);
        }
    }
    return text;
}

QByteArray FromUnicode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); i += CharacterLength(text, i)) {
        const QByteArray encoded = text[i].isSurrogate() ? QByteArray() : CharacterBytes(text[i].unicode());
        bytes += encoded.isEmpty() ? QByteArray(1, kUnmappable) : encoded;
    }
    return bytes;
}

QString ByteChar(uint8_t b)
{
    if (IsControlByte(b))
        return QString(QChar(ControlPicture(b)));
    if (char16_t c; SingleByteCharacter(b, c))
        return QString(QChar(c));
    return QString(QChar(char16_t(kRawBytes + b)));
}

int CharByte(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const char16_t c = text[0].unicode();
    if (IsControlPicture(c))
        return ControlPictureByte(c);
    if (IsRawByteCharacter(c))
        return c - kRawBytes;
    if (c == kLineSeparator)
        return '\n';
    if (c == kLoneCrMark)
        return '\r';
    const QByteArray encoded = text[0].isSurrogate() ? QByteArray() : CharacterBytes(c);
    return encoded.isEmpty() ? kUnmappable : uint8_t(encoded[0]);
}

}  // namespace CodePage932
