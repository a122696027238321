/*
 * Checks that version information is found in ELF files, and that damaged input gives no answer or
 * an intact one. Entries are packed into a block, the block becomes a section of a small
 * hand-built ELF image, and the image is read back from a file or a buffer. Other tests read the
 * block of the running test program, so that program must carry exactly the values expected here.
 * Values are then looked up in the block by path.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <vector>

#include "platform/VersionResource.h"
#include "platform/version/VersionBlockFormat.h"
#include "support/TestEnvironment.h"

namespace {

namespace Format = VersionBlockFormat;

// The size is computed first because WriteBlock fills a buffer the caller provides; both calls
// must get the same entries.
QByteArray MakeBlock(const std::vector<Format::Entry>& entries)
{
    QByteArray block(qsizetype(Format::BlockSize(entries.data(), entries.size())), '\0');
    Format::WriteBlock(entries.data(), entries.size(), block.data());
    return block;
}

struct ElfKind {
    bool Is64;
    bool BigEndian;
};

// A minimal ELF file: a section-name table and, when given, the version section.
QByteArray ElfImage(const QByteArray& versionSection, ElfKind kind = {true, false}, bool withSection = true)
{
    QByteArray image;
    // Appends the low bytes of value in the byte order of kind: 62 in two bytes becomes 3E 00, or
    // 00 3E when big-endian.
    auto put = [&](QByteArray& out, uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            out += char(value >> (8 * (kind.BigEndian ? size - 1 - i : i)) & 0xFF);
    };
    const int headerSize = kind.Is64 ? 64 : 52;
    const int sectionHeaderSize = kind.Is64 ? 64 : 40;
    const int address = kind.Is64 ? 8 : 4;
    // The length is given because the text holds NUL bytes. The names start at offsets 1 and 11,
    // which the section headers below refer to.
    const QByteArray names = QByteArray("\0.shstrtab\0.wirlex_version\0", 27);
    const uint64_t namesOffset = uint64_t(headerSize);
    const uint64_t versionOffset = namesOffset + uint64_t(names.size());
    // Rounded up to a multiple of 8. With an empty section in a 64-bit image, 64 + 27 = 91 becomes
    // 96.
    const uint64_t tableOffset = (versionOffset + uint64_t(versionSection.size()) + 7) / 8 * 8;
    const int count = withSection ? 3 : 2;

    // The literal is split because the E would otherwise be read as part of the hex escape.
    image += "\x7F" "ELF";
    image += char(kind.Is64 ? 2 : 1);
    image += char(kind.BigEndian ? 2 : 1);
    image += char(1);
    image += QByteArray(9, '\0');
    // From here to the names, the field widths must add up with the 16 bytes above to headerSize
    // (64 or 52), or namesOffset and the later offsets point to the wrong place.
    put(image, 2, 2);  // executable
    put(image, 62, 2);
    put(image, 1, 4);
    put(image, 0, address);  // entry
    put(image, 0, address);  // program headers
    put(image, tableOffset, address);
    put(image, 0, 4);
    put(image, uint64_t(headerSize), 2);
    put(image, 0, 2);
    put(image, 0, 2);
    put(image, uint64_t(sectionHeaderSize), 2);
    put(image, uint64_t(count), 2);
    put(image, 1, 2);  // names are section 1
    image += names;
    image += versionSection;
    image += QByteArray(qsizetype(tableOffset) - image.size(), '\0');

    auto sectionHeader = [&](uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        QByteArray header;
        put(header, name, 4);
        put(header, type, 4);
        put(header, 0, address);  // flags
        put(header, 0, address);  // address
        put(header, offset, address);
        put(header, size, address);
        // The remaining fields stay zero: 24 bytes in a 64-bit header, 16 in a 32-bit one.
        header += QByteArray(sectionHeaderSize - header.size(), '\0');
        return header;
    };
    // ELF reserves section 0 as an empty entry, so it counts towards the total in the header.
    image += sectionHeader(0, 0, 0, 0);
    image += sectionHeader(1, 3, namesOffset, uint64_t(names.size()));
    if (withSection)
        image += sectionHeader(11, 1, versionOffset, uint64_t(versionSection.size()));
    return image;
}

// An existing file of the same name is overwritten. The file closes on return, so the content is
// on hand when the caller reads the path.
QString WriteFixture(const QString& name, const QByteArray& content)
{
    const QString path = TemporaryHome() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// The marker keeps a missing value apart from one that is present but empty.
QString Query(const QByteArray& block, const QString& path)
{
    TVersionValue value;
    return VerQueryValue(block, path, value) ? value.Text() : QStringLiteral("<none>");
}

TEST(VersionResource, RunningProgramCarriesTheVersionInformation)
{
    const QString program = ProgramFilePath();
    ASSERT_GT(VersionInfoSize(program), 0u);
    const QByteArray block = VersionInfo(program);
    EXPECT_EQ(uint32_t(block.size()), VersionInfoSize(program));

    TVersionValue translation;
    ASSERT_TRUE(VerQueryValue(block, "\\VarFileInfo\\Translation", translation));
    EXPECT_EQ(translation.Length, 4u);
    // The low half, 0411, comes first in the string paths below and the high half, 03A4, second:
    // 041103A4.
    EXPECT_EQ(translation.Translations(), QList<uint32_t>{0x03A40411});

    const struct {
        const char* key;
        QString value;
    } strings[] = {
        {"FileVersion", "1.5.0.0"},          {"ProductName", "Wirlex"},
        {"ProductVersion", "1.3.0.20090327"}, {"FileDescription", "シリアル通信プログラム"},
        {"OriginalFilename", "Wirlexon"},     {"CompanyName", "Wirlex Project"},
        {"LegalCopyright", "Wirlex Project"}, {"LegalTrademarks", "Wirlex Project"},
        {"PrivateBuild", "<none>"},           {"SpecialBuild", "<none>"},
    };
    for (const auto& s : strings)
        EXPECT_EQ(Query(block, QStringLiteral("\\StringFileInfo\\041103A4\\") + s.key), s.value) << s.key;
    EXPECT_FALSE(Query(block, "\\StringFileInfo\\041103A4\\InternalName").isEmpty());
    EXPECT_FALSE(Query(block, "\\StringFileInfo\\041103A4\\Comments").isEmpty());
    // Paths are matched without regard to case.
    EXPECT_EQ(Query(block, "\\stringfileinfo\\041103a4\\fileversion"), "1.5.0.0");

    TVersionValue fixed;
    ASSERT_TRUE(VerQueryValue(block, "\\", fixed));
    ASSERT_EQ(fixed.Data.size(), 52);
    auto word = [&](int i) { return *reinterpret_cast<const uint32_t*>(fixed.Data.constData() + 4 * i); };
    const uint32_t expected[13] = {0xFEEF04BD, 0x00010000, 0x00010005, 0, 0x00010005, 0, 0x3F, 0, 4, 1, 0, 0, 0};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(word(i), expected[i]) << "word " << i;
}

TEST(VersionResource, FilesWithoutVersionInformationHaveSizeZero)
{
    const QByteArray block = MakeBlock({{"\\VarFileInfo\\Translation", Format::Kind::Binary, "\x11\x04\xA4\x03"}});
    QByteArray pastTheEnd = ElfImage(block);
    // The table is the last part of the image and takes 3 * 64 = 192 bytes, so 200 removes it
    // whole.
    pastTheEnd.chop(200);  // the section table is cut off
    QByteArray badMagic = block;
    badMagic[0] = 'X';
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"text", "[System]\r\nVersion=1.5.0.0\r\n"},
        {"empty", ""},
        {"elf without version section", ElfImage({}, {true, false}, false)},
        {"cut elf", pastTheEnd},
        {"section without the block", ElfImage(badMagic)},
        {"block larger than its section", ElfImage(block.left(block.size() - 1))},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so nothing of the previous content may remain.
        const QString path = WriteFixture("noversion", c.content);
        EXPECT_EQ(VersionInfoSize(path), 0u) << c.name;
        EXPECT_TRUE(VersionInfo(path).isEmpty()) << c.name;
    }
    EXPECT_EQ(VersionInfoSize(TemporaryHome() + "/missing"), 0u);
    // A folder is answered like a missing file.
    EXPECT_EQ(VersionInfoSize(TemporaryHome()), 0u);
}

TEST(VersionResource, BlockWithoutTranslationAnswersNoTranslation)
{
    const QByteArray block = MakeBlock({{"\\StringFileInfo\\041103A4\\FileVersion", Format::Kind::Text, "2.0"}});
    const QString path = WriteFixture("notranslation", ElfImage(block));
    ASSERT_EQ(VersionInfoSize(path), uint32_t(block.size()));
    TVersionValue value;
    EXPECT_FALSE(VerQueryValue(VersionInfo(path), "\\VarFileInfo\\Translation", value));
    EXPECT_EQ(Query(VersionInfo(path), "\\StringFileInfo\\041103A4\\FileVersion"), "2.0");
}

TEST(VersionResource, FindsTheBlockInEveryElfClassAndByteOrder)
{
    const QByteArray block = MakeBlock({{"\\StringFileInfo\\041103A4\\ProductName", Format::Kind::Text, "Wirlex"},
                                        {"\\StringFileInfo\\041103A4\\Empty", Format::Kind::Text, ""}});
    // Only the ELF fields change with the kind; the block's own bytes are the same in all four
    // images.
    for (const ElfKind kind : {ElfKind{true, false}, ElfKind{true, true}, ElfKind{false, false}, ElfKind{false, true}}) {
        QByteArray image = ElfImage(block, kind);
        QBuffer buffer(&image);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const QByteArray found = ReadVersionBlock(buffer);
        EXPECT_EQ(found, block) << kind.Is64 << kind.BigEndian;
        TVersionValue empty;
        // An empty text is found with length 0, which differs from a path that is not there.
        EXPECT_TRUE(VerQueryValue(found, "\\StringFileInfo\\041103A4\\Empty", empty));
        EXPECT_EQ(empty.Length, 0u);
    }
}

TEST(VersionResource, DamagedBlocksAnswerNothingWrong)
{
    const QByteArray block = VersionInfo(ProgramFilePath());
    ASSERT_FALSE(block.isEmpty());
    // Each cut drops at least the last byte while the size field, where it survives, still states
    // the full length, so even a cut behind FileVersion must answer nothing.
    for (qsizetype cut = 0; cut < block.size(); ++cut) {
        QByteArray damaged = block.left(cut);
        const QString version = Query(damaged, "\\StringFileInfo\\041103A4\\FileVersion");
        EXPECT_TRUE(version == "<none>") << cut;
        // A block whose size field claims less than it holds ends there.
        if (cut >= qsizetype(Format::kHeaderSize)) {
            damaged = block;
            // The size is stored low byte first at offset 8: a cut of 300 (0x12C) writes 2C 01 00
            // 00. With the upper two bytes zero, this covers sizes below 65536.
            damaged[8] = char(cut & 0xFF);
            damaged[9] = char(cut >> 8 & 0xFF);
            damaged[10] = damaged[11] = 0;
            const QString shortened = Query(damaged, "\\StringFileInfo\\041103A4\\ProductVersion");
            // Whether the value still fits depends on the cut, so both answers are allowed, but
            // never a shortened text.
            EXPECT_TRUE(shortened == "<none>" || shortened == "1.3.0.20090327") << cut;
        }
    }
}

}  // namespace
