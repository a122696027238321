/*
 * Reads and writes single keys of an ini file whose content is handled as code page 932 bytes. The
 * ProfileFile methods convert names and values from and to Unicode, while the ProfileText
 * functions search and edit the bytes. Each value read loads the file anew, so nothing is cached
 * between calls. A write loads the content, has WithValue build the complete new content and
 * replaces the file with it. Reading and writing share LineAt, Parse and NamesMatch, so both
 * settle on the same line for a key.
 */
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

#include "platform/CodePage932.h"
#include "platform/Errors.h"
#include "platform/IntegerText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

QByteArrayView Trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII letters; the two bytes of a double-byte character compare
// exactly, so a trail byte that happens to be a letter is not folded.
bool NamesMatch(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The sizes are equal, so b[i + 1] exists whenever a[i + 1] does. A lone lead byte at the
        // end falls through to the single-byte comparison.
        if (CodePage932::IsLeadByte(uint8_t(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// One line of the file: [Start, End) is its text, Next the start of the line after
// its line break (CR LF, LF or a lone CR).
struct Line {
    qsizetype Start = 0;
    qsizetype End = 0;
    qsizetype Next = 0;

    // False only where the content ends without a line break; text appended there would join the
    // line.
    bool HasLineBreak() const { return Next > End; }
};

// For "a\r\nb" from 0 it gives End 1 and Next 3. Next is past start whenever start lies inside the
// content, so loops that continue at Next must end.
Line LineAt(QByteArrayView content, qsizetype start)
{
    Line line;
    line.Start = start;
    line.End = start;
    while (line.End < content.size() && !IsLineBreak(content[line.End]))
        ++line.End;
    line.Next = line.End;
    if (line.Next < content.size()) {
        const bool crLf = content[line.Next] == '\r' && line.Next + 1 < content.size() && content[line.Next + 1] == '\n';
        line.Next += crLf ? 2 : 1;
    }
    return line;
}

enum class LineKind { Blank, Section, Entry };

// Name and Value are views into the bytes given to Parse and must not outlive them.
struct ParsedLine {
    LineKind Kind = LineKind::Blank;
    QByteArrayView Name;   // the section name, or the key of an entry with "="
    bool HasKey = false;
    QByteArrayView Value;  // everything after the first "=", untrimmed
};

ParsedLine Parse(QByteArrayView text)
{
    ParsedLine parsed;
    const QByteArrayView trimmed = Trimmed(text);
    if (trimmed.isEmpty())
        return parsed;
    if (trimmed[0] == '[') {
        const qsizetype close = trimmed.indexOf(']');
        // Text after the first "]" is ignored, so "[A] x" opens section A. Without a "]" the line
        // falls through to the entry rules: "[A=1" has the key "[A".
        if (close > 0) {
            parsed.Kind = LineKind::Section;
            parsed.Name = Trimmed(trimmed.sliced(1, close - 1));
            return parsed;
        }
    }
    parsed.Kind = LineKind::Entry;
    // A line without "=" is still an entry, but HasKey stays false: look-ups pass over it, while
    // WithValue counts it when it seeks the section's end. Comments have no syntax of their own,
    // so "; a=1" has the key "; a".
    const qsizetype equals = trimmed.indexOf('=');
    if (equals >= 0) {
        parsed.HasKey = true;
        parsed.Name = Trimmed(trimmed.first(equals));
        parsed.Value = trimmed.sliced(equals + 1);
    }
    return parsed;
}

QByteArray ValueAsRead(QByteArrayView raw)
{
    QByteArrayView value = Trimmed(raw);
    // Trimming came first, so blanks inside the quotes survive. The size check keeps a lone quote
    // from serving as both the opening and the closing one.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.sliced(1, value.size() - 2);
    // The cut steps over whole characters from the start, as a trail byte cannot be told by its
    // value alone. After 2046 single bytes a double-byte character no longer fits (2046 + 2 >
    // 2047), so 2046 bytes are kept.
    if (value.size() > ProfileFile::kMaxValueLength) {
        qsizetype kept = 0;
        while (kept < ProfileFile::kMaxValueLength) {
            const qsizetype width = CodePage932::IsLeadByte(uint8_t(value[kept])) ? 2 : 1;
            if (kept + width > ProfileFile::kMaxValueLength)
                break;
            kept += width;
        }
        value = value.first(kept);
    }
    return value.toByteArray();
}

// What a name or value becomes in the file: one line, whatever it held.
QByteArray OnOneLine(QByteArrayView text)
{
    QByteArray line = text.toByteArray();
    line.replace('\r', ' ').replace('\n', ' ');
    return line;
}

// A missing, unreadable or empty file gives empty content alike, in which no key is found.
QByteArray ReadContent(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(ProfileFile::kMaxFileSize);
}

bool IsWritableFile(const QFileInfo& info)
{
    // Root passes every access check, so the owner's write bit is what marks a file
    // read-only here.
    return info.isFile() && info.isWritable() && (info.permissions() & QFileDevice::WriteOwner);
}

}  // namespace

namespace ProfileText {

namespace {

// Calls `visit` with each line of the first section named `section` that holds a key,
// until it returns false: only the first matching section counts.
template <typename Visit>
void ForEachKeyLine(QByteArrayView content, QByteArrayView section, Visit visit)
{
    section = Trimmed(section);
    bool inSection = false;
    for (qsizetype pos = 0; pos < content.size();) {
        const Line line = LineAt(content, pos);
        pos = line.Next;
        const ParsedLine parsed = Parse(content.sliced(line.Start, line.End - line.Start));
        if (parsed.Kind == LineKind::Section) {
            if (inSection)
                return;
            inSection = NamesMatch(parsed.Name, section);
        } else if (inSection && parsed.HasKey && !visit(parsed)) {
            return;
        }
    }
}

}  // namespace

std::optional<QByteArray> FindValue(QByteArrayView content, QByteArrayView section, QByteArrayView key)
{
    key = Trimmed(key);
    std::optional<QByteArray> value;
    ForEachKeyLine(content, section, [&](const ParsedLine& parsed) {
        if (!NamesMatch(parsed.Name, key))
            return true;
        // ValueAsRead copies the bytes, so the result does not depend on content staying alive.
        value = ValueAsRead(parsed.Value);
        return false;
    });
    return value;
}

QList<QByteArray> KeysOf(QByteArrayView content, QByteArrayView section)
{
    QList<QByteArray> keys;
    ForEachKeyLine(content, section, [&](const ParsedLine& parsed) {
        keys.append(parsed.Name.toByteArray());
        return true;
    });
    return keys;
}

// Has three outcomes: the key's line is replaced, a line is added to the existing section, or a
// new section is appended.
QByteArray WithValue(QByteArrayView content, QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    const QByteArray sectionName = OnOneLine(Trimmed(section));
    const QByteArray keyName = OnOneLine(Trimmed(key));
    // Not trimmed here: outer blanks reach the file and are dropped by ValueAsRead.
    const QByteArray valueText = OnOneLine(value);

    bool inSection = false;
    // Blank lines do not move it, so a new key goes above the blank lines that part this section
    // from the next.
    Line lastLineOfSection;  // the header or the last entry of the matching section
    for (qsizetype pos = 0; pos < content.size();) {
        const Line line = LineAt(content, pos);
        pos = line.Next;
        const ParsedLine parsed = Parse(content.sliced(line.Start, line.End - line.Start));
        if (parsed.Kind == LineKind::Section) {
            // Stops at the next header, as ForEachKeyLine does, so a key in a second section of
            // the same name is left alone.
            if (inSection)
                break;
            inSection = NamesMatch(parsed.Name, sectionName);
            if (inSection)
                lastLineOfSection = line;
        } else if (inSection && parsed.Kind == LineKind::Entry) {
            if (parsed.HasKey && NamesMatch(parsed.Name, keyName)) {
                QByteArray result = content.first(line.Start).toByteArray();
                // The key keeps its spelling from the file, but blanks around it go: writing 2 to
                // "NAME" turns " Name = 1" into "Name=2".
                result += parsed.Name.toByteArray() + '=' + valueText + "\r\n";
                result += content.sliced(line.Next);
                return result;
            }
            lastLineOfSection = line;
        }
    }

    if (inSection) {
        QByteArray result = content.first(lastLineOfSection.Next).toByteArray();
        // Without this break, adding y=2 after a final "x=1" would give "x=1y=2".
        if (!lastLineOfSection.HasLineBreak())
            result += "\r\n";
        result += keyName + '=' + valueText + "\r\n";
        result += content.sliced(lastLineOfSection.Next);
        return result;
    }

    QByteArray result = content.toByteArray();
    // The empty check must come first, because back() needs at least one byte.
    if (!result.isEmpty() && !IsLineBreak(result.back()))
        result += "\r\n";
    result += '[' + sectionName + "]\r\n" + keyName + '=' + valueText + "\r\n";
    return result;
}

}  // namespace ProfileText

ProfileFile::ProfileFile(const QString& path) : FPath(path) {}

std::optional<QByteArray> ProfileFile::ReadValue(const QString& section, const QString& key) const
{
    // The temporary content lives until FindValue returns, and the value is a copy, so no view is
    // left dangling.
    return ProfileText::FindValue(ReadContent(FPath), CodePage932::FromUnicode(section),
                                  CodePage932::FromUnicode(key));
}

QString ProfileFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const std::optional<QByteArray> value = ReadValue(section, key);
    return value ? CodePage932::ToUnicode(*value) : defaultValue;
}

QString ProfileFile::ReadFailure() const
{
    std::error_code error;
    // With the error_code argument a failed look-up is reported as type none plus the error. Links
    // are followed, so a link that points nowhere counts as not found.
    const std::filesystem::file_status status = std::filesystem::status(FPath.toStdU16String(), error);
    switch (status.type()) {
    case std::filesystem::file_type::not_found: return {};
    case std::filesystem::file_type::regular: break;
    case std::filesystem::file_type::directory: return QStringLiteral("it is a folder");
    case std::filesystem::file_type::none: return QString::fromStdString(error.message());
    default: return QStringLiteral("it is not a plain file");
    }
    QFile file(FPath);
    // A regular file may still refuse to open, for lack of permission for instance, so only trying
    // it tells.
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return {};
}

int ProfileFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const std::optional<QByteArray> value = ReadValue(section, key);
    return value ? ParseProfileInteger(CodePage932::ToUnicode(*value), defaultValue) : defaultValue;
}

bool ProfileFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // "2" reads as true, while "true" is no integer and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::TryWriteString(const QString& section, const QString& key, const QString& value)
{
    const QFileInfo info(FPath);
    QByteArray content;
    if (info.exists()) {
        // Size is checked before reading because the new content replaces the whole file: working
        // from a shortened read would lose the rest.
        if (!IsWritableFile(info) || info.size() > kMaxFileSize)
            return false;
        QFile file(FPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        content = file.readAll();
    }
    const QByteArray updated = ProfileText::WithValue(content, CodePage932::FromUnicode(section),
                                                      CodePage932::FromUnicode(key), CodePage932::FromUnicode(value));
    // Writing what is already there leaves the disk alone. The comparison is by bytes, so the same
    // entry ended by a lone LF still counts as a change and is rewritten with CR LF.
    if (info.exists() && updated == content)
        return true;

    QSaveFile file(FPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(updated) != updated.size()) {
        // The target is untouched until commit; cancelling keeps a partly written temporary file
        // from replacing it.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void ProfileFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // WriteInteger and WriteBool go through here too, so a refused write raises from them as well.
    if (!TryWriteString(section, key, value))
        throw EIniFileException(WriteFailureMessage());
}

void ProfileFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void ProfileFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ProfileFile::WriteFailureMessage() const
{
    return QStringLiteral("%1 に書き込めません").arg(QDir::toNativeSeparators(FPath));
}

int ProfileFile::ParseProfileInteger(const QString& text, int defaultValue)
{
    // The whole text must parse: "$10" gives 16, but "12abc" and the too large "2147483648" both
    // give the default.
    return ParseIntegerText(text).value_or(defaultValue);
}
