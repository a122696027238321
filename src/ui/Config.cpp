/*
 * Builds the settings dialog of a serial terminal, together with its font and colour pickers and
 * small custom controls. Constructing TConfigForm creates the widgets, connects them, then loads
 * them from the owner's port, the look of Memo1 and the shared margin and buffer variables, so the
 * owner needs those ready beforehand. Edits of font, colour and margins show in the preview
 * memTerm; the port, the owner's text areas and the shared variables change when btnApplyClick
 * runs, directly or through OK. The look travels between widgets through CopyTermLook, which
 * relies on colours stored as widget properties, and radio positions become port values through
 * the index tables.
 */
#include "ui/Config.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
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

// While set, the hook replaces the whole font window: Execute returns the hook's answer and shows
// nothing. The hook must therefore write Font and FontColor into the dialog itself before
// returning true. An empty std::function tests false and lets the window open.
std::function<bool(TFontDialog& dialog)> FontDialogHook;
std::function<bool(TColorDialog& dialog)> ColorDialogHook;

namespace {

// Dynamic property names under which a text area keeps its TColor. A palette holds just a resolved
// QColor, so without the property a symbolic value such as clDefault could not be read back.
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
    // The phrase has 13 characters, so six copies give 78: nine full lines of eight and a last one
    // of six. The empty entry plus the final newline make the text end in two newlines, so
    // whatever is appended later starts after one blank line.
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
    // Sized in pixels because the form places its controls at fixed pixel coordinates; a point
    // size would grow with the screen resolution while the boxes stay as they are.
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
    // StrToInt throws for text that is no integer, before any message appears, and the exception
    // passes through to the caller. 2048 itself is accepted quietly; 2047 brings up the message
    // and yields 2048. The box keeps the text the user typed.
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
    // The stored property wins over the palette, so the exact TColor that was set comes back. A
    // widget whose colour was not set through SetFontColor falls back to its palette colour.
    const QVariant stored = memo->property(FontColorProperty);
    return stored.isValid() ? TColor(stored.toInt()) : QColorToColor(memo->palette().color(QPalette::Text));
}

// Keeps property and palette in step; setting just the palette would leave FontColor returning the
// old value. The current palette colour is passed as the widget's own, so clDefault is remembered
// as clDefault while the visible colour stays unchanged.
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

// Works as SetFontColor does, with the Base role, which is the colour Qt paints behind the text of
// an edit area.
void SetBackColor(QWidget* memo, TColor color)
{
    memo->setProperty(BackColorProperty, int(color));
    SetPaletteColor(memo, QPalette::Base, ScreenColor(color, memo->palette().color(QPalette::Base)));
}

// A QFont is sized either in points or in pixels, and pointSizeF() is -1 for one sized in pixels.
// Testing it first copies the size in the unit the source uses: a 13 pixel font arrives as 13
// pixels and not as a negative point size.
void CopyFontSize(const QFont& from, QFont& to)
{
    if (from.pointSizeF() > 0)
        to.setPointSizeF(from.pointSizeF());
    else
        to.setPixelSize(from.pixelSize());
}

// Starts from the target's own font and overwrites selected attributes, so with withStyle false
// its weight, slant, underline and strikeout survive. Colours go through FontColor and BackColor,
// not the palette, so symbolic values are carried over as such.
void CopyTermLook(const QWidget* from, QWidget* to, bool withStyle)
{
    SetFontColor(to, FontColor(from));
    QFont font = to->font();
    font.setFamily(from->font().family());
    CopyFontSize(from->font(), font);
    if (withStyle) {
        // Weight and slant as they are: bold and italic flags would turn an oblique face
        // italic and a medium one regular.
        font.setWeight(from->font().weight());
        font.setStyle(from->font().style());
        font.setUnderline(from->font().underline());
        font.setStrikeOut(from->font().strikeOut());
    }
    to->setFont(font);
    SetBackColor(to, BackColor(from));
}

// ---- Index tables

