#include "ui/Config.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>
#include <climits>
#include <optional>

#include "platform/Errors.h"
#include "platform/ProfileFile.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/ReceivePane.h"
#include "ui/Wirlex.h"

std::function<bool(TFontDialog& dialog)> FontDialogHook;
std::function<bool(TColorDialog& dialog)> ColorDialogHook;

namespace {

const char* const FontColorProperty = "FontColor";
const char* const BackColorProperty = "BackColor";

const QString SamplePhrase = QStringLiteral("ターミナルフォントサンプル");
const QString StandardFontName = QStringLiteral("ＭＳ ゴシック");

// clDefault keeps the colour the text area has.
QColor ScreenColor(TColor color, const QColor& own = QColor())
{
    return ColorToRGB(color, own);
}

// Every colour group, so a disabled text area (memIn before connecting) shows the
// terminal colours too.
void SetPaletteColor(QWidget* memo, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = memo->palette();
    palette.setColor(role, color);
    memo->setPalette(palette);
}

// The sample text of the preview: the phrase six times in lines of eight characters,
// then an empty line.
QString SampleText()
{
    const QString all = SamplePhrase.repeated(6);
    QStringList lines;
    for (int i = 0; i < all.size(); i += 8)
        lines << all.mid(i, 8);
    lines << QString();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QFont DialogFont()
{
    QFont font(QStringLiteral("MeiryoKe_PGothic"));
    font.setPixelSize(12);
    return font;
}

// The integer of a number box; EConvertError "'%s' は整数ではありません" when it is none.
int StrToInt(const QString& text)
{
    const std::optional<int32_t> value = ParseFormInteger(text);
    if (!value)
        throw EConvertError(NotAnIntegerMessage(text));
    return *value;
}

// Converts a buffer-size box; below 2048 the user is told and 2048 is used instead.
int BufferSize(QWidget* parent, const QLineEdit* edit)
{
    const int size = StrToInt(edit->text());
    if (size >= 2048)
        return size;
    ShowMessageBox(parent, TMessageKind::Plain, QStringLiteral("注意"),
                   QStringLiteral("送受信バッファサイズは強制的に2048以上になります"));
    return 2048;
}

}  // namespace

// ---- Terminal look

TColor FontColor(const QWidget* memo)
{
    const QVariant stored = memo->property(FontColorProperty);
    return stored.isValid() ? TColor(stored.toInt()) : QColorToColor(memo->palette().color(QPalette::Text));
}

void SetFontColor(QWidget* memo, TColor color)
{
    memo->setProperty(FontColorProperty, int(color));
    SetPaletteColor(memo, QPalette::Text, ScreenColor(color, memo->palette().color(QPalette::Text)));
}

TColor BackColor(const QWidget* memo)
{
    const QVariant stored = memo->property(BackColorProperty);
    return stored.isValid() ? TColor(stored.toInt()) : QColorToColor(memo->palette().color(QPalette::Base));
}

void SetBackColor(QWidget* memo, TColor color)
{
    memo->setProperty(BackColorProperty, int(color));
    SetPaletteColor(memo, QPalette::Base, ScreenColor(color, memo->palette().color(QPalette::Base)));
}

void CopyFontSize(const QFont& from, QFont& to)
{
    if (from.pointSizeF() > 0)
        to.setPointSizeF(from.pointSizeF());
    else
        to.setPixelSize(from.pixelSize());
}

void CopyTermLook(const QWidget* from, QWidget* to, bool withStyle)
{
    SetFontColor(to, FontColor(from));
    QFont font = to->font();
    font.setFamily(from->font().family());
    CopyFontSize(from->font(), font);
    if (withStyle) {
        font.setBold(from->font().bold());
        font.setItalic(from->font().italic());
        font.setUnderline(from->font().underline());
        font.setStrikeOut(from->font().strikeOut());
    }
    to->setFont(font);
    SetBackColor(to, BackColor(from));
}

// ---- Index tables

namespace {
const int CharSizes[] = {7, 8, 9};
const TCommStopBits StopBitsTable[] = {csb1, csb1p5, csb2};
const TCommFlowCtrls FlowCtrlsTable[] = {cfcNone, cfcRtsCts, cfcDtrDsr, cfcXonXoff};

template <class T, size_t N>
int IndexIn(const T (&table)[N], T value)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value)
            return int(i);
    return -1;
}

