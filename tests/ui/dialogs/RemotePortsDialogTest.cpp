// The remote ports' editor on its real widgets: typed addresses checked as they are
// typed, malformed entries from the file shown as such, the local ports an entry hides,
// and adding, changing and removing.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "FindControl.h"
#include "ui/dialogs/RemotePortsDialog.h"

namespace {

RemotePortEntry Entry(int portNo, const QString& text)
{
    return RemotePortEntry{portNo, text, ParseRemoteAddress(text), {}};
}

class RemotePortsEditor : public ::testing::Test {
protected:
    void Open(QList<RemotePortEntry> entries)
    {
        Dialog = std::make_unique<TRemotePortsForm>(nullptr, std::move(entries), [] {
            SerialPortEntry usb;
            usb.Number = 34;
            usb.Name = QStringLiteral("COM34");
            usb.Device = QStringLiteral("/dev/ttyUSB1");
            return std::vector<SerialPortEntry>{usb};
        });
        Dialog->show();
    }

    template <class W>
    W* Control(const char* name) { return FindControl<W>(*Dialog, name); }
    QTableWidget* Grid() { return Control<QTableWidget>("grdRemotePorts"); }
    QString Cell(int row, int column) { return Grid()->item(row, column) ? Grid()->item(row, column)->text() : QString(); }
    void Click(const char* button) { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }
    void TypeAddress(const QString& text)
    {
        QLineEdit* edit = Control<QLineEdit>("edAddress");
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void SetPortNo(int n) { Control<QSpinBox>("sePortNo")->setValue(n); }
    bool Enabled(const char* button) { return Control<QPushButton>(button)->isEnabled(); }

    std::unique_ptr<TRemotePortsForm> Dialog;
};

}  // namespace

TEST_F(RemotePortsEditor, ListsEntriesWithMalformedOnesAndHiddenLocalPortsMarked)
{
    Open({Entry(34, QStringLiteral("tcp://lab:4001")), Entry(5, QStringLiteral("rfc2217://lab")),
          Entry(3, QStringLiteral("rfc2217://[fe80::1]:2217"))});
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("COM3"));
    EXPECT_EQ(Cell(0, 2), QString());
    EXPECT_EQ(Cell(1, 0), QStringLiteral("COM5"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("rfc2217://lab"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("不正: ") + RemoteAddressErrorText(RemoteAddressError::MissingPort));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("ローカルの COM34 (/dev/ttyUSB1) より優先"));
    // A malformed entry is kept as it was when nothing touches it.
    Click("btnOK");
    ASSERT_EQ(Dialog->Entries().size(), 3);
    EXPECT_EQ(Dialog->Entries()[1].Text, QStringLiteral("rfc2217://lab"));
}

// Each keystroke is checked: the error shows under the field, and neither 追加 nor OK
// can take half an address.
TEST_F(RemotePortsEditor, ChecksTheAddressAsItIsTyped)
{
    Open({});
    SetPortNo(7);
    const struct {
        const char* typed;
        RemoteAddressError error;
    } cases[] = {
        {"rfc2217://", RemoteAddressError::MissingHost},
        {"rfc2217://lab", RemoteAddressError::MissingPort},
        {"rfc2217://lab:70000", RemoteAddressError::BadPort},
        {"rfc2217://fe80::1:2217", RemoteAddressError::UnbracketedIpv6},
        {"telnet://lab:23", RemoteAddressError::UnknownScheme},
        {"tcp://lab:4001", RemoteAddressError::None},
        {"", RemoteAddressError::None},
    };
    for (const auto& c : cases) {
        TypeAddress(QString::fromLatin1(c.typed));
        const bool valid = c.error == RemoteAddressError::None;
        EXPECT_EQ(Control<QLabel>("lblAddressCheck")->text(), valid ? QString() : RemoteAddressErrorText(c.error))
            << c.typed;
        EXPECT_EQ(Enabled("btnAddPort"), valid && *c.typed) << c.typed;
        EXPECT_EQ(Enabled("btnOK"), valid) << c.typed;
    }
}

TEST_F(RemotePortsEditor, AddsChangesAndRemovesEntries)
{
    Open({Entry(5, QStringLiteral("rfc2217://lab"))});

    // A number the machine has locally: said before it is added.
    SetPortNo(34);
    TypeAddress(QStringLiteral("rfc2217://[::1]:2217"));
    EXPECT_TRUE(Control<QLabel>("lblPortNote")->text().contains(QStringLiteral("COM34 (/dev/ttyUSB1)")));
    Click("btnAddPort");
    ASSERT_EQ(Grid()->rowCount(), 2);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("COM34"));
    // The number is taken now: adding it again is not offered.
    EXPECT_FALSE(Enabled("btnAddPort"));

