/*
 * Finds the version block embedded in an ELF program file and looks up single values in it. A file
 * is opened by VersionInfo and searched by FindVersionBlock, which goes from the ELF header to the
 * section table, then to the section names, and so to the block. VerQueryValue then walks the
 * entries of a block it is handed, so the file is not needed again. Offsets and sizes read from
 * the image are checked before use, and a failed search gives an empty array. No state is kept
 * between calls.
 */
#include "platform/VersionResource.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "platform/version/VersionBlockFormat.h"

namespace {

namespace Format = VersionBlockFormat;

// Bounds that no real program file comes near; anything beyond them is damage.
constexpr qint64 kMaxSectionTableSize = 16 * 1024 * 1024;
constexpr qint64 kMaxNameTableSize = 16 * 1024 * 1024;
constexpr qint64 kMaxBlockSize = 1024 * 1024;

// ELF's SHT_NOBITS: such a section takes up no bytes in the file, so its offset and size give
// nothing to read.
constexpr uint32_t kSectionTypeNoBits = 8;
// ELF's SHN_XINDEX: the 16-bit header field cannot hold the name table's index, which is in
// section 0's link field instead.
constexpr uint16_t kExtendedIndex = 0xFFFF;

// The caller makes sure that size bytes, at most 8, exist from at on. The bytes 34 12 give 0x1234
// in little-endian order and 0x3412 in big-endian order.
uint64_t Number(const QByteArray& bytes, qsizetype at, int size, bool bigEndian)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        // Without the cast to uint8_t, a byte from 0x80 up could be sign-extended where char is
        // signed and set all the higher bits.
        const uint64_t byte = uint8_t(bytes[at + i]);
        value |= byte << (8 * (bigEndian ? size - 1 - i : i));
    }
    return value;
}

std::optional<QByteArray> ReadAt(QIODevice& image, uint64_t offset, uint64_t length, qint64 limit)
{
    const uint64_t size = uint64_t(image.size());
    // Comparing with size - offset avoids offset + length, which could wrap for 64-bit numbers
    // taken from the file. With size 1000 and offset 990, a length of 20 is refused because only
    // 10 bytes remain. The limit is tested before the read allocates anything.
    if (length > uint64_t(limit) || offset > size || length > size - offset)
        return std::nullopt;
    if (!image.seek(qint64(offset)))
        return std::nullopt;
    QByteArray bytes = image.read(qint64(length));
    if (bytes.size() != qsizetype(length))
        return std::nullopt;
    return bytes;
}

// The parts of an ELF header and section header that the search needs, for both
// classes and both byte orders.
struct ElfLayout {
    bool Is64 = false;
    bool BigEndian = false;
    int AddressSize() const { return Is64 ? 8 : 4; }
    qsizetype SectionHeaderSize() const { return Is64 ? 64 : 40; }
    // Two address-sized fields (flags and address) follow the 4-byte name and type, hence 8 + 2 *
    // 8 = 24 or 8 + 2 * 4 = 16.
    qsizetype SectionOffsetField() const { return Is64 ? 24 : 16; }
    qsizetype SectionSizeField() const { return Is64 ? 32 : 20; }
    qsizetype SectionLinkField() const { return Is64 ? 40 : 24; }
};

struct Section {
    uint32_t Name = 0;
    uint32_t Type = 0;
    uint64_t Offset = 0;
    uint64_t Size = 0;
    uint32_t Link = 0;
};

Section SectionAt(const QByteArray& table, qsizetype at, const ElfLayout& elf)
{
    Section section;
    section.Name = uint32_t(Number(table, at, 4, elf.BigEndian));
    section.Type = uint32_t(Number(table, at + 4, 4, elf.BigEndian));
    section.Offset = Number(table, at + elf.SectionOffsetField(), elf.AddressSize(), elf.BigEndian);
    section.Size = Number(table, at + elf.SectionSizeField(), elf.AddressSize(), elf.BigEndian);
    section.Link = uint32_t(Number(table, at + elf.SectionLinkField(), 4, elf.BigEndian));
    return section;
}

