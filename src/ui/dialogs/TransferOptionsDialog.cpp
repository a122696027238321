/*
 * Shows three transfer settings in a small form and hands them back on request. The constructor
 * fills the boxes from the settings it is given, and Options writes the boxes' state into a copy
 * of the settings passed to it. Neither button stores anything, so the caller has to look at the
 * dialog's result before it uses Options.
 */
#include "ui/dialogs/TransferOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/widgets/NamedWidget.h"

namespace {

QSpinBox* DelayBox(QWidget* parent, const char* name, int value, const QString& caption)
{
    auto* box = MakeNamed<QSpinBox>(parent, name);
    // Set before the value, which a new spin box would otherwise limit to 99. A stored pause above
    // the maximum, say 90000, shows as 60000, and Options then returns 60000 even if the user
    // touched nothing.
    box->setRange(0, TTransferOptionsDialog::MaxDelayMs);
    box->setValue(value);
    box->setAccessibleName(caption);
    box->setToolTip(QStringLiteral("ファイル送信(そのまま)で、フロー制御のない機器のために待つ時間です"));
    return box;
}

}  // namespace

TTransferOptionsDialog::TTransferOptionsDialog(QWidget* owner, const TWindowSettings& settings) : QDialog(owner)
{
    setObjectName(QStringLiteral("TransferOptionsDialog"));
    setWindowTitle(QStringLiteral("ファイル転送の設定"));

    chkTransferOneK = MakeNamed<QCheckBox>(this, "chkTransferOneK");
    chkTransferOneK->setText(QStringLiteral("XMODEM・YMODEMの送信で1024バイトのブロックを使う(1K)"));
    chkTransferOneK->setChecked(settings.TransferOneK);
    seTransferLineDelay = DelayBox(this, "seTransferLineDelay", settings.TransferLineDelayMs, QStringLiteral("改行ごとの待ち[ms]"));
    seTransferByteDelay = DelayBox(this, "seTransferByteDelay", settings.TransferByteDelayMs, QStringLiteral("1バイトごとの待ち[ms]"));

    auto* form = new QFormLayout;
    form->addRow(chkTransferOneK);
    form->addRow(QStringLiteral("改行ごとの待ち[ms]:"), seTransferLineDelay);
    form->addRow(QStringLiteral("1バイトごとの待ち[ms]:"), seTransferByteDelay);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The roles given to the two buttons decide which of these signals the button box sends.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// The parameter is a copy: fields that this dialog does not edit pass through unchanged, and the
// caller's own object is not altered.
TWindowSettings TTransferOptionsDialog::Options(TWindowSettings settings) const
{
    settings.TransferOneK = chkTransferOneK->isChecked();
    settings.TransferLineDelayMs = seTransferLineDelay->value();
    settings.TransferByteDelayMs = seTransferByteDelay->value();
    return settings;
}
