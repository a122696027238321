// The popup menu of the receive panes: its clipboard commands act on the pane the menu
// was last opened on, from the menu and from the shortcuts, whichever pane has the focus.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <tuple>

#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "PaneMenuSupport.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"

namespace {

void Select(QPlainTextEdit* pane, int start, int length)
{
    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    pane->setTextCursor(cursor);
}

void Select(TCodePane* pane, int start, int length) { pane->SetSelection(start, start + length); }

QString Text(const QPlainTextEdit* pane) { return pane->toPlainText(); }
QString Text(const TCodePane* pane) { return pane->toPlainText(); }
QString Selection(const QPlainTextEdit* pane) { return pane->textCursor().selectedText(); }
QString Selection(const TCodePane* pane) { return pane->SelectedText(); }
QString Clipboard() { return QApplication::clipboard()->text(); }

// Both panes with text and a selection, something on the clipboard, the window focused.
class PaneMenu : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ShowForm();
        Memo1 = FindControl<TReceivePane>(*form, "Memo1");
        Memo2 = FindControl<TCodePane>(*form, "Memo2");
        Memo1->SetBytes("abc def");
        Memo2->SetBytes("0x41 0x42 0x43 ");
        Select(Memo1, 0, 3);  // "abc"
        Select(Memo2, 5, 4);  // "0x42"
        QApplication::clipboard()->setText(QStringLiteral("CLIP"));
    }

    void PressInPane(QWidget* pane, Qt::Key key)
    {
        pane->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return pane->hasFocus(); }));
        QTest::keyClick(pane, key, Qt::ControlModifier);
    }

    TReceivePane* Memo1 = nullptr;
    TCodePane* Memo2 = nullptr;
};

struct TCommandCase {
    const char* Name;
    const char* Item;  // the menu item's object name
    Qt::Key Key;
    // The code pane (the target) afterwards; the text pane never changes.
    const char* CodePaneText;
    const char* CodePaneSelection;
    const char* ClipboardText;
};

const TCommandCase CommandCases[] = {
    {"Copy", "popMenuCopy", Qt::Key_C, "0x41 0x42 0x43 ", "0x42", "0x42"},
    {"Paste", "popMenuPaste", Qt::Key_P, "0x41 CLIP 0x43 ", "", "CLIP"},
    {"Cut", "popMenuCut", Qt::Key_X, "0x41  0x43 ", "", "0x42"},
    {"SelectAll", "popMenuSelectAll", Qt::Key_A, "0x41 0x42 0x43 ", "0x41 0x42 0x43 ", "CLIP"},
};

void PrintTo(const TCommandCase& command, std::ostream* os) { *os << command.Name; }

enum class TVia { MenuItem, ShortcutInOtherPane };

class PaneMenuCommand : public PaneMenu, public ::testing::WithParamInterface<std::tuple<TCommandCase, TVia>> {};

}  // namespace

// The menu was opened on the code pane; the command then acts on it, also when the key
// is pressed in the text pane, whose own selection would otherwise be taken.
TEST_P(PaneMenuCommand, ActsOnThePaneTheMenuWasOpenedOn)
{
    const auto& [command, via] = GetParam();
    QAction* item = PaneMenuItem(*form, command.Item);
    if (via == TVia::MenuItem) {
        ChooseFromPaneMenu(*form, Memo2, item);
    } else {
        OpenAndClosePaneMenuOn(*form, Memo2);
        PressInPane(Memo1, command.Key);
    }
    EXPECT_EQ(Text(Memo2), command.CodePaneText);
    EXPECT_EQ(Selection(Memo2), command.CodePaneSelection);
    EXPECT_EQ(Clipboard(), command.ClipboardText);
    EXPECT_EQ(Text(Memo1), "abc def");
    EXPECT_EQ(Selection(Memo1), "abc");
}

INSTANTIATE_TEST_SUITE_P(Commands, PaneMenuCommand,
                         ::testing::Combine(::testing::ValuesIn(CommandCases),
                                            ::testing::Values(TVia::MenuItem, TVia::ShortcutInOtherPane)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) == TVia::MenuItem ? "FromMenu" : "ByKeyInOtherPane");
                         });

TEST_F(PaneMenu, ContextMenuKeyAlsoChoosesTheTarget)
{
    OpenAndClosePaneMenuOn(*form, Memo2, TOpenBy::MenuKey);
    PressInPane(Memo1, Qt::Key_C);
    EXPECT_EQ(Clipboard(), "0x42");
}

// Ctrl+V is no shortcut of the menu: it pastes into the pane that has the focus.
TEST_F(PaneMenu, OtherKeysKeepThePanesOwnMeaning)
{
    OpenAndClosePaneMenuOn(*form, Memo2);
    PressInPane(Memo1, Qt::Key_V);
    EXPECT_EQ(Text(Memo1), "CLIP def");
    EXPECT_EQ(Text(Memo2), "0x41 0x42 0x43 ");
}

