#include "ui/FormControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <climits>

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
    // The style puts the caption above the frame and keeps a margin below it that a
    // group one row high has no room for; the items start right under the caption and
    // take the height their text needs, not the style's roomier hint.
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect contents = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    const QRect caption = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    const QRect area(QPoint(contents.left() + 8, qMin(contents.top(), caption.bottom() + 1)),
                     QPoint(contents.right() - 4, height() - 2));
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

QValidator::State TClampingSpinEdit::validate(QString& text, int&) const
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[-+]?[0-9]{1,9}$"));
    const QString typed = text.trimmed();
    if (typed.isEmpty() || typed == QLatin1String("-") || typed == QLatin1String("+"))
        return QValidator::Intermediate;
    // Out-of-range numbers are acceptable too: the value is bound to the range, so the
    // last digit of 5000 is not refused and 20 is not left waiting as unfinished.
    return wholeNumber.match(typed).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

int TClampingSpinEdit::valueFromText(const QString& text) const
{
    return qBound(minimum(), text.trimmed().toInt(), maximum());
}