template <class T, size_t N>
bool ValueAt(const T (&table)[N], int index, T& value)
{
    if (index < 0 || index >= int(N))
        return false;
    value = table[index];
    return true;
}
}  // namespace

int CharSizeIndex(int charSize) { return IndexIn(CharSizes, charSize); }
bool CharSizeOfIndex(int index, int& charSize) { return ValueAt(CharSizes, index, charSize); }
int StopBitIndex(TCommStopBits stopBit) { return IndexIn(StopBitsTable, stopBit); }
bool StopBitOfIndex(int index, TCommStopBits& stopBit) { return ValueAt(StopBitsTable, index, stopBit); }
int FlowCtrlIndex(TCommFlowCtrls flowCtrl) { return IndexIn(FlowCtrlsTable, flowCtrl); }
bool FlowCtrlOfIndex(int index, TCommFlowCtrls& flowCtrl) { return ValueAt(FlowCtrlsTable, index, flowCtrl); }

// ---- Small controls

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), FColumns(qMax(1, columns))
{
    for (const QString& item : items)
        FButtons << new QRadioButton(item, this);
}

int TRadioGroup::ItemIndex() const
{
    for (int i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < FButtons.size()) {
        FButtons[index]->setChecked(true);
        return;
    }
    for (QRadioButton* button : FButtons) {  // auto-exclusive buttons only uncheck this way
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    PlaceButtons();
}

// Items run down the columns, as many to a column as the columns need.
void TRadioGroup::PlaceButtons()
{
    const int perColumn = (int(FButtons.size()) + FColumns - 1) / FColumns;
    if (perColumn == 0)
        return;
    // The style puts the caption above the frame on this platform; the items go below it.
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect area =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this).adjusted(8, 0, -4, 0);
    const int columnWidth = area.width() / FColumns;
    const int rowHeight = area.height() / perColumn;
    for (int i = 0; i < FButtons.size(); ++i)
        FButtons[i]->setGeometry(area.left() + (i / perColumn) * columnWidth,
                                 area.top() + (i % perColumn) * rowHeight, columnWidth, rowHeight);
}

TLabeledEdit::TLabeledEdit(const QString& caption, QWidget* parent, int spacing)
    : QLineEdit(parent), FLabel(new QLabel(caption, parent)), FSpacing(spacing)
{
    FLabel->setBuddy(this);
}

void TLabeledEdit::PlaceLabel()
{
    FLabel->adjustSize();
    FLabel->move(x() - FSpacing - FLabel->width(), y() + (height() - FLabel->height()) / 2);
}

void TLabeledEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    PlaceLabel();
}

TStepOnlySpinEdit::TStepOnlySpinEdit(QWidget* parent) : QSpinBox(parent)
{
    setRange(INT_MIN, INT_MAX);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);  // no paste either
}

void TStepOnlySpinEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        QSpinBox::keyPressEvent(event);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        QAbstractSpinBox::keyPressEvent(event);
        return;
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
            event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
            QApplication::beep();
        else
            event->ignore();  // shortcuts go on to the window
        return;
    }
    QApplication::beep();
    event->accept();
}

// ---- Font and colour dialogs

