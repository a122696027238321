/*
 * Converts colours between three forms: the 32-bit TColor, its text, and the QColor that gets
 * drawn. One name table serves both text directions, searched by value when writing and by name
 * when reading, so a new row takes effect in both. Drawing sorts a value into default, none,
 * system or plain, and a system colour goes through a second table to a palette group and role.
 * Both tables are constant, so the only outside state read is the application's palette, and only
 * when the caller passes none.
 */
#include "platform/ColorNames.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

#include "platform/Errors.h"
#include "platform/IntegerText.h"

namespace {

// Value is unsigned because system entries such as 0xFF00000A do not fit a signed 32-bit integer,
// and brace initialisation would reject the narrowing. Code that matches or returns it casts to or
// from TColor.
struct ColorIdent {
    const char* Name;
    uint32_t Value;
};

// The form library's colour identifiers, in its table order.
constexpr ColorIdent kColorIdents[] = {
    {"clBlack", 0x00000000},
    {"clMaroon", 0x00000080},
    {"clGreen", 0x00008000},
    {"clOlive", 0x00008080},
    {"clNavy", 0x00800000},
    {"clPurple", 0x00800080},
    {"clTeal", 0x00808000},
    {"clGray", 0x00808080},
    {"clSilver", 0x00C0C0C0},
    {"clRed", 0x000000FF},
    {"clLime", 0x0000FF00},
    {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000},
    {"clFuchsia", 0x00FF00FF},
    {"clAqua", 0x00FFFF00},
    {"clWhite", 0x00FFFFFF},
    {"clMoneyGreen", 0x00C0DCC0},
    {"clSkyBlue", 0x00F0CAA6},
    {"clCream", 0x00F0FBFF},
    {"clMedGray", 0x00A4A0A0},
    {"clActiveBorder", 0xFF00000A},
    {"clActiveCaption", 0xFF000002},
    {"clAppWorkSpace", 0xFF00000C},
    {"clBackground", 0xFF000001},
    {"clBtnFace", 0xFF00000F},
    {"clBtnHighlight", 0xFF000014},
    {"clBtnShadow", 0xFF000010},
    {"clBtnText", 0xFF000012},
    {"clCaptionText", 0xFF000009},
    {"clDefault", 0x20000000},
    {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C},
    {"clGrayText", 0xFF000011},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clHotLight", 0xFF00001A},
    {"clInactiveBorder", 0xFF00000B},
    {"clInactiveCaption", 0xFF000003},
    {"clInactiveCaptionText", 0xFF000013},
    {"clInfoBk", 0xFF000018},
    {"clInfoText", 0xFF000017},
    {"clMenu", 0xFF000004},
    {"clMenuBar", 0xFF00001E},
    {"clMenuHighlight", 0xFF00001D},
    {"clMenuText", 0xFF000007},
    {"clNone", 0x1FFFFFFF},
    {"clScrollBar", 0xFF000000},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clWindowText", 0xFF000008},
};

// The position in the table below is the system colour index, so rows must keep their order and a
// gap needs a filler row.
struct SystemColorRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The desktop palette's stand-in for each Windows system colour index (COLOR_*).
constexpr std::array<SystemColorRole, 31> kSystemColorRoles = {{
    {QPalette::Active, QPalette::Button},           // 0 scroll bar
    {QPalette::Active, QPalette::Dark},             // 1 desktop background
    {QPalette::Active, QPalette::Highlight},        // 2 active caption
    {QPalette::Inactive, QPalette::Mid},            // 3 inactive caption
    {QPalette::Active, QPalette::Window},           // 4 menu
    {QPalette::Active, QPalette::Base},             // 5 window
    {QPalette::Active, QPalette::Shadow},           // 6 window frame
    {QPalette::Active, QPalette::WindowText},       // 7 menu text
    {QPalette::Active, QPalette::Text},             // 8 window text
    {QPalette::Active, QPalette::HighlightedText},  // 9 caption text
    {QPalette::Active, QPalette::Window},           // 10 active border
    {QPalette::Inactive, QPalette::Window},         // 11 inactive border
    {QPalette::Active, QPalette::Dark},             // 12 application workspace
    {QPalette::Active, QPalette::Highlight},        // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},  // 14 highlighted text
    {QPalette::Active, QPalette::Button},           // 15 button face
    {QPalette::Active, QPalette::Dark},             // 16 button shadow
    {QPalette::Disabled, QPalette::Text},           // 17 grey text
    {QPalette::Active, QPalette::ButtonText},       // 18 button text
    {QPalette::Disabled, QPalette::WindowText},     // 19 inactive caption text
    {QPalette::Active, QPalette::Light},            // 20 button highlight
    {QPalette::Active, QPalette::Shadow},           // 21 3D dark shadow
    {QPalette::Active, QPalette::Midlight},         // 22 3D light
    {QPalette::Active, QPalette::ToolTipText},      // 23 tool tip text
    {QPalette::Active, QPalette::ToolTipBase},      // 24 tool tip background
    {QPalette::Active, QPalette::Window},           // 25 (unused index)
    {QPalette::Active, QPalette::Link},             // 26 hot-tracked item
    {QPalette::Active, QPalette::Highlight},        // 27 active caption gradient
    {QPalette::Inactive, QPalette::Mid},            // 28 inactive caption gradient
    {QPalette::Active, QPalette::Highlight},        // 29 menu highlight
    {QPalette::Active, QPalette::Window},           // 30 menu bar
}};

QPalette DesktopPalette()
{
    // The cast gives null both when no application object exists and when it is a console-only
    // one.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette();
    // Qt derives the other roles from this light grey button colour.
    return QPalette(QColor(0xF0, 0xF0, 0xF0));
}

}  // namespace

