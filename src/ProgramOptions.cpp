/*
 * Turns the argument list into one action and carries it out, with the exit code as the only
 * result the caller sees. HandleCommandLine has ParseProgramOptions scan the arguments without
 * printing anything, then switches on the action to a printing function or to the display check. A
 * code of zero or more ends the program; -1 lets it go on to its window. The scan checks names
 * against the Qt tables but leaves the arguments themselves untouched, since Qt reads them again
 * later.
 */
#include "ProgramOptions.h"

#include <QFileInfo>
#include <QString>
#include <array>
#include <cstdio>
#include <string_view>

#include "platform/CommandLineHelp.h"
#include "platform/Display.h"
#include "platform/VersionResource.h"
#include "ui/app/ManualFiles.h"

namespace {

constexpr int ExitUsage = 2;

// Qt's own options, as the application object and the X11 platform plugin take them;
// each may also be written with two dashes. Those with a value take the next argument.
constexpr std::array<std::string_view, 16> QtOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "style", "stylesheet", "display", "name", "visual"};
// These take no value, so the argument after one is judged on its own.
constexpr std::array<std::string_view, 7> QtFlags = {"reverse", "testability", "widgetcount", "nograb",
                                                     "dograb", "qdevel", "qdebug"};
// Options written as NAME=VALUE in one argument.
constexpr std::array<std::string_view, 3> QtOptionsWithJoinedValue = {"style=", "stylesheet=", "qmljsdebugger="};
// Those of them that say where the window goes.
constexpr std::array<std::string_view, 2> QtDisplayOptions = {"platform", "display"};

// Whole-name, case-sensitive match: "Platform" is not "platform".
template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (const std::string_view known : names) {
        if (known == name)
            return true;
    }
    return false;
}

template <std::size_t N>
bool StartsWithAny(const std::array<std::string_view, N>& prefixes, std::string_view name)
{
    // substr stops at the end of a short name, so "style" compares unequal to "style=" and is left
    // for the list of options with a separate value, while "style=fusion" matches on its first six
    // characters.
    for (const std::string_view prefix : prefixes) {
        if (name.substr(0, prefix.size()) == prefix)
            return true;
    }
    return false;
}

TProgramOptions Failure(const std::string& text)
{
    return {TProgramAction::Error, text + " (see --help)"};
}

// "\StringFileInfo\<language><code page>\<key>" of the program's own version block, as
// the about box reads it; empty when the block or the value is missing.
QString VersionString(const QByteArray& block, const QString& key)
{
    TVersionValue translation;
    if (!VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), translation) ||
        translation.Translations().isEmpty())
        return {};
    // Only the first translation is used. Its low half is the language and its high half the code
    // page, each padded to four hex digits: 0x03A40411 gives "041103A4".
    const uint32_t entry = translation.Translations().first();
    const QString table = QStringLiteral("%1%2")
                              .arg(entry & 0xFFFF, 4, 16, QLatin1Char('0'))
                              .arg(entry >> 16, 4, 16, QLatin1Char('0'))
                              .toUpper();
    TVersionValue value;
    if (!VerQueryValue(block, QStringLiteral("\\StringFileInfo\\") + table + u'\\' + key, value) || value.Length == 0)
        return {};
    return value.Text();
}

int PrintVersion()
{
    const QByteArray block = VersionInfo(ProgramFilePath());
    const QString version = VersionString(block, QStringLiteral("FileVersion"));
    // A missing version is a failure with exit code 1, whereas a missing product name below merely
    // gets a default.
    if (version.isEmpty()) {
        std::fputs("wirlexon: the program file carries no version information\n", stderr);
        return 1;
    }
    QString product = VersionString(block, QStringLiteral("ProductName"));
    if (product.isEmpty())
        product = QStringLiteral("Wirlex");
    std::printf("wirlexon (%s) %s\n", qPrintable(product), qPrintable(version));
    return 0;
}

int PrintHelp()
{
    std::fputs(
        "Usage: wirlexon [OPTION]...\n"
        "A serial-port terminal: pick a COM port and its line settings, connect, watch\n"
        "what arrives as text and as one code per byte, and send text, single bytes and\n"
        "byte lists, once or on a timer.\n"
        "\n"
        "  -h, --help     show this text and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n",
        stdout);
    // Qt's options, the settings place and the port rules differ by system.
    std::fputs(qPrintable(SystemHelpText()), stdout);
    const QString manual =
        FindManualFile(QStringLiteral("manual/index.html"), QFileInfo(ProgramFilePath()).absolutePath());
    // The manual is optional: without it the line is left out and help still exits with 0.
    if (!manual.isEmpty())
        std::printf("Manual: %s\n", qPrintable(QFileInfo(manual).absoluteFilePath()));
    return 0;
}

// Qt would abort with advice to reinstall; the real cause and its remedy are known here.
int RefuseWithoutDisplay()
{
    const std::string message = MissingDisplayMessage();
    // An empty message means there is nothing to complain about, and -1 lets the start continue.
    if (message.empty())
        return -1;
    std::fprintf(stderr, "wirlexon: %s\n", message.c_str());
    return ExitNoDisplay;
}

}  // namespace

TProgramOptions ParseProgramOptions(const std::vector<std::string>& args)
{
    TProgramOptions result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Help returns at once, so nothing after it is checked and it overrides an earlier
        // --version.
        if (arg == "-h" || arg == "--help")
            return {TProgramAction::Help, {}};
        if (arg == "-v" || arg == "--version") {
            // Only noted, because the scan goes on: "--version --bogus" ends as an error.
            result.Action = TProgramAction::Version;
            continue;
        }
        // The length test keeps arg[1] below in range; an empty argument or a lone "-" is refused
        // here.
        if (arg.size() < 2 || arg[0] != '-')
            return Failure("unexpected argument '" + args[i] + "'");
        std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
        if (Contains(QtFlags, name) || StartsWithAny(QtOptionsWithJoinedValue, name))
            continue;
        if (Contains(QtOptionsWithValue, name)) {
            // Steps onto the value so that the loop never judges it as an option: in "-title
            // --help" the title is "--help". If "-title" comes last, i reaches the size and the
            // error still names it, as arg refers to the option itself.
            if (++i == args.size())
                return {TProgramAction::Error, "option '" + std::string(arg) + "' needs a value"};
            if (Contains(QtDisplayOptions, name))
                result.DisplayChosen = true;
            continue;
        }
        return Failure("unknown option '" + args[i] + "'");
    }
    return result;
}

int HandleCommandLine(int argc, char** argv)
{
    // Skips argv[0], so argc must be at least 1.
    const TProgramOptions options = ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.Action) {
    case TProgramAction::Run: return options.DisplayChosen ? -1 : RefuseWithoutDisplay();
    case TProgramAction::Help: return PrintHelp();
    case TProgramAction::Version: return PrintVersion();
    case TProgramAction::Error:
        std::fprintf(stderr, "wirlexon: %s\n", options.ErrorText.c_str());
        return ExitUsage;
    }
    return -1;
}
