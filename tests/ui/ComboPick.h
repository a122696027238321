// Picks an item of a combo box as a user does, so the box raises the signals a user's
// pick raises: a click on the arrow opens the list, the arrow keys walk to the item and
// Enter takes it. The box must be shown.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include "UiTestSupport.h"

inline bool PickFromList(QComboBox* box, int index)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
    QAbstractItemView* list = box->view();
    if (!WaitUntil([&] { return list->isVisible(); }))
        return false;
    int row = list->currentIndex().row();
    if (row < 0) {
        QTest::keyClick(list, Qt::Key_Home);
        row = list->currentIndex().row();
    }
    for (; row < index; ++row)
        QTest::keyClick(list, Qt::Key_Down);
    for (; row > index; --row)
        QTest::keyClick(list, Qt::Key_Up);
    if (list->currentIndex().row() != index)
        return false;
    QTest::keyClick(list, Qt::Key_Return);
    return WaitUntil([&] { return !list->isVisible(); });
}
