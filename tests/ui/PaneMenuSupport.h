// Opening the receive panes' popup menu as the user does: the right button goes through
// the window (as the platform delivers it, so the window makes the context-menu event),
// the context-menu key arrives as a keyboard context-menu event at the focused pane.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "FindControl.h"
#include "UiTestSupport.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/mainwindow/Wirlex.h"

enum class TOpenBy { RightButton, MenuKey };

inline QMenu* PaneMenuOf(TWirlexForm& form) { return FindControl<QMenu>(form, "popMenu"); }

// One of the menu's items, by object name ("popMenuSave").
inline QAction* PaneMenuItem(TWirlexForm& form, const char* name) { return FindControl<QAction>(form, name); }

// Where either pane draws its caret, in viewport coordinates.
inline QRect CaretRectOf(QAbstractScrollArea* pane)
{
    if (auto* codes = qobject_cast<TCodePane*>(pane))
        return codes->CaretRect();
    return static_cast<TReceivePane*>(pane)->cursorRect();
}

inline void OpenPaneMenuOn(TWirlexForm& form, QAbstractScrollArea* pane, TOpenBy how = TOpenBy::RightButton)
{
    if (how == TOpenBy::RightButton) {
        const QPoint at = pane->viewport()->mapTo(&form, QPoint(6, 6));
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, at);
    } else {
        pane->setFocus();
        const QPoint caret = CaretRectOf(pane).center() + pane->viewport()->pos();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, caret, pane->mapToGlobal(caret));
        QApplication::sendEvent(pane, &event);
    }
    ASSERT_TRUE(WaitUntil([&] { return PaneMenuOf(form)->isVisible(); }));
}

// Opens the menu and closes it again without a choice.
inline void OpenAndClosePaneMenuOn(TWirlexForm& form, QAbstractScrollArea* pane, TOpenBy how = TOpenBy::RightButton)
{
    OpenPaneMenuOn(form, pane, how);
    QTest::keyClick(PaneMenuOf(form), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !PaneMenuOf(form)->isVisible(); }));
}

// Opens the menu on `pane` with the right button and clicks `item`.
inline void ChooseFromPaneMenu(TWirlexForm& form, QAbstractScrollArea* pane, QAction* item)
{
    OpenPaneMenuOn(form, pane);
    QTest::mouseClick(PaneMenuOf(form), Qt::LeftButton, {}, PaneMenuOf(form)->actionGeometry(item).center());
    ASSERT_TRUE(WaitUntil([&] { return !PaneMenuOf(form)->isVisible(); }));
}

// The same, with the item named ("popMenuSave").
inline void ChooseFromPaneMenu(TWirlexForm& form, QAbstractScrollArea* pane, const char* itemName)
{
    ChooseFromPaneMenu(form, pane, PaneMenuItem(form, itemName));
}