bool NameIs(const QByteArray& names, uint32_t at, std::string_view name)
{
    // The name and its terminator must both fit in the table. The terminator test below keeps a
    // longer name with the same beginning from matching.
    if (qsizetype(at) >= names.size() || names.size() - qsizetype(at) < qsizetype(name.size()) + 1)
        return false;
    return QByteArrayView(names.constData() + at, qsizetype(name.size())) == QByteArrayView(name.data(), qsizetype(name.size()))
           && names[qsizetype(at + name.size())] == '\0';
}

// The block at the start of a section's bytes when it is a well-formed block header.
QByteArray BlockIn(const QByteArray& bytes)
{
    if (bytes.size() < qsizetype(Format::kHeaderSize) || !bytes.startsWith(QByteArrayView(Format::kMagic.data(), 8)))
        return {};
    const uint64_t size = Number(bytes, 8, 4, false);
    // The section may be longer than the block, and the excess is cut off; a block claiming more
    // than the section holds is refused.
    if (size < Format::kHeaderSize || size > uint64_t(bytes.size()))
        return {};
    return bytes.first(qsizetype(size));
}

QByteArray FindVersionBlock(QIODevice& image)
{
    // 64 bytes is the 64-bit header's size. It is read for both classes, so every field offset
    // used below lies inside it.
    const std::optional<QByteArray> header = ReadAt(image, 0, 64, 64);
    if (!header || !header->startsWith("\x7F" "ELF"))
        return {};
    ElfLayout elf;
    const char elfClass = (*header)[4];
    const char byteOrder = (*header)[5];
    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
        return {};
    elf.Is64 = elfClass == 2;
    elf.BigEndian = byteOrder == 2;

    const uint64_t tableOffset = Number(*header, elf.Is64 ? 0x28 : 0x20, elf.AddressSize(), elf.BigEndian);
    const qsizetype entrySize = qsizetype(Number(*header, elf.Is64 ? 0x3A : 0x2E, 2, elf.BigEndian));
    uint64_t count = Number(*header, elf.Is64 ? 0x3C : 0x30, 2, elf.BigEndian);
    uint32_t namesIndex = uint32_t(Number(*header, elf.Is64 ? 0x3E : 0x32, 2, elf.BigEndian));
    // Offset 0 means there is no section table. Entries may be larger than the known header, so
    // the table is stepped through by entrySize; smaller ones would let SectionAt read past the
    // end.
    if (tableOffset == 0 || entrySize < elf.SectionHeaderSize())
        return {};

    // Files with very many sections keep the real count and name-table index in
    // section 0.
    if (count == 0 || namesIndex == kExtendedIndex) {
        const std::optional<QByteArray> first = ReadAt(image, tableOffset, uint64_t(entrySize), kMaxSectionTableSize);
        if (!first)
            return {};
        const Section zero = SectionAt(*first, 0, elf);
        if (count == 0)
            count = zero.Size;
        if (namesIndex == kExtendedIndex)
            namesIndex = zero.Link;
    }
    // Checked after section 0 has had its say. The division keeps count * entrySize within the
    // limit without overflow: entries of 64 bytes allow 262144 sections.
    if (count == 0 || count > uint64_t(kMaxSectionTableSize / entrySize) || namesIndex >= count)
        return {};
    const std::optional<QByteArray> table = ReadAt(image, tableOffset, count * uint64_t(entrySize), kMaxSectionTableSize);
    if (!table)
        return {};
    const Section namesSection = SectionAt(*table, qsizetype(namesIndex) * entrySize, elf);
    const std::optional<QByteArray> names = ReadAt(image, namesSection.Offset, namesSection.Size, kMaxNameTableSize);
    if (!names)
        return {};

    for (uint64_t i = 0; i < count; ++i) {
        const Section section = SectionAt(*table, qsizetype(i) * entrySize, elf);
        if (section.Type == kSectionTypeNoBits || !NameIs(*names, section.Name, Format::kSectionName))
            continue;
        const std::optional<QByteArray> bytes = ReadAt(image, section.Offset, section.Size, kMaxBlockSize);
        // The first section with the name decides; when its block is damaged or too large, no
        // later section is tried.
        return bytes ? BlockIn(*bytes) : QByteArray();
    }
    return {};
}

