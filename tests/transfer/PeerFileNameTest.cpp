// A name the other side sends is outside input: what is kept, what is refused.
#include <gtest/gtest.h>

#include "transfer/LocalFiles.h"
#include "transfer/PeerFileName.h"

using namespace transfer;

namespace {

struct NameCase {
    const char* Label;
    QByteArray Raw;
    const char* Kept;  // nullptr: refused
    bool Windows = false;
};

TEST(PeerFileName, HostileAndOrdinaryNames)
{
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
        const QString expected = QByteArray(c.Kept) == "*" ? QString::fromUtf8(c.Raw) : QString::fromUtf8(c.Kept);
        EXPECT_EQ(checked.Name, expected);
        EXPECT_TRUE(LocalFolder::IsSingleName(checked.Name));
        // Dropping folders is reported; a name kept whole is not.
        EXPECT_EQ(checked.Reason.isEmpty(), !c.Raw.contains('/') && !c.Raw.contains('\\'));
    }
}

TEST(PeerFileName, ShownWithControlBytesEscaped)
{
    EXPECT_EQ(EscapedPeerName("a\x01" "b\\c\xff"), QStringLiteral("a\\x01b\\x5cc\\xff"));
    EXPECT_EQ(GeneratedFileName(3), QStringLiteral("received-3"));
}

}  // namespace