namespace {
// The position in each table is the position of the radio button that stands for the value. The
// order must match the captions given in CreateLineGroups: index 1 is "8bit" there and 8 here.
// Adding or moving an entry means changing both places.
const int CharSizes[] = {7, 8, 9};
const TCommStopBits StopBitsTable[] = {csb1, csb1p5, csb2};
const TCommFlowCtrls FlowCtrlsTable[] = {cfcNone, cfcRtsCts, cfcDtrDsr, cfcXonXoff};

// Gives the position of the first equal entry, or -1 when the value has no button.
// CharSizeIndex(9) is 2, while CharSizeIndex(5) is -1, which FormCreate takes as a sign to leave
// the group alone.
template <class T, size_t N>
int IndexIn(const T (&table)[N], T value)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value)
            return int(i);
    return -1;
}

// The reverse of IndexIn. On false, value is left untouched, so callers must test the result
// before reading it; index -1, from a group with no button checked, ends up here.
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

// Returns -1 when no button is checked, which the *OfIndex functions then reject.
int TRadioGroup::ItemIndex() const
{
    for (int i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->isChecked())
            return i;
    return -1;
}

// Checking one button lets Qt uncheck its siblings, since radio buttons with the same parent are
// exclusive by default. Any index outside the list, such as -1, clears the whole group.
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

// The buttons are in no layout, so they have to be placed again whenever the group changes size;
// the setGeometry calls of the form bring this about.
void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    PlaceButtons();
}

// Items run down the columns, as many to a column as the columns need.
void TRadioGroup::PlaceButtons()
{
    // Division rounded up. Four items in two columns give (4 + 2 - 1) / 2 = 2, so items 0 and 1
    // fill the left column and 2 and 3 the right. The constructor keeps FColumns at 1 or more,
    // which rules out a division by zero; an empty group gives 0 and must leave before the
    // division by perColumn below.
    const int perColumn = (int(FButtons.size()) + FColumns - 1) / FColumns;
    if (perColumn == 0)
        return;
    // The style puts the caption above the frame and keeps a margin below it that a
    // group one row high has no room for; the items start right under the caption and
    // take the height their text needs, not the style's roomier hint.
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect contents = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    const QRect caption = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    const QRect area(QPoint(contents.left() + 8, qMin(contents.top(), caption.bottom() + 1)),
                     QPoint(contents.right() - 4, height() - 2));
    // Integer division, so a few pixels at the right and bottom can stay unused: a width of 212 in
    // three columns gives 70 each and leaves 2.
    const int columnWidth = area.width() / FColumns;
    const int rowHeight = area.height() / perColumn;
    for (int i = 0; i < FButtons.size(); ++i)
        FButtons[i]->setGeometry(area.left() + (i / perColumn) * columnWidth,
                                 area.top() + (i % perColumn) * rowHeight, columnWidth, rowHeight);
}

TLabeledEdit::TLabeledEdit(const QString& caption, QWidget* parent, int spacing)
    : QLineEdit(parent), FLabel(new QLabel(caption, parent)), FSpacing(spacing)
{
    // The label is a sibling of the edit, not a child, because it sits outside the edit's
    // rectangle, where a child would be clipped. As a sibling it does not follow the edit by
    // itself, hence the move and resize handlers below.
    FLabel->setBuddy(this);
}

// Puts the label's right edge FSpacing pixels left of the edit and centres it vertically. With an
// edit 22 high and a label 12 high, the label starts 5 pixels below the edit's top.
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
    // A QSpinBox runs from 0 to 99 unless told otherwise, which would turn the negative margins
    // set by btnCfgResetClick into 0.
    setRange(INT_MIN, INT_MAX);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);  // no paste either
}

// Lets through the keys that step the value, move the cursor or change focus, and refuses the rest
// with a beep. Digits, Backspace and Delete therefore have no effect, and the number changes just
// by stepping or from code.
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
        // Editing shortcuts are refused like typed digits, since a paste would get round the
        // step-only rule. Leaving the switch with an ignored event passes other combinations to
        // the parent widgets.
        if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
            event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
            QApplication::beep();
        else
            event->ignore();  // shortcuts go on to the window
        return;
    }
    QApplication::beep();
    // Marks the refused key as dealt with so that it does not travel on to the parent.
    event->accept();
}

