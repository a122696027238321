/*
 * Lets the user add, change and remove remote ports, each a COM number with an address, in a
 * modal-style form with a table and two input fields. FEntries is the list being edited, and
 * ShowEntries redraws the table from it so that a table row is also an index into FEntries.
 * Picking a row fills the fields; each change of a field passes through FieldsChanged, which
 * parses the input and decides which buttons are enabled. The button handlers check the same
 * conditions again, edit FEntries and redraw. OK and Cancel just end the dialog, and nothing is
 * saved here.
 */
#include "ui/dialogs/RemotePortsDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/app/Application.h"
#include "ui/widgets/NamedWidget.h"

namespace {

// The order must match the header labels in CreateControls; ColumnCount stays last so that it
// equals the number of columns.
enum Column { PortColumn, AddressColumn, NoteColumn, ColumnCount };

// Leaves out Qt::ItemIsEditable, so a cell can be selected but not typed into. The table owns the
// item once setItem() has it.
QTableWidgetItem* ReadOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Keeps the list in port order.
void InsertInPortOrder(QList<RemotePortEntry>& entries, const RemotePortEntry& entry)
{
    // Stops at the first larger number, so an equal one goes behind those already there: 5 put
    // into 3, 7 lands at index 1, and a second 7 goes to the end. With no larger number the
    // iterator is the end and the entry is appended.
    const auto place = std::find_if(entries.cbegin(), entries.cend(),
                                    [&entry](const RemotePortEntry& e) { return e.PortNo > entry.PortNo; });
    entries.insert(place, entry);
}

}  // namespace

// The local ports are asked for once, here, so the notes reflect the moment of opening. An unset
// function counts as no local ports.
TRemotePortsForm::TRemotePortsForm(QWidget* parent, QList<RemotePortEntry> entries, const TLocalPorts& localPorts)
    : QDialog(parent), FLocalPorts(localPorts ? localPorts() : std::vector<SerialPortEntry>{})
{
    setObjectName(QStringLiteral("RemotePortsForm"));
    // Inserted one by one, so the order of the list passed in does not matter.
    for (const RemotePortEntry& entry : entries)
        InsertInPortOrder(FEntries, entry);
    CreateControls();
    Wire();
    // 0 lies below the number field's range and serves as "select nothing".
    ShowEntries(0);
    // Nothing has been typed or picked yet, so no signal has set the buttons and notes; this gives
    // them their first state.
    FieldsChanged();
}

void TRemotePortsForm::CreateControls()
{
    setWindowTitle(QStringLiteral("リモートポート"));
    auto* layout = new QVBoxLayout(this);

    grdRemotePorts = MakeNamed<QTableWidget>(this, "grdRemotePorts");
    grdRemotePorts->setColumnCount(ColumnCount);
    grdRemotePorts->setHorizontalHeaderLabels({QStringLiteral("ポート"), QStringLiteral("アドレス"), QStringLiteral("状態")});
    grdRemotePorts->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole-row, single selection is what lets SelectedRow take the first range as the answer.
    grdRemotePorts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdRemotePorts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRemotePorts->verticalHeader()->hide();
    grdRemotePorts->horizontalHeader()->setStretchLastSection(true);
    grdRemotePorts->setMinimumSize(520, 160);
    grdRemotePorts->setAccessibleName(QStringLiteral("リモートポートの一覧"));
    layout->addWidget(grdRemotePorts);

    auto* fields = new QGridLayout;
    sePortNo = MakeNamed<QSpinBox>(this, "sePortNo");
    sePortNo->setRange(1, MaxRemotePortNo);
    sePortNo->setPrefix(QStringLiteral("COM"));
    sePortNo->setAccessibleName(QStringLiteral("ポート番号"));
    edAddress = MakeNamed<QLineEdit>(this, "edAddress");
    edAddress->setPlaceholderText(QStringLiteral("rfc2217://host:port または tcp://host:port"));
    edAddress->setAccessibleName(QStringLiteral("アドレス"));
    lblAddressCheck = MakeNamed<QLabel>(this, "lblAddressCheck");
    lblAddressCheck->setStyleSheet(QStringLiteral("color: #b00000"));
    lblPortNote = MakeNamed<QLabel>(this, "lblPortNote");
    lblPortNote->setWordWrap(true);
    fields->addWidget(sePortNo, 0, 0);
    fields->addWidget(edAddress, 0, 1);
    fields->addWidget(lblAddressCheck, 1, 1);
    fields->addWidget(lblPortNote, 2, 0, 1, 2);
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = Named(new QPushButton(caption, this), name);
        // In a QDialog push buttons are auto-default, and Enter in the address field would press
        // one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnAddPort = button("btnAddPort", QStringLiteral("追加"));
    btnChangePort = button("btnChangePort", QStringLiteral("変更"));
    btnRemovePort = button("btnRemovePort", QStringLiteral("削除"));
    buttons->addStretch(1);
    btnOK = button("btnOK", QStringLiteral("OK"));
    btnCancel = button("btnCancel", QStringLiteral("キャンセル"));
    layout->addLayout(buttons);
}

