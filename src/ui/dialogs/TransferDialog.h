// The dialog of a running file transfer: what goes (file, protocol and its variant), how
// far it got (a bar in bytes of the total, blocks, retries, the rate and the time left),
// the options that may still change before the first block, and one キャンセル button.
//
// A view only: it runs nothing and reads no clock. The transfer part that owns it feeds
// it (Show* calls) and hears the user through the hooks. Closing it from its frame or
// with Escape is the same as キャンセル. Modeless, so the main window stays usable
// (切断 and 終了 end a transfer too).
//
// User-interface thread only. Owned by the window given as owner (a child of it).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "transfer/RawSender.h"
#include "transfer/TransferTypes.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

// What the dialog is about, fixed for its life.
struct TTransferHeading {
    QString Title;     // the window title: the command, e.g. "XMODEM送信"
    QString Protocol;  // "XMODEM", "YMODEM", or what a raw send is called
    QString Files;     // the file, the files or the folder
    bool OffersOneK = false;    // the 1024-byte block option (block sends)
    bool OffersPacing = false;  // the pacing options (raw send)
    bool PaddingStays = false;  // XMODEM receive: say that the padding stays in the file
};

class TTransferDialog : public QDialog {
    Q_OBJECT

public:
    TTransferDialog(QWidget* owner, const TTransferHeading& heading, bool oneK, transfer::RawPacing pacing);

    // The protocol's variant once it is known ("CRC-16", "チェックサム", "1K" ...).
    void ShowVariant(const QString& variant);
    // The file under way and the counts; `bytesPerSecond` 0 and `secondsLeft` -1 when
    // not known yet.
    void ShowProgress(const transfer::TransferProgress& progress, double bytesPerSecond, qint64 secondsLeft);
    // How many times ShowProgress ran: each one lays out and repaints the dialog.
    int ProgressShown() const { return FProgressShown; }
    // The first block has gone: the options can no longer change.
    void LockOptions();

    // The user asked to stop (キャンセル, the frame's close button, Escape).
    std::function<void()> OnCancel;
    // The user changed an option before the first block.
    std::function<void(bool oneK)> OnOneKChanged;
    std::function<void(transfer::RawPacing pacing)> OnPacingChanged;

    // Texts of the counts, as the dialog shows them (also for the status bar): a number
    // grouped by thousands, bytes of a total, a rate, a time left.
    static QString Count(qint64 n);
    static QString BytesText(qint64 bytes, qint64 total);
    // The share done, in whole percent, as the text and the bar both show it.
    static qint64 Percent(qint64 bytes, qint64 total);
    static QString RateText(double bytesPerSecond);
    static QString TimeLeftText(qint64 seconds);

    QLabel* lblFile = nullptr;
    QLabel* lblProtocol = nullptr;
    QProgressBar* pbBytes = nullptr;
    QLabel* lblBytes = nullptr;
    QLabel* lblBlocks = nullptr;
    QLabel* lblRetries = nullptr;
    QLabel* lblRate = nullptr;
    QLabel* lblTimeLeft = nullptr;
    QLabel* lblNote = nullptr;  // null unless the padding stays
    QCheckBox* chkOneK = nullptr;     // null unless offered
    QSpinBox* seLineDelay = nullptr;  // null unless offered
    QSpinBox* seByteDelay = nullptr;  // null unless offered
    QPushButton* btnCancel = nullptr;

protected:
    void reject() override;

private:
    void AddOptions(const TTransferHeading& heading, bool oneK, transfer::RawPacing pacing, class QFormLayout* form);
    transfer::RawPacing Pacing() const;

    QString FProtocol;
    int FProgressShown = 0;
};