QValidator::State TClampingSpinEdit::validate(QString& text, int&) const
{
    // At most nine digits, so the largest value, 999999999, still fits an int and toInt in
    // valueFromText cannot overflow. A tenth digit makes the text invalid and is refused as it is
    // typed.
    static const QRegularExpression wholeNumber(QStringLiteral("^[-+]?[0-9]{1,9}$"));
    const QString typed = text.trimmed();
    // An empty box or a lone sign must count as unfinished; if they were invalid, the user could
    // not clear the box to type a new number.
    if (typed.isEmpty() || typed == QLatin1String("-") || typed == QLatin1String("+"))
        return QValidator::Intermediate;
    // Out-of-range numbers are acceptable too: the value is bound to the range, so the
    // last digit of 5000 is not refused and 20 is not left waiting as unfinished.
    return wholeNumber.match(typed).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

// Binds what validate let through. With the range 50 to 1000, "5000" becomes 1000 and "20" becomes
// 50.
int TClampingSpinEdit::valueFromText(const QString& text) const
{
    return qBound(minimum(), text.trimmed().toInt(), maximum());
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
    // A colour outside the sixteen is added as a last entry, so findData below finds a match in
    // either case. That keeps an unlisted preset colour when the user accepts without touching the
    // box, and gives ChosenColor an entry to read.
    if (!listed) {
        QPixmap swatch(24, 12);
        swatch.fill(ScreenColor(current));
        box->addItem(QIcon(swatch), ColorToString(current), int(current));
    }
    box->setCurrentIndex(box->findData(int(current)));
    return box;
}

// Half-width Latin letters of one advance and kana of two. Fontconfig marks such faces
// as proportional, so the font database's fixed-pitch flag does not find them.
bool IsJapaneseFixedPitch(const QString& family)
{
    if (QFontDatabase::isPrivateFamily(family))
        return false;
    QFont font(family);
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoFontMerging);  // measure this face, not a fallback
    const QFontMetricsF metrics(font);
    const qreal half = metrics.horizontalAdvance(QLatin1Char('M'));
    // Compares narrow, wide and punctuation characters with the advance of M; a proportional face
    // fails at the first one that differs by more than 0.01 pixel. A face without one of these
    // glyphs fails too.
    for (const QChar letter : QStringLiteral("il0W."))
        if (!metrics.inFont(letter) || qAbs(metrics.horizontalAdvance(letter) - half) > 0.01)
            return false;
    const QChar kana(0x3042);  // あ
    // The kana may be one pixel off twice the Latin advance, which leaves room for rounding in the
    // font: with a Latin advance of 10 pixels, 19 to 21 pass. Requiring half > 0 keeps out a face
    // that reports no widths.
    return half > 0 && metrics.inFont(kana) && qAbs(metrics.horizontalAdvance(kana) - 2 * half) <= 1;
}

// Four significant digits without trailing zeros: 10.0 gives "10" and 10.5 gives "10.5". Whole
// sizes thus read exactly like the entries of the size list, which SelectText matches as text.
QString SizeText(qreal points)
{
    return QString::number(points, 'g', 4);
}

