/*
 * Lets the user choose a font or a colour, or lets a hook answer instead. TFontDialog::Execute
 * builds a TFontWindow, which first works out the family, style and size that really draw the
 * preset font. Its lists start on those values, and the result is later compared with them to find
 * what changed. The signal handlers share the controls: a new family refills the styles, and a
 * size passes between edit and list. Chosen computes the font from the controls on demand, so the
 * sample and the confirmed result come from the same code.
 */
#include "ui/FontColorDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <climits>

std::function<bool(TFontDialog& dialog)> FontDialogHook;
std::function<bool(TColorDialog& dialog)> ColorDialogHook;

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
        swatch.fill(ColorToRGB(color));
        box->addItem(QIcon(swatch), ColorToString(color), int(color));
        // Compares TColor values, not drawn colours: a system colour that happens to be drawn
        // black does not match 0x000000 and gets its own entry below, so it is not turned into a
        // plain colour.
        listed = listed || color == current;
    }
    if (!listed) {
        QPixmap swatch(24, 12);
        swatch.fill(ColorToRGB(current));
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
    // Narrow and wide letters must all advance like M; in a proportional face the i already fails.
    for (const QChar letter : QStringLiteral("il0W."))
        if (!metrics.inFont(letter) || qAbs(metrics.horizontalAdvance(letter) - half) > 0.01)
            return false;
    const QChar kana(0x3042);  // あ
    // With half at 10 pixels, a kana advance from 19 to 21 passes. Without the test for half > 0,
    // a face that reports zero widths would pass as 0 against 0.
    return half > 0 && metrics.inFont(kana) && qAbs(metrics.horizontalAdvance(kana) - 2 * half) <= 1;
}

QString SizeText(qreal points)
{
    // Four significant digits without trailing zeros: 12.0 gives 12 and 10.5 stays 10.5. Whole
    // sizes thus read like the entries of FillSizes, which SelectText matches by text.
    return QString::number(points, 'g', 4);
}

