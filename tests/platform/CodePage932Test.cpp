#include <gtest/gtest.h>

#include <random>

#include "platform/CodePage932.h"

namespace {

// Takes int so that values above 0x7F can stand in a braced list without a narrowing error; the
// cast keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes += char(v);
    return bytes;
}

// Takes UTF-16 units rather than characters, so a case can hold half a surrogate pair, and a
// character outside the basic plane is written as two units.
QString Chars(std::initializer_list<char16_t> units)
{
    QString text;
    for (char16_t u : units)
        text += QChar(u);
    return text;
}

std::string Hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

// Spells out each unit, because marks such as U+200C and U+2028 would be invisible in a failure
// message.
std::string Units(const QString& text)
{
    std::string out;
    for (QChar c : text)
        out += QString::asprintf("U+%04X ", c.unicode()).toStdString();
    return out;
}

// Each case is checked in both directions, so shown must be the exact form that encodes back to
// bytes.
struct DisplayCase {
    const char* name;
    QByteArray bytes;
    QString shown;
};

const std::vector<DisplayCase>& DisplayCases()
{
    // CR LF becomes '\n', a lone LF U+2028, and a lone CR U+200C before U+2028. In CR CR LF the
    // second CR pairs with the LF, so only the first stands alone. A control byte is shown as
    // 0x2400 plus its value, with 0x7F as U+2421, and a byte that is no character as 0xF700 plus
    // its value. In the unassigned pair 85 40 only the lead byte becomes U+F785; 40 is then read
    // afresh as '@'.
    static const std::vector<DisplayCase> cases = {
        {"ascii", "AB z~\\", "AB z~\\"},
        {"crlf is one paragraph break", "a\r\nb", "a\nb"},
        {"lone lf", "a\nb", Chars({'a', 0x2028, 'b'})},
        {"lone cr", "a\rb", Chars({'a', 0x200C, 0x2028, 'b'})},
        {"lf cr is two line ends", "\n\r", Chars({0x2028, 0x200C, 0x2028})},
        {"cr cr lf", "\r\r\n", Chars({0x200C, 0x2028, '\n'})},
        {"controls as pictures", Bytes({0x00, 0x01, 0x09, 0x1B, 0x1F, 0x7F}),
         Chars({0x2400, 0x2401, 0x2409, 0x241B, 0x241F, 0x2421})},
        {"half-width katakana", Bytes({0xA1, 0xB1, 0xDF}), Chars({0xFF61, 0xFF71, 0xFF9F})},
        {"double-byte characters", Bytes({0x82, 0xA0, 0x88, 0x9F, 0x81, 0x40}), Chars({0x3042, 0x4E9C, 0x3000})},
        {"microsoft table", Bytes({0x81, 0x5F, 0x81, 0x60, 0x81, 0x61, 0x81, 0x7C}), Chars({0xFF3C, 0xFF5E, 0x2225, 0xFF0D})},
        {"user-defined area", Bytes({0xF0, 0x40}), Chars({0xE000})},
        {"bytes that are no character", Bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF}), Chars({0xF780, 0xF7A0, 0xF7FD, 0xF7FE, 0xF7FF})},
        {"lead byte at the end", Bytes({'A', 0x82}), Chars({'A', 0xF782})},
        {"lead byte before an invalid trail", Bytes({0x82, 0x0A}), Chars({0xF782, 0x2028})},
        {"lead byte before a control", Bytes({0x82, 0x1F}), Chars({0xF782, 0x241F})},
        {"unassigned pair", Bytes({0x85, 0x40}), Chars({0xF785, '@'})},
        // The same symbol also sits in a second vendor row; only the pair the symbol
        // encodes to shows as the symbol, so the other pair survives a round trip.
        {"duplicate pair of a symbol", Bytes({0x87, 0x90}), Chars({0xF787, 0xF790})},
        {"canonical pair of that symbol", Bytes({0x81, 0xE0}), Chars({0x2252})},
    };
    return cases;
}

}  // namespace