// The style of `family` that draws most like `like`: the same slant, then the nearest
// weight; `preferred` when the family has it.
QString NearestStyle(const QString& family, const QFont& like, const QString& preferred)
{
    const QStringList styles = QFontDatabase::styles(family);
    if (styles.contains(preferred))
        return preferred;
    QString best = styles.value(0);
    int bestDistance = INT_MAX;
    for (const QString& style : styles) {
        // The penalty of 10000 outweighs any difference in weight, so slant decides first. For an
        // italic font of weight 400, an italic style of weight 700 scores 300 and an upright one
        // of weight 400 scores 10000, so the bold italic wins. On a tie the earlier style stays,
        // and a family without styles yields an empty string.
        const int distance = qAbs(QFontDatabase::weight(family, style) - int(like.weight())) +
                             (QFontDatabase::italic(family, style) == like.italic() ? 0 : 10000);
        if (distance < bestDistance) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

// The window of the font dialog. It starts on what draws the preset font and gives back
// the preset font with only the user's changes applied.
class TFontWindow {
public:
    TFontWindow(const QFont& font, TColor color, QWidget* parent);
    bool Run() { return FDialog.exec() == QDialog::Accepted; }
    QFont Chosen() const;
    TColor ChosenColor() const { return TColor(FColors->currentData().toInt()); }

private:
    QWidget* CreateLists();
    QWidget* CreateEffects(TColor color);
    void FillFamilies();
    void FillStyles(const QFont& like, const QString& preferred);
    void FillSizes();
    void ShowSample();
    static QListWidget* List(const char* name, QWidget* parent);
    static void SelectText(QListWidget* list, const QString& text);
    static QString CurrentText(const QListWidget* list)
    {
        return list->currentItem() ? list->currentItem()->text() : QString();
    }

    // Parent of the widgets behind the raw pointers below, directly or through containers, so they
    // are deleted with it and need no cleanup of their own.
    QDialog FDialog;
    const QFont FStart;
    const QFontInfo FDrawn;  // what really draws the preset font
    // Must stay declared after FStart and FDrawn: members are initialised in order of declaration,
    // and the initialisers of FStartStyle and FStartSize read FDrawn. Chosen compares the user's
    // selection with these two start values to tell what was changed.
    const QString FStartStyle;
    const QString FStartSize;
    QListWidget* FFamilies = nullptr;
    QListWidget* FStyles = nullptr;
    QListWidget* FSizes = nullptr;
    QLineEdit* FSizeEdit = nullptr;
    QCheckBox* FStrikeOut = nullptr;
    QCheckBox* FUnderline = nullptr;
    QComboBox* FColors = nullptr;
    QLabel* FSample = nullptr;
    QString FStylesFamily;  // the family whose styles the style list shows
};

TFontWindow::TFontWindow(const QFont& font, TColor color, QWidget* parent)
    : FDialog(parent),
      FStart(font),
      FDrawn(font),
      FStartStyle(NearestStyle(FDrawn.family(), font, FDrawn.styleName())),
      FStartSize(SizeText(font.pointSizeF() > 0 ? font.pointSizeF() : FDrawn.pointSizeF()))
{
    FDialog.setObjectName(QStringLiteral("FontDialogWindow"));
    FDialog.setWindowTitle(QStringLiteral("フォント"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &FDialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &FDialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &FDialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&FDialog);
    layout->addWidget(CreateLists(), 1);
    layout->addWidget(CreateEffects(color));
    layout->addWidget(buttons);

    // The order matters: the style list depends on the selected family, and the sample needs all
    // the controls. Signals are connected after the filling, so the handlers do not run on
    // half-filled lists.
    FillFamilies();
    FillStyles(FStart, FStartStyle);
    FillSizes();
    ShowSample();
    // When this runs, the family list has moved on but the style list still shows the previous
    // family. The old style name is turned into a font through FStylesFamily, and its weight and
    // slant guide the choice in the new family. The size 12 plays no part, as NearestStyle reads
    // just weight and slant.
    QObject::connect(FFamilies, &QListWidget::currentTextChanged, &FDialog, [this] {
        const QString style = CurrentText(FStyles);
        FillStyles(QFontDatabase::font(FStylesFamily, style, 12), style);
        ShowSample();
    });
    QObject::connect(FStyles, &QListWidget::currentTextChanged, &FDialog, [this] { ShowSample(); });
    // Reacts to clicks, not to a change of the current row, because typing in the size box also
    // moves the row through SelectText. Listening to that would write the list's text back over
    // what the user is typing.
    QObject::connect(FSizes, &QListWidget::itemClicked, &FDialog, [this](QListWidgetItem* item) {
        FSizeEdit->setText(item->text());
        ShowSample();
    });
    // textEdited fires for user input but not for setText, so a click in the size list does not
    // come back through this handler.
    QObject::connect(FSizeEdit, &QLineEdit::textEdited, &FDialog, [this](const QString& text) {
        SelectText(FSizes, text);
        ShowSample();
    });
    QObject::connect(FStrikeOut, &QCheckBox::toggled, &FDialog, [this] { ShowSample(); });
    QObject::connect(FUnderline, &QCheckBox::toggled, &FDialog, [this] { ShowSample(); });
}

QListWidget* TFontWindow::List(const char* name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

void TFontWindow::SelectText(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    // Without an exact match the list shows no selection at all; a typed size of 10.25 must not
    // leave 10 highlighted.
    if (found.isEmpty()) {
        list->setCurrentRow(-1);
        list->clearSelection();
        return;
    }
    list->setCurrentItem(found.first());
    list->scrollToItem(found.first());
}

QWidget* TFontWindow::CreateLists()
{
    auto* lists = new QWidget(&FDialog);
    auto* grid = new QGridLayout(lists);
    grid->setContentsMargins(0, 0, 0, 0);
    FFamilies = List("FontFamilyList", lists);
    FFamilies->setMinimumWidth(200);
    FStyles = List("FontStyleList", lists);
    FSizes = List("FontSizeList", lists);
    FSizes->setMaximumWidth(70);
    FSizeEdit = new QLineEdit(lists);
    FSizeEdit->setObjectName(QStringLiteral("FontSizeEdit"));
    FSizeEdit->setMaximumWidth(70);
    // Up to four digits, then optionally a point with up to two decimals. An empty box or "0" can
    // still occur while typing; Chosen then keeps the starting size.
    FSizeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,4}(\\.[0-9]{0,2})?")), FSizeEdit));
    const std::pair<QString, QWidget*> captions[] = {
        {QStringLiteral("フォント名(&F):"), FFamilies},
        {QStringLiteral("スタイル(&Y):"), FStyles},
        {QStringLiteral("サイズ(&S):"), FSizeEdit},
    };
    for (int column = 0; column < 3; ++column) {
        auto* label = new QLabel(captions[column].first, lists);
        label->setBuddy(captions[column].second);
        grid->addWidget(label, 0, column);
    }
    // The family and style lists span two grid rows, so that in the third column the size box and
    // the size list fit one above the other beside them.
    grid->addWidget(FFamilies, 1, 0, 2, 1);
    grid->addWidget(FStyles, 1, 1, 2, 1);
    grid->addWidget(FSizeEdit, 1, 2);
    grid->addWidget(FSizes, 2, 2);
    return lists;
}

QWidget* TFontWindow::CreateEffects(TColor color)
{
    auto* row = new QWidget(&FDialog);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* effects = new QGroupBox(QStringLiteral("文字飾り"), row);
    auto* effectsLayout = new QVBoxLayout(effects);
    FStrikeOut = new QCheckBox(QStringLiteral("取り消し線(&K)"), effects);
    FStrikeOut->setObjectName(QStringLiteral("FontStrikeOut"));
    FStrikeOut->setChecked(FStart.strikeOut());
    FUnderline = new QCheckBox(QStringLiteral("下線(&U)"), effects);
    FUnderline->setObjectName(QStringLiteral("FontUnderline"));
    FUnderline->setChecked(FStart.underline());
    FColors = ColorChooser(color, effects);
    FColors->setObjectName(QStringLiteral("FontColor"));
    auto* colorLabel = new QLabel(QStringLiteral("色(&C):"), effects);
    colorLabel->setBuddy(FColors);
    effectsLayout->addWidget(FStrikeOut);
    effectsLayout->addWidget(FUnderline);
    effectsLayout->addWidget(colorLabel);
    effectsLayout->addWidget(FColors);
    auto* sampleBox = new QGroupBox(QStringLiteral("サンプル"), row);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    FSample = new QLabel(QStringLiteral("AaBbYyZz 0123\nあアァ亜ｱｲｳ"), sampleBox);
    FSample->setObjectName(QStringLiteral("FontSample"));
    FSample->setAlignment(Qt::AlignCenter);
    FSample->setMinimumSize(220, 70);
    sampleLayout->addWidget(FSample);
    layout->addWidget(effects);
    layout->addWidget(sampleBox, 1);
    return row;
}

// The Japanese fixed-pitch families, and the one that draws the preset font even when
// it is none of them.
void TFontWindow::FillFamilies()
{
    QStringList families = JapaneseFixedPitchFamilies();
    if (!families.contains(FDrawn.family())) {
        families << FDrawn.family();
        families.sort(Qt::CaseInsensitive);
    }
    FFamilies->addItems(families);
    SelectText(FFamilies, FDrawn.family());
}

// Keeps the style the user had, as near as the family allows.
void TFontWindow::FillStyles(const QFont& like, const QString& preferred)
{
    const QString family = CurrentText(FFamilies);
    FStylesFamily = family;
    // Clearing and refilling would otherwise fire currentTextChanged and redraw the sample with a
    // half-built list. The family handler calls ShowSample once the filling is done, so the
    // blocked signal is not missed.
    const QSignalBlocker quiet(FStyles);
    FStyles->clear();
    FStyles->addItems(QFontDatabase::styles(family));
    SelectText(FStyles, NearestStyle(family, like, preferred));
}

void TFontWindow::FillSizes()
{
    for (const int size : QFontDatabase::standardSizes())
        FSizes->addItem(QString::number(size));
    FSizeEdit->setText(FStartSize);
    SelectText(FSizes, FStartSize);
}

void TFontWindow::ShowSample()
{
    FSample->setFont(Chosen());
    QPalette palette = FSample->palette();
    palette.setColor(QPalette::WindowText, ScreenColor(ChosenColor()));
    FSample->setPalette(palette);
}

// Starts from the preset font and sets an attribute just where the selection differs from the
// starting state. Accepting without a change thus returns the preset font as it came, including a
// family name that another face draws and a size given in pixels.
QFont TFontWindow::Chosen() const
{
    QFont font = FStart;
    const QString family = FFamilies->currentItem() ? CurrentText(FFamilies) : FDrawn.family();
    const QString style = FStyles->currentItem() ? CurrentText(FStyles) : FStartStyle;
    if (family != FDrawn.family())
        font.setFamily(family);  // else the preset name stays, a stand-in name too
    // Weight and slant come from the font database, since a style name such as "Bold Italic" has
    // to be turned into font attributes. They are also taken afresh when the family changes under
    // the same style name, because the same name may mean another weight there.
    if (family != FDrawn.family() || style != FStartStyle) {
        const QFont styled = QFontDatabase::font(family, style, 12);
        font.setWeight(styled.weight());
        font.setStyle(styled.style());
    }
    bool isNumber = false;
    const qreal size = FSizeEdit->text().toDouble(&isNumber);
    // Compared as text with the starting size. If the box is untouched, a pixel size is not turned
    // into points and a size shortened to four digits for display is not rounded. Typing another
    // number switches the font to points.
    if (isNumber && size > 0 && FSizeEdit->text() != FStartSize)
        font.setPointSizeF(size);
    if (FStrikeOut->isChecked() != FStart.strikeOut())
        font.setStrikeOut(FStrikeOut->isChecked());
    if (FUnderline->isChecked() != FStart.underline())
        font.setUnderline(FUnderline->isChecked());
    return font;
}

}  // namespace

QStringList JapaneseFixedPitchFamilies()
{
    QStringList families;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese))
        if (IsJapaneseFixedPitch(family))
            families << family;
    return families;
}

