// The four code fields (CHR, BIN, DEC, HEX): one byte value, the current code, in four
// notations. Typing into one rewrites the other three; Enter appends the code to the
// send list; the mouse wheel steps the focused field, or the repeat interval box.
//
// The current code lives only in the fields' texts. A field's change handler rewrites
// the other three only while that field has the focus, so the writes never cascade.
//
// Thread: the user-interface thread only. Ownership: a child of the window that makes
// it; the fields and the interval box are the window's and must outlive the part. The
// part connects the fields' signals and hooks their key presses (and the interval box's
// wheel) when made; the window hands it the wheel notifications that reach the window.
//
// Failures: a HEX text that is no hexadecimal number (pasted, or an empty field under
// the wheel) raises EConvertError from the HEX change handler or the wheel, with the
// other fields left as they were.
#pragma once

#include <QObject>
#include <functional>

class QChar;
class QLineEdit;
class QSpinBox;
class QString;

// The controls the part works on. All belong to the window; none may be null.
struct TCodeFieldControls {
    QLineEdit* edChr;
    QLineEdit* edBin;
    QLineEdit* edDec;
    QLineEdit* edHex;
    QSpinBox* seSendIntVal;  // stepped by the wheel while it has the focus
};

class TCodeFields : public QObject {
    Q_OBJECT

public:
    // `addQueue` appends the current code to the send list (Enter in a field).
    TCodeFields(const TCodeFieldControls& controls, std::function<void()> addQueue, QObject* parent);

    // Run after every change of their field's text.
    void edChrChange(QObject* Sender);
    void edBinChange(QObject* Sender);
    void edDecChange(QObject* Sender);
    void edHexChange(QObject* Sender);
    // Key filters: Key is the typed character; set it to QChar() to swallow the key, or
    // replace it.
    void edChrKeyPress(QObject* Sender, QChar& Key);
    void edBinKeyPress(QObject* Sender, QChar& Key);
    void edDecKeyPress(QObject* Sender, QChar& Key);
    void edHexKeyPress(QObject* Sender, QChar& Key);
    // One wheel notification; WheelDelta < 0 means rolled toward the user (adds one).
    void WMMousewheel(int WheelDelta);

private:
    void Wire();
    void FilterNumberKey(QLineEdit* field, const QString& accepted, QChar& key);

    TCodeFieldControls FControls;
    std::function<void()> FAddQueue;
};