TEST(CodePage932Display, DecodesAndEncodesTableOfCases)
{
    for (const DisplayCase& c : DisplayCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Units(CodePage932::Decode(c.bytes)), Units(c.shown));
        EXPECT_EQ(Hex(CodePage932::Encode(c.shown)), Hex(c.bytes));
    }
}

TEST(CodePage932Display, EveryOneAndTwoByteStringRoundTrips)
{
    for (int a = 0; a < 256; ++a) {
        // Built from a count and a byte, so that the value 0 gives a string of one byte, not an
        // empty one.
        const QByteArray one(1, char(a));
        // ASSERT stops at the first mismatch; a systematic error could otherwise report tens of
        // thousands of failures.
        ASSERT_EQ(Hex(CodePage932::Encode(CodePage932::Decode(one))), Hex(one));
        for (int b = 0; b < 256; ++b) {
            const QByteArray two = Bytes({a, b});
            ASSERT_EQ(Hex(CodePage932::Encode(CodePage932::Decode(two))), Hex(two));
        }
    }
}

// Random strings drawn mostly from the bytes where decoding has to decide something.
TEST(CodePage932Display, RandomStringsRoundTripAndSurviveSplitting)
{
    const std::vector<int> interesting = {0x0D, 0x0A, 0x00, 0x7F, 0x80, 0x81, 0x82, 0x87, 0x9F, 0xA0,
                                          0xA1, 0xDF, 0xE0, 0xEE, 0xFA, 0xFC, 0xFD, 0xFF, 0x40, 0x7E};
    // The fixed seed gives the same strings on every run, so a failure can be repeated.
    std::mt19937 random(932);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        // Lengths run from 0 to 23, so the empty string is covered as well.
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            bytes += char(random() % 2 ? interesting[random() % interesting.size()] : int(random() % 256));
        const QString whole = CodePage932::Decode(bytes);
        ASSERT_EQ(Hex(CodePage932::Encode(whole)), Hex(bytes));

        // A pane that gets the bytes in two bursts shows what one burst would show.
        for (int cut = 0; cut <= bytes.size(); ++cut) {
            QString shown = CodePage932::Decode(bytes.left(cut));
            // The end of the first burst may still change its meaning. With 82 | A0 the pane first
            // shows U+F782; one unit is pending, it encodes back to 82, is removed, and 82 A0 then
            // decodes to U+3042. The tail must be taken before chop() removes it.
            const int pending = CodePage932::PendingTailLength(shown);
            const QByteArray tail = CodePage932::Encode(shown.right(pending));
            shown.chop(pending);
            shown += CodePage932::Decode(tail + bytes.mid(cut));
            ASSERT_EQ(Units(shown), Units(whole)) << Hex(bytes) << " cut at " << cut;
        }
    }
}

TEST(CodePage932Display, PendingTailLength)
{
    // The length counts shown units, not bytes: a CR at the end occupies two, a lead byte one. In
    // 82 CR the lead byte is already settled, since CR cannot complete it, so only the two units
    // of the CR wait. In CR E0 the CR is settled and only E0 waits. 80 and FD start no pair and
    // never wait.
    const struct {
        QByteArray bytes;
        int pending;
    } cases[] = {
        {"", 0}, {"abc", 0}, {"a\r", 2}, {"a\r\n", 0}, {"a\n", 0}, {Bytes({'a', 0x82}), 1},
        {Bytes({0x82, 0xA0}), 0}, {Bytes({0x80}), 0}, {Bytes({0xFD}), 0}, {Bytes({0xA1}), 0},
        {Bytes({0x82, '\r'}), 2}, {Bytes({'\r', 0xE0}), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePage932::PendingTailLength(CodePage932::Decode(c.bytes)), c.pending) << Hex(c.bytes);
}

TEST(CodePage932Display, TextWithoutCodePageFormEncodesAsQuestionMark)
{
    // One question mark stands for one character, so a full surrogate pair gives a single one.
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {Chars({0x00E9}), "?"},                 // no form in the code page
        {Chars({0xD83D, 0xDE00}), "?"},         // one character outside the basic plane
        {Chars({0xD83D}), "?"},                 // broken surrogate
        {Chars({0x200C, 'x'}), "?x"},           // the lone-CR mark only counts before U+2028
        {Chars({0x2029}), "\r\n"},              // a paragraph break as the text document holds it
        {Chars({'\r', '\t'}), "\r\t"},          // raw controls as themselves
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(CodePage932::Encode(c.text)), Hex(c.bytes)) << Units(c.text);
}