// Font and FontColor serve as input and output: they preset the window and are overwritten when it
// is accepted. On cancel both stay as they were.
bool TFontDialog::Execute(QWidget* parent)
{
    if (FontDialogHook)
        return FontDialogHook(*this);
    TFontWindow window(Font, FontColor, parent);
    if (!window.Run())
        return false;
    Font = window.Chosen();
    FontColor = window.ChosenColor();
    return true;
}

bool TColorDialog::Execute(QWidget* parent)
{
    if (ColorDialogHook)
        return ColorDialogHook(*this);
    const QColor chosen = QColorDialog::getColor(ScreenColor(Color), parent);
    // QColorDialog reports a cancelled choice as an invalid colour, so Color keeps its value in
    // that case.
    if (!chosen.isValid())
        return false;
    Color = QColorToColor(chosen);
    return true;
}

// ---- The dialog

TConfigForm::TConfigForm(TWirlexForm* owner) : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("ConfigForm"));
    // Wire and FormCreate use the widgets created here, so this has to come first. Connecting
    // before loading means that margin values set by FormCreate already reach the preview.
    CreateControls();
    Wire();
    FormCreate(this);
}

// Gives null when the parent is not a TWirlexForm. FormCreate and btnApplyClick use the result
// without a test, so the form must be created with a valid owner and keep it as parent.
TWirlexForm* TConfigForm::Owner() const
{
    return qobject_cast<TWirlexForm*>(parentWidget());
}