    // The malformed entry picked, mended and changed.
    Grid()->selectRow(0);
    EXPECT_EQ(Control<QLineEdit>("edAddress")->text(), QStringLiteral("rfc2217://lab"));
    TypeAddress(QStringLiteral("rfc2217://lab:2001"));
    SetPortNo(6);
    Click("btnChangePort");
    EXPECT_EQ(Cell(0, 0), QStringLiteral("COM6"));
    EXPECT_EQ(Cell(0, 2), QString());
    // Changing an entry to a number another entry has is not offered.
    Grid()->selectRow(0);
    SetPortNo(34);
    EXPECT_FALSE(Enabled("btnChangePort"));

    Grid()->selectRow(1);
    Click("btnRemovePort");
    Click("btnOK");
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    ASSERT_EQ(Dialog->Entries().size(), 1);
    EXPECT_EQ(Dialog->Entries()[0].PortNo, 6);
    EXPECT_EQ(Dialog->Entries()[0].Text, QStringLiteral("rfc2217://lab:2001"));
}

// Keys of the file that name no port are listed as they are written, marked, and kept
// until the user removes them or moves them to a port with 変更.
TEST_F(RemotePortsEditor, KeysThatNameNoPortAreMarkedAndKeptUntilChanged)
{
    const QList<RemotePortEntry> read = ReadRemotePorts("[RemotePorts]\r\n"
                                                        "COM0=tcp://lab:4000\r\n"
                                                        "COMX=tcp://lab:4001\r\n"
                                                        "COM1000=rfc2217://lab\r\n"
                                                        "com5=tcp://lab:4005\r\n");
    Open(read);
    ASSERT_EQ(Grid()->rowCount(), 4);
    const struct {
        const char* Key;
        const char* Address;
    } rows[] = {{"COM0", "tcp://lab:4000"}, {"COMX", "tcp://lab:4001"}, {"COM1000", "rfc2217://lab"}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(rows[row].Key);
        EXPECT_EQ(Cell(row, 0), QString::fromLatin1(rows[row].Key));
        EXPECT_EQ(Cell(row, 1), QString::fromLatin1(rows[row].Address));
        EXPECT_TRUE(Cell(row, 2).startsWith(QStringLiteral("不正: ") + QString::fromLatin1(rows[row].Key)))
            << Cell(row, 2).toStdString();
    }
    EXPECT_EQ(Cell(3, 0), QStringLiteral("COM5"));
    EXPECT_EQ(Cell(3, 2), QString()) << "a key in lower case names its port";

    // Nothing selected at the start, though the marked keys have no number.
    EXPECT_FALSE(Enabled("btnRemovePort"));
    // COMX moved to COM6 with a mended address; COM0 removed; COM1000 left alone.
    Grid()->selectRow(1);
    EXPECT_EQ(Control<QLineEdit>("edAddress")->text(), QStringLiteral("tcp://lab:4001"));
    SetPortNo(6);
    TypeAddress(QStringLiteral("tcp://lab:4006"));
    Click("btnChangePort");
    Grid()->selectRow(0);
    ASSERT_EQ(Cell(0, 0), QStringLiteral("COM0"));
    Click("btnRemovePort");
    Click("btnOK");

    const QList<RemotePortEntry> edited = Dialog->Entries();
    ASSERT_EQ(edited.size(), 3);
    EXPECT_EQ(edited[0].BadKey, QStringLiteral("COM1000"));
    EXPECT_EQ(edited[0].Text, QStringLiteral("rfc2217://lab"));
    EXPECT_EQ(edited[1].PortNo, 5);
    EXPECT_EQ(edited[2].PortNo, 6);
    EXPECT_TRUE(edited[2].BadKey.isEmpty());
    EXPECT_EQ(edited[2].Text, QStringLiteral("tcp://lab:4006"));
}