TEST(CodePage932Plain, ConvertsSettingsTexts)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"MS GOTHIC", "MS GOTHIC"},
        {Bytes({0x83, 0x7B, 0x81, 0x5B, 0x83, 0x8C, 0x81, 0x5B, 0x83, 0x67}), "ボーレート"},
        {"a\r\nb\t", "a\r\nb\t"},
        {Bytes({0xB1}), Chars({0xFF71})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Units(CodePage932::ToUnicode(c.bytes)), Units(c.text));
        EXPECT_EQ(Hex(CodePage932::FromUnicode(c.text)), Hex(c.bytes));
    }
}

TEST(CodePage932Plain, InvalidBytesAndUnmappableCharacters)
{
    // Each undecodable byte gives one U+FFFD, including the lead byte 82 that has nothing after
    // it.
    EXPECT_EQ(Units(CodePage932::ToUnicode(Bytes({'a', 0x80, 0xA0, 0xFF, 0x82}))),
              Units(Chars({'a', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})));
    EXPECT_EQ(Units(CodePage932::ToUnicode(Bytes({0x85, 0x40}))), Units(Chars({0xFFFD, '@'})));
    // A second-row duplicate still reads as its symbol here; only the display codec
    // must keep it apart.
    EXPECT_EQ(Units(CodePage932::ToUnicode(Bytes({0x87, 0x90}))), Units(Chars({0x2252})));
    // Five units but four question marks, as the last two are one character. U+2400 and U+F781
    // mean bytes only to the display codec; here they are unmappable like the rest.
    EXPECT_EQ(Hex(CodePage932::FromUnicode(Chars({0x4E02, 0x2400, 0xF781, 0xD83D, 0xDE00}))), Hex("????"));
}

TEST(CodePage932SingleCharacter, EveryByteValueRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        // A single byte must show as exactly one unit, so CR appears here as its picture U+240D
        // and not as the two-unit line end that Decode gives.
        const QString shown = CodePage932::ByteChar(uint8_t(b));
        ASSERT_EQ(shown.size(), 1) << b;
        EXPECT_EQ(CodePage932::CharByte(shown), b);
    }
    EXPECT_EQ(Units(CodePage932::ByteChar(0)), Units(Chars({0x2400})));
    EXPECT_EQ(Units(CodePage932::ByteChar('\r')), Units(Chars({0x240D})));
    EXPECT_EQ(Units(CodePage932::ByteChar(0x7F)), Units(Chars({0x2421})));
    EXPECT_EQ(CodePage932::ByteChar('A'), "A");
}

TEST(CodePage932SingleCharacter, CharByteOfTypedTexts)
{
    // Empty text gives 0, and only the first character counts. A double-byte character gives its
    // lead byte: "あ" is 82 A0, hence 0x82. A raw control and its picture are both accepted.
    const struct {
        QString text;
        int byte;
    } cases[] = {
        {"", 0}, {"A", 0x41}, {"AB", 0x41}, {Chars({'\t'}), 9}, {Chars({0x240A}), 10},
        {"あ", 0x82}, {Chars({0xFF71}), 0xB1}, {Chars({0x00E9}), '?'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePage932::CharByte(c.text), c.byte) << Units(c.text);
}