namespace {

// The sixteen plain colours the platform's font dialog offers.
const TColor FontDialogColors[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                   0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                   0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

QComboBox* ColorChooser(TColor current, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setAccessibleName(QStringLiteral("色"));
    bool listed = false;
    for (TColor color : FontDialogColors) {
        QPixmap swatch(24, 12);
        swatch.fill(ScreenColor(color));
        box->addItem(QIcon(swatch), ColorToString(color), int(color));
        listed = listed || color == current;
    }
    if (!listed) {
        QPixmap swatch(24, 12);
        swatch.fill(ScreenColor(current));
        box->addItem(QIcon(swatch), ColorToString(current), int(current));
    }
    box->setCurrentIndex(box->findData(int(current)));
    return box;
}

}  // namespace

bool TFontDialog::Execute(QWidget* parent)
{
    if (FontDialogHook)
        return FontDialogHook(*this);
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("フォント"));
    auto* fonts = new QFontDialog(&dialog);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::MonospacedFonts | QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->setCurrentFont(Font);
    auto* colorRow = new QHBoxLayout;
    auto* colorLabel = new QLabel(QStringLiteral("色(&C):"), &dialog);
    QComboBox* colors = ColorChooser(FontColor, &dialog);
    colorLabel->setBuddy(colors);
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colors, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Font = fonts->currentFont();
    FontColor = TColor(colors->currentData().toInt());
    return true;
}

bool TColorDialog::Execute(QWidget* parent)
{
    if (ColorDialogHook)
        return ColorDialogHook(*this);
    const QColor chosen = QColorDialog::getColor(ScreenColor(Color), parent);
    if (!chosen.isValid())
        return false;
    Color = QColorToColor(chosen);
    return true;
}

// ---- The dialog

TConfigForm::TConfigForm(TWirlexForm* owner) : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("ConfigForm"));
    CreateControls();
    Wire();
    FormCreate(this);
}

TWirlexForm* TConfigForm::Owner() const
{
    return qobject_cast<TWirlexForm*>(parentWidget());
}

void TConfigForm::CreateControls()
{
    setWindowTitle(QStringLiteral("Wirlex 設定"));
    setFixedSize(490, 353);
    setFont(DialogFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, ScreenColor(clBtnFace));
    setPalette(face);
    CreateLineGroups();
    CreateTerminalGroup();
    CreateButtons();
    FontDialog = new TFontDialog(this);
    FontDialog->setObjectName(QStringLiteral("FontDialog"));
    ColorDialog = new TColorDialog(this);
    ColorDialog->setObjectName(QStringLiteral("ColorDialog"));
}

namespace {

template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

TLabeledEdit* NumberEdit(const char* name, const QString& caption, const QString& accessible, QWidget* parent,
                         int left, const QString& text)
{
    auto* edit = Named(new TLabeledEdit(caption, parent), name);
    edit->setGeometry(left, 21, 58, 22);
    edit->setText(text);
    edit->setAccessibleName(accessible);
    return edit;
}

TStepOnlySpinEdit* MarginEdit(const char* name, const QString& hint, const QString& accessible, QWidget* parent,
                              int left, int top)
{
    auto* edit = Named(new TStepOnlySpinEdit(parent), name);
    edit->setGeometry(left, top, 41, 23);
    edit->setValue(0);
    edit->setToolTip(hint);
    edit->setAccessibleName(accessible);
    return edit;
}

}  // namespace

