// The cause of a failed open as the user reads it beneath the classic message, for
// every cause in both languages: the remedy fits the system (a link is named only where
// ports may be links), and no device is named when no port was chosen.
#include <gtest/gtest.h>

#include "serial/OpenFailureText.h"

namespace {

// Sets only the cause and the device; every other field keeps the default of OpenFailure, so a
// case that needs more sets it on the returned copy.
OpenFailure Failure(OpenFailureCause cause, const QString& device)
{
    OpenFailure failure;
    failure.Cause = cause;
    failure.Device = device;
    return failure;
}

TEST(OpenFailureText, EachCauseInBothLanguages)
{
    OpenFailure linkGone = Failure(OpenFailureCause::NotPresent, QStringLiteral("/dev/pts/7"));
    // This flag selects the wording that mentions a link. The COM7 row has the same cause without
    // it and expects the advice to check the adapter instead.
    linkGone.PortsMayBeLinks = true;
    OpenFailure other = Failure(OpenFailureCause::Other, QStringLiteral("COM3"));
    // The system's text is expected untranslated after the device name, so both languages give the
    // same "COM3: ..." line.
    other.SystemMessage = QStringLiteral("The device does not recognize the command.");
    OpenFailure held = Failure(OpenFailureCause::InUse, QStringLiteral("COM4"));
    // The member Failure hides the helper of that name only inside the struct; the initializers
    // below still call the function. The last row is a default-constructed OpenFailure and expects
    // an empty text in both languages, since a null QString equals an empty one.
    const struct {
        const char* Name;
        OpenFailure Failure;
        QString Japanese;
        QString English;
    } cases[] = {
        {"no port chosen", Failure(OpenFailureCause::NoPortChosen, {}),
         QStringLiteral("ポートが選ばれていません。一覧からポートを選んでください。"),
         QStringLiteral("No port is chosen. Pick one from the list.")},
        {"not a serial port", Failure(OpenFailureCause::NotSerialPort, QStringLiteral("/dev/null")),
         QStringLiteral("/dev/null はシリアルポートではありません。"), QStringLiteral("/dev/null is not a serial port.")},
        {"gone, where ports may be links", linkGone,
         QStringLiteral("/dev/pts/7 がありません。アダプターが抜かれたか、リンクの指す先がありません。"),
         QStringLiteral("/dev/pts/7 is not present: the adapter was unplugged, or the link points nowhere.")},
        {"gone, where ports are no links", Failure(OpenFailureCause::NotPresent, QStringLiteral("COM7")),
         QStringLiteral("COM7 がありません。アダプターが抜かれていないか確かめてください。"),
         QStringLiteral("COM7 is not present: check that the adapter is plugged in.")},
        {"in use, holder unknown", held, QStringLiteral("COM4 は別のプログラムが使用中です。"),
         QStringLiteral("COM4 is in use by another program.")},
        {"no permission, group unknown", Failure(OpenFailureCause::NoPermission, QStringLiteral("COM5")),
         QStringLiteral("COM5 を開く権限がありません。"), QStringLiteral("You have no permission to open COM5.")},
        {"the system's message", other, QStringLiteral("COM3: The device does not recognize the command."),
         QStringLiteral("COM3: The device does not recognize the command.")},
        {"unknown", OpenFailure{}, {}, {}},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ does not stop the test, so one wrong text still lets the remaining rows run;
        // the streamed name tells which row failed.
        EXPECT_EQ(OpenFailureText(c.Failure, clJapanese), c.Japanese) << c.Name;
        EXPECT_EQ(OpenFailureText(c.Failure, clEnglish), c.English) << c.Name;
    }
}

}  // namespace
