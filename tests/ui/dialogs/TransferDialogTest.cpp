// The transfer dialog's texts and its options, on the real widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>

#include "ui/dialogs/TransferDialog.h"

namespace {

// A negative total stands for an unknown size, and the text is then the count alone. A total of 0
// is a known size and still gets a percentage.
struct CountCase {
    qint64 bytes;
    qint64 total;
    const char* text;
};

TEST(TransferDialogTexts, CountsRatesAndTimes)
{
    // 0 of 0 has no quotient to compute and reads as 100%, while 512 of 1,024 reads as 50%.
    const CountCase counts[] = {
        {0, -1, "0"}, {1234567, -1, "1,234,567"}, {0, 0, "0 / 0 (100%)"}, {512, 1024, "512 / 1,024 (50%)"},
        {8388608, 8388608, "8,388,608 / 8,388,608 (100%)"},
    };
    for (const CountCase& c : counts)
        EXPECT_EQ(TTransferDialog::BytesText(c.bytes, c.total), QString::fromUtf8(c.text));
    EXPECT_EQ(TTransferDialog::RateText(0), QStringLiteral("--"));
    EXPECT_EQ(TTransferDialog::RateText(900.4), QStringLiteral("900 B/s"));
    // KB here is 1024 bytes: 11264 / 1024 = 11.0.
    EXPECT_EQ(TTransferDialog::RateText(11264), QStringLiteral("11.0 KB/s"));
    EXPECT_EQ(TTransferDialog::TimeLeftText(-1), QStringLiteral("--"));
    EXPECT_EQ(TTransferDialog::TimeLeftText(65), QStringLiteral("1:05"));
    // 3725 s is 3600 + 2 * 60 + 5. Minutes get a leading zero only once there are hours, seconds
    // get one either way.
    EXPECT_EQ(TTransferDialog::TimeLeftText(3725), QStringLiteral("1:02:05"));
}

TEST(TransferDialog, ShowsProgressAndOffersOnlyTheOptionsOfItsKind)
{
    // The first of the three flags brings the 1K check box. With the other two false, the delay
    // boxes and the note are never created and their pointers stay null.
    TTransferHeading heading{QStringLiteral("YMODEM送信"), QStringLiteral("YMODEM"), QStringLiteral("a.bin"), true, false, false};
    TTransferDialog dialog(nullptr, heading, true, {});
    ASSERT_NE(dialog.chkOneK, nullptr);
    EXPECT_TRUE(dialog.chkOneK->isChecked());
    EXPECT_EQ(dialog.seLineDelay, nullptr);
    EXPECT_EQ(dialog.lblNote, nullptr);
    // Starts as true, so only a call of the handler with false can satisfy the check after the
    // click.
    bool oneK = true;
    dialog.OnOneKChanged = [&](bool on) { oneK = on; };
    dialog.chkOneK->click();
    EXPECT_FALSE(oneK);

    transfer::TransferProgress progress;
    progress.FileName = QStringLiteral("b.bin");
    progress.FileIndex = 2;
    progress.Bytes = 256;
    progress.Total = 1024;
    progress.Blocks = 2;
    progress.Retries = 1;
    dialog.ShowVariant(QStringLiteral("CRC-16"));
    // Rate and time left come from the caller: 2048 / 1024 gives 2.0 KB/s, and 1 second shows as
    // 0:01.
    dialog.ShowProgress(progress, 2048, 1);
    EXPECT_EQ(dialog.lblProtocol->text(), QStringLiteral("YMODEM (CRC-16)"));
    EXPECT_EQ(dialog.lblFile->text(), QStringLiteral("b.bin (2番目)"));
    // 256 of 1024 bytes is a quarter, checked without assuming the bar's maximum.
    EXPECT_EQ(dialog.pbBytes->value() * 4, dialog.pbBytes->maximum());
    EXPECT_EQ(dialog.lblBlocks->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.lblRetries->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.lblRate->text(), QStringLiteral("2.0 KB/s"));
    EXPECT_EQ(dialog.lblTimeLeft->text(), QStringLiteral("0:01"));
    dialog.LockOptions();
    EXPECT_FALSE(dialog.chkOneK->isEnabled());

    int cancels = 0;
    dialog.OnCancel = [&] { ++cancels; };
    dialog.btnCancel->click();
    EXPECT_EQ(cancels, 1);
}

// The bar counts finer than the text; both still say the same whole percent, the text's.
TEST(TransferDialog, BarAndTextShowOnePercent)
{
    TTransferDialog dialog(nullptr, {QStringLiteral("XMODEM送信"), QStringLiteral("XMODEM"), QStringLiteral("x.bin"), true, false, false}, false, {});
    // Several pairs lie just under a whole percent. 1196 of 10000 is 11.96%, where rounding to the
    // bar's finer steps first could carry it to 12% while the text says 11%.
    const std::pair<qint64, qint64> cases[] = {{119, 1000}, {1199, 10000}, {1195, 10000}, {1196, 10000}, {2, 3},
                                               {999, 1000}, {9999, 10000}, {1000, 1000}, {0, 0}, {5, 8388608}};
    for (const auto& [bytes, total] : cases) {
        SCOPED_TRACE(std::to_string(bytes) + " of " + std::to_string(total));
        transfer::TransferProgress progress;
        progress.Bytes = bytes;
        progress.Total = total;
        dialog.ShowProgress(progress, 0, -1);
        // The percentage closes the text in parentheses. It is there for each case because no
        // total is negative.
        const QRegularExpressionMatch shown = QRegularExpression(QStringLiteral("\\((\\d+)%\\)$")).match(dialog.lblBytes->text());
        ASSERT_TRUE(shown.hasMatch()) << dialog.lblBytes->text().toStdString();
        EXPECT_EQ(dialog.pbBytes->text(), shown.captured(1) + QStringLiteral("%"));
        // Ties the agreed number to Percent, so bar and text cannot pass by sharing a wrong value.
        EXPECT_EQ(shown.captured(1).toLongLong(), TTransferDialog::Percent(bytes, total));
    }
}

TEST(TransferDialog, XmodemReceiveSaysThePaddingStaysAndRawSendOffersPacing)
{
    TTransferDialog receive(nullptr, {QStringLiteral("XMODEM受信"), QStringLiteral("XMODEM"), QStringLiteral("x.bin"), false, false, true}, false, {});
    ASSERT_NE(receive.lblNote, nullptr);
    EXPECT_TRUE(receive.lblNote->text().contains(QStringLiteral("0x1A")));
    EXPECT_EQ(receive.chkOneK, nullptr);

    TTransferDialog raw(nullptr, {QStringLiteral("ファイル送信"), QStringLiteral("そのまま送信"), QStringLiteral("t.txt"), false, true, false}, false, {10, 2});
    ASSERT_NE(raw.seLineDelay, nullptr);
    EXPECT_EQ(raw.seLineDelay->value(), 10);
    EXPECT_EQ(raw.seByteDelay->value(), 2);
    transfer::RawPacing seen;
    raw.OnPacingChanged = [&](transfer::RawPacing pacing) { seen = pacing; };
    // Changing one delay hands over both, so the untouched 10 arrives along with the 7. The new
    // value must differ from the initial 2, since a spin box signals only real changes.
    raw.seByteDelay->setValue(7);
    EXPECT_EQ(seen.LineEndDelayMs, 10);
    EXPECT_EQ(seen.ByteDelayMs, 7);
}

}  // namespace
