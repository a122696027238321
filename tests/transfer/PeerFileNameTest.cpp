// A name the other side sends is outside input: what is kept, what is refused.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "transfer/LocalFiles.h"
#include "transfer/PeerFileName.h"

using namespace transfer;

namespace {

// Checks how a file name sent by the peer becomes a local name, or is refused with a reason. The
// tests run tables of raw bytes through CheckPeerFileName: an empty Name means refused, and a
// Reason beside a kept name tells that folders were dropped. Kept names must also pass
// LocalFolder::IsSingleName. Separate tests cover code page 932 input, the language of the
// reasons, and the escaped and generated names.
struct NameCase {
    const char* Label;
    QByteArray Raw;
    // A kept value of "*" stands for the whole of Raw, which spares the table from spelling out a
    // name of the maximum length.
    const char* Kept;  // nullptr: refused
    bool Windows = false;
};

TEST(PeerFileName, HostileAndOrdinaryNames)
{
    // Literals such as "a\x01" "b" are split because a hex escape takes in each hex digit that
    // follows, and b is one.
    const NameCase cases[] = {
        {"plain", "firmware.bin", "firmware.bin"},
        {"parents", "../../evil", "evil"},
        {"absolute", "/etc/x", "x"},
        {"backslash path", "..\\..\\evil.txt", "evil.txt"},
        {"folder only", "dir/", nullptr},
        {"empty", "", nullptr},
        {"dot", ".", nullptr},
        {"dot dot", "..", nullptr},
        {"dot dot after a folder", "a/..", nullptr},
        {"control character", "a\x01" "b", nullptr},
        {"newline", "a\nb", nullptr},
        {"delete", "a\x7f", nullptr},
        {"escape sequence", "\x1b[2Jx", nullptr},
        {"longest kept", QByteArray(MaxPeerNameBytes, 'a'), "*"},
        {"overlong", QByteArray(MaxPeerNameBytes + 1, 'a'), nullptr},
        {"not UTF-8", "caf\xe9", nullptr},
        {"UTF-8", "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt", "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt"},
        {"hidden file", ".profile", ".profile"},
        {"colon on POSIX", "a:b", "a:b"},
        {"colon on Windows", "C:evil", nullptr, true},
        {"device on Windows", "NUL.txt", nullptr, true},
        {"port on Windows", "com1", nullptr, true},
        {"trailing dot on Windows", "a.", nullptr, true},
        {"ordinary on Windows", "report.txt", "report.txt", true},
        {"COM10 is a file on Windows", "COM10", "COM10", true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const PeerFileName checked = CheckPeerFileName(c.Raw, c.Windows);
        if (!c.Kept) {
            EXPECT_TRUE(checked.Name.isEmpty()) << checked.Name.toStdString();
            EXPECT_FALSE(checked.Reason.isEmpty());
            continue;
        }
        // The "*" has to be resolved before the comparison, or the longest name would be compared
        // with a literal asterisk.
        const QString expected = QByteArray(c.Kept) == "*" ? QString::fromUtf8(c.Raw) : QString::fromUtf8(c.Kept);
        EXPECT_EQ(checked.Name, expected);
        EXPECT_TRUE(LocalFolder::IsSingleName(checked.Name));
        // Dropping folders is reported; a name kept whole is not.
        EXPECT_EQ(checked.Reason.isEmpty(), !c.Raw.contains('/') && !c.Raw.contains('\\'));
    }
}

// `count` times あ in code page 932: 2 bytes each, 3 in UTF-8.
QByteArray ShiftJisHiragana(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "\x82\xa0";
    return bytes;
}

// A name from a Japanese system comes in code page 932. UTF-8 is read first; either way
// the same rules then apply to the characters, not to the bytes.
TEST(PeerFileName, ShiftJisNamesAreReadAsWellAsUtf8)
{
    // FoldersDropped is stated per case, since searching Raw for a backslash would misjudge names
    // where 0x5C is the second byte of a character.
    struct Case {
        const char* Label;
        QByteArray Raw;
        const char* Kept;  // UTF-8; nullptr: refused
        bool FoldersDropped;
    };
    // In the path case the first 0x5C, after "dir", is a separator, while the one after 0x83
    // belongs to ソ, so the result is ソフト.txt. For the two length cases, n characters take 2n bytes
    // raw but 3n in UTF-8: n = MaxPeerNameBytes / 3 still fits, and one more goes over the limit.
    const Case cases[] = {
        {"Shift-JIS", "\x82\xa0.bin", "あ.bin", false},
        {"second byte 0x5C is no separator", "\x95\x5c.txt", "表.txt", false},
        {"Shift-JIS path", "dir\\\x83\x5c\x83\x74\x83\x67.txt", "ソフト.txt", true},
        {"half-width katakana", "\xb1\xb2.log", "ｱｲ.log", false},
        {"valid in both is read as UTF-8", "\xc3\xa9t\xc3\xa9", "été", false},
        {"Shift-JIS control character", "\x82\xa0\x01", nullptr, false},
        {"Shift-JIS dot dot after a folder", "\x82\xa0/..", nullptr, false},
        {"lead byte without its second", "\x82.bin", nullptr, false},
        {"byte that is no character", "a\xff.bin", nullptr, false},
        {"too long once in UTF-8", ShiftJisHiragana(MaxPeerNameBytes / 3 + 1), nullptr, false},
        {"longest in UTF-8", ShiftJisHiragana(MaxPeerNameBytes / 3), "*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const PeerFileName checked = CheckPeerFileName(c.Raw, false);
        if (!c.Kept) {
            EXPECT_TRUE(checked.Name.isEmpty()) << checked.Name.toStdString();
            EXPECT_FALSE(checked.Reason.isEmpty());
            continue;
        }
        EXPECT_EQ(checked.Name, QByteArray(c.Kept) == "*" ? QString(MaxPeerNameBytes / 3, QChar(u'あ')) : QString::fromUtf8(c.Kept));
        EXPECT_EQ(!checked.Reason.isEmpty(), c.FoldersDropped) << checked.Reason.toStdString();
        EXPECT_TRUE(LocalFolder::IsSingleName(checked.Name));
    }
}

// The reasons reach a Japanese box: no English sentence in them.
TEST(PeerFileName, ReasonsAreJapanese)
{
    // The first name is kept, yet has a reason because its folders are dropped. The rest are
    // refused, the last three under the Windows rules that the loop turns on.
    const QByteArray names[] = {"../../evil1.bin", "", "..", "a\x01", QByteArray(MaxPeerNameBytes + 1, 'a'), "caf\xe9",
                                "C:evil", "a.", "NUL.txt"};
    for (const QByteArray& raw : names) {
        const QString reason = CheckPeerFileName(raw, true).Reason;
        SCOPED_TRACE(reason.toStdString());
        ASSERT_FALSE(reason.isEmpty());
        // remove() edits the string in place, so the copy leaves the reason itself whole.
        QString words = reason;
        words.remove(QStringLiteral("UTF-8")).remove(QStringLiteral("JIS")).remove(QStringLiteral("Windows"));
        // Two Latin letters in a row fail, so a reason that quoted evil1.bin would fail here as
        // well.
        EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))));
    }
}

TEST(PeerFileName, ShownWithControlBytesEscaped)
{
    // The 0xff fits neither encoding, so the name is shown byte by byte. The backslash is escaped
    // too, which keeps a real one distinct from the start of an escape.
    EXPECT_EQ(EscapedPeerName("a\x01" "b\\c\xff"), QStringLiteral("a\\x01b\\x5cc\\xff"));
    // A name that reads as text shows as that text, with the same escapes.
    EXPECT_EQ(EscapedPeerName("dir/\x82\xa0\x01"), QStringLiteral("dir/あ\\x01"));
    EXPECT_EQ(GeneratedFileName(3), QStringLiteral("received-3"));
}

}  // namespace
