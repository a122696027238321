// The settings file as the window reads and writes it: real files in the test's own
// configuration folder, compared as text before and after.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "WindowControls.h"
#include "SettingsFiles.h"
#include "UiTestSupport.h"
#include "WindowFixture.h"
#include "platform/Errors.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/text/TermLook.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

// The low byte is red and the third byte blue: navy is blue 0x80 alone, cream is red FF, green FB,
// blue F0. The settings file carries these two by name.
constexpr TColor clNavy = 0x00800000;
constexpr TColor clCream = 0x00F0FBFF;

// A state in which every saved value differs from the no-file defaults.
void SetKnownState(TWirlexForm& form)
{
    Controls(form).cbxBaudRate()->setEditText(QStringLiteral("19200"));
    Controls(form).cbxParity()->setCurrentIndex(2);
    // The file stores these three as table indexes, not as the values themselves: 7 bits is saved
    // as 0, csb2 as 2 and cfcXonXoff as 3.
    Controls(form).ComPort()->SetCharSize(7);
    Controls(form).ComPort()->SetStopBit(csb2);
    Controls(form).ComPort()->SetFlowCtrl(cfcXonXoff);
    Controls(form).ComPort()->SetBufLenTrans(4096);
    Controls(form).ComPort()->SetBufLenReceive(8192);
    Controls(form).ComPort()->SetTimeOutTrans(1500);
    Controls(form).ComPort()->SetTimeOutReceive(2500);
    Controls(form).rbSelEnter()->setChecked(true);
    Controls(form).chbShowASCII()->setChecked(false);
    Controls(form).cbxShowCode()->setCurrentIndex(2);
    Controls(form).chbInsEnter()->setChecked(false);
    form.resize(700, 640);
    QFont font = Controls(form).Memo1()->font();
    font.setFamily(QStringLiteral("Noto Sans Mono CJK JP"));
    font.setPointSize(11);
    Controls(form).Memo1()->setFont(font);
    SetFontColor(Controls(form).Memo1(), clNavy);
    SetBackColor(Controls(form).Memo1(), clCream);
    // Settings are taken as a whole, changed and applied again, so the fields not named here keep
    // their values. The four margins differ in size and sign, so two keys swapped or a lost minus
    // sign would show in the saved file.
    TWindowSettings settings = form.Settings();
    settings.DisplayBufSize = 300;
    settings.TermLeftMargin = 1;
    settings.TermRightMargin = -2;
    settings.TermTopMargin = 3;
    settings.TermBottomMargin = -4;
    settings.ShowTimestamps = true;
    form.ApplySettings(settings);
    Controls(form).seSendIntVal()->setValue(250);
}

// The file the known state gives, in save order.
QStringList KnownStateFile(const TWirlexForm& form)
{
    // The order matters twice: the first save is compared with the whole list, and
    // SaveRewritesKnownKeysInPlaceAndKeepsEverythingElse cuts it by index. A key added or moved
    // here shifts those cuts. The port number is asked from the window because SetKnownState does
    // not set it. HoldView and the transfer options stay untouched in the known state, and no line
    // is expected for them.
    return {
        "[System]",
        "SoftwareName=Wirlex",
        "Version=1.5.0.0",
        "Copyright=Copyright (C) Wirlex Project",
        "[Serial]",
        QStringLiteral("Port=%1").arg(Controls(form).cbxPort()->PortNo()),
        "Baudrate=19200",
        "Parity=2",
        "BitLength=0",
        "StopBits=2",
        "FlowControl=3",
        "BufLenTrans=4096",
        "BufLenRecv=8192",
        "TimeoutTrans=1500",
        "TimeoutRecv=2500",
        "TransMethod=1",
        "ShowASCII=0",
        "ShowCode=2",
        "InsertEnterToCodes=0",
        "[Form]",
        "Height=640",
        "Width=700",
        "FontName=Noto Sans Mono CJK JP",
        "FontSize=11",
        "FontColor=clNavy",
        "TermColor=clCream",
        "ScrollBuffer=300",
        "LeftMargin=1",
        "RightMargin=-2",
        "TopMargin=3",
        "BottomMargin=-4",
        "RepeatInterval=250",
        "ShowTimestamps=1",
    };
}

