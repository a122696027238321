// The four code fields (CHR, BIN, DEC, HEX) and the mouse wheel that steps them.
//
// The current code lives only in the fields' texts. A field's change handler rewrites
// the other three only while that field has the focus, so the writes never cascade.
#include "ui/Wirlex.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QWheelEvent>

#include "ui/Application.h"
#include "ui/BinaryDigits.h"
#include "ui/ByteNotation.h"
#include "ui/ControlPictures.h"
#include "ui/EventHooks.h"
#include "ui/TypedKey.h"

namespace {

const QString BinKeys = QStringLiteral("01");
const QString DecKeys = QStringLiteral("0123456789");
const QString HexKeys = QStringLiteral("0123456789abcdefABCDEF");
constexpr char16_t EnterKey = 13;
constexpr char16_t BackspaceKey = 8;
constexpr char16_t LineFeed = 10;

// How a character handed on by a key filter shows in a single-line field: control
// characters as their pictures, the way the field shows byte values.
QString FieldText(QChar key)
{
    const char16_t u = key.unicode();
    if (u < 0x20 || u == 0x7F)
        return ByteNotation::ChrCell(u);
    return QString(key);
}

// Runs `filter` on every character typed into `edit`, before the field sees it. A key
// set to QChar() is swallowed; a replaced key is typed into the field in its place.
void HookKeyFilter(QLineEdit* edit, std::function<void(QChar&)> filter)
{
    HookEvent(edit, QEvent::KeyPress, [edit, filter](QEvent* event) {
        const QChar typed = TypedKey(static_cast<QKeyEvent*>(event));
        if (typed.isNull())
            return false;  // keys that type nothing (arrows, Delete) are not filtered
        QChar key = typed;
        filter(key);
        if (key.isNull())
            return true;
        if (key == typed)
            return false;
        edit->insert(FieldText(key));
        return true;
    });
}

int Wrapped(int value, int step, int maximum)
{
    value += step;
    if (value > maximum)
        return 0;
    if (value < 0)
        return maximum;
    return value;
}

}  // namespace

void TWirlexForm::WireCodeFields()
{
    // The field's own font draws a control byte's picture too small to read.
    ControlPictures::ShowLegibly(edChr);
    connect(edChr, &QLineEdit::textChanged, this, Guard([this](const QString&) { edChrChange(edChr); }));
    connect(edBin, &QLineEdit::textChanged, this, Guard([this](const QString&) { edBinChange(edBin); }));
    connect(edDec, &QLineEdit::textChanged, this, Guard([this](const QString&) { edDecChange(edDec); }));
    connect(edHex, &QLineEdit::textChanged, this, Guard([this](const QString&) { edHexChange(edHex); }));
    HookKeyFilter(edChr, [this](QChar& key) { edChrKeyPress(edChr, key); });
    HookKeyFilter(edBin, [this](QChar& key) { edBinKeyPress(edBin, key); });
    HookKeyFilter(edDec, [this](QChar& key) { edDecKeyPress(edDec, key); });
    HookKeyFilter(edHex, [this](QChar& key) { edHexKeyPress(edHex, key); });

    // The spin edit would step itself on the wheel (and take the focus from it); its
    // notifications belong to the window's wheel handler like those of the fields.
    seSendIntVal->setFocusPolicy(Qt::StrongFocus);
    HookEvent(seSendIntVal, QEvent::Wheel, [this](QEvent* event) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta != 0)
            WMMousewheel(delta);
        return true;
    });
}

// ---- Cross-update

void TWirlexForm::edChrChange(QObject*)
{
    if (!edChr->hasFocus())
        return;
    const int code = ByteNotation::ChrValue(edChr->text());
    edBin->setText(ByteNotation::Bin(code));
    edDec->setText(ByteNotation::Dec(code));
    edHex->setText(ByteNotation::Hex(code));
}