// The style of `family` that draws most like `like`: the same slant, then the nearest
// weight; `preferred` when the family has it.
QString NearestStyle(const QString& family, const QFont& like, const QString& preferred)
{
    const QStringList styles = QFontDatabase::styles(family);
    if (styles.contains(preferred))
        return preferred;
    // value(0) gives an empty string when the family has no styles.
    QString best = styles.value(0);
    int bestDistance = INT_MAX;
    for (const QString& style : styles) {
        // The 10000 outweighs any difference in weight, so slant decides first. For an upright
        // font of weight 400, an upright bold of 700 scores 300 and an italic of 400 scores 10000,
        // so the bold wins. On a tie the earlier style stays.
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

    // Members are initialised in this order, and FStartStyle and FStartSize are computed from
    // FDrawn, so FDrawn must stay above them. The controls behind the pointers below are children
    // of FDialog and are deleted with it.
    QDialog FDialog;
    const QFont FStart;
    const QFontInfo FDrawn;  // what really draws the preset font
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

    // The order matters: FillStyles reads the family that FillFamilies selected, and ShowSample
    // reads all the controls. The handlers are connected afterwards, so this first filling does
    // not trigger them.
    FillFamilies();
    FillStyles(FStart, FStartStyle);
    FillSizes();
    ShowSample();
    QObject::connect(FFamilies, &QListWidget::currentTextChanged, &FDialog, [this] {
        // The style list still shows the previous family here, so the style name is looked up in
        // FStylesFamily, not in the new family. The resulting font carries the weight and slant
        // that FillStyles tries to match; its size of 12 is not used.
        const QString style = CurrentText(FStyles);
        FillStyles(QFontDatabase::font(FStylesFamily, style, 12), style);
        ShowSample();
    });
    QObject::connect(FStyles, &QListWidget::currentTextChanged, &FDialog, [this] { ShowSample(); });
    // The handler listens for clicks, not for a change of the current item, because SelectText
    // also changes that item while the user types and would then overwrite the typed text.
    QObject::connect(FSizes, &QListWidget::itemClicked, &FDialog, [this](QListWidgetItem* item) {
        FSizeEdit->setText(item->text());
        ShowSample();
    });
    // textEdited is emitted for user input but not for setText, so a size copied from the list
    // does not come back through here.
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
    // Happens when a typed size is not listed. Clearing the row keeps the list from showing a size
    // that differs from the edit.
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
    // The drawn family is in the list by now, so there is a current item for FillStyles to read.
    SelectText(FFamilies, FDrawn.family());
}

// Keeps the style the user had, as near as the family allows.
void TFontWindow::FillStyles(const QFont& like, const QString& preferred)
{
    const QString family = CurrentText(FFamilies);
    // Must change together with the list contents, since the next family change looks up the
    // selected style in this family.
    FStylesFamily = family;
    // Clearing and refilling would otherwise emit currentTextChanged and redraw the sample from a
    // half-filled list. The callers refresh it once afterwards.
    const QSignalBlocker quiet(FStyles);
    FStyles->clear();
    FStyles->addItems(QFontDatabase::styles(family));
    SelectText(FStyles, NearestStyle(family, like, preferred));
}

void TFontWindow::FillSizes()
{
    for (const int size : QFontDatabase::standardSizes())
        FSizes->addItem(QString::number(size));
    // A preset size that is not a standard one stays in the edit with no row selected.
    FSizeEdit->setText(FStartSize);
    SelectText(FSizes, FStartSize);
}

void TFontWindow::ShowSample()
{
    FSample->setFont(Chosen());
    QPalette palette = FSample->palette();
    palette.setColor(QPalette::WindowText, ColorToRGB(ChosenColor()));
    FSample->setPalette(palette);
}

QFont TFontWindow::Chosen() const
{
    // Starts from the preset font and calls a setter only where a control differs from its
    // starting value, so attributes the window does not offer pass through unchanged.
    QFont font = FStart;
    const QString family = FFamilies->currentItem() ? CurrentText(FFamilies) : FDrawn.family();
    const QString style = FStyles->currentItem() ? CurrentText(FStyles) : FStartStyle;
    if (family != FDrawn.family())
        font.setFamily(family);  // else the preset name stays, a stand-in name too
    if (family != FDrawn.family() || style != FStartStyle) {
        // Only weight and slant are taken from this font; the size of 12 is a placeholder.
        const QFont styled = QFontDatabase::font(family, style, 12);
        font.setWeight(styled.weight());
        font.setStyle(styled.style());
    }
    bool isNumber = false;
    const qreal size = FSizeEdit->text().toDouble(&isNumber);
    // Compares text, not numbers, so an untouched field leaves the font's own size alone. A preset
    // of 14 pixels shows as 10.5 at 96 DPI; setting 10.5 points anyway would replace its pixel
    // size.
    if (isNumber && size > 0 && FSizeEdit->text() != FStartSize)
        font.setPointSizeF(size);
    // A QFont setter marks the attribute as explicitly set even when the value is the same, hence
    // the comparison first.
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

bool TFontDialog::Execute(QWidget* parent)
{
    // The hook works on this object itself, so what it writes to Font or FontColor stays even if
    // it returns false.
    if (FontDialogHook)
        return FontDialogHook(*this);
    TFontWindow window(Font, FontColor, parent);
    if (!window.Run())
        return false;
    // The closed window still exists until this function returns, so its controls can be read.
    Font = window.Chosen();
    FontColor = window.ChosenColor();
    return true;
}

bool TColorDialog::Execute(QWidget* parent)
{
    if (ColorDialogHook)
        return ColorDialogHook(*this);
    const QColor chosen = QColorDialog::getColor(ColorToRGB(Color), parent);
    // getColor reports a cancelled dialog as an invalid colour; Color then keeps its old value.
    if (!chosen.isValid())
        return false;
    Color = QColorToColor(chosen);
    return true;
}