void TConfigForm::CreateControls()
{
    setWindowTitle(QStringLiteral("Wirlex 設定"));
    // The children are placed by absolute coordinates with no layout, so a resized window would
    // not rearrange them; new controls have to fit into this area.
    setFixedSize(490, 331);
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

// Returns the widget with its own type, so that creating, naming and assigning to a typed member
// fit in one expression.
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
    // The captions follow the order of the index tables. The preselected buttons, 8bit, 1bit and
    // no flow control, also serve as fallback: FormCreate leaves them checked when the port has a
    // value without a button.
    rgBitLength = Named(new TRadioGroup(QStringLiteral("　ビット長　"), {"7bit", "8bit", "9bit"}, 3, this), "rgBitLength");
    rgBitLength->setGeometry(8, 8, 226, 41);
    rgBitLength->SetItemIndex(1);
    rgStopBits = Named(new TRadioGroup(QStringLiteral("　ストップビット　"), {"1bit", "1.5bit", "2bit"}, 3, this), "rgStopBits");
    rgStopBits->setGeometry(8, 54, 226, 41);
    rgStopBits->SetItemIndex(0);
    rgFlowControl = Named(new TRadioGroup(QStringLiteral("　フロー制御　"),
                                          {QStringLiteral("なし"), "RTS/DTS", "DTR/DSR", "XON/XOFF"}, 2, this),
                          "rgFlowControl");
    rgFlowControl->setGeometry(8, 102, 226, 65);
    rgFlowControl->SetItemIndex(0);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("　バッファサイズ　"), this), "GroupBox1");
    GroupBox1->setGeometry(8, 177, 226, 52);
    // The hint text is kept, but hints are not switched on for this group.
    GroupBox1->setProperty("Hint", QStringLiteral("バッファサイズは2048以上にしてください"));
    leSendBufSize = NumberEdit("leSendBufSize", QStringLiteral("送信"), QStringLiteral("送信バッファサイズ"), GroupBox1, 48, "2048");
    leRecvBufSize = NumberEdit("leRecvBufSize", QStringLiteral("受信"), QStringLiteral("受信バッファサイズ"), GroupBox1, 152, "2048");

    GroupBox2 = Named(new QGroupBox(QStringLiteral("　タイムアウト[ms]　"), this), "GroupBox2");
    GroupBox2->setGeometry(8, 237, 226, 52);
    leRecvTimeout = NumberEdit("leRecvTimeout", QStringLiteral("受信"), QStringLiteral("受信タイムアウト[ms]"), GroupBox2, 48, "3000");
    leSendTimeout = NumberEdit("leSendTimeout", QStringLiteral("送信"), QStringLiteral("送信タイムアウト[ms]"), GroupBox2, 152, "3000");
}