void TConfigForm::CreateLineGroups()
{
    rgBitLength = Named(new TRadioGroup(QStringLiteral("　ビット長　"), {"7bit", "8bit", "9bit"}, 3, this), "rgBitLength");
    rgBitLength->setGeometry(8, 8, 226, 50);
    rgBitLength->SetItemIndex(1);
    rgStopBits = Named(new TRadioGroup(QStringLiteral("　ストップビット　"), {"1bit", "1.5bit", "2bit"}, 3, this), "rgStopBits");
    rgStopBits->setGeometry(8, 62, 226, 50);
    rgStopBits->SetItemIndex(0);
    rgFlowControl = Named(new TRadioGroup(QStringLiteral("　フロー制御　"),
                                          {QStringLiteral("なし"), "RTS/DTS", "DTR/DSR", "XON/XOFF"}, 2, this),
                          "rgFlowControl");
    rgFlowControl->setGeometry(8, 116, 226, 70);
    rgFlowControl->SetItemIndex(0);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("　バッファサイズ　"), this), "GroupBox1");
    GroupBox1->setGeometry(8, 192, 226, 56);
    // The hint text is kept, but hints are not switched on for this group.
    GroupBox1->setProperty("Hint", QStringLiteral("バッファサイズは2048以上にしてください"));
    leSendBufSize = NumberEdit("leSendBufSize", QStringLiteral("送信"), QStringLiteral("送信バッファサイズ"), GroupBox1, 48, "2048");
    leRecvBufSize = NumberEdit("leRecvBufSize", QStringLiteral("受信"), QStringLiteral("受信バッファサイズ"), GroupBox1, 152, "2048");

    GroupBox2 = Named(new QGroupBox(QStringLiteral("　タイムアウト[ms]　"), this), "GroupBox2");
    GroupBox2->setGeometry(8, 254, 226, 56);
    leRecvTimeout = NumberEdit("leRecvTimeout", QStringLiteral("受信"), QStringLiteral("受信タイムアウト[ms]"), GroupBox2, 48, "3000");
    leSendTimeout = NumberEdit("leSendTimeout", QStringLiteral("送信"), QStringLiteral("送信タイムアウト[ms]"), GroupBox2, 152, "3000");
}

void TConfigForm::CreateTerminalGroup()
{
    GroupBox4 = Named(new QGroupBox(QStringLiteral("　ターミナル設定　"), this), "GroupBox4");
    GroupBox4->setGeometry(240, 8, 241, 302);
    seTopMargin = MarginEdit("seTopMargin", QStringLiteral("上余白を指定します"), QStringLiteral("上余白"), GroupBox4, 100, 16);

    memTerm = Named(new TReceivePane(GroupBox4), "memTerm");
    memTerm->setGeometry(56, 42, 129, 127);
    QFont sampleFont(QStringLiteral("ＭＳ ゴシック"));
    sampleFont.setPixelSize(13);
    memTerm->setFont(sampleFont);
    memTerm->setPlainText(SampleText());
    memTerm->setAccessibleName(QStringLiteral("ターミナルフォントサンプル"));

    seLeftMargin = MarginEdit("seLeftMargin", QStringLiteral("左余白を指定します"), QStringLiteral("左余白"), GroupBox4, 8, 94);
    seRightMargin = MarginEdit("seRightMargin", QStringLiteral("右余白を指定します"), QStringLiteral("右余白"), GroupBox4, 192, 94);
    seBottomMargin = MarginEdit("seBottomMargin", QStringLiteral("下余白を指定します"), QStringLiteral("下余白"), GroupBox4, 100, 176);

    btnTermFont = Named(new QPushButton(QStringLiteral("フォント"), GroupBox4), "btnTermFont");
    btnTermFont->setGeometry(14, 214, 73, 25);
    btnTermBGColor = Named(new QPushButton(QStringLiteral("背景色"), GroupBox4), "btnTermBGColor");
    btnTermBGColor->setGeometry(155, 214, 73, 25);

    Label1 = Named(new QLabel(QStringLiteral("画面スクロールバッファ"), GroupBox4), "Label1");
    Label1->move(16, 264);
    seDisplayBufSize = Named(new QSpinBox(GroupBox4), "seDisplayBufSize");
    seDisplayBufSize->setGeometry(152, 260, 73, 23);
    seDisplayBufSize->setRange(50, 1000);
    seDisplayBufSize->setValue(100);
    seDisplayBufSize->setToolTip(QStringLiteral("画面バッファサイズです。50～1000まで選択できます"));
    Label1->setBuddy(seDisplayBufSize);
}