// Each test gets a window that was built with no settings file present, so it starts from the
// defaults, and the test then writes the file it needs.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file must be gone before the window is made, because the constructor already reads
        // it. A file left by an earlier test would change the defaults that the tests build on.
        RemoveIni();
        ClearMessageBoxes();
        form = std::make_unique<TWirlexForm>();
    }
    void TearDown() override { RemoveIni(); }

    std::unique_ptr<TWirlexForm> form;
};

TEST_F(SettingsFile, FirstSaveCreatesFolderAndWritesSectionsAndKeysInSaveOrder)
{
    // The window exists already, so it is the save itself that has to make the folder again.
    ASSERT_TRUE(QDir(ConfigFolder()).removeRecursively());  // a fresh account
    SetKnownState(*form);
    form->SaveIniFile();
    EXPECT_EQ(ReadIni(), KnownStateFile(*form));
}

TEST_F(SettingsFile, SaveRewritesKnownKeysInPlaceAndKeepsEverythingElse)
{
    // The section is in lower case, and the baud rate key is in capitals, indented, with spaces
    // round the equals sign and quotes round the value. The save must recognise both, or it would
    // add a second section or a second key.
    WriteIni({
        "; written by hand",
        "[Other]",
        "Answer=42",
        "[serial]",
        "Custom=keep me",
        "  BAUDRATE = '9600'",
        "",
        "[Form]",
        "Height=100",
        "Extra=1",
    });
    SetKnownState(*form);
    form->SaveIniFile();
    const QStringList lines = ReadIni();
    const QStringList known = KnownStateFile(*form);
    // Unknown lines stay where they were; each known key of the file is rewritten on its
    // own line; the missing keys follow the last entry of their section; System is new.
    QStringList expected = {"; written by hand", "[Other]", "Answer=42", "[serial]", "Custom=keep me"};
    expected << lines.value(5);  // the rewritten Baudrate line, checked below
    // The cuts from the known list are Port (index 5), Parity to InsertEnterToCodes (7 to 18),
    // Width to ShowTimestamps (21 to 32) and the System section (0 to 3). Baudrate and Height are
    // left out because the file has them already. The missing serial keys come before the empty
    // line, directly after the section's last entry.
    expected << known.mid(5, 1) << known.mid(7, 12) << QStringLiteral("") << "[Form]" << "Height=640" << "Extra=1"
             << known.mid(21, 12) << known.mid(0, 4);
    EXPECT_EQ(lines, expected);
    // Only the value of the rewritten line is fixed here; how the key and the spaces before the
    // equals sign are written is left open.
    EXPECT_EQ(lines.value(5).section(QLatin1Char('='), 1).trimmed(), "19200");
    EXPECT_EQ(lines.count(QStringLiteral("[serial]")) + lines.count(QStringLiteral("[Serial]")), 1);
}

// ---- Loading: one case per key form, each checked on the window after LoadIniFile.

struct LoadCase {
    // Also becomes the name of the generated test, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    QStringList lines;
    std::function<void(TWirlexForm&)> prepare;  // state before the load, may be empty
    std::function<void(TWirlexForm&)> check;
    // Written as "Section/Key". This field alone decides whether the case saves at all; an empty
    // savedValue is still compared, as in EmptyBaudrateIsEmptyText.
    QString savedKey = {};  // when set: the value the next save writes for it
    QString savedValue = {};
};