void TConfigForm::CreateTerminalGroup()
{
    GroupBox4 = Named(new QGroupBox(QStringLiteral("　ターミナル設定　"), this), "GroupBox4");
    GroupBox4->setGeometry(240, 8, 241, 281);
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
    btnTermFont->setGeometry(14, 208, 73, 25);
    btnTermBGColor = Named(new QPushButton(QStringLiteral("背景色"), GroupBox4), "btnTermBGColor");
    btnTermBGColor->setGeometry(155, 208, 73, 25);

    Label1 = Named(new QLabel(QStringLiteral("画面スクロールバッファ"), GroupBox4), "Label1");
    Label1->move(16, 252);
    seDisplayBufSize = Named(new TClampingSpinEdit(GroupBox4), "seDisplayBufSize");
    seDisplayBufSize->setGeometry(152, 248, 73, 23);
    // The range has to be set before the value: with the spin box's usual maximum of 99,
    // setValue(100) would be cut to 99.
    seDisplayBufSize->setRange(50, 1000);
    seDisplayBufSize->setValue(100);
    seDisplayBufSize->setToolTip(QStringLiteral("画面バッファサイズです。50～1000まで選択できます"));
    Label1->setBuddy(seDisplayBufSize);
}

void TConfigForm::CreateButtons()
{
    auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = Named(new QPushButton(caption, this), name);
        b->setGeometry(left, 296, 75, 25);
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
    // Each handler receives the control that fired. The radio groups, number boxes and
    // seDisplayBufSize have no connection here, since they are read when the settings are applied
    // and change nothing in the preview.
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
    // Centres the form over its owner when the program shows it. Spontaneous events come from the
    // window system, for instance on restoring a minimised window, and are skipped so that a
    // position chosen by the user is kept. With the owner's centre at (500, 400) and the form's
    // own at (244, 165), it moves to (256, 235).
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
    // The spin box binds the value to its range, so a DisplayBufSize of 30 shows as 50 and would
    // be stored as 50 on the next apply.
    seDisplayBufSize->setValue(DisplayBufSize);
    // Needed in spite of the connections: valueChanged stays silent when a value equals the one
    // already there, so four margins of 0 would not have reached the preview.
    SetMargin();

    // Adds the phrase six times without a break, 78 characters in one paragraph, below the short
    // lines set by CreateTerminalGroup.
    memTerm->setPlainText(memTerm->toPlainText() + SamplePhrase.repeated(6));

    TCommX* port = owner->ComPort;
    // An index of -1 means the port's setting is not among the choices; the group then keeps its
    // preselected button, and applying writes that button's value to the port.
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
    // Left without a value on purpose of the test below: StopBitOfIndex fills it when it returns
    // true, and it is read in that case alone. The same holds for flowCtrl.
    TCommStopBits stopBit;
    if (StopBitOfIndex(rgStopBits->ItemIndex(), stopBit))
        port->SetStopBit(stopBit);
    TCommFlowCtrls flowCtrl;
    if (FlowCtrlOfIndex(rgFlowControl->ItemIndex(), flowCtrl))
        port->SetFlowCtrl(flowCtrl);

    // Each box is checked on its own, so two sizes that are too small bring up the message twice.
    port->SetBufLenTrans(BufferSize(this, leSendBufSize));
    port->SetBufLenReceive(BufferSize(this, leRecvBufSize));

    // Last steps that can fail on the text of a box. If leRecvTimeout holds no number, the line
    // settings and both buffer sizes are already on the port, while the send timeout, the look and
    // the margins are still the old ones.
    port->SetTimeOutReceive(StrToInt(leRecvTimeout->text()));
    port->SetTimeOutTrans(StrToInt(leSendTimeout->text()));

    // The preview is the source here, the reverse of FormCreate, which copied Memo1 into it. The
    // three areas end up with the same font and colours, whatever they had before.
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

// An exception from btnApplyClick skips close(), so the form stays open and the user can correct
// the box.
void TConfigForm::btnOKClick(QObject* Sender)
{
    btnApplyClick(Sender);
    close();
}

// Works on the preview alone: the chosen font and colour reach the owner's text areas when the
// settings are applied, and a cancelled dialog leaves the preview as it is.
void TConfigForm::btnTermFontClick(QObject*)
{
    FontDialog->Font = memTerm->font();
    FontDialog->FontColor = FontColor(memTerm);
    if (!FontDialog->Execute(this))
        return;
    memTerm->setFont(FontDialog->Font);
    SetFontColor(memTerm, FontDialog->FontColor);
}

void TConfigForm::btnTermBGColorClick(QObject*)
{
    // Changes the preview's background when a colour was chosen; the owner's areas follow on
    // apply.
    if (ColorDialog->Execute(this))
        SetBackColor(memTerm, ColorDialog->Color);
}

void TConfigForm::seTopMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seLeftMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seRightMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seBottomMarginChange(QObject*) { SetMargin(); }

// Takes the four values from the spin boxes, not from the shared margin variables, so the preview
// follows each step before anything is applied. The arguments go in the order left, top, right,
// bottom.
void TConfigForm::SetMargin()
{
    memTerm->SetFormattingMargins(seLeftMargin->value(), seTopMargin->value(), seRightMargin->value(),
                                  seBottomMargin->value());
    memTerm->repaint();
}

// Puts the standard values into the controls and the preview; port, owner and shared variables
// stay as they are until the user applies, so cancelling still undoes the reset.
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
    // Starts from the preview's current font and replaces family and size, so weight, slant,
    // underline and strikeout remain as chosen.
    QFont font = memTerm->font();
    font.setFamily(StandardFontName);
    font.setPointSize(10);
    memTerm->setFont(font);
    SetFontColor(memTerm, clBlack);
    SetBackColor(memTerm, clWhite);
    seDisplayBufSize->setValue(200);
    SetMargin();
}
