// The receive area's parts, made once the controls exist and wired to the rest of the
// window: the receive display hands every burst to the capture, the data log asks the
// capture before it writes a file. The window's own members below forward to them.
#include "ui/mainwindow/Wirlex.h"

#include <QLabel>

#include "ui/mainwindow/CaptureControl.h"
#include "ui/mainwindow/DataLog.h"
#include "ui/mainwindow/ReceiveDisplay.h"

// Builds the receive display, the data log and the capture control, and joins them through
// callbacks that lead back into this window. A received burst goes from the display through
// OnBurst to CaptureBurst and on to FCaptureControl; the log's overwrite check takes the same way
// round. The callbacks read FCaptureControl when they run, not when they are made, so it can be
// created last, provided no burst or log write comes before this method ends. The forwarders below
// test no pointer and need it to have run.
void TWirlexForm::CreateReceiveParts()
{
    TReceiveDisplay::THooks receiveHooks;
    // The written return type keeps this a reference to FSettings; a deduced one would return a
    // copy.
    receiveHooks.Settings = [this]() -> const TWindowSettings& { return FSettings; };
    receiveHooks.SetStatusText = [this](int panel, const QString& text) { SetStatusText(panel, text); };
    receiveHooks.ShowNotice = [this](const QString& text) { ShowStatusNotice(text); };
    receiveHooks.OnBurst = [this](const QByteArray& burst, const TArrivalTime& arrival) { CaptureBurst(burst, arrival); };
    FReceiveDisplay = new TReceiveDisplay(this, *ComPort, FCounters,
                                          {Memo1, Memo2, cbxShowCode, chbShowASCII, chbInsEnter, tbOutClear},
                                          std::move(receiveHooks));

    TDataLog::THooks logHooks;
    // Looked up at each call; false asks for the folder without creating it.
    logHooks.DocumentsFolder = [this] { return GetUserDocumentFolder(false); };
    logHooks.RefuseWritingOver = [this](const QString& path) { return RefuseWritingOverCapture(path); };
    FDataLog = new TDataLog(this, {this, popMenu, Memo1, Memo2, popMenuCopy, popMenuPaste, popMenuCut, popMenuSelectAll, popMenuSave},
                            std::move(logHooks));

    TCaptureControl::THooks captureHooks;
    captureHooks.DocumentsFolder = [this] { return GetUserDocumentFolder(false); };
    // The panel's height is read once, here, and is 0 when there is no first panel.
    FCaptureControl = new TCaptureControl(this, {this, popMenu, StatusBar, StatusPanels[0] ? StatusPanels[0]->height() : 0},
                                          std::move(captureHooks));
}

void TWirlexForm::cbxShowCodeChange(QObject* Sender) { FReceiveDisplay->cbxShowCodeChange(Sender); }
void TWirlexForm::tbOutClearClick(QObject* Sender) { FReceiveDisplay->tbOutClearClick(Sender); }
void TWirlexForm::SetMargin() { FReceiveDisplay->SetMargin(); }
// LoadIniFile and ApplySettings both call this, so the display must exist before settings are
// loaded.
void TWirlexForm::ApplyHoldView() { FReceiveDisplay->ApplyHoldView(); }

void TWirlexForm::popMenuCaptureStartClick(QObject* Sender) { FCaptureControl->popMenuCaptureStartClick(Sender); }
bool TWirlexForm::IsCapturing() const { return FCaptureControl->IsCapturing(); }
void TWirlexForm::CaptureBurst(const QByteArray& burst, const TArrivalTime& arrival) { FCaptureControl->CaptureBurst(burst, arrival); }
// ComPortDeviceLost calls this first, before it stops a repeat or closes the port.
void TWirlexForm::FlushCapture() { FCaptureControl->FlushCapture(); }
void TWirlexForm::StopCapture() { FCaptureControl->StopCapture(); }
bool TWirlexForm::RefuseWritingOverCapture(const QString& path) { return FCaptureControl->RefuseWritingOverCapture(path); }