class SettingsLoad : public SettingsFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsLoad, LoadsAndSavesBack)
{
    const LoadCase& c = GetParam();
    // The preparation must come before the load. It puts the window in a state that differs from
    // the expected result, so a load that leaves the control untouched cannot pass by luck.
    if (c.prepare)
        c.prepare(*form);
    WriteIni(c.lines);
    form->LoadIniFile();
    c.check(*form);
    if (!c.savedKey.isEmpty()) {
        // The save goes over the file just loaded, so this checks what a value becomes after one
        // round: ShowASCII=5 comes back as 1, RepeatInterval=70000 as 60000.
        form->SaveIniFile();
        const QString section = c.savedKey.section(QLatin1Char('/'), 0, 0);
        EXPECT_EQ(IniValue(ReadIni(), section, c.savedKey.section(QLatin1Char('/'), 1)), c.savedValue);
    }
}

// The cases fall into a few groups: how numbers are read (0x and $ for hex, a minus sign, spaces
// around), what text that is no number gives, what happens to an index or amount out of range, and
// what a missing key means. Out-of-range values are not all treated alike: some keep the old
// property, some clear the selection, some are limited and the buffer length is taken as it is.
const LoadCase LoadCases[] = {
    {"FontSizeHex0x", {"[Form]", "FontSize=0x0C"}, {}, [](TWirlexForm& f) { EXPECT_EQ(Controls(f).Memo1()->font().pointSize(), 12); }},
    {"FontSizeDollarHex", {"[Form]", "FontSize=$1F"}, {}, [](TWirlexForm& f) { EXPECT_EQ(Controls(f).Memo1()->font().pointSize(), 31); }},
    {"FontSizeNotANumberGivesDefault", {"[Form]", "FontSize=abc"}, {}, [](TWirlexForm& f) { EXPECT_EQ(Controls(f).Memo1()->font().pointSize(), 9); }},
    {"NegativeMargin", {"[Form]", "LeftMargin=-5", "BottomMargin= 0x10 "}, {},
     [](TWirlexForm& f) { EXPECT_EQ(f.Settings().TermLeftMargin, -5); EXPECT_EQ(f.Settings().TermBottomMargin, 16); }, "Form/LeftMargin", "-5"},
    {"BooleanNonZeroIsTrue", {"[Serial]", "ShowASCII=5"}, [](TWirlexForm& f) { Controls(f).chbShowASCII()->setChecked(false); },
     [](TWirlexForm& f) { EXPECT_TRUE(Controls(f).chbShowASCII()->isChecked()); }, "Serial/ShowASCII", "1"},
    {"BooleanNotANumberGivesDefault", {"[Serial]", "ShowASCII=abc", "InsertEnterToCodes=abc"},
     [](TWirlexForm& f) { Controls(f).chbShowASCII()->setChecked(false); Controls(f).chbInsEnter()->setChecked(false); },
     [](TWirlexForm& f) { EXPECT_TRUE(Controls(f).chbShowASCII()->isChecked()); EXPECT_TRUE(Controls(f).chbInsEnter()->isChecked()); }},
    {"BooleanZeroIsFalse", {"[Serial]", "InsertEnterToCodes=0"}, {}, [](TWirlexForm& f) { EXPECT_FALSE(Controls(f).chbInsEnter()->isChecked()); }},
    {"IndexKeysInsideTables", {"[Serial]", "BitLength=2", "StopBits=1", "FlowControl=3"}, {},
     [](TWirlexForm& f) {
         // The indexes count from 0: BitLength=2 is 9 bits, with 7 bits at 0, and StopBits=1 is
         // one and a half.
         EXPECT_EQ(Controls(f).ComPort()->CharSize(), 9);
         EXPECT_EQ(Controls(f).ComPort()->StopBit(), csb1p5);
         EXPECT_EQ(Controls(f).ComPort()->FlowCtrl(), cfcXonXoff);
     },
     "Serial/BitLength", "2"},
    {"IndexKeysOutsideTablesKeepProperties", {"[Serial]", "BitLength=8", "StopBits=3", "FlowControl=4"},
     [](TWirlexForm& f) { Controls(f).ComPort()->SetCharSize(7); Controls(f).ComPort()->SetStopBit(csb2); Controls(f).ComPort()->SetFlowCtrl(cfcRtsCts); },
     [](TWirlexForm& f) {
         // 8, 3 and 4 lie past the ends of their tables, so the port keeps what the preparation
         // set. The next save then writes the index of the kept value, 1 for cfcRtsCts, and not
         // the 4 from the file.
         EXPECT_EQ(Controls(f).ComPort()->CharSize(), 7);
         EXPECT_EQ(Controls(f).ComPort()->StopBit(), csb2);
         EXPECT_EQ(Controls(f).ComPort()->FlowCtrl(), cfcRtsCts);
     },
     "Serial/FlowControl", "1"},
    {"ListIndexesOutsideListsSelectNothing", {"[Serial]", "Parity=7", "ShowCode=-1"}, {},
     [](TWirlexForm& f) { EXPECT_EQ(Controls(f).cbxParity()->currentIndex(), -1); EXPECT_EQ(Controls(f).cbxShowCode()->currentIndex(), -1); }},
    {"TransMethodOtherThanZeroSendsOnEnter", {"[Serial]", "TransMethod=2"}, {},
     [](TWirlexForm& f) { EXPECT_TRUE(Controls(f).rbSelEnter()->isChecked()); EXPECT_FALSE(Controls(f).rbSelSeq()->isChecked()); },
     "Serial/TransMethod", "1"},
    {"RepeatIntervalLimitedBySpinEdit", {"[Form]", "RepeatInterval=70000"}, {},
     [](TWirlexForm& f) { EXPECT_EQ(Controls(f).seSendIntVal()->value(), 60000); }, "Form/RepeatInterval", "60000"},
    {"BuffersTakenUnchecked", {"[Serial]", "BufLenTrans=100", "BufLenRecv=8192"}, {},
     [](TWirlexForm& f) { EXPECT_EQ(Controls(f).ComPort()->BufLenTrans(), 100); EXPECT_EQ(Controls(f).ComPort()->BufLenReceive(), 8192); },
     "Serial/BufLenRecv", "8192"},
    {"EmptyBaudrateIsEmptyText", {"[Serial]", "Baudrate="}, {},
     [](TWirlexForm& f) { EXPECT_EQ(Controls(f).cbxBaudRate()->currentText(), ""); }, "Serial/Baudrate", ""},
    {"MissingBaudrateIsPlaceholder", {"[Serial]", "Parity=1"},
     [](TWirlexForm& f) { Controls(f).cbxBaudRate()->setEditText(QStringLiteral("9600")); },
     [](TWirlexForm& f) { EXPECT_EQ(Controls(f).cbxBaudRate()->currentText(), QStringLiteral("ボーレート")); }},
    {"ColorByName", {"[Form]", "FontColor=clRed", "TermColor=clwindowtext"}, {},
     [](TWirlexForm& f) {
         EXPECT_EQ(FontColor(Controls(f).Memo1()), clRed);
         // The palette is checked as well as the stored number, so the colour really reaches the
         // text on screen.
         EXPECT_EQ(Controls(f).Memo1()->palette().color(QPalette::Text), QColor(Qt::red));
         // Names are matched without regard to case, and the save writes the usual spelling,
         // clWindowText.
         EXPECT_EQ(BackColor(Controls(f).Memo1()), clWindowText);
     },
     "Form/TermColor", "clWindowText"},
    {"ColorByNumber", {"[Form]", "FontColor=$000000FF", "TermColor=255"}, {},
     [](TWirlexForm& f) { EXPECT_EQ(FontColor(Controls(f).Memo1()), clRed); EXPECT_EQ(BackColor(Controls(f).Memo1()), clRed); },
     "Form/FontColor", "clRed"},
    {"ColorWithoutNameSavedAsHex", {"[Form]", "TermColor=$00123456"}, {},
     [](TWirlexForm& f) { EXPECT_EQ(BackColor(Controls(f).Memo1()), TColor(0x123456)); }, "Form/TermColor", "$00123456"},
    {"ShowTimestampsOnShowsTheGutter", {"[Form]", "ShowTimestamps=1"}, {},
     [](TWirlexForm& f) { EXPECT_TRUE(f.Settings().ShowTimestamps); EXPECT_TRUE(Controls(f).Memo1()->ArrivalTimesShown()); }, "Form/ShowTimestamps", "1"},
    {"ShowTimestampsMissingIsOff", {"[Form]", "ScrollBuffer=100"},
     [](TWirlexForm& f) { ChangeSettingsOf(f, [](TWindowSettings& s) { s.ShowTimestamps = true; }); },
     [](TWirlexForm& f) { EXPECT_FALSE(f.Settings().ShowTimestamps); EXPECT_FALSE(Controls(f).Memo1()->ArrivalTimesShown()); }, "Form/ShowTimestamps", "0"},
    {"HoldViewOnHoldsBothPanes", {"[Form]", "HoldView=1"}, {},
     [](TWirlexForm& f) { EXPECT_TRUE(f.Settings().HoldView); EXPECT_TRUE(Controls(f).Memo1()->HoldsView()); EXPECT_TRUE(Controls(f).Memo2()->HoldsView()); },
     "Form/HoldView", "1"},
    {"HoldViewMissingIsOff", {"[Form]", "ScrollBuffer=100"},
     [](TWirlexForm& f) { ChangeSettingsOf(f, [](TWindowSettings& s) { s.HoldView = true; }); },
     [](TWirlexForm& f) { EXPECT_FALSE(f.Settings().HoldView); EXPECT_FALSE(Controls(f).Memo1()->HoldsView()); EXPECT_FALSE(Controls(f).Memo2()->HoldsView()); }},
    {"HoldViewOffOnceWrittenStaysWritten", {"[Form]", "HoldView=0"}, {},
     [](TWirlexForm& f) { EXPECT_FALSE(f.Settings().HoldView); EXPECT_FALSE(Controls(f).Memo2()->HoldsView()); }, "Form/HoldView", "0"},
    {"TransferOptionsRead", {"[Transfer]", "OneK=1", "LineDelay=20", "ByteDelay=3"}, {},
     [](TWirlexForm& f) {
         // These options have no control checked here; they are read through the window's
         // settings. The delays are in milliseconds and, as TransferPacingOutOfRangeIsBounded
         // shows, are held between 0 and 60000.
         EXPECT_TRUE(f.Settings().TransferOneK);
         EXPECT_EQ(f.Settings().TransferLineDelayMs, 20);
         EXPECT_EQ(f.Settings().TransferByteDelayMs, 3);
     },
     "Transfer/LineDelay", "20"},
    {"TransferOptionsMissingAreOffAndZero", {"[Form]", "ScrollBuffer=100"},
     [](TWirlexForm& f) { ChangeSettingsOf(f, [](TWindowSettings& s) { s.TransferOneK = true; s.TransferByteDelayMs = 9; }); },
     [](TWirlexForm& f) { EXPECT_FALSE(f.Settings().TransferOneK); EXPECT_EQ(f.Settings().TransferByteDelayMs, 0); },
     "Transfer/ByteDelay", ""},
    {"TransferPacingOutOfRangeIsBounded", {"[Transfer]", "LineDelay=-5", "ByteDelay=999999"}, {},
     [](TWirlexForm& f) { EXPECT_EQ(f.Settings().TransferLineDelayMs, 0); EXPECT_EQ(f.Settings().TransferByteDelayMs, 60000); }},
    {"TermLookCopiedToCodePaneAndInput", {"[Form]", "FontName=Noto Serif CJK JP", "FontSize=14", "FontColor=clNavy", "TermColor=clCream"}, {},
     [](TWirlexForm& f) {
         // The file has one set of look keys, which the cases above check on Memo1. The code pane
         // and the input must follow it in all four properties. The casts give the two different
         // widget classes the one type the list needs.
         for (QWidget* area : {static_cast<QWidget*>(Controls(f).Memo2()), static_cast<QWidget*>(Controls(f).memIn())}) {
             EXPECT_EQ(area->font().family(), "Noto Serif CJK JP");
             EXPECT_EQ(area->font().pointSize(), 14);
             EXPECT_EQ(FontColor(area), clNavy);
             EXPECT_EQ(BackColor(area), clCream);
         }
     }},
};

