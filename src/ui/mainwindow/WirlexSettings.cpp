// The settings file (Wirlex.ini in the local application-data folder), the known-folder
// lookup, the lookup of the program's own version strings, and the settings dialog's
// hand-back.
//
// The file is read once at start and written once by the quit button, one key at a time
// through the profile file, which replaces the whole file atomically on every write: a
// failing save leaves the keys written before it and none of the rest.
#include "ui/mainwindow/Wirlex.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QRadioButton>
#include <QSpinBox>
#include <QComboBox>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <algorithm>
#include <array>

#include "platform/ColorNames.h"
#include "platform/Errors.h"
#include "platform/KnownFolders.h"
#include "platform/ProfileFile.h"
#include "platform/VersionResource.h"
#include "serial/CommDefaults.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/dialogs/Config.h"
#include "ui/dialogs/ConfigIndexTables.h"
#include "ui/text/FontFaces.h"
#include "ui/mainwindow/OuterSize.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/text/TermLook.h"
#include "ui/app/UiLog.h"

namespace {

const QString IniFileName = QStringLiteral("Wirlex.ini");
const QString CopyrightLine = QStringLiteral("Copyright (C) Wirlex Project");

constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_LOCAL_APPDATA = 28;

const std::array<QString, 12> VersionKeyNames = {
    QStringLiteral("Comments"),         QStringLiteral("CompanyName"),     QStringLiteral("FileDescription"),
    QStringLiteral("FileVersion"),      QStringLiteral("InternalName"),    QStringLiteral("LegalCopyright"),
    QStringLiteral("LegalTrademarks"),  QStringLiteral("OriginalFilename"), QStringLiteral("PrivateBuild"),
    QStringLiteral("ProductName"),      QStringLiteral("ProductVersion"),  QStringLiteral("SpecialBuild"),
};

// The profile file with the colour keys of the form library's ini-file class.
class TIniFile : public ProfileFile {
public:
    using ProfileFile::ProfileFile;

    // Raises EConvertError when the text is neither a colour name nor an integer.
    TColor ReadColor(const QString& section, const QString& key, TColor fallback) const
    {
        return StringToColor(ReadString(section, key, ColorToString(fallback)));
    }
    void WriteColor(const QString& section, const QString& key, TColor value)
    {
        WriteString(section, key, ColorToString(value));
    }
};

// The window system keeps a window within reach of the desktop; a size from the file
// near the integer limit would ask for a backing store no memory holds, and painting
// into the store that could not be made crashes. Twice the desktop leaves every
// sensible size alone.
QSize DesktopSize()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableVirtualSize();
    return QSize(8192, 8192);
}

int BoundedExtent(int pixels, int desktopExtent)
{
    return std::min(pixels, 2 * std::max(desktopExtent, 1));
}

const QString Serial = QStringLiteral("Serial");
const QString Form = QStringLiteral("Form");
const QString Transfer = QStringLiteral("Transfer");
// The longest pacing pause a file may ask for, as the transfer dialog allows.
constexpr int MaxPacingMs = 60000;

// Written when it differs from the default or the file has the key already, so a file
// that never had it stays as it was.
void WriteUnlessDefault(ProfileFile& ini, const QString& section, const QString& key, int value, int byDefault)
{
    const QString absent = QStringLiteral("\x01");
    if (value != byDefault || ini.ReadString(section, key, absent) != absent)
        ini.WriteInteger(section, key, value);
}
const QString System = QStringLiteral("System");

}  // namespace

