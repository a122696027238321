// Helpers for the tests of the code fields, the send list and list sending: focus,
// typing into whatever has the focus, wheel notifications and list set-up.
#pragma once

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include "FindControl.h"
#include "UiTestSupport.h"
#include "WindowFixture.h"
#include "ui/mainwindow/SendList.h"
#include "ui/widgets/SendListGrid.h"

// The smallest rectangle of `image` inside `area` holding every pixel that differs
// clearly from the area's top left pixel (its background): the ink drawn there.
inline QRect InkBounds(const QImage& image, const QRect& area)
{
    const QColor background = image.pixelColor(area.topLeft());
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) + qAbs(c.blue() - background.blue()) > 150)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// A control byte's one character reads when its name stands in one row of letters
// tall enough to tell apart; the stacked slant of small letters most fonts draw for a
// control picture is about as tall as it is wide, and at most a few pixels high.
inline void ExpectLegibleControlName(const QRect& ink)
{
    EXPECT_GE(ink.height(), 7) << "letters too small";
    EXPECT_GE(ink.width(), 2 * ink.height()) << "the letters do not stand in a row";
}

// Wheel notches as the window's handler counts them.
constexpr int TowardUser = -120;
constexpr int AwayFromUser = 120;

class SendWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ShowForm();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form.get(); }));
    }

    // The controls and the send list part, found as the user's tools find them.
    QLineEdit* Chr() const { return FindControl<QLineEdit>(*form, "edChr"); }
    QLineEdit* Bin() const { return FindControl<QLineEdit>(*form, "edBin"); }
    QLineEdit* Dec() const { return FindControl<QLineEdit>(*form, "edDec"); }
    QLineEdit* Hex() const { return FindControl<QLineEdit>(*form, "edHex"); }
    QSpinBox* IntervalBox() const { return FindControl<QSpinBox>(*form, "seSendIntVal"); }
    QTableWidget* Grid() const { return FindControl<QTableWidget>(*form, "sgSendData"); }
    TSendList& SendListPart() const { return *FindControl<TSendList>(*form, "SendList"); }

    // Gives `widget` the keyboard focus (waiting until it has it).
    static void Focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([widget] { return widget->hasFocus(); }));
    }

    // Types `text` key by key into whatever has the focus at each key (a cell editor
    // opened by the first key gets the rest).
    static void Type(const QString& text)
    {
        for (QChar c : text) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, c.toLatin1());
        }
    }

    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    // Empties a code field the way the user does: select all, Backspace.
    void Empty(QLineEdit* field)
    {
        Focus(field);
        field->selectAll();
        Key(Qt::Key_Backspace);
    }

    // One wheel notification to `target` (the main window unless said otherwise).
    void Wheel(int delta, QWidget* target = nullptr)
    {
        target = target ? target : form.get();
        const QPointF pos(2, 2);
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    QString Cell(int col, int row) const { return SendGrid::Cell(Grid(), col, row); }
    int Cols() const { return Grid()->columnCount(); }
    int Length() const { return SendGrid::ListLength(Grid()); }

    // Appends an entry of `code` through the code fields, as typed into DEC.
    void AddCode(int code)
    {
        Focus(Dec());
        Dec()->selectAll();
        Type(QString::number(code));
        SendListPart().AddQueue();
    }

    // The DEC cells of the list, in order.
    QStringList DecCells() const
    {
        QStringList cells;
        for (int col = 0; col < Length(); ++col)
            cells << Cell(col, SendGrid::DecRow);
        return cells;
    }
};
