// The editor of remote ports: the COM<n> = address entries of the settings file's
// [RemotePorts] section (RemotePortTable.h), in a list with what is wrong or notable
// about each, and fields to add, change and remove one.
//
// The address is checked as it is typed: the parse error shows under the field, and
// 追加, 変更 and OK are off while the field holds an address that is not one. A
// malformed entry read from the file (a wrong address, or a key that names no port) is
// listed with its error and kept as it is until the user changes or removes it. An entry whose number a local port of this machine
// also has is marked: the remote entry takes precedence.
//
// It knows no window and no file: it is given the entries and the machine's ports and
// hands back the edited entries (Entries) once accepted; the caller saves them.
//
// User-interface thread only. A dialog (QDialog, its controls its children); the caller
// owns it. Controls are found by object name: grdRemotePorts, sePortNo, edAddress,
// lblAddressCheck, lblPortNote, btnAddPort, btnChangePort, btnRemovePort, btnOK,
// btnCancel.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <vector>

#include "platform/SerialPorts.h"
#include "platform/net/RemoteAddress.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TRemotePortsForm : public QDialog {
    Q_OBJECT

public:
    using TLocalPorts = std::function<std::vector<SerialPortEntry>()>;

    // `localPorts` is asked once, now (the machine's ports, to mark the hidden ones).
    TRemotePortsForm(QWidget* parent, QList<RemotePortEntry> entries, const TLocalPorts& localPorts);

    // The entries as edited, in port order.
    QList<RemotePortEntry> Entries() const { return FEntries; }

    // What the list says beside an entry: its parse error, the local port it hides, or
    // nothing.
    QString EntryNote(const RemotePortEntry& entry) const;

private:
    void CreateControls();
    void Wire();
    void ShowEntries(int selectPortNo);
    void SelectionChanged();
    void FieldsChanged();
    void AddClick();
    void ChangeClick();
    void RemoveClick();
    int SelectedRow() const;
    int RowOf(int portNo) const;
    RemotePortEntry EntryOfFields() const;
    QString LocalPortText(int portNo) const;

    QList<RemotePortEntry> FEntries;
    std::vector<SerialPortEntry> FLocalPorts;

    QTableWidget* grdRemotePorts = nullptr;
    QSpinBox* sePortNo = nullptr;
    QLineEdit* edAddress = nullptr;
    QLabel* lblAddressCheck = nullptr;
    QLabel* lblPortNote = nullptr;
    QPushButton* btnAddPort = nullptr;
    QPushButton* btnChangePort = nullptr;
    QPushButton* btnRemovePort = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