// A file that is there but cannot be read gives the defaults, as no file does; unlike
// no file, it is worth a word, or the user learns of it only when 終了 cannot save.
void TWirlexForm::ReportUnreadableSettings(const ProfileFile& ini)
{
    const QString reason = ini.ReadFailure();
    if (reason.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(ini.Path());
    qCWarning(lcUi, "cannot read the settings file %s (%s); starting with the defaults", qUtf8Printable(path),
              qUtf8Printable(reason));
    ShowStatusNotice(QStringLiteral("Cannot read %1 (%2): the defaults are used.").arg(path, reason));
}

// Assigns each value right after reading it, so a colour text that is no colour stops
// the load with the keys before it in force and the keys after it untouched.
void TWirlexForm::LoadIniFile()
{
    TIniFile ini(GetLocalAppDataFolder(false) + QLatin1Char('/') + IniFileName);
    ReportUnreadableSettings(ini);
    LoadRemotePorts();

    cbxPort->SetPortNo(ini.ReadInteger(Serial, QStringLiteral("Port"), 0));
    cbxBaudRate->setEditText(ini.ReadString(Serial, QStringLiteral("Baudrate"), QStringLiteral("ボーレート")));
    cbxParity->setCurrentIndex(ini.ReadInteger(Serial, QStringLiteral("Parity"), 0));
    int charSize = 0;
    if (CharSizeOfIndex(ini.ReadInteger(Serial, QStringLiteral("BitLength"), 1), charSize))
        ComPort->SetCharSize(charSize);
    TCommStopBits stopBit;
    if (StopBitOfIndex(ini.ReadInteger(Serial, QStringLiteral("StopBits"), 0), stopBit))
        ComPort->SetStopBit(stopBit);
    TCommFlowCtrls flowCtrl;
    if (FlowCtrlOfIndex(ini.ReadInteger(Serial, QStringLiteral("FlowControl"), 0), flowCtrl))
        ComPort->SetFlowCtrl(flowCtrl);
    ComPort->SetBufLenTrans(ini.ReadInteger(Serial, QStringLiteral("BufLenTrans"), DefaultBufLen));
    ComPort->SetBufLenReceive(ini.ReadInteger(Serial, QStringLiteral("BufLenRecv"), DefaultBufLen));
    ComPort->SetTimeOutReceive(ini.ReadInteger(Serial, QStringLiteral("TimeoutRecv"), DefaultTimeOut));
    ComPort->SetTimeOutTrans(ini.ReadInteger(Serial, QStringLiteral("TimeoutTrans"), DefaultTimeOut));
    if (ini.ReadInteger(Serial, QStringLiteral("TransMethod"), 0) == 0)
        rbSelSeq->setChecked(true);
    else
        rbSelEnter->setChecked(true);
    chbShowASCII->setChecked(ini.ReadBool(Serial, QStringLiteral("ShowASCII"), true));
    cbxShowCode->setCurrentIndex(ini.ReadInteger(Serial, QStringLiteral("ShowCode"), 0));
    chbInsEnter->setChecked(ini.ReadBool(Serial, QStringLiteral("InsertEnterToCodes"), true));
    LoadAutoReconnect(ini);

    // The size is the window's outer size, frame included, in both directions.
    const QSize desktop = DesktopSize();
    QSize outer = OuterSize(this);
    outer.setHeight(BoundedExtent(ini.ReadInteger(Form, QStringLiteral("Height"), 660), desktop.height()));
    SetOuterSize(this, outer);
    outer.setWidth(BoundedExtent(ini.ReadInteger(Form, QStringLiteral("Width"), 660), desktop.width()));
    SetOuterSize(this, outer);
    QFont font = Memo1->font();
    font.setFamily(ini.ReadString(Form, QStringLiteral("FontName"), DefaultTermFontName));
    Memo1->setFont(font);
    // A font cannot have a size of zero points or less: such a value keeps the size.
    if (const int size = ini.ReadInteger(Form, QStringLiteral("FontSize"), 9); size > 0)
        font.setPointSize(size);
    Memo1->setFont(font);
    SetFontColor(Memo1, ini.ReadColor(Form, QStringLiteral("FontColor"), clBlack));
    SetBackColor(Memo1, ini.ReadColor(Form, QStringLiteral("TermColor"), clWhite));
    FSettings.DisplayBufSize = ini.ReadInteger(Form, QStringLiteral("ScrollBuffer"), 100);
    FSettings.TermLeftMargin = ini.ReadInteger(Form, QStringLiteral("LeftMargin"), 0);
    FSettings.TermRightMargin = ini.ReadInteger(Form, QStringLiteral("RightMargin"), 0);
    FSettings.TermTopMargin = ini.ReadInteger(Form, QStringLiteral("TopMargin"), 0);
    FSettings.TermBottomMargin = ini.ReadInteger(Form, QStringLiteral("BottomMargin"), 0);
    seSendIntVal->setValue(ini.ReadInteger(Form, QStringLiteral("RepeatInterval"), 0));
    FSettings.ShowTimestamps = ini.ReadBool(Form, QStringLiteral("ShowTimestamps"), false);
    Memo1->SetArrivalTimesShown(FSettings.ShowTimestamps);
    FSettings.HoldView = ini.ReadBool(Form, QStringLiteral("HoldView"), false);
    ApplyHoldView();
    FSettings.TransferOneK = ini.ReadBool(Transfer, QStringLiteral("OneK"), false);
    FSettings.TransferLineDelayMs = std::clamp(ini.ReadInteger(Transfer, QStringLiteral("LineDelay"), 0), 0, MaxPacingMs);
    FSettings.TransferByteDelayMs = std::clamp(ini.ReadInteger(Transfer, QStringLiteral("ByteDelay"), 0), 0, MaxPacingMs);

    CopyTermLook(Memo1, Memo2, false);
    CopyTermLook(Memo2, memIn, false);
}

// The folder is created when missing: a fresh account has no configuration folder yet,
// and without it the quit button could never save.
void TWirlexForm::SaveIniFile()
{
    TIniFile ini(GetLocalAppDataFolder(true) + QLatin1Char('/') + IniFileName);

    QString text;
    GetVersionInfo(9, text);
    ini.WriteString(System, QStringLiteral("SoftwareName"), text);
    text.clear();
    GetVersionInfo(3, text);
    ini.WriteString(System, QStringLiteral("Version"), text);
    ini.WriteString(System, QStringLiteral("Copyright"), CopyrightLine);

    ini.WriteInteger(Serial, QStringLiteral("Port"), cbxPort->PortNo());
    ini.WriteString(Serial, QStringLiteral("Baudrate"), cbxBaudRate->currentText());
    ini.WriteInteger(Serial, QStringLiteral("Parity"), cbxParity->currentIndex());
    ini.WriteInteger(Serial, QStringLiteral("BitLength"), CharSizeIndex(ComPort->CharSize()));
    ini.WriteInteger(Serial, QStringLiteral("StopBits"), StopBitIndex(ComPort->StopBit()));
    ini.WriteInteger(Serial, QStringLiteral("FlowControl"), FlowCtrlIndex(ComPort->FlowCtrl()));
    ini.WriteInteger(Serial, QStringLiteral("BufLenTrans"), ComPort->BufLenTrans());
    ini.WriteInteger(Serial, QStringLiteral("BufLenRecv"), ComPort->BufLenReceive());
    ini.WriteInteger(Serial, QStringLiteral("TimeoutTrans"), ComPort->TimeOutTrans());
    ini.WriteInteger(Serial, QStringLiteral("TimeoutRecv"), ComPort->TimeOutReceive());
    ini.WriteInteger(Serial, QStringLiteral("TransMethod"), rbSelSeq->isChecked() ? 0 : 1);
    ini.WriteBool(Serial, QStringLiteral("ShowASCII"), chbShowASCII->isChecked());
    ini.WriteInteger(Serial, QStringLiteral("ShowCode"), cbxShowCode->currentIndex());
    ini.WriteBool(Serial, QStringLiteral("InsertEnterToCodes"), chbInsEnter->isChecked());
    SaveAutoReconnect(ini);

    const QSize outer = OuterSize(this);
    ini.WriteInteger(Form, QStringLiteral("Height"), outer.height());
    ini.WriteInteger(Form, QStringLiteral("Width"), outer.width());
    ini.WriteString(Form, QStringLiteral("FontName"), Memo1->font().family());
    ini.WriteInteger(Form, QStringLiteral("FontSize"), Memo1->font().pointSize());
    ini.WriteColor(Form, QStringLiteral("FontColor"), FontColor(Memo1));
    ini.WriteColor(Form, QStringLiteral("TermColor"), BackColor(Memo1));
    ini.WriteInteger(Form, QStringLiteral("ScrollBuffer"), FSettings.DisplayBufSize);
    ini.WriteInteger(Form, QStringLiteral("LeftMargin"), FSettings.TermLeftMargin);
    ini.WriteInteger(Form, QStringLiteral("RightMargin"), FSettings.TermRightMargin);
    ini.WriteInteger(Form, QStringLiteral("TopMargin"), FSettings.TermTopMargin);
    ini.WriteInteger(Form, QStringLiteral("BottomMargin"), FSettings.TermBottomMargin);
    ini.WriteInteger(Form, QStringLiteral("RepeatInterval"), seSendIntVal->value());
    ini.WriteBool(Form, QStringLiteral("ShowTimestamps"), FSettings.ShowTimestamps);
    // Written once it was ever on, so a file that never had it stays as it was.
    const QString absent = QStringLiteral("\x01");
    if (FSettings.HoldView || ini.ReadString(Form, QStringLiteral("HoldView"), absent) != absent)
        ini.WriteBool(Form, QStringLiteral("HoldView"), FSettings.HoldView);
    if (FSettings.TransferOneK || ini.ReadString(Transfer, QStringLiteral("OneK"), absent) != absent)
        ini.WriteBool(Transfer, QStringLiteral("OneK"), FSettings.TransferOneK);
    WriteUnlessDefault(ini, Transfer, QStringLiteral("LineDelay"), FSettings.TransferLineDelayMs, 0);
    WriteUnlessDefault(ini, Transfer, QStringLiteral("ByteDelay"), FSettings.TransferByteDelayMs, 0);
}

void TWirlexForm::ApplySettings(const TWindowSettings& settings)
{
    FSettings = settings;
    Memo1->SetArrivalTimesShown(FSettings.ShowTimestamps);
    ApplyHoldView();
    SetMargin();
    SetAutoReconnect(settings.AutoReconnect);
}

// Every click opens one more modeless dialog, on the values in force at that moment;
// each lives until the window is destroyed.
void TWirlexForm::OpenConfigDialog()
{
    const TConfigValues current{LineSettingsOf(*ComPort), TermLookOf(Memo1), FSettings};
    TConfigTarget target;
    target.ApplyLineSetting = [this](const TLineSettings& edited, TLineSetting which) {
        PutLineSetting(*ComPort, edited, which);
    };
    target.ApplyTermLook = [this](const TTermLook& edited) {
        for (QWidget* area : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2), static_cast<QWidget*>(memIn)})
            SetTermLook(area, edited, true);
    };
    target.ApplySettings = [this](const TWindowSettings& edited) { ApplySettings(edited); };
    target.EditRemotePorts = [this](QWidget* dialog) { EditRemotePorts(dialog); };
    auto* dialog = new TConfigForm(this, current, std::move(target));
    dialog->show();
    dialog->repaint();
}