TEST_F(PaneMenu, BeforeTheMenuWasOpenedShortcutsActOnTheFocusedPane)
{
    PressInPane(Memo1, Qt::Key_C);
    EXPECT_EQ(Clipboard(), "abc");
    PressInPane(Memo2, Qt::Key_X);
    EXPECT_EQ(Clipboard(), "0x42");
    EXPECT_EQ(Text(Memo2), "0x41  0x43 ");
    EXPECT_EQ(Text(Memo1), "abc def");
}

TEST_F(PaneMenu, CopyWithoutSelectionKeepsClipboardAndPasteWithoutTextKeepsSelection)
{
    Select(Memo2, 3, 0);
    ChooseFromPaneMenu(*form, Memo2, "popMenuCopy");
    EXPECT_EQ(Clipboard(), "CLIP");

    Select(Memo2, 5, 4);
    QApplication::clipboard()->clear();
    ChooseFromPaneMenu(*form, Memo2, "popMenuPaste");
    EXPECT_EQ(Text(Memo2), "0x41 0x42 0x43 ");
    EXPECT_EQ(Selection(Memo2), "0x42");
}

// The text pane's copy and cut, from the menu and by their keys, give other programs
// readable text: a TAB, U+FFFD for a byte with no character. Cutting keeps the rest of
// the bytes as they were.
TEST_F(PaneMenu, TextPaneCopyAndCutGiveReadableText)
{
    struct TWay {
        const char* Item;
        Qt::Key Key;
        bool ByKey;
        QByteArray Left;  // in the pane afterwards
    };
    const TWay ways[] = {{"popMenuCopy", Qt::Key_C, false, "x\tA\xff\x80\x82"},
                         {"popMenuCopy", Qt::Key_C, true, "x\tA\xff\x80\x82"},
                         {"popMenuCut", Qt::Key_X, false, "x\x82"},
                         {"popMenuCut", Qt::Key_X, true, "x\x82"}};
    for (const TWay& way : ways) {
        SCOPED_TRACE(std::string(way.Item) + (way.ByKey ? " by key" : " from the menu"));
        Memo1->SetBytes("x\tA\xff\x80\x82");
        Select(Memo1, 1, 4);  // TAB, A, 0xFF, 0x80
        QApplication::clipboard()->clear();
        if (way.ByKey) {
            OpenAndClosePaneMenuOn(*form, Memo1);
            PressInPane(Memo1, way.Key);
        } else {
            ChooseFromPaneMenu(*form, Memo1, way.Item);
        }
        EXPECT_EQ(Clipboard(), QStringLiteral("\tA\uFFFD\uFFFD"));
        EXPECT_EQ(Memo1->Bytes(), way.Left);
    }
}

namespace {

class PaneMenuWithDevice : public ConnectedWindowTest {
protected:
    PaneMenuWithDevice() : ConnectedWindowTest({.show = true, .port = WindowPort::Connected}) {}

    void SetUp() override
    {
        ConnectedWindowTest::SetUp();
        Memo1 = FindControl<TReceivePane>(*form, "Memo1");
        Memo2 = FindControl<TCodePane>(*form, "Memo2");
    }

    TReceivePane* Memo1 = nullptr;
    TCodePane* Memo2 = nullptr;
};

}  // namespace

TEST_F(PaneMenuWithDevice, CuttingCodesLeavesTheReceiveCounter)
{
    FindControl<QCheckBox>(*form, "chbInsEnter")->setChecked(false);
    ChooseCodeMode(2);  // HEX
    Receive("AB");
    ASSERT_EQ(Text(Memo2), "0x41 0x42 ");

    ChooseFromPaneMenu(*form, Memo2, "popMenuSelectAll");
    ChooseFromPaneMenu(*form, Memo2, "popMenuCut");
    EXPECT_EQ(Text(Memo2), "");
    EXPECT_EQ(Clipboard(), "0x41 0x42 ");
    EXPECT_EQ(form->Counters().Received(), 2);
    EXPECT_EQ(form->StatusText(1), "RX: 2");

    Receive("C");
    EXPECT_EQ(Text(Memo2), "0x43 ");
    EXPECT_EQ(Memo1->Bytes(), "ABC");
}

// Pasted lines are earlier text like any other: the next burst trims them to the
// scroll-back. Nothing goes out on the line.
TEST_F(PaneMenuWithDevice, PastedTextIsTrimmedLikeReceivedText)
{
    ChangeSettings([](TWindowSettings& s) { s.DisplayBufSize = 2; });
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo\nthree\n"));
    ChooseFromPaneMenu(*form, Memo1, "popMenuPaste");
    ASSERT_EQ(Memo1->Bytes(), "one\r\ntwo\r\nthree\r\n");

    Receive("four");
    EXPECT_EQ(Memo1->Bytes(), "two\r\nthree\r\nfour");
    EXPECT_EQ(form->Counters().Received(), 4);
    EXPECT_EQ(device->ReadAvailable(), QByteArray());
}
