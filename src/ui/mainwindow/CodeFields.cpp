#include "ui/mainwindow/CodeFields.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QWheelEvent>
#include <utility>

#include "ui/app/Application.h"
#include "ui/text/BinaryDigits.h"
#include "ui/text/ByteNotation.h"
#include "ui/text/ControlPictures.h"
#include "ui/app/EventHooks.h"
#include "ui/app/TypedKey.h"

namespace {

const QString BinKeys = QStringLiteral("01");
const QString DecKeys = QStringLiteral("0123456789");
const QString HexKeys = QStringLiteral("0123456789abcdefABCDEF");
constexpr char16_t EnterKey = 13;
constexpr char16_t FieldBackspaceKey = 8;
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

TCodeFields::TCodeFields(const TCodeFieldControls& controls, std::function<void()> addQueue, QObject* parent)
    : QObject(parent), FControls(controls), FAddQueue(std::move(addQueue))
{
    setObjectName(QStringLiteral("CodeFields"));
    Wire();
}

void TCodeFields::Wire()
{
    // The field's own font draws a control byte's picture too small to read.
    ControlPictures::ShowLegibly(FControls.edChr);
    connect(FControls.edChr, &QLineEdit::textChanged, this, Guard([this](const QString&) { edChrChange(FControls.edChr); }));
    connect(FControls.edBin, &QLineEdit::textChanged, this, Guard([this](const QString&) { edBinChange(FControls.edBin); }));
    connect(FControls.edDec, &QLineEdit::textChanged, this, Guard([this](const QString&) { edDecChange(FControls.edDec); }));
    connect(FControls.edHex, &QLineEdit::textChanged, this, Guard([this](const QString&) { edHexChange(FControls.edHex); }));
    HookKeyFilter(FControls.edChr, [this](QChar& key) { edChrKeyPress(FControls.edChr, key); });
    HookKeyFilter(FControls.edBin, [this](QChar& key) { edBinKeyPress(FControls.edBin, key); });
    HookKeyFilter(FControls.edDec, [this](QChar& key) { edDecKeyPress(FControls.edDec, key); });
    HookKeyFilter(FControls.edHex, [this](QChar& key) { edHexKeyPress(FControls.edHex, key); });

    // The spin edit would step itself on the wheel (and take the focus from it); its
    // notifications belong to the window's wheel handler like those of the fields.
    FControls.seSendIntVal->setFocusPolicy(Qt::StrongFocus);
    HookEvent(FControls.seSendIntVal, QEvent::Wheel, [this](QEvent* event) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta != 0)
            WMMousewheel(delta);
        return true;
    });
}

// ---- Cross-update

void TCodeFields::edChrChange(QObject*)
{
    if (!FControls.edChr->hasFocus())
        return;
    const int code = ByteNotation::ChrValue(FControls.edChr->text());
    FControls.edBin->setText(ByteNotation::Bin(code));
    FControls.edDec->setText(ByteNotation::Dec(code));
    FControls.edHex->setText(ByteNotation::Hex(code));
}

void TCodeFields::edBinChange(QObject*)
{
    if (!FControls.edBin->hasFocus() || FControls.edBin->text().isEmpty())
        return;
    const int code = BinToInt(FControls.edBin->text()) & 0xFF;
    FControls.edDec->setText(ByteNotation::Dec(code));
    FControls.edHex->setText(ByteNotation::Hex(code));
    FControls.edChr->setText(ByteNotation::ChrField(code));
}

void TCodeFields::edDecChange(QObject*)
{
    if (!FControls.edDec->hasFocus())
        return;
    int code = 0;
    if (!ByteNotation::TryDecValue(FControls.edDec->text(), code)) {
        FControls.edDec->setText(QString());
        code = 0;
    }
    FControls.edBin->setText(ByteNotation::Bin(code));
    FControls.edChr->setText(ByteNotation::ChrField(code));
    FControls.edHex->setText(ByteNotation::Hex(code));
}

void TCodeFields::edHexChange(QObject*)
{
    if (!FControls.edHex->hasFocus() || FControls.edHex->text().isEmpty())
        return;
    const int code = ByteNotation::HexValue(FControls.edHex->text()) & 0xFF;
    FControls.edBin->setText(ByteNotation::Bin(code));
    FControls.edDec->setText(ByteNotation::Dec(code));
    FControls.edChr->setText(ByteNotation::ChrField(code));
}

// ---- Key filters

// BIN, DEC and HEX: Enter adds the current code when the field holds text; other keys
// pass only when the field accepts them.
void TCodeFields::FilterNumberKey(QLineEdit* field, const QString& accepted, QChar& key)
{
    if (key == QChar(EnterKey)) {
        key = QChar();
        if (!field->text().isEmpty())
            FAddQueue();
        return;
    }
    if (key != QChar(FieldBackspaceKey) && !accepted.contains(key))
        key = QChar();
}

void TCodeFields::edChrKeyPress(QObject*, QChar& Key)
{
    if (Key == QChar(EnterKey)) {
        if (!FControls.edChr->text().isEmpty()) {
            Key = QChar();
            FAddQueue();
        } else {
            Key = QChar(LineFeed);
        }
        return;
    }
    // The new character replaces the old one; Backspace thus empties the field.
    if (!FControls.edChr->text().isEmpty())
        FControls.edChr->setText(QString());
}

void TCodeFields::edBinKeyPress(QObject*, QChar& Key) { FilterNumberKey(FControls.edBin, BinKeys, Key); }

void TCodeFields::edDecKeyPress(QObject*, QChar& Key) { FilterNumberKey(FControls.edDec, DecKeys, Key); }

void TCodeFields::edHexKeyPress(QObject*, QChar& Key) { FilterNumberKey(FControls.edHex, HexKeys, Key); }

// ---- Mouse wheel

void TCodeFields::WMMousewheel(int WheelDelta)
{
    // Rolling toward the user (negative delta) counts up.
    const int step = WheelDelta < 0 ? 1 : -1;
    if (FControls.edChr->hasFocus()) {
        const int code = Wrapped(ByteNotation::ChrValue(FControls.edChr->text()) & 0xFF, step, 255);
        FControls.edChr->setText(ByteNotation::ChrField(code));
    } else if (FControls.edBin->hasFocus()) {
        const int code = Wrapped(BinToInt(FControls.edBin->text()) & 0xFF, step, 255);
        FControls.edBin->setText(ByteNotation::Bin(code));
    } else if (FControls.edDec->hasFocus()) {
        const int code = Wrapped(ByteNotation::DecValueDef(FControls.edDec->text(), 0) & 0xFF, step, 255);
        FControls.edDec->setText(ByteNotation::Dec(code));
    } else if (FControls.edHex->hasFocus()) {
        const int code = Wrapped(ByteNotation::HexValue(FControls.edHex->text()) & 0xFF, step, 255);
        FControls.edHex->setText(ByteNotation::Hex(code));
    } else if (FControls.seSendIntVal->hasFocus()) {
        FControls.seSendIntVal->setValue(Wrapped(FControls.seSendIntVal->value(), step, FControls.seSendIntVal->maximum()));
    }
}
