/*
 * Fills the box from a replaceable port source and turns the user's pick into closing and
 * reopening the linked port. Each rebuild stores the device details in item data roles, which both
 * the delegate's painting and the popup's width measurement read. Opening the popup goes through
 * DropDown, so the list is fresh before it shows. A pick reaches Change through Qt's activated
 * signal; OnChange hears of it before the port is touched.
 */
#include "ui/widgets/ComComboBox.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QThread>
#include <algorithm>

#include "platform/Errors.h"
#include "serial/CommX.h"
#include "ui/app/Application.h"
#include "ui/text/IntText.h"

namespace {

// Shows the entry's device beside its name in the open list only; the closed box shows
// the entry's text alone, so the port number can still be read from it.
class PortItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // An entry with no stored detail falls back to its device and description. The off entry has
    // none of these, so the result is empty and Shown leaves its name bare.
    static QString Detail(const QModelIndex& index)
    {
        if (const QString detail = index.data(TComComboBox::DetailRole).toString(); !detail.isEmpty())
            return detail;
        const QString device = index.data(TComComboBox::DeviceRole).toString();
        const QString description = index.data(TComComboBox::DescriptionRole).toString();
        if (description.isEmpty())
            return device;
        return device.isEmpty() ? description : device + QStringLiteral(" (") + description + QLatin1Char(')');
    }

    // The entry's line in the open list: its name, then its detail when it has one.
    static QString Shown(const QString& name, const QString& detail)
    {
        return detail.isEmpty() ? name : name + QStringLiteral("   ") + detail;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = Shown(option->text, Detail(index));
    }
};

std::vector<SerialPortEntry> MachinePorts()
{
    return SerialPorts().List();
}

QString NumberText(const QString& entry)
{
    return entry.mid(3);
}

}  // namespace

QString PortDetail(const SerialPortEntry& entry)
{
    const QString device = entry.Target.isEmpty() ? entry.Device : entry.Target;
    if (entry.Virtual)
        return device + QStringLiteral(" (virtual device)");
    QStringList adapter;
    for (const QString& part : {entry.Maker, entry.Description})
        if (!part.isEmpty() && !adapter.contains(part))
            adapter << part;
    if (!entry.Serial.isEmpty())
        adapter << QStringLiteral("S/N ") + entry.Serial;
    return adapter.isEmpty() ? device : device + QStringLiteral(" (") + adapter.join(QLatin1Char(' ')) + QLatin1Char(')');
}

int ComparePortNames(const QString& a, const QString& b)
{
    // Both texts are converted before comparing, so either can raise. By number COM9 precedes
    // COM10, which plain text order would reverse.
    const int na = TextToInt(NumberText(a));
    const int nb = TextToInt(NumberText(b));
    return na > nb ? 1 : (na < nb ? -1 : 0);
}

TComComboBox::TComComboBox(QWidget* parent) : QComboBox(parent), FPortSource(MachinePorts)
{
    setEditable(false);
    setItemDelegate(new PortItemDelegate(this));
    // Only the user's picks are changes; selections made from code raise nothing.
    connect(this, &QComboBox::activated, this, Guard([this](int) { Change(); }));
}

bool TComComboBox::IsOpen() const
{
    return FComPort && FComPort->IsOpen();
}

void TComComboBox::UpdatePortList()
{
    clear();
    std::vector<SerialPortEntry> entries = FPortSource ? FPortSource() : std::vector<SerialPortEntry>{};
    // A single entry is never parsed here, so a lone port without a valid number is still listed,
    // and PortNo gives -1 for it.
    if (entries.size() >= 2)
        std::sort(entries.begin(), entries.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
            return ComparePortNames(a.Name, b.Name) < 0;
        });
    for (const SerialPortEntry& entry : entries) {
        // Qt selects the first item added to an empty box by itself; the setCurrentIndex(-1) at
        // the end undoes that.
        addItem(entry.Name);
        const int index = count() - 1;
        setItemData(index, entry.Device, DeviceRole);
        setItemData(index, entry.Description, DescriptionRole);
        setItemData(index, PortDetail(entry), DetailRole);
        // A screen reader hears what the open list shows, not the bare name.
        const QString detail = PortItemDelegate::Detail(model()->index(index, 0));
        setItemData(index, PortItemDelegate::Shown(entry.Name, detail), Qt::AccessibleTextRole);
        setItemData(index, detail, Qt::AccessibleDescriptionRole);
    }
    // Inserted after the sort, which would otherwise try to read a number from the off text.
    if (!FOffText.isEmpty())
        insertItem(0, FOffText);
    // The selection went with the old items and is not restored.
    setCurrentIndex(-1);
}

int TComComboBox::PortNo() const
{
    if (currentIndex() < 0 || count() == 0)
        return -1;
    const QString text = currentText();
    if (text == FOffText)
        return 0;
    return TextToIntDef(NumberText(text), -1);
}

void TComComboBox::SetPortNo(int n)
{
    UpdatePortList();
    const QString wanted = QString::number(n);
    for (int i = 0; i < count(); ++i) {
        const QString entry = itemText(i);
        if (entry.contains(QLatin1String("COM")) && NumberText(entry) == wanted) {
            // Selecting from code does not emit activated, so this neither raises OnChange nor
            // connects the port.
            setCurrentIndex(i);
            return;
        }
    }
    setCurrentIndex(-1);
}

void TComComboBox::Change()
{
    // The handler runs before the checks below, so a change it makes to auto-connect or the linked
    // port applies to this pick.
    if (OnChange)
        OnChange(this);
    if (!FAutoConnect || !FComPort || currentIndex() < 0)
        return;
    if (currentText() == FOffText || PortNo() == 0) {
        DisconnectPort();
        return;
    }
    DisconnectPort();
    FComPort->SetPortNo(PortNo());
    ConnectPort();
}

void TComComboBox::ConnectPort()
{
    if (!FComPort->IsOpen())
        FComPort->Open();
}

void TComComboBox::DisconnectPort()
{
    // With the port already closed there is nothing to wait for; otherwise the sleep below blocks
    // the user-interface thread for 150 ms.
    if (!FComPort->IsOpen())
        return;
    FComPort->ClearTrans();
    FComPort->ClearReceive();
    FComPort->Close();
    // Lets the driver release the device before it is opened again.
    QThread::msleep(150);
}

void TComComboBox::DropDown()
{
    // The handler still sees the old list and selection, and an off text it sets is used by the
    // rebuild that follows.
    if (OnDropDown)
        OnDropDown(this);
    UpdatePortList();
}

void TComComboBox::showPopup()
{
    // A list that cannot be read is reported and not opened.
    try {
        DropDown();
    } catch (...) {
        // Qt calls showPopup from its event handling, which exceptions must not cross.
        ShowCurrentException();
        return;
    }
    WidenPopupToItems();
    QComboBox::showPopup();
}

// Measures the same text the delegate paints. With a box 120 pixels wide and a longest line of
// 200, the list gets at least 232; short lines leave it at 120.
void TComComboBox::WidenPopupToItems()
{
    const QFontMetrics metrics(view()->font());
    int widest = width();
    for (int i = 0; i < count(); ++i) {
        const QString shown = PortItemDelegate::Shown(itemText(i), PortItemDelegate::Detail(model()->index(i, 0)));
        widest = std::max(widest, metrics.horizontalAdvance(shown) + 32);
    }
    view()->setMinimumWidth(widest);
}