struct BlockEntry {
    QByteArray Path;
    Format::Kind Kind = Format::Kind::Binary;
    QByteArray Value;
};

// Calls visit for each entry of a well-formed block; false when the block is damaged.
template <typename Visit>
bool ForEachEntry(const QByteArray& block, Visit visit)
{
    // The block comes from the caller, so its header is checked again and bytes after its stated
    // size are dropped.
    const QByteArray body = BlockIn(block);
    if (body.isEmpty())
        return false;
    const uint64_t count = Number(body, 12, 4, false);
    qsizetype at = qsizetype(Format::kHeaderSize);
    for (uint64_t i = 0; i < count; ++i) {
        if (body.size() - at < qsizetype(Format::kEntryHeaderSize))
            return false;
        const qsizetype pathSize = qsizetype(Number(body, at, 2, false));
        const uint16_t kind = uint16_t(Number(body, at + 2, 2, false));
        const uint64_t valueSize = Number(body, at + 4, 4, false);
        at += qsizetype(Format::kEntryHeaderSize);
        // The sum is made in 64 bits, so a large value length cannot wrap. A root entry at 16 with
        // a 1-byte path and a 52-byte value has its path at 24, its value at 25 and the next entry
        // at 77.
        if (kind > uint16_t(Format::Kind::Text) || uint64_t(body.size() - at) < uint64_t(pathSize) + valueSize)
            return false;
        BlockEntry entry{body.sliced(at, pathSize), Format::Kind(kind), body.sliced(at + pathSize, qsizetype(valueSize))};
        at += pathSize + qsizetype(valueSize);
        // A visitor returning true ends the walk, and the entries after that one are not examined.
        if (visit(entry))
            return true;
    }
    return true;
}

// "\StringFileInfo\041103A4\FileVersion" and "StringFileInfo\041103a4\fileversion" name
// the same value; "\" names the root.
QString NormalizedPath(QString path)
{
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    return path.toCaseFolded();
}

}  // namespace

QString ProgramFilePath()
{
    // Qt needs the application object for this path; before it exists, the process's own link in
    // /proc answers.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QByteArray ReadVersionBlock(QIODevice& image)
{
    return FindVersionBlock(image);
}

QByteArray VersionInfo(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return {};
    QFile image(file);
    if (!image.open(QIODevice::ReadOnly))
        return {};
    return ReadVersionBlock(image);
}

uint32_t VersionInfoSize(const QString& file)
{
    return uint32_t(VersionInfo(file).size());
}

bool VerQueryValue(const QByteArray& block, const QString& subBlock, TVersionValue& value)
{
    const QString wanted = NormalizedPath(subBlock);
    bool found = false;
    const bool wellFormed = ForEachEntry(block, [&](const BlockEntry& entry) {
        if (NormalizedPath(QString::fromUtf8(entry.Path)) != wanted)
            return false;
        value.Data = entry.Value;
        value.IsText = entry.Kind == Format::Kind::Text;
        // Text length counts UTF-16 units, not stored bytes: a two-character Japanese word of 6
        // UTF-8 bytes has length 2. Binary length is in bytes.
        value.Length = uint32_t(value.IsText ? QString::fromUtf8(entry.Value).size() : entry.Value.size());
        found = true;
        return true;
    });
    // A walk that reaches the end without a match also returns true, so found is needed as well.
    // Without a match, value is left as it was.
    return wellFormed && found;
}
