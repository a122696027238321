/*
 * Checks a combo box of serial ports, and the detail text beside its entries, against port lists
 * made up by each test. The box gets its ports through a callback, and the fixture's callback
 * reads a vector the tests can change at will. A change to that vector or to the off text shows up
 * only once the box rebuilds, which happens on UpdatePortList, SetPortNo or showPopup. The tests
 * therefore set the ports, trigger one of these, then read back entries, selection, item data,
 * accessible text, message boxes or handler calls.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QStringList>
#include <memory>

#include "ComboPick.h"
#include "UiTestSupport.h"
#include "platform/Errors.h"
#include "serial/CommX.h"
#include "ui/widgets/ComComboBox.h"

namespace {

class ComComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorded message boxes are not part of the fixture, and the bad-entry drop-down test
        // needs exactly one, so each test starts from an empty record.
        ClearMessageBoxes();
        box = std::make_unique<TComComboBox>();
        // The lambda returns a copy of the vector as it is at the time of the call, so later edits
        // reach the box at its next read without setting the source again.
        box->SetPortSource([this] { return ports; });
    }

    // Names need a three-character prefix: "COM20" gives number 20 and device /dev/pts/20. A tail
    // that is no integer gives number 0 ("COMx1"), and "COM05" gives 5 while keeping its zero in
    // the name. The box is not rebuilt here.
    void SetPorts(const QStringList& names)
    {
        ports.clear();
        for (const QString& name : names)
            ports.push_back(PortEntry(name.mid(3).toInt(), name, QStringLiteral("/dev/pts/") + name.mid(3)));
    }

    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    // Declared before the box so that it is destroyed after it, since the box's port source reads
    // this vector.
    std::vector<SerialPortEntry> ports;
    std::unique_ptr<TComComboBox> box;
};

// What the open list shows beside each entry: the real device, the USB adapter's maker,
// product and serial number, or that it is Wirlex's virtual device.
TEST(PortDetail, ShowsTheRealDeviceTheAdapterOrTheVirtualDevice)
{
    struct Case {
        SerialPortEntry Entry;
        QString Shown;
    };
    auto entry = [](QString device, QString target, QString maker, QString product, QString serial, bool isVirtual) {
        SerialPortEntry e;
        e.Number = 5;
        e.Name = QStringLiteral("COM5");
        e.Device = device;
        e.Target = target;
        e.Maker = maker;
        e.Description = product;
        e.Serial = serial;
        e.Virtual = isVirtual;
        return e;
    };
    const QString link = QStringLiteral("/home/u/.config/Wirlex/ports/COM5");
    // The target is shown in preference to the device path. Maker, product and serial number
    // follow in brackets, blank ones left out, and a maker equal to the product appears once.
    const Case cases[] = {
        {entry("/dev/ttyS0", "/dev/ttyS0", "", "", "", false), "/dev/ttyS0"},
        {entry(link, "/dev/ttyUSB0", "FTDI", "FT232R USB UART", "A50285BI", false), "/dev/ttyUSB0 (FTDI FT232R USB UART S/N A50285BI)"},
        {entry(link, "/dev/ttyACM0", "", "Pico", "", false), "/dev/ttyACM0 (Pico)"},
        {entry(link, "/dev/ttyACM0", "Raspberry Pi", "Raspberry Pi", "", false), "/dev/ttyACM0 (Raspberry Pi)"},
        {entry(link, "/dev/pts/3", "", "", "", true), "/dev/pts/3 (virtual device)"},
        {entry(link, "", "", "", "", false), link},  // no target known: the path it opens
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortDetail(c.Entry), c.Shown) << c.Shown.toStdString();

    TComComboBox box;
    // Both entries are COM5; neither is dropped as a duplicate, and they keep the order of the
    // source.
    box.SetPortSource([&] { return std::vector<SerialPortEntry>{cases[1].Entry, cases[4].Entry}; });
    box.UpdatePortList();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "COM5");  // the entry's own text stays COM<n>
    EXPECT_EQ(box.itemData(0, TComComboBox::DetailRole).toString(), cases[1].Shown);
    EXPECT_EQ(box.itemData(1, TComComboBox::DetailRole).toString(), cases[4].Shown);
}

}  // namespace

TEST_F(ComComboBoxTest, ListsPortsInNumericOrderBehindTheOffEntryWithNothingSelected)
{
    // Sorted as text, COM10 would come before COM2.
    SetPorts({"COM10", "COM2", "COM1"});
    box->UpdatePortList();
    EXPECT_EQ(Items(), QStringList({"COM1", "COM2", "COM10"}));

    box->SetOffText(QStringLiteral("COM接続"));
    // Selects an entry first, so the -1 below shows that a rebuild drops an existing selection.
    box->setCurrentIndex(1);
    box->UpdatePortList();
    EXPECT_EQ(Items(), QStringList({"COM接続", "COM1", "COM2", "COM10"}));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->PortNo(), -1);
}

// A screen reader hears each entry of the open list as it is shown, with the device
// beside the name, not the bare "COM<n>".
TEST_F(ComComboBoxTest, OpenListReadsEachEntryWithItsDeviceToAssistiveTechnology)
{
    SetPorts({"COM20", "COM3"});
    box->SetOffText(QStringLiteral("COM接続"));
    box->show();
    // Opening the list is also what fills it here, as nothing has called UpdatePortList.
    box->showPopup();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box->view());
    ASSERT_NE(list, nullptr);
    QStringList names, descriptions;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        // Children that are null or have another role are skipped, so only real entries are
        // compared.
        if (item && item->role() == QAccessible::ListItem) {
            names << item->text(QAccessible::Name);
            descriptions << item->text(QAccessible::Description);
        }
    }
    box->hidePopup();
    // The off entry has no device, so its name carries no padding and its description is empty.
    EXPECT_EQ(names, QStringList({"COM接続", "COM3   /dev/pts/3", "COM20   /dev/pts/20"}));
    EXPECT_EQ(descriptions, QStringList({"", "/dev/pts/3", "/dev/pts/20"}));
    EXPECT_EQ(Items(), QStringList({"COM接続", "COM3", "COM20"}));  // the closed box still reads COM<n>
}

TEST_F(ComComboBoxTest, EntryWhoseNumberIsNoIntegerStopsTheRebuildWithTheConversionError)
{
    SetPorts({"COM3", "COMx1"});
    box->SetOffText(QStringLiteral("COM接続"));
    // Caught by hand because the message is checked as well as the type: it quotes only the part
    // after "COM".
    try {
        box->UpdatePortList();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("'x1' は整数ではありません"));
    }
    // Not even the off entry is left after a failed rebuild.
    EXPECT_EQ(box->count(), 0);

    // A single entry is not sorted, so it never raises.
    SetPorts({"COMx1"});
    box->UpdatePortList();
    EXPECT_EQ(Items(), QStringList({"COM接続", "COMx1"}));
    box->setCurrentIndex(1);
    // An entry is selected, yet a name without a number reads the same as no selection.
    EXPECT_EQ(box->PortNo(), -1);
}

TEST_F(ComComboBoxTest, PortNoReadsTheSelectedNumberZeroForTheOffEntryAndMinusOneForNone)
{
    SetPorts({"COM12", "COM3"});
    box->SetOffText(QStringLiteral("COM接続"));
    box->UpdatePortList();
    EXPECT_EQ(box->PortNo(), -1);
    // The off entry takes index 0 and COM3 index 1, so COM12 is at 2.
    box->setCurrentIndex(2);
    EXPECT_EQ(box->PortNo(), 12);
    box->setCurrentIndex(0);
    EXPECT_EQ(box->PortNo(), 0);
}

TEST_F(ComComboBoxTest, PortNoWriteRebuildsAndSelectsOnlyAnEntryWithExactlyThatNumber)
{
    SetPorts({"COM4", "COM05", "COM1"});
    box->SetOffText(QStringLiteral("COM接続"));
    struct Case {
        int write;
        QString selected;  // empty: nothing selected
    };
    // Writing 5 does not select COM05, although that entry's number is 5. Writing 0 does not
    // select the off entry either, even though PortNo reads 0 when it is selected.
    const Case cases[] = {{4, "COM4"}, {1, "COM1"}, {7, ""}, {5, ""}, {0, ""}, {-1, ""}};
    for (const Case& c : cases) {
        box->SetPortNo(c.write);
        if (c.selected.isEmpty()) {
            EXPECT_EQ(box->currentIndex(), -1) << c.write;
        } else {
            EXPECT_EQ(box->currentText(), c.selected) << c.write;
            EXPECT_EQ(box->PortNo(), c.write);
        }
    }
}

TEST_F(ComComboBoxTest, OffTextShowsFromTheNextRebuildOn)
{
    SetPorts({"COM4"});
    box->SetPortNo(4);
    EXPECT_EQ(Items(), QStringList({"COM4"}));
    box->SetOffText(QStringLiteral("COM接続"));
    // Setting the text alone leaves the existing entries untouched.
    EXPECT_EQ(Items(), QStringList({"COM4"}));
    box->SetPortNo(4);
    EXPECT_EQ(Items(), QStringList({"COM接続", "COM4"}));
}

TEST_F(ComComboBoxTest, EveryDropDownReadsThePortsAgainAndKeepsEachDeviceBesideItsEntry)
{
    int dropDowns = 0;
    box->OnDropDown = [&](QObject* sender) {
        EXPECT_EQ(sender, box.get());
        ++dropDowns;
    };
    SetPorts({"COM1"});
    box->showPopup();
    box->hidePopup();
    EXPECT_EQ(Items(), QStringList({"COM1"}));

    // An adapter plugged in meanwhile.
    ports.push_back(PortEntry(33, QStringLiteral("COM33"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART")));
    box->showPopup();
    box->hidePopup();
    EXPECT_EQ(dropDowns, 2);
    ASSERT_EQ(Items(), QStringList({"COM1", "COM33"}));
    // Device and description sit under their own roles, so the entry's text stays a plain name
    // from which PortNo reads 33.
    EXPECT_EQ(box->itemData(1, TComComboBox::DeviceRole).toString(), "/dev/ttyUSB0");
    EXPECT_EQ(box->itemData(1, TComComboBox::DescriptionRole).toString(), "FT232R USB UART");
    box->setCurrentIndex(1);
    EXPECT_EQ(box->currentText(), "COM33");
    EXPECT_EQ(box->PortNo(), 33);
}

TEST_F(ComComboBoxTest, DropDownOverABadEntryGoesToTheDefaultErrorReport)
{
    SetPorts({"COM1", "COMab"});
    // The conversion error does not reach the caller as it does from UpdatePortList; it ends up in
    // a message box, with a full stop added to its text.
    box->showPopup();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "'ab' は整数ではありません.");
    EXPECT_EQ(box->count(), 0);
}

TEST_F(ComComboBoxTest, WithoutAutoConnectAPickOnlyRaisesOnChange)
{
    SetPorts({"COM1", "COM2"});
    box->UpdatePortList();
    TCommX port;
    box->SetComPort(&port);
    int changes = 0;
    box->OnChange = [&](QObject*) { ++changes; };
    box->show();
    // With no off text set, index 1 is COM2.
    ASSERT_TRUE(PickFromList(box.get(), 1));
    EXPECT_EQ(box->PortNo(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_NE(port.PortNo(), 2);
    EXPECT_FALSE(box->IsOpen());
    // The port is local and dies before the fixture's box does, so the box lets go of it first.
    // With no port attached, IsOpen still answers false.
    box->SetComPort(nullptr);
    EXPECT_FALSE(box->IsOpen());
}
