/*
 * Checks how an exception thrown in a guarded handler ends up as a critical message box, and how
 * its text is finished with a full stop.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/Errors.h"
#include "ui/app/Application.h"

// The last character decides: "c" (0x63) sorts after "." (0x2E) and gets a stop, "!" (0x21) sorts
// before it and gets none. An empty text has no last character and stays empty.
TEST(DefaultErrorReport, AddsFullStopOnlyAfterCharactersSortingAfterIt)
{
    EXPECT_EQ(ErrorReportText("Can not open port."), "Can not open port.");
    EXPECT_EQ(ErrorReportText("abc"), "abc.");
    EXPECT_EQ(ErrorReportText("ポートをオープンできませんでした"), "ポートをオープンできませんでした.");
    EXPECT_EQ(ErrorReportText("x!"), "x!");
    EXPECT_EQ(ErrorReportText(""), "");
}

TEST(DefaultErrorReport, GuardedHandlerShowsCriticalBoxCaptionedWithTitle)
{
    ClearMessageBoxes();
    auto handler = Guard([] { throw EConvertError("bad"); });
    handler();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "bad.");
}
