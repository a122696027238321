// Every control the tests, the benchmarks and the screenshot tool reach by name is there,
// once, under the name the window's members and the settings code use.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <set>

#include "WindowControls.h"
#include "WindowFixture.h"

namespace {

using WindowControlsTest = WindowTest;

// Works in two stages on one window: first every lookup in the table runs against the untouched
// form, then the settings button is clicked and one name is looked up again. The click has to stay
// last, because the table is meant to describe the window before a dialog can add controls of the
// same names. The fixture is WindowTest under an alias, so results are reported under the suite
// name WindowControlsTest.
TEST_F(WindowControlsTest, EveryControlIsFoundOnceByItsName)
{
    // The accessors return different control types, so each lambda casts its result to const
    // QObject*. That gives them one signature for the array and makes addresses comparable: an
    // object reached through two accessors yields the same pointer even if their return types
    // differ. An accessor is covered only if it has a line here, so a new control needs a new
    // entry. StatusPanels takes an index, and its entries 0, 1 and 2 must each give a separate
    // object.
    const std::function<const QObject*(const WindowControls&)> lookups[] = {
        [](const WindowControls& c) { return static_cast<const QObject*>(c.ToolBar1()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.tbtnConnect()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.tbtnDisconnect()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Panel6()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.cbxBaudRate()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.cbxPort()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.cbxParity()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.tbtnConfig()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.tbtnAbout()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.tbtnQuit()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Panel7()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Panel1()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Panel8()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Label6()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Label1()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Label2()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Label3()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Label4()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.edChr()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.edBin()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.edDec()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.edHex()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.chkConfirmVZL6()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.sgSendData()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Label5()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.rbSelSeq()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.rbSelEnter()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.memIn()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.btnAddQueue()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.btnDelQueue()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.btnDelAllQueue()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.btnSendSeq()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.btnSendQueue()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Label8()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.seSendIntVal()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.btnClearTransMemo()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Panel5()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Panel4()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Splitter1()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Panel3()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Panel2()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.ToolBar3()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.tbOutClear()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.chbShowASCII()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.chbInsEnter()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Memo1()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Label7()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.cbxShowCode()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.Memo2()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.StatusBar()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.popHelp()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.showHelp()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.showVersion()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.popMenu()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.popMenuCopy()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.popMenuPaste()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.popMenuCut()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.popMenuSelectAll()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.N1()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.popMenuSave()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.tmSend()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.StatusNotice()); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.StatusPanels(0)); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.StatusPanels(1)); },
        [](const WindowControls& c) { return static_cast<const QObject*>(c.StatusPanels(2)); },
    };
    // Holds the address of each control met so far. Identity decides, not the name or the text: if
    // Label1 and Label2 led to the same object, the first insert would succeed and the second
    // would be refused.
    std::set<const QObject*> found;
    for (const auto& lookup : lookups) {
        // Starts as null for each lookup, so the insert below has a defined value to work with
        // when the lookup throws before assigning.
        const QObject* control = nullptr;
        // A throw is recorded as a failure of this entry, and the loop goes on, so one run reports
        // all the missing controls and not just the first.
        EXPECT_NO_THROW(control = lookup(Controls(*form)));
        // The second member of insert's result is false when the pointer was already in the set.
        // Null counts as a value too: after two lookups that threw, the second null is refused and
        // this message appears as well, so read the exception failures first.
        EXPECT_TRUE(found.insert(control).second) << "two names for one control";
    }
    // ComPort is not in the table, so it is checked only for being present and is not compared
    // with the other controls.
    EXPECT_TRUE(Controls(*form).ComPort() != nullptr);
    // A settings dialog's controls of the same names are not the window's.
    QTest::mouseClick(Controls(*form).tbtnConfig(), Qt::LeftButton);
    // Label1 is also in the table, so a throw here but not there points to the click as the cause.
    // Only the absence of an exception is checked; the returned pointer is dropped.
    EXPECT_NO_THROW(Controls(*form).Label1());
}

}  // namespace