QString ColorToString(TColor color)
{
    for (const ColorIdent& ident : kColorIdents) {
        if (ident.Value == uint32_t(color))
            return QString::fromLatin1(ident.Name);
    }
    // The width of 8 with '0' fill keeps leading zeros. System index 0x19 has no name in the
    // table, so 0xFF000019 becomes "$FF000019".
    return QStringLiteral("$%1").arg(uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

// Leaves `color` untouched when nothing matches.
bool IdentToColor(const QString& text, TColor& color)
{
    for (const ColorIdent& ident : kColorIdents) {
        if (text.compare(QLatin1String(ident.Name), Qt::CaseInsensitive) == 0) {
            color = TColor(ident.Value);
            return true;
        }
    }
    return false;
}

// Names are tried before numbers; the initial black is never returned for a text that fails both.
TColor StringToColor(const QString& text)
{
    TColor color = clBlack;
    if (IdentToColor(text, color))
        return color;
    if (const std::optional<int32_t> value = ParseIntegerText(text))
        return *value;
    throw EConvertError(NotAnIntegerMessage(text));
}

QColor ColorToRGB(TColor color, const QPalette& palette, const QColor& defaultColor)
{
    // These two markers must be tested first: both are positive, so the plain branch would draw
    // clDefault as black and clNone as white.
    if (color == clDefault)
        return defaultColor;
    if (color == clNone)
        return QColor(Qt::transparent);
    const uint32_t value = uint32_t(color);
    if (color < 0) {  // the high bit marks a system colour index
        // Only the low byte counts: 0xFF000005 gives index 5, the active Base role. Indexes 31 to
        // 255 lie past the table.
        const uint32_t index = value & 0xFF;
        if (index >= kSystemColorRoles.size())
            return QColor(Qt::black);  // as an unknown system colour index reads
        const SystemColorRole& role = kSystemColorRoles[index];
        return palette.color(role.Group, role.Role);
    }
    // Red is the lowest byte: 0x00F0CAA6 gives red 166, green 202, blue 240. The top byte is
    // ignored.
    return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
}

// Fetches the palette anew on each call, so a changed application palette shows at the next call.
QColor ColorToRGB(TColor color, const QColor& defaultColor)
{
    return ColorToRGB(color, DesktopPalette(), defaultColor);
}

// Not an inverse of ColorToRGB: a system colour comes back as its resolved plain value, and
// transparent or an invalid colour as 0, the same as clBlack.
TColor QColorToColor(const QColor& color)
{
    // Converts first, so a colour held as HSV or another model yields its RGB parts.
    const QColor rgb = color.toRgb();
    return TColor(uint32_t(rgb.blue()) << 16 | uint32_t(rgb.green()) << 8 | uint32_t(rgb.red()));
}