INSTANTIATE_TEST_SUITE_P(Keys, SettingsLoad, ::testing::ValuesIn(LoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, ColourThatIsNoColourStopsLoadKeepingEarlierKeys)
{
    // Both values are markers that differ from what the file holds, so it shows if the load got as
    // far as TermColor or ScrollBuffer.
    SetBackColor(Controls(*form).Memo1(), clNavy);
    ChangeSettingsOf(*form, [](TWindowSettings& s) { s.DisplayBufSize = 123; });
    // The keys are applied one after the other: FontSize takes effect, then FontColor fails,
    // because "red" is neither a known colour name nor a number. Nothing is rolled back, and the
    // keys after it are not reached.
    WriteIni({"[Form]", "FontSize=12", "FontColor=red", "TermColor=clCream", "ScrollBuffer=500"});
    try {
        form->LoadIniFile();
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("'red' は整数ではありません"));
    }
    EXPECT_EQ(Controls(*form).Memo1()->font().pointSize(), 12);
    EXPECT_EQ(BackColor(Controls(*form).Memo1()), clNavy);
    EXPECT_EQ(form->Settings().DisplayBufSize, 123);
}

TEST_F(SettingsFile, ReadOnlyFileMakesQuitFailAndKeepsWindowOpen)
{
    const QStringList before = {"[Serial]", "Port=3"};
    WriteIni(before);
    // The read bits stay, so the test can still compare the content at the end; without a write
    // bit the save that Quit starts must fail.
    QFile(IniPath()).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    form->show();
    QTest::mouseClick(Controls(*form).tbtnQuit(), Qt::LeftButton);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QDir::toNativeSeparators(IniPath()) + QStringLiteral(" に書き込めません."));
    // A failed save cancels the closing, so the user does not lose the settings without knowing.
    // The file must also be unchanged, not cut short or half written.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ReadIni(), before);
}