void TConfigForm::CreateButtons()
{
    auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = Named(new QPushButton(caption, this), name);
        b->setGeometry(left, 318, 75, 25);
        b->setAutoDefault(false);  // Enter and Escape do nothing by themselves
        return b;
    };
    btnCfgReset = button("btnCfgReset", QStringLiteral("標準に戻す"), 8);
    btnOK = button("btnOK", QStringLiteral("OK"), 240);
    btnApply = button("btnApply", QStringLiteral("適用"), 323);
    btnCancel = button("btnCancel", QStringLiteral("キャンセル"), 406);
}

void TConfigForm::Wire()
{
    connect(btnOK, &QPushButton::clicked, this, Guard([this](bool) { btnOKClick(btnOK); }));
    connect(btnCancel, &QPushButton::clicked, this, Guard([this](bool) { btnCancelClick(btnCancel); }));
    connect(btnApply, &QPushButton::clicked, this, Guard([this](bool) { btnApplyClick(btnApply); }));
    connect(btnTermFont, &QPushButton::clicked, this, Guard([this](bool) { btnTermFontClick(btnTermFont); }));
    connect(btnTermBGColor, &QPushButton::clicked, this, Guard([this](bool) { btnTermBGColorClick(btnTermBGColor); }));
    connect(btnCfgReset, &QPushButton::clicked, this, Guard([this](bool) { btnCfgResetClick(btnCfgReset); }));
    connect(seTopMargin, &QSpinBox::valueChanged, this, Guard([this](int) { seTopMarginChange(seTopMargin); }));
    connect(seLeftMargin, &QSpinBox::valueChanged, this, Guard([this](int) { seLeftMarginChange(seLeftMargin); }));
    connect(seRightMargin, &QSpinBox::valueChanged, this, Guard([this](int) { seRightMarginChange(seRightMargin); }));
    connect(seBottomMargin, &QSpinBox::valueChanged, this, Guard([this](int) { seBottomMarginChange(seBottomMargin); }));
}

void TConfigForm::showEvent(QShowEvent* event)
{
    if (QWidget* owner = parentWidget(); owner && !event->spontaneous())
        move(owner->frameGeometry().center() - rect().center());
    QWidget::showEvent(event);
}

void TConfigForm::FormCreate(QObject*)
{
    // Only digits can be typed into the four number boxes; an emptied box is still
    // possible and is reported when applied.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(leSendBufSize), static_cast<QLineEdit*>(leRecvBufSize),
                            static_cast<QLineEdit*>(leRecvTimeout), static_cast<QLineEdit*>(leSendTimeout)})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));

    TWirlexForm* owner = Owner();
    CopyTermLook(owner->Memo1, memTerm, true);

    seTopMargin->setValue(TermTopMargin);
    seBottomMargin->setValue(TermBottomMargin);
    seLeftMargin->setValue(TermLeftMargin);
    seRightMargin->setValue(TermRightMargin);
    seDisplayBufSize->setValue(DisplayBufSize);
    SetMargin();

    memTerm->setPlainText(memTerm->toPlainText() + SamplePhrase.repeated(6));

    TCommX* port = owner->ComPort;
    if (const int index = CharSizeIndex(port->CharSize()); index >= 0)
        rgBitLength->SetItemIndex(index);
    if (const int index = StopBitIndex(port->StopBit()); index >= 0)
        rgStopBits->SetItemIndex(index);
    if (const int index = FlowCtrlIndex(port->FlowCtrl()); index >= 0)
        rgFlowControl->SetItemIndex(index);

    leSendBufSize->setText(QString::number(port->BufLenTrans()));
    leRecvBufSize->setText(QString::number(port->BufLenReceive()));
    leSendTimeout->setText(QString::number(port->TimeOutTrans()));
    leRecvTimeout->setText(QString::number(port->TimeOutReceive()));
}

void TConfigForm::btnCancelClick(QObject*)
{
    close();
}