void TWirlexForm::edBinChange(QObject*)
{
    if (!edBin->hasFocus() || edBin->text().isEmpty())
        return;
    const int code = BinToInt(edBin->text()) & 0xFF;
    edDec->setText(ByteNotation::Dec(code));
    edHex->setText(ByteNotation::Hex(code));
    edChr->setText(ByteNotation::ChrField(code));
}

void TWirlexForm::edDecChange(QObject*)
{
    if (!edDec->hasFocus())
        return;
    int code = 0;
    if (!ByteNotation::TryDecValue(edDec->text(), code)) {
        edDec->setText(QString());
        code = 0;
    }
    edBin->setText(ByteNotation::Bin(code));
    edChr->setText(ByteNotation::ChrField(code));
    edHex->setText(ByteNotation::Hex(code));
}

void TWirlexForm::edHexChange(QObject*)
{
    if (!edHex->hasFocus() || edHex->text().isEmpty())
        return;
    const int code = ByteNotation::HexValue(edHex->text()) & 0xFF;
    edBin->setText(ByteNotation::Bin(code));
    edDec->setText(ByteNotation::Dec(code));
    edChr->setText(ByteNotation::ChrField(code));
}

// ---- Key filters

namespace {

// BIN, DEC and HEX: Enter adds the current code when the field holds text; other keys
// pass only when the field accepts them.
void FilterNumberKey(TWirlexForm* form, QLineEdit* field, const QString& accepted, QChar& key)
{
    if (key == QChar(EnterKey)) {
        key = QChar();
        if (!field->text().isEmpty())
            form->AddQueue();
        return;
    }
    if (key != QChar(BackspaceKey) && !accepted.contains(key))
        key = QChar();
}

}  // namespace

void TWirlexForm::edChrKeyPress(QObject*, QChar& Key)
{
    if (Key == QChar(EnterKey)) {
        if (!edChr->text().isEmpty()) {
            Key = QChar();
            AddQueue();
        } else {
            Key = QChar(LineFeed);
        }
        return;
    }
    // The new character replaces the old one; Backspace thus empties the field.
    if (!edChr->text().isEmpty())
        edChr->setText(QString());
}

void TWirlexForm::edBinKeyPress(QObject*, QChar& Key) { FilterNumberKey(this, edBin, BinKeys, Key); }

void TWirlexForm::edDecKeyPress(QObject*, QChar& Key) { FilterNumberKey(this, edDec, DecKeys, Key); }

void TWirlexForm::edHexKeyPress(QObject*, QChar& Key) { FilterNumberKey(this, edHex, HexKeys, Key); }

// ---- Mouse wheel

void TWirlexForm::WMMousewheel(int WheelDelta)
{
    // Rolling toward the user (negative delta) counts up.
    const int step = WheelDelta < 0 ? 1 : -1;
    if (edChr->hasFocus()) {
        const int code = Wrapped(ByteNotation::ChrValue(edChr->text()) & 0xFF, step, 255);
        edChr->setText(ByteNotation::ChrField(code));
    } else if (edBin->hasFocus()) {
        const int code = Wrapped(BinToInt(edBin->text()) & 0xFF, step, 255);
        edBin->setText(ByteNotation::Bin(code));
    } else if (edDec->hasFocus()) {
        const int code = Wrapped(ByteNotation::DecValueDef(edDec->text(), 0) & 0xFF, step, 255);
        edDec->setText(ByteNotation::Dec(code));
    } else if (edHex->hasFocus()) {
        const int code = Wrapped(ByteNotation::HexValue(edHex->text()) & 0xFF, step, 255);
        edHex->setText(ByteNotation::Hex(code));
    } else if (seSendIntVal->hasFocus()) {
        seSendIntVal->setValue(Wrapped(seSendIntVal->value(), step, seSendIntVal->maximum()));
    }
}

void TWirlexForm::wheelEvent(QWheelEvent* event)
{
    // Only the vertical wheel steps values; the window keeps every notification.
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta != 0)
        WMMousewheel(delta);
}