// Warnings logged while it lives, each as "category: message"; the usual output goes on.
class LoggedWarnings {
public:
    // Qt's message handler is a plain function without an object, so Record finds its object
    // through Current. There can be only one such object at a time. Current is still null while
    // the handler is being installed, and Record returns at once in that case.
    LoggedWarnings() : FPrevious(qInstallMessageHandler(&Record)) { Current = this; }
    ~LoggedWarnings()
    {
        // The previous handler goes back in before Current is cleared, so later messages no longer
        // come through this class.
        qInstallMessageHandler(FPrevious);
        Current = nullptr;
    }
    // A copy would put the previous handler back a second time when it is destroyed.
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;

    QStringList Lines;

private:
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (!Current)
            return;
        // Only warnings are collected, but messages of every type are passed on to the previous
        // handler.
        if (type == QtWarningMsg)
            Current->Lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
        if (Current->FPrevious)
            Current->FPrevious(type, context, message);
    }

    static inline LoggedWarnings* Current = nullptr;
    QtMessageHandler FPrevious;
};

// A settings file that is there but cannot be read: the window starts with the
// defaults, as with no file, and says once why (log and status bar), naming the file.
// No file at all, or a file that reads, is no news. (Unreadable for its permissions is
// the profile file's own test; the test user here is root, who reads every file.)
struct StartCase {
    const char* name;
    // Puts on disk what the window will find when it starts.
    std::function<void()> make;
    QString reason;  // empty: nothing to say
    // The expected DisplayBufSize: 100 is the default, 300 can only come from the file.
    int scrollBuffer;
};

