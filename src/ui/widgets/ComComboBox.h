// The port chooser: a pick-from-list combo box of the machine's COM ports, sorted by
// number, optionally headed by an off entry, and a translation between the selected
// entry and a port number. It can drive a linked serial port component.
//
// Entries read "COM<n>"; the port number is the entry's text from its fourth character
// on. The open drop-down list shows each entry's device beside it (the real device, a
// ports-folder link followed to its target; for a USB adapter its maker, product and
// serial number; "virtual device" for Wirlex's own); the entry's own text stays
// "COM<n>".
//
// User-interface thread only. The list is re-read from the port source at every
// drop-down and every PortNo write; reading PortNo never touches the source.
#pragma once

#include <QComboBox>
#include <functional>
#include <vector>

#include "platform/SerialPorts.h"

class TCommX;

class TComComboBox : public QComboBox {
    Q_OBJECT

public:
    // Where the entries come from. The default reads SerialPorts::List().
    using TPortSource = std::function<std::vector<SerialPortEntry>()>;

    explicit TComComboBox(QWidget* parent = nullptr);

    // The selected port's number; 0 when the off entry is selected; -1 when nothing is
    // selected, the list is empty or the entry's number is no integer.
    int PortNo() const;
    // Rebuilds the list and selects the first entry "COM<n>" whose number text equals
    // the decimal text of n (so "COM05" is not 5); nothing when none does. Never
    // selects the off entry. Raises what UpdatePortList raises.
    void SetPortNo(int n);

    // Text of the off entry (none when empty); shown from the next rebuild on.
    QString OffText() const { return FOffText; }
    void SetOffText(const QString& text) { FOffText = text; }
    // The linked component, not owned.
    TCommX* ComPort() const { return FComPort; }
    void SetComPort(TCommX* port) { FComPort = port; }
    bool AutoConnect() const { return FAutoConnect; }
    void SetAutoConnect(bool on) { FAutoConnect = on; }
    // True when a linked component's port is open.
    bool IsOpen() const;

    // Replaces the port source (tests use a list of their own).
    void SetPortSource(TPortSource source) { FPortSource = std::move(source); }

    // Clears the list, reads the source, sorts the entries by number and puts the off
    // entry first. Afterwards nothing is selected. With two or more entries, one whose
    // number text is no integer raises EConvertError ("'%s' は整数ではありません"); the
    // list then stays empty.
    void UpdatePortList();

    // Events: assigned means non-empty. Sender is this control.
    std::function<void(QObject* Sender)> OnChange;    // the user picked an entry
    std::function<void(QObject* Sender)> OnDropDown;  // the list is about to open

    // The user's pick: raises OnChange, then the auto-connect logic. Exceptions
    // (OnChange's, Open's) propagate to the caller.
    void Change();
    // Opening the list: raises OnDropDown, then re-reads the list.
    void DropDown();

    // Item data roles of the device path and the adapter's product name.
    static constexpr int DeviceRole = Qt::UserRole + 1;
    static constexpr int DescriptionRole = Qt::UserRole + 2;
    // The text shown beside the entry in the open list (PortDetail).
    static constexpr int DetailRole = Qt::UserRole + 3;

    void showPopup() override;

private:
    void ConnectPort();
    void DisconnectPort();
    void WidenPopupToItems();

    QString FOffText;
    TCommX* FComPort = nullptr;
    bool FAutoConnect = false;
    TPortSource FPortSource;
};

// What the open list shows beside an entry: "<real device>", with " (<maker> <product>
// S/N <serial>)" for a USB adapter, " (virtual device)" for Wirlex's virtual device.
QString PortDetail(const SerialPortEntry& entry);

// Orders two port entries by the integer of their text from the fourth character on:
// -1, 0 or 1. Raises EConvertError when either is no integer.
int ComparePortNames(const QString& a, const QString& b);
