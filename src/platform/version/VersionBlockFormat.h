// The layout of the version-information block that the build embeds in every program
// file (section kSectionName) and that VersionResource reads back.
//
// All numbers little-endian:
//   magic "WXVERSN1" (8 bytes), block size in bytes (u32, header included),
//   entry count (u32), then per entry:
//     path length (u16), kind (u16: 0 binary, 1 text), value length (u32),
//     path (UTF-8, e.g. "\StringFileInfo\041103A4\FileVersion"), value bytes
//     (text entries hold UTF-8 without a terminator).
// The root entry "\" holds the fixed part: thirteen u32 in the order of FixedPart's
// parameters behind the signature 0xFEEF04BD and the layout version 0x00010000.
// "\VarFileInfo\Translation" holds u16 pairs (language, code page).
//
// Everything here is constexpr so that the build can produce the block as a constant;
// tests use the same functions at run time to make blocks of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace VersionBlockFormat {

inline constexpr std::string_view kSectionName = ".wirlex_version";
inline constexpr std::string_view kMagic = "WXVERSN1";
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kEntryHeaderSize = 8;
inline constexpr uint32_t kFixedSignature = 0xFEEF04BD;
inline constexpr uint32_t kFixedLayoutVersion = 0x00010000;

enum class Kind : uint16_t { Binary = 0, Text = 1 };

struct Entry {
    std::string_view Path;
    Kind ValueKind;
    std::string_view Value;
};

template <size_t N>
constexpr void PutU32(std::array<char, N>& out, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = char(value >> (8 * i) & 0xFF);
}

constexpr std::array<char, 52> FixedPart(uint32_t fileMajor, uint32_t fileMinor, uint32_t filePatch, uint32_t fileBuild,
                                         uint32_t productMajor, uint32_t productMinor, uint32_t productPatch,
                                         uint32_t productBuild, uint32_t flagsMask, uint32_t flags, uint32_t os,
                                         uint32_t fileType, uint32_t fileSubtype, uint64_t fileDate)
{
    std::array<char, 52> out{};
    const uint32_t words[13] = {kFixedSignature,
                                kFixedLayoutVersion,
                                fileMajor << 16 | fileMinor,
                                filePatch << 16 | fileBuild,
                                productMajor << 16 | productMinor,
                                productPatch << 16 | productBuild,
                                flagsMask,
                                flags,
                                os,
                                fileType,
                                fileSubtype,
                                uint32_t(fileDate >> 32),
                                uint32_t(fileDate)};
    for (size_t i = 0; i < 13; ++i)
        PutU32(out, 4 * i, words[i]);
    return out;
}

constexpr std::array<char, 4> Translation(uint16_t language, uint16_t codePage)
{
    return {char(language & 0xFF), char(language >> 8), char(codePage & 0xFF), char(codePage >> 8)};
}

template <size_t N>
constexpr std::string_view View(const std::array<char, N>& bytes)
{
    return std::string_view(bytes.data(), N);
}

constexpr size_t BlockSize(const Entry* entries, size_t count)
{
    size_t size = kHeaderSize;
    for (size_t i = 0; i < count; ++i)
        size += kEntryHeaderSize + entries[i].Path.size() + entries[i].Value.size();
    return size;
}

// Writes the block of the entries to out, which holds BlockSize(entries, count) bytes.
template <typename Byte>
constexpr void WriteBlock(const Entry* entries, size_t count, Byte* out)
{
    size_t at = 0;
    auto put = [&](uint64_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            out[at++] = Byte(value >> (8 * i) & 0xFF);
    };
    auto putText = [&](std::string_view text) {
        for (char c : text)
            out[at++] = Byte(c);
    };
    putText(kMagic);
    put(BlockSize(entries, count), 4);
    put(count, 4);
    for (size_t i = 0; i < count; ++i) {
        put(entries[i].Path.size(), 2);
        put(uint16_t(entries[i].ValueKind), 2);
        put(entries[i].Value.size(), 4);
        putText(entries[i].Path);
        putText(entries[i].Value);
    }
}

template <size_t Size, size_t Count>
constexpr std::array<unsigned char, Size> Block(const Entry (&entries)[Count])
{
    std::array<unsigned char, Size> out{};
    WriteBlock(entries, Count, out.data());
    return out;
}

}  // namespace VersionBlockFormat
