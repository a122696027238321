/*
 * Checks colour values as text and as screen colours. ColorToString and StringToColor are run as a
 * pair, so that a stored value reads back as the same 32 bits, and text that is neither a name nor
 * an integer must raise EConvertError. ColorToRGB resolves the values against a palette built for
 * the test, which keeps the results independent of the desktop's theme.
 */
#include <gtest/gtest.h>

#include <QPalette>

#include "platform/ColorNames.h"
#include "platform/Errors.h"

namespace {

TEST(ColorNames, ColorToStringNamesOnlyExactTableValues)
{
    // A value without an exact name is written as "$" and eight hex digits. The system colours
    // show the edge: 0xFF00001E still has a name, 0xFF00001F has none.
    const struct {
        uint32_t color;
        const char* text;
    } cases[] = {
        {0x00000000, "clBlack"},        {0x00FFFFFF, "clWhite"},     {0x000000FF, "clRed"},
        {0x00800000, "clNavy"},         {0x00F0CAA6, "clSkyBlue"},   {0xFF000008, "clWindowText"},
        {0xFF000000, "clScrollBar"},    {0xFF00001E, "clMenuBar"},   {0x20000000, "clDefault"},
        {0x1FFFFFFF, "clNone"},         {0x00000001, "$00000001"},   {0x00ABCDEF, "$00ABCDEF"},
        {0xFF00001F, "$FF00001F"},      {0xFFFFFFFF, "$FFFFFFFF"},   {0x01000000, "$01000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(TColor(c.color)), c.text);
        EXPECT_EQ(uint32_t(StringToColor(QString::fromLatin1(c.text))), c.color) << c.text;
    }
}

TEST(ColorNames, StringToColorReadsNamesInAnyCaseAndIntegers)
{
    // Negative decimals are read as two's complement: 4294967296 - 16777211 = 4278190085, which is
    // 0xFF000005.
    const struct {
        const char* text;
        uint32_t color;
    } cases[] = {
        {"clRed", 0xFF},       {"CLRED", 0xFF},        {"clwindowtext", 0xFF000008}, {"$000000FF", 0xFF},
        {"255", 0xFF},         {"0xFF", 0xFF},         {"-16777211", 0xFF000005},    {"$ff000005", 0xFF000005},
        {" 12", 12},           {"cl3DDkShadow", 0xFF000015},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uint32_t(StringToColor(QString::fromLatin1(c.text))), c.color) << c.text;
}

TEST(ColorNames, TextThatIsNeitherRaisesTheConversionError)
{
    // A space after a name is an error, although one before a number is accepted. "$100000000"
    // needs 33 bits and must fail rather than wrap to 0.
    for (const QString& text : {QStringLiteral("red"), QStringLiteral(""), QStringLiteral("clRed "), QStringLiteral("$"),
                               QStringLiteral("$100000000"), QStringLiteral("赤")}) {
        try {
            StringToColor(text);
            ADD_FAILURE() << "no error for " << text.toStdString();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + text + "' は整数ではありません");
        }
    }
}

TEST(ColorNames, ColorToRGB)
{
    // Each role gets a colour of its own, so a lookup of the wrong role cannot pass by chance.
    QPalette palette(QColor(0x10, 0x20, 0x30));
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Text, QColor(4, 5, 6));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(7, 8, 9));
    palette.setColor(QPalette::Active, QPalette::ToolTipBase, QColor(10, 11, 12));
    // Red sits in the lowest byte: 0x00123456 is red 0x56, green 0x34, blue 0x12. A system index
    // without a meaning, such as 0xFF0000FF, gives black.
    const struct {
        uint32_t color;
        QColor rgb;
    } cases[] = {
        {0x000000FF, QColor(255, 0, 0)},        {0x00FF0000, QColor(0, 0, 255)},
        {0x00123456, QColor(0x56, 0x34, 0x12)}, {0xFF000005, QColor(1, 2, 3)},
        {0xFF000008, QColor(4, 5, 6)},          {0xFF00000D, QColor(7, 8, 9)},
        {0xFF000018, QColor(10, 11, 12)},       {0xFF0000FF, QColor(Qt::black)},
        {0x1FFFFFFF, QColor(Qt::transparent)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToRGB(TColor(c.color), palette), c.rgb) << std::hex << c.color;
    // clDefault has no colour of its own: the result is invalid unless the caller passes a
    // fallback.
    EXPECT_FALSE(ColorToRGB(clDefault, palette).isValid());
    EXPECT_EQ(ColorToRGB(clDefault, palette, Qt::green), QColor(Qt::green));
    // Without a GUI application the standard palette still answers.
    EXPECT_TRUE(ColorToRGB(clWindow).isValid());
    EXPECT_EQ(QColorToColor(QColor(0x56, 0x34, 0x12)), 0x00123456);
}

}  // namespace
