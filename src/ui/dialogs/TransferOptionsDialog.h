// The file transfer options, edited from the settings dialog: 1024-byte blocks for the
// XMODEM and YMODEM sends, and the pauses of a file sent as it is (for devices without
// flow control). It edits the values it is given; OK leaves them in Options() for the
// settings dialog, which puts them in force with everything else on 適用 or OK.
//
// User-interface thread only. Modal; owned by the settings dialog that opens it.
#pragma once

#include <QDialog>

#include "ui/app/WindowSettings.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

class TTransferOptionsDialog : public QDialog {
    Q_OBJECT

public:
    // The longest pause that can be asked for, in milliseconds.
    static constexpr int MaxDelayMs = 60000;

    TTransferOptionsDialog(QWidget* owner, const TWindowSettings& settings);

    // `settings` with the options as the boxes show them.
    TWindowSettings Options(TWindowSettings settings) const;

    QCheckBox* chkTransferOneK = nullptr;
    QSpinBox* seTransferLineDelay = nullptr;
    QSpinBox* seTransferByteDelay = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
