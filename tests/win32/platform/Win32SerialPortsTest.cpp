// The port list is the registry's SERIALCOMM key: string values only, their data as
// the entries' names, their names as the devices.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/SerialPorts.h"
#include "support/ComPair.h"

namespace {

constexpr wchar_t kKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Test values in the machine's SERIALCOMM key, removed again at the end. Writing that
// key takes an administrator, which every Wine process is.
class SerialCommValues {
public:
    SerialCommValues()
    {
        FOk = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &FKey, nullptr) == ERROR_SUCCESS;
    }
    ~SerialCommValues()
    {
        for (const std::wstring& name : FNames)
            RegDeleteValueW(FKey, name.c_str());
        if (FOk)
            RegCloseKey(FKey);
    }
    bool Ok() const { return FOk; }
    void AddText(const std::wstring& name, const std::wstring& data)
    {
        FNames.push_back(name);
        RegSetValueExW(FKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       DWORD((data.size() + 1) * sizeof(wchar_t)));
    }
    void AddNumber(const std::wstring& name, DWORD value)
    {
        FNames.push_back(name);
        RegSetValueExW(FKey, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }

private:
    HKEY FKey = nullptr;
    bool FOk = false;
    std::vector<std::wstring> FNames;
};

const SerialPortEntry* Find(const std::vector<SerialPortEntry>& list, const QString& name)
{
    for (const SerialPortEntry& entry : list) {
        if (entry.Name == name)
            return &entry;
    }
    return nullptr;
}

TEST(Win32SerialPorts, ListsTheStringValuesOfSerialComm)
{
    SerialCommValues values;
    if (!values.Ok())
        GTEST_SKIP() << "SERIALCOMM cannot be written here (needs an administrator)";
    values.AddText(L"\\Device\\WirlexTest10", L"COM210");
    values.AddText(L"\\Device\\WirlexTest2", L"COM202");
    values.AddText(L"\\Device\\WirlexOdd", L"COMX");
    values.AddNumber(L"\\Device\\WirlexNumber", 7);

    const std::vector<SerialPortEntry> list = SerialPorts().List();
    const struct {
        QString name;
        int number;
        QString device;
    } expected[] = {
        {"COM210", 210, "\\Device\\WirlexTest10"},
        {"COM202", 202, "\\Device\\WirlexTest2"},
        {"COMX", 0, "\\Device\\WirlexOdd"},  // kept as it stands; the chooser decides what it means
    };
    for (const auto& e : expected) {
        const SerialPortEntry* entry = Find(list, e.name);
        ASSERT_TRUE(entry) << qPrintable(e.name);
        EXPECT_EQ(entry->Number, e.number) << qPrintable(e.name);
        EXPECT_EQ(entry->Device, e.device) << qPrintable(e.name);
    }
    for (const SerialPortEntry& entry : list)
        EXPECT_NE(entry.Device, "\\Device\\WirlexNumber") << "a value that is no string is skipped";
}

TEST(Win32SerialPorts, DevicePathIsTheCommunicationsName)
{
    EXPECT_EQ(SerialPorts().DevicePath(12), "\\\\.\\COM12");
}

}  // namespace
