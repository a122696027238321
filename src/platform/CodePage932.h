// Code page 932 text: the byte strings of the program and the device, and the texts
// the widgets show.
//
// The display codec is one-to-one: Encode(Decode(b)) == b for every byte string b, so a
// pane that shows received bytes can hand back exactly those bytes (the data log).
//   - a valid single- or double-byte character shows as itself;
//   - CR LF shows as one paragraph break ("\n" in the decoded text), a lone LF as
//     U+2028 (line separator), a lone CR as U+200C U+2028; each ends a displayed line;
//   - any other control byte (0x00-0x1F, 0x7F) as its control picture (U+2400 block;
//     0x7F as U+2421);
//   - a byte that is no character by itself (a stray lead byte, 0x80, 0xA0, 0xFD-0xFF)
//     as the private-use character U+F700 + byte.
// Encode maps each of these back; any other character without a code page 932 form
// (pasted text) becomes '?'. Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace CodePage932 {

QString Decode(const QByteArray& bytes);
QByteArray Encode(const QString& text);

// The line end a decoded text shows at `at`: how many characters show it (0 when none
// begins there; 2 for a lone CR) and the bytes it stands for ("\r\n", "\n" or "\r").
struct TShownLineEnd {
    int Length = 0;
    const char* Bytes = "";
};
inline TShownLineEnd LineEndAt(const QString& decoded, qsizetype at)
{
    constexpr char16_t kLineSeparator = 0x2028;
    constexpr char16_t kLoneCrMark = 0x200C;
    const char16_t c = decoded[at].unicode();
    if (c == '\n')
        return {1, "\r\n"};
    if (c == kLineSeparator)
        return {1, "\n"};
    if (c == kLoneCrMark && at + 1 < decoded.size() && decoded[at + 1].unicode() == kLineSeparator)
        return {2, "\r"};
    return {};
}

// How many characters at the end of a decoded text the next byte could still change
// (a lone lead byte, whose trail byte may come next; a lone CR, whose LF may come
// next). A pane that appends bursts removes these characters and decodes their bytes
// again in front of the new burst, so a character split across two reads shows whole.
int PendingTailLength(const QString& decoded);

// Plain conversion of settings texts and font names: no control pictures and no
// line-end mapping. Bytes that are not code page 932 become U+FFFD; characters
// without a code page 932 form become '?'.
QString ToUnicode(const QByteArray& bytes);
QByteArray FromUnicode(const QString& text);

// The one character that shows byte value b in a single-character field
// (control bytes, CR and LF included, as control pictures; code 0 as U+2400).
QString ByteChar(uint8_t b);
// The byte value of the first character of a single-character field: control
// pictures and raw control characters map to their bytes; a double-byte character
// gives its lead byte; 0 for an empty text.
int CharByte(const QString& text);

// True for the first byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
bool IsLeadByte(uint8_t b);

// The byte that a decoded private-use character stands for (a byte that is no
// character by itself, 0x80-0xFF), or -1 for any other character. A view that cannot
// show such a character (no font has it) draws the byte instead.
inline constexpr char16_t kRawByteBase = 0xF700;
inline int RawByteOf(QChar c)
{
    const char16_t u = c.unicode();
    return u >= kRawByteBase + 0x80 && u <= kRawByteBase + 0xFF ? int(u - kRawByteBase) : -1;
}

}  // namespace CodePage932