void TRemotePortsForm::Wire()
{
    // Connected after the controls exist but before the table is filled, so selections made by
    // ShowEntries also reach the fields.
    connect(grdRemotePorts, &QTableWidget::itemSelectionChanged, this, Guard([this] { SelectionChanged(); }));
    connect(sePortNo, &QSpinBox::valueChanged, this, Guard([this](int) { FieldsChanged(); }));
    connect(edAddress, &QLineEdit::textChanged, this, Guard([this](const QString&) { FieldsChanged(); }));
    connect(btnAddPort, &QPushButton::clicked, this, Guard([this](bool) { AddClick(); }));
    connect(btnChangePort, &QPushButton::clicked, this, Guard([this](bool) { ChangeClick(); }));
    connect(btnRemovePort, &QPushButton::clicked, this, Guard([this](bool) { RemoveClick(); }));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Gives "COM3 (Adapter)" for a port named COM3 with device Adapter, or the bare name without a
// device. An empty result means no local port has the number, and callers test for that.
QString TRemotePortsForm::LocalPortText(int portNo) const
{
    for (const SerialPortEntry& port : FLocalPorts)
        if (port.Number == portNo)
            return port.Device.isEmpty() ? port.Name : port.Name + QStringLiteral(" (") + port.Device + QLatin1Char(')');
    return {};
}

// The first matching reason wins: a bad key, then a bad address, then a hidden local port. An
// entry with nothing to report gets an empty note.
QString TRemotePortsForm::EntryNote(const RemotePortEntry& entry) const
{
    if (!entry.BadKey.isEmpty())
        return QStringLiteral("不正: %1 はポートの名前ではありません (COM1 から COM%2)。").arg(entry.BadKey).arg(MaxRemotePortNo);
    if (!entry.Parse.Address)
        return QStringLiteral("不正: ") + RemoteAddressErrorText(entry.Parse.Error);
    if (const QString local = LocalPortText(entry.PortNo); !local.isEmpty())
        return QStringLiteral("ローカルの %1 より優先").arg(local);
    return {};
}

// Rewrites every row, as one edit can shift the rest. Call it after each change to FEntries, or
// rows and indexes no longer agree.
void TRemotePortsForm::ShowEntries(int selectPortNo)
{
    grdRemotePorts->setRowCount(int(FEntries.size()));
    for (int row = 0; row < FEntries.size(); ++row) {
        const RemotePortEntry& entry = FEntries[row];
        // A key that names no port is shown as it was written, so the user can recognise the
        // entry.
        const QString key = entry.BadKey.isEmpty() ? QStringLiteral("COM%1").arg(entry.PortNo) : entry.BadKey;
        grdRemotePorts->setItem(row, PortColumn, ReadOnlyItem(key));
        grdRemotePorts->setItem(row, AddressColumn, ReadOnlyItem(entry.Text));
        QTableWidgetItem* note = ReadOnlyItem(EntryNote(entry));
        note->setToolTip(note->text());  // a long reason is cut short in the column
        grdRemotePorts->setItem(row, NoteColumn, note);
    }
    grdRemotePorts->resizeColumnsToContents();
    const int row = RowOf(selectPortNo);
    if (row >= 0)
        grdRemotePorts->selectRow(row);
    else
        grdRemotePorts->clearSelection();
}

// Gives -1 when nothing is selected.
int TRemotePortsForm::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = grdRemotePorts->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

// Entries with a bad key are skipped, as their number does not stand for a port; they therefore
// never block that number for another entry.
int TRemotePortsForm::RowOf(int portNo) const
{
    for (int row = 0; row < FEntries.size(); ++row)
        if (FEntries[row].PortNo == portNo && FEntries[row].BadKey.isEmpty())
            return row;
    return -1;
}

// A picked row fills the fields, so it can be changed.
void TRemotePortsForm::SelectionChanged()
{
    const int row = SelectedRow();
    if (row >= 0) {
        // A key that names no port has no number to show: the one in the field is
        // where 変更 moves the entry.
        if (FEntries[row].BadKey.isEmpty())
            sePortNo->setValue(FEntries[row].PortNo);
        edAddress->setText(FEntries[row].Text);
    }
    // Setting the number and then the address can each signal a half-filled state, and setting
    // equal values signals nothing. This last call judges the final state, also when the selection
    // was cleared.
    FieldsChanged();
}

RemotePortEntry TRemotePortsForm::EntryOfFields() const
{
    // BadKey stays empty, so changing a row with a bad key replaces it with a proper COM entry.
    // The address is stored trimmed, the same text that is parsed.
    RemotePortEntry entry;
    entry.PortNo = sePortNo->value();
    entry.Text = edAddress->text().trimmed();
    entry.Parse = ParseRemoteAddress(entry.Text);
    return entry;
}

void TRemotePortsForm::FieldsChanged()
{
    const RemotePortEntry typed = EntryOfFields();
    const bool empty = typed.Text.isEmpty();
    const bool valid = typed.Parse.Address.has_value();
    // An empty field is not reported as an error, since the user may only want to look or remove.
    lblAddressCheck->setText(empty || valid ? QString() : RemoteAddressErrorText(typed.Parse.Error));

    const int selected = SelectedRow();
    const int sameNumber = RowOf(typed.PortNo);
    // With COM3 and COM7 listed and COM7 selected, typing 5 allows both adding and changing, 7
    // allows only changing, and 3 allows neither, because it belongs to another row.
    btnAddPort->setEnabled(valid && sameNumber < 0);
    btnChangePort->setEnabled(valid && selected >= 0 && (sameNumber < 0 || sameNumber == selected));
    btnRemovePort->setEnabled(selected >= 0);
    // What is typed must be an address before anything is saved: half an entry is a
    // mistake the user has not seen yet.
    btnOK->setEnabled(empty || valid);

    QString note;
    if (sameNumber >= 0 && sameNumber != selected)
        note = QStringLiteral("COM%1 はすでに一覧にあります。").arg(typed.PortNo);
    // Appended to the note above, so a number that is both listed and local shows both sentences.
    if (const QString local = LocalPortText(typed.PortNo); !local.isEmpty())
        note += QStringLiteral("この番号はローカルの %1 を隠します (リモートが優先されます)。").arg(local);
    lblPortNote->setText(note);
}

void TRemotePortsForm::AddClick()
{
    const RemotePortEntry entry = EntryOfFields();
    // Repeats the button's condition, so a direct call cannot add a duplicate number or an
    // unparsed address.
    if (!entry.Parse.Address || RowOf(entry.PortNo) >= 0)
        return;
    InsertInPortOrder(FEntries, entry);
    ShowEntries(entry.PortNo);
}

void TRemotePortsForm::ChangeClick()
{
    const int selected = SelectedRow();
    const RemotePortEntry entry = EntryOfFields();
    const int sameNumber = RowOf(entry.PortNo);
    if (selected < 0 || !entry.Parse.Address || (sameNumber >= 0 && sameNumber != selected))
        return;
    // Removed and inserted again, because a new number may belong elsewhere: in 3, 5, 9, turning 3
    // into 7 gives 5, 7, 9. The selection then follows the number, not the old row.
    FEntries.removeAt(selected);
    InsertInPortOrder(FEntries, entry);
    ShowEntries(entry.PortNo);
}

void TRemotePortsForm::RemoveClick()
{
    const int selected = SelectedRow();
    if (selected < 0)
        return;
    FEntries.removeAt(selected);
    ShowEntries(0);
    // The fields keep their text, so the removed entry can be added again at once; the number has
    // just become free, and the buttons and note must be worked out anew.
    FieldsChanged();
}