// Only the two folders the program asks for are known; any other gives an empty path.
QString TWirlexForm::GetFolder(int Folder, bool Create)
{
    switch (Folder) {
    case CSIDL_LOCAL_APPDATA: return KnownFolders::GetFolder(KnownFolders::TKnownFolder::LocalAppData, Create);
    case CSIDL_PERSONAL: return KnownFolders::GetFolder(KnownFolders::TKnownFolder::Documents, Create);
    default: return {};
    }
}

QString TWirlexForm::GetLocalAppDataFolder(bool Create)
{
    return GetFolder(CSIDL_LOCAL_APPDATA, Create);
}

QString TWirlexForm::GetUserDocumentFolder(bool Create)
{
    return GetFolder(CSIDL_PERSONAL, Create);
}

void TWirlexForm::GetVersionInfo(uint8_t Index, QString& Result)
{
    GetVersionInfo(Index, Result, ProgramFilePath());
}

// Follows the version API's steps: size, block, translation, then the string table named
// by the first translation's language and code page.
void TWirlexForm::GetVersionInfo(uint8_t Index, QString& Result, const QString& FileName)
{
    if (VersionInfoSize(FileName) == 0)
        return;
    const QByteArray block = VersionInfo(FileName);
    TVersionValue translation;
    if (!VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), translation) ||
        translation.Length == 0 || translation.Translations().isEmpty())
        throw EWirlexError(QStringLiteral("情報の取得に失敗しました"));
    const uint32_t entry = translation.Translations().first();
    const QString language = QStringLiteral("%1").arg(entry & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
    const QString codePage = QStringLiteral("%1").arg(entry >> 16, 4, 16, QLatin1Char('0')).toUpper();
    if (Index >= VersionKeyNames.size())
        return;  // no such string name: the result stays as it was
    const QString subBlock =
        QStringLiteral("\\StringFileInfo\\%1%2\\").arg(language, codePage) + VersionKeyNames[Index];
    TVersionValue value;
    if (VerQueryValue(block, subBlock, value) && value.Length > 0)
        Result = value.Text();
}
