/*
 * Lays out the rows of a running transfer once and afterwards only rewrites their texts. The
 * constructor adds the option rows and the padding note only when the heading asks for them; the
 * pointers of absent options stay null, and Pacing and LockOptions test for that. ShowProgress
 * passes raw figures through the static text functions, which touch no dialog and turn a negative
 * total or time, or a rate of 0, into a text for "not known". What the user does leaves through
 * the hooks, and each hook may be left unset.
 */
#include "ui/dialogs/TransferDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/widgets/NamedWidget.h"

namespace {

// The longest pause a user may ask for: a minute after each byte or line is already
// more than any device needs.
constexpr int MaxDelayMs = 60000;

QLabel* MakeValue(QWidget* parent, const char* name, const QString& text = {})
{
    auto* label = MakeNamed<QLabel>(parent, name);
    label->setText(text);
    // Lets the user copy a value, such as a long file name, out of the dialog.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QSpinBox* MakeDelay(QWidget* parent, const char* name, int value, const QString& accessible)
{
    auto* box = MakeNamed<QSpinBox>(parent, name);
    // The range has to come before the value: a new spin box allows 0 to 99 and would cut a pause
    // of 500 down to 99.
    box->setRange(0, MaxDelayMs);
    box->setValue(value);
    box->setAccessibleName(accessible);
    return box;
}

}  // namespace

TTransferDialog::TTransferDialog(QWidget* owner, const TTransferHeading& heading, bool oneK, transfer::RawPacing pacing)
    : QDialog(owner), FProtocol(heading.Protocol)
{
    setObjectName(QStringLiteral("TransferDialog"));
    setWindowTitle(heading.Title);
    setModal(false);

    auto* form = new QFormLayout;
    lblFile = MakeValue(this, "lblFile", heading.Files);
    lblFile->setWordWrap(true);
    form->addRow(QStringLiteral("ファイル:"), lblFile);
    lblProtocol = MakeValue(this, "lblProtocol", heading.Protocol);
    form->addRow(QStringLiteral("方式:"), lblProtocol);
    pbBytes = MakeNamed<QProgressBar>(this, "pbBytes");
    pbBytes->setRange(0, 0);  // busy until a total is known
    pbBytes->setMinimumWidth(320);
    pbBytes->setAccessibleName(QStringLiteral("転送の進み具合"));
    form->addRow(pbBytes);
    lblBytes = MakeValue(this, "lblBytes", BytesText(0, -1));
    form->addRow(QStringLiteral("バイト:"), lblBytes);
    lblBlocks = MakeValue(this, "lblBlocks", QStringLiteral("0"));
    form->addRow(QStringLiteral("ブロック:"), lblBlocks);
    lblRetries = MakeValue(this, "lblRetries", QStringLiteral("0"));
    form->addRow(QStringLiteral("再送:"), lblRetries);
    lblRate = MakeValue(this, "lblRate", RateText(0));
    form->addRow(QStringLiteral("速度:"), lblRate);
    lblTimeLeft = MakeValue(this, "lblTimeLeft", TimeLeftText(-1));
    form->addRow(QStringLiteral("残り時間:"), lblTimeLeft);
    AddOptions(heading, oneK, pacing, form);
    if (heading.PaddingStays) {
        lblNote = MakeValue(this, "lblNote",
                            QStringLiteral("XMODEMはファイルの長さを送らないため、最後のブロックの詰め物(0x1A)もファイルに残ります。"));
        lblNote->setWordWrap(true);
        form->addRow(lblNote);
    }

    btnCancel = MakeNamed<QPushButton>(this, "btnCancel");
    btnCancel->setText(QStringLiteral("キャンセル"));
    // A push button in a dialog is otherwise an automatic default, so Enter pressed in a pause box
    // could cancel the transfer.
    btnCancel->setAutoDefault(false);
    // Goes through the virtual reject(), so the button takes the same path as Escape and the
    // frame's close button.
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TTransferDialog::AddOptions(const TTransferHeading& heading, bool oneK, transfer::RawPacing pacing, QFormLayout* form)
{
    if (heading.OffersOneK) {
        chkOneK = MakeNamed<QCheckBox>(this, "chkOneK");
        chkOneK->setText(QStringLiteral("1024バイトのブロックで送る(1K)"));
        chkOneK->setChecked(oneK);
        form->addRow(chkOneK);
        // Connected after setChecked, so the starting state is not reported as a change by the
        // user.
        connect(chkOneK, &QCheckBox::toggled, this, [this](bool on) {
            if (OnOneKChanged)
                OnOneKChanged(on);
        });
    }
    if (heading.OffersPacing) {
        seLineDelay = MakeDelay(this, "seLineDelay", pacing.LineEndDelayMs, QStringLiteral("改行ごとの待ち[ms]"));
        form->addRow(QStringLiteral("改行ごとの待ち[ms]:"), seLineDelay);
        seByteDelay = MakeDelay(this, "seByteDelay", pacing.ByteDelayMs, QStringLiteral("1バイトごとの待ち[ms]"));
        form->addRow(QStringLiteral("1バイトごとの待ち[ms]:"), seByteDelay);
        // Both boxes exist and hold their starting values before either is connected. The hook
        // therefore hears only later changes and gets both pauses each time, whichever box
        // changed.
        for (QSpinBox* box : {seLineDelay, seByteDelay})
            connect(box, &QSpinBox::valueChanged, this, [this](int) {
                if (OnPacingChanged)
                    OnPacingChanged(Pacing());
            });
    }
}

transfer::RawPacing TTransferDialog::Pacing() const
{
    // A box that was not offered counts as no pause. The braces fill the result by position, so
    // the order here must follow that of the fields in RawPacing.
    return {seLineDelay ? seLineDelay->value() : 0, seByteDelay ? seByteDelay->value() : 0};
}

void TTransferDialog::ShowVariant(const QString& variant)
{
    // Built from the stored protocol name, not from the label's text, so a second variant replaces
    // the first: "XMODEM (CRC-16)" becomes "XMODEM (1K)". An empty variant brings back the bare
    // name.
    lblProtocol->setText(variant.isEmpty() ? FProtocol : QStringLiteral("%1 (%2)").arg(FProtocol, variant));
}

void TTransferDialog::ShowProgress(const transfer::TransferProgress& progress, double bytesPerSecond, qint64 secondsLeft)
{
    ++FProgressShown;
    // Without a name the row keeps what it showed last, at first the heading's text. The position
    // is added from the second file on.
    if (!progress.FileName.isEmpty())
        lblFile->setText(progress.FileIndex > 1 ? QStringLiteral("%1 (%2番目)").arg(progress.FileName).arg(progress.FileIndex)
                                                : progress.FileName);
    // With no total the bar is left as it is: still busy if no total ever came, otherwise at its
    // last position.
    if (progress.Total >= 0) {
        // The bar counts in per mille (a file's size may not fit the bar's int), which
        // its own percentage would round differently from the text beside it.
        pbBytes->setRange(0, 1000);
        // 1500 of 4000 bytes gives 375 per mille. An empty file counts as complete, which also
        // avoids dividing by zero, and bytes beyond the total stop at 1000.
        pbBytes->setValue(progress.Total > 0 ? int(std::min<qint64>(1000, progress.Bytes * 1000 / progress.Total)) : 1000);
        // Percent gives 37 for the same figures, so the bar reads "37%" as the text does. The
        // format holds finished text, none of the bar's own placeholders.
        pbBytes->setFormat(QStringLiteral("%1%").arg(Percent(progress.Bytes, progress.Total)));
    }
    lblBytes->setText(BytesText(progress.Bytes, progress.Total));
    lblBlocks->setText(QString::number(progress.Blocks));
    lblRetries->setText(QString::number(progress.Retries));
    lblRate->setText(RateText(bytesPerSecond));
    lblTimeLeft->setText(TimeLeftText(secondsLeft));
}

void TTransferDialog::LockOptions()
{
    // The casts give the three pointers one common type, which the list needs. Nothing in this
    // class enables the options again.
    for (QWidget* option : {static_cast<QWidget*>(chkOneK), static_cast<QWidget*>(seLineDelay), static_cast<QWidget*>(seByteDelay)})
        if (option)
            option->setEnabled(false);
}

// With a hook set the base class is not called, so the dialog stays open until its owner takes it
// away. Without one it closes like any other dialog.
void TTransferDialog::reject()
{
    // The transfer part decides when the dialog goes: it ends the transfer first.
    if (OnCancel)
        OnCancel();
    else
        QDialog::reject();
}

QString TTransferDialog::Count(qint64 n)
{
    // Grouped by thousands whatever the desktop's locale says, as the counts elsewhere.
    QLocale c = QLocale::c();
    // Qt's C locale leaves the group separators out; the default options bring them back, so
    // 1234567 becomes "1,234,567".
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(n);
}

// Rounded down, so 100 % means all of it.
qint64 TTransferDialog::Percent(qint64 bytes, qint64 total)
{
    // 1999 of 2000 gives 99. A total of 0 gives 100; callers here deal with a negative, unknown
    // total before they ask.
    return total > 0 ? std::min<qint64>(100, bytes * 100 / total) : 100;
}

QString TTransferDialog::BytesText(qint64 bytes, qint64 total)
{
    if (total < 0)
        return Count(bytes);
    // 1500 of 4000 becomes "1,500 / 4,000 (37%)".
    return QStringLiteral("%1 / %2 (%3%)").arg(Count(bytes), Count(total)).arg(Percent(bytes, total));
}

QString TTransferDialog::RateText(double bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return QStringLiteral("--");
    if (bytesPerSecond < 1024)
        return QStringLiteral("%1 B/s").arg(qRound(bytesPerSecond));
    // A KB is 1024 bytes here: 1536 bytes per second shows as "1.5 KB/s".
    return QStringLiteral("%1 KB/s").arg(bytesPerSecond / 1024, 0, 'f', 1);
}

QString TTransferDialog::TimeLeftText(qint64 seconds)
{
    if (seconds < 0)
        return QStringLiteral("--");
    // 3725 seconds shows as "1:02:05": 62 whole minutes leave 2 after the hour. Below an hour the
    // hour part is dropped, so 65 seconds shows as "1:05". The leading part is not padded.
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