// Writes step by step with no rollback: a failing box (not a number, or a value a
// live port refuses) stops here and leaves the earlier steps in force.
void TConfigForm::btnApplyClick(QObject*)
{
    TWirlexForm* owner = Owner();
    TCommX* port = owner->ComPort;

    int charSize = 0;
    if (CharSizeOfIndex(rgBitLength->ItemIndex(), charSize))
        port->SetCharSize(charSize);
    TCommStopBits stopBit;
    if (StopBitOfIndex(rgStopBits->ItemIndex(), stopBit))
        port->SetStopBit(stopBit);
    TCommFlowCtrls flowCtrl;
    if (FlowCtrlOfIndex(rgFlowControl->ItemIndex(), flowCtrl))
        port->SetFlowCtrl(flowCtrl);

    port->SetBufLenTrans(BufferSize(this, leSendBufSize));
    port->SetBufLenReceive(BufferSize(this, leRecvBufSize));

    port->SetTimeOutReceive(StrToInt(leRecvTimeout->text()));
    port->SetTimeOutTrans(StrToInt(leSendTimeout->text()));

    for (QWidget* area : {static_cast<QWidget*>(owner->Memo1), static_cast<QWidget*>(owner->Memo2),
                          static_cast<QWidget*>(owner->memIn)})
        CopyTermLook(memTerm, area, true);

    DisplayBufSize = seDisplayBufSize->value();
    TermTopMargin = seTopMargin->value();
    TermBottomMargin = seBottomMargin->value();
    TermLeftMargin = seLeftMargin->value();
    TermRightMargin = seRightMargin->value();

    owner->SetMargin();
}

void TConfigForm::btnOKClick(QObject* Sender)
{
    btnApplyClick(Sender);
    close();
}

void TConfigForm::btnTermFontClick(QObject*)
{
    FontDialog->Font = memTerm->font();
    FontDialog->FontColor = FontColor(memTerm);
    if (!FontDialog->Execute(this))
        return;
    QFont font = memTerm->font();
    font.setFamily(FontDialog->Font.family());
    CopyFontSize(FontDialog->Font, font);
    font.setBold(FontDialog->Font.bold());
    font.setItalic(FontDialog->Font.italic());
    font.setUnderline(FontDialog->Font.underline());
    font.setStrikeOut(FontDialog->Font.strikeOut());
    memTerm->setFont(font);
    SetFontColor(memTerm, FontDialog->FontColor);
}

void TConfigForm::btnTermBGColorClick(QObject*)
{
    if (ColorDialog->Execute(this))
        SetBackColor(memTerm, ColorDialog->Color);
}

void TConfigForm::seTopMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seLeftMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seRightMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seBottomMarginChange(QObject*) { SetMargin(); }

void TConfigForm::SetMargin()
{
    memTerm->SetFormattingMargins(seLeftMargin->value(), seTopMargin->value(), seRightMargin->value(),
                                  seBottomMargin->value());
    memTerm->repaint();
}

void TConfigForm::btnCfgResetClick(QObject*)
{
    rgBitLength->SetItemIndex(1);
    rgStopBits->SetItemIndex(0);
    rgFlowControl->SetItemIndex(0);
    leSendBufSize->setText(QStringLiteral("2048"));
    leRecvBufSize->setText(QStringLiteral("2048"));
    leRecvTimeout->setText(QStringLiteral("3000"));
    leSendTimeout->setText(QStringLiteral("3000"));
    seTopMargin->setValue(4);
    seBottomMargin->setValue(-4);
    seLeftMargin->setValue(4);
    seRightMargin->setValue(-4);
    QFont font = memTerm->font();
    font.setFamily(StandardFontName);
    font.setPointSize(10);
    memTerm->setFont(font);
    SetFontColor(memTerm, clBlack);
    SetBackColor(memTerm, clWhite);
    seDisplayBufSize->setValue(200);
    SetMargin();
}
