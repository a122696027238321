// The settings file: an ini file ("[Section]" lines and "Key=Value" lines) in code
// page 932, read and written one key at a time with the rules of the Windows NT
// profile-string functions:
//   - section and key names match case-insensitively after trimming spaces and tabs;
//     the first matching section and the first matching key in it win;
//   - a value read is trimmed of spaces and tabs and loses one pair of matching outer
//     quotes (' or "); at most 2047 bytes of it are read;
//   - writing an existing key replaces its line in place; a new key goes right after the
//     last entry of its section; a new section goes at the end of the file, with no blank
//     line before it; lines written end with CR LF; every other line stays as it was.
// Every write replaces the whole file atomically (a temporary file in the same folder,
// then a rename), so a crash never leaves half a file behind.
//
// Lines end at CR LF, LF or a lone CR. A value, key or section written with line breaks
// in it has each CR and LF replaced by a space, so a value can never add lines to the
// file. Files larger than kMaxFileSize are not settings files: reading sees only their
// first kMaxFileSize bytes and writing refuses them.
//
// Not thread-safe; one thread uses an object. No file access happens before the first
// read or write.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

class ProfileFile {
public:
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
    static constexpr int kMaxValueLength = 2047;

    explicit ProfileFile(const QString& path);

    QString Path() const { return FPath; }

    // The value of the key, or defaultValue when the file, the section or the key is
    // missing. A key present with an empty value gives the empty text.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // ParseProfileInteger of the value; defaultValue when missing or not a number.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // ReadInteger with the default's ordinal as default; any non-zero integer is true.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Why the file is there but cannot be read (the system's reason, such as
    // "Permission denied", or "it is a folder"); empty when it can be read or does not
    // exist. Reads of such a file give every key's default, as with no file at all.
    QString ReadFailure() const;

    // Writes one key. False, with the file as it was, when the file cannot be written:
    // its folder is missing, it is read-only (no owner write permission, which holds
    // for root too), it is not a plain file, or it is too large.
    bool TryWriteString(const QString& section, const QString& key, const QString& value);
    // TryWriteString that raises EIniFileException(WriteFailureMessage()) on failure.
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Decimal text, a minus sign for negative values.
    void WriteInteger(const QString& section, const QString& key, int value);
    // "1" or "0".
    void WriteBool(const QString& section, const QString& key, bool value);

    // "<path> に書き込めません": the text of the error a refused write raises.
    QString WriteFailureMessage() const;

    // The reading of an integer value: ParseIntegerText (platform/IntegerText.h), whose
    // "0x" form is also the profile functions' own rule (a text longer than two
    // characters that begins with "0x" or "0X" is hexadecimal); defaultValue for
    // anything else.
    static int ParseProfileInteger(const QString& text, int defaultValue);

private:
    std::optional<QByteArray> ReadValue(const QString& section, const QString& key) const;

    QString FPath;
};

// The profile rules on the file's bytes, without touching any file (the fuzz targets
// and tests use them directly). Names and values are code page 932 bytes.
namespace ProfileText {

// The value as read (trimmed, quotes stripped, at most kMaxValueLength bytes, never
// ending in half a double-byte character); nullopt when section or key is missing.
std::optional<QByteArray> FindValue(QByteArrayView content, QByteArrayView section, QByteArrayView key);

// The keys of the first matching section, trimmed, as written and in file order; a key
// written twice is listed twice (FindValue reads the first).
QList<QByteArray> KeysOf(QByteArrayView content, QByteArrayView section);

// The content after writing key=value into section.
QByteArray WithValue(QByteArrayView content, QByteArrayView section, QByteArrayView key, QByteArrayView value);

}  // namespace ProfileText