// Lets GoogleTest show the case by its name in a failure instead of as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class SettingsAtStart : public SettingsFile, public ::testing::WithParamInterface<StartCase> {
protected:
    void TearDown() override
    {
        // The Folder case leaves a directory with a subfolder where the file belongs. It is
        // removed here, before the common clean-up that deals with a file; where no directory
        // stands at that path, the call does nothing.
        QDir(IniPath()).removeRecursively();
        SettingsFile::TearDown();
    }
};

TEST_P(SettingsAtStart, AFileThatCannotBeReadIsNamedOnceAndTheDefaultsApply)
{
    const StartCase& c = GetParam();
    // The window from SetUp started with no file at all. It goes first, then the case prepares the
    // disk, then the log is watched, and only then is the window under test made, so the warnings
    // collected are those of its start.
    form.reset();
    c.make();
    LoggedWarnings warnings;
    form = std::make_unique<TWirlexForm>();
    const QString path = QDir::toNativeSeparators(IniPath());

    EXPECT_EQ(form->Settings().DisplayBufSize, c.scrollBuffer);
    // Holds for all three cases, since the readable file has no Baudrate key either. The notice
    // has its own place: the port's text in the status bar stays as it is and no message box comes
    // up.
    EXPECT_EQ(Controls(*form).cbxBaudRate()->currentText(), QStringLiteral("ボーレート"));
    EXPECT_EQ(form->StatusText(0), "Port is closed.");
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    if (c.reason.isEmpty()) {
        EXPECT_EQ(Controls(*form).StatusNotice()->text(), QString());
        EXPECT_TRUE(warnings.Lines.isEmpty()) << warnings.Lines.join('\n').toStdString();
        return;
    }
    EXPECT_EQ(Controls(*form).StatusNotice()->text(),
              QStringLiteral("Cannot read %1 (%2): the defaults are used.").arg(path, c.reason));
    // Exactly one line: a start that reported the same failure twice would fail here.
    ASSERT_EQ(warnings.Lines.size(), 1) << warnings.Lines.join('\n').toStdString();
    EXPECT_TRUE(warnings.Lines[0].startsWith("wirlex.ui: ")) << warnings.Lines[0].toStdString();
    EXPECT_TRUE(warnings.Lines[0].contains(path)) << warnings.Lines[0].toStdString();
    EXPECT_TRUE(warnings.Lines[0].contains(c.reason)) << warnings.Lines[0].toStdString();

    // A longer notice (a deep home folder) is cut; it never widens the window.
    const int minimumWidth = form->minimumSizeHint().width();
    form->ShowStatusNotice(Controls(*form).StatusNotice()->text().repeated(10));
    EXPECT_EQ(form->minimumSizeHint().width(), minimumWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsAtStart,
    ::testing::Values(StartCase{"NoFile", [] {}, QString(), 100},
                      StartCase{"ReadableFile", [] { WriteIni({"[Form]", "ScrollBuffer=300"}); }, QString(), 300},
                      StartCase{"Folder", [] { QDir().mkpath(IniPath() + "/inner"); },
                                QStringLiteral("it is a folder"), 100}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, JapaneseFontNameRoundTripsInCodePage932)
{
    QFont font = Controls(*form).Memo1()->font();
    font.setFamily(QStringLiteral("ＭＳ ゴシック"));
    Controls(*form).Memo1()->setFont(font);
    form->SaveIniFile();
    // In code page 932 each full-width character takes two bytes, so the name is 82 6C, 82 72, a
    // plain space and four more pairs. The line ends on both sides make sure that this is the
    // whole line.
    EXPECT_TRUE(IniBytes().contains("\r\nFontName=\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e\r\n"));

    // The second window gets the font from the file alone, read by its constructor without a call
    // to LoadIniFile.
    form.reset();
    TWirlexForm again;
    EXPECT_EQ(Controls(again).Memo1()->font().family(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(Controls(again).memIn()->font().family(), QStringLiteral("ＭＳ ゴシック"));
}

}  // namespace
