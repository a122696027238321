// The main window's controls, its start-up and its close. The other concerns of the
// window live in the Wirlex*.cpp files named in Wirlex.h.
#include "ui/mainwindow/Wirlex.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>

#include "platform/CodePage932.h"
#include "ui/app/Application.h"
#include "ui/text/BinaryDigits.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/text/FontFaces.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/widgets/ShrinkingRow.h"
#include "ui/mainwindow/HelpAbout.h"
#include "ui/mainwindow/CodeFields.h"
#include "ui/mainwindow/FreeText.h"
#include "ui/mainwindow/RepeatSender.h"
#include "ui/mainwindow/SendList.h"
#include "ui/mainwindow/SendTimer.h"
#include "ui/mainwindow/StatusPanel.h"
#include "ui/mainwindow/TransferControl.h"
#include "ui/mainwindow/WirlexIcons.h"
#include "ui/widgets/NamedWidget.h"


namespace {

// The design width of the tool bar's combo boxes.
constexpr int ToolBarBoxWidth = 80;

QWidget* MakePanel(QWidget* parent, const char* name)
{
    return MakeNamed<QWidget>(parent, name);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = MakeNamed<QLabel>(parent, name);
    label->setText(caption);
    label->adjustSize();
    label->move(left, top);
    return label;
}

void MakeBlue(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setFont(DesignFont());
    label->adjustSize();
}

QToolButton* MakeToolButton(QToolBar* bar, const char* name, const QString& caption, const QString& hint, const QIcon& icon)
{
    auto* button = MakeNamed<QToolButton>(bar, name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(button);
    return button;
}

void AddDivider(QToolBar* bar, const char* name, int width)
{
    auto* divider = MakeNamed<QWidget>(bar, name);
    divider->setFixedWidth(width);
    bar->addWidget(divider);
}

// 56 pixels by design, widened where this platform's frame and font need more room for
// eight binary digits.
int CodeFieldWidth()
{
    return std::max(56, QFontMetrics(DesignFont()).horizontalAdvance(QStringLiteral("00000000")) + 12);
}

// 64 pixels by design, widened so a cell shows eight binary digits whole in the grid's
// own font, with room for the cell's padding and its editor's frame.
int SendColumnWidth(const QWidget* grid)
{
    return std::max(64, grid->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 16);
}

// 80 pixels by design, widened until the widest item and the drop-down arrow fit; where
// the tool bar is short of room, narrow enough to show three fifths of that item, so
// the buttons after the boxes stay in sight. Measured in the box's present font.
TShrinkingRow::TWidths ToolBarBoxWidths(const QComboBox& box)
{
    int text = 0;
    for (int i = 0; i < box.count(); ++i)
        text = std::max(text, box.fontMetrics().horizontalAdvance(box.itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    auto widthFor = [&](int textWidth) {
        return box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(textWidth, box.fontMetrics().height()), &box).width() + 4;
    };
    const int preferred = std::max(ToolBarBoxWidth, widthFor(text));
    return {preferred, std::min(preferred, widthFor(text * 3 / 5))};
}

QLineEdit* MakeCodeField(QWidget* parent, const char* name, int top, int maxLength, const QString& hint,
                         const QString& accessibleName, QLabel* buddy)
{
    auto* edit = MakeNamed<QLineEdit>(parent, name);
    edit->setGeometry(40, top, CodeFieldWidth(), 22);
    edit->setMaxLength(maxLength);
    edit->setToolTip(hint);
    edit->setFont(DesignFont());
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setAccessibleName(accessibleName);
    buddy->setBuddy(edit);
    return edit;
}

QPushButton* MakeQueueButton(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* button = MakeNamed<QPushButton>(parent, name);
    button->setFixedSize(82, 25);
    button->setText(caption);
    button->setToolTip(hint);
    return button;
}

TReceivePane* MakePane(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* pane = MakeNamed<TReceivePane>(parent, name);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The shared pane menu opens from the pane menu's own wiring.
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    pane->setAccessibleName(accessibleName);
    return pane;
}

TCodePane* MakeCodePane(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* pane = MakeNamed<TCodePane>(parent, name);
    // The shared pane menu opens from the pane menu's own wiring.
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    pane->setAccessibleName(accessibleName);
    return pane;
}

QAction* MakeAction(QObject* parent, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

// The application's hints go to the window that routed them last; a named type, so a
// window going away can tell whether the route is still its own.
struct THintRoute {
    TWirlexForm* Form;
    void operator()(QString& HintStr, bool& CanShow, const THintInfo& HintInfo) const
    {
        Form->DoShowHint(HintStr, CanShow, HintInfo);
    }
};

}  // namespace

TWirlexForm::TWirlexForm(QWidget* parent)
    : QMainWindow(parent), FStatusTexts(new TStatusTexts(this)), StatusThrottle(FStatusTexts->Throttle())
{
    CreateControls();
    FConnection = new TConnection({.tbtnConnect = tbtnConnect,
                                   .tbtnDisconnect = tbtnDisconnect,
                                   .tbtnQuit = tbtnQuit,
                                   .cbxBaudRate = cbxBaudRate,
                                   .cbxPort = cbxPort,
                                   .cbxParity = cbxParity,
                                   .btnSendQueue = btnSendQueue,
                                   .btnSendSeq = btnSendSeq,
                                   .memIn = memIn,
                                   .tbtnTransfer = tbtnTransfer},
                                  StatusThrottle, ConnectionHooks(), this, RemoteAwareDriver());
    ComPort = &FConnection->Port();
    WireRemotePorts();
    WireConnection();
    CreateReceiveParts();
    FCodeFields = new TCodeFields({edChr, edBin, edDec, edHex, seSendIntVal}, [this] { FSendList->AddQueue(); }, this);
    FSendList = new TSendList({sgSendData, btnAddQueue, btnDelQueue, btnDelAllQueue, edChr, edBin, edDec, edHex}, this);
    FRepeatSender = new TRepeatSender({btnSendSeq, btnSendQueue, seSendIntVal, chkConfirmVZL6, sgSendData, tmSend},
                                      *ComPort, FCounters, StatusThrottle, this);
    FFreeText = new TFreeText({memIn, rbSelSeq, rbSelEnter, btnClearTransMemo}, *ComPort, FCounters, StatusThrottle, this);
    CreateTransferPart();
    FHelpAbout = new THelpAbout(*this, {tbtnAbout, showHelp, showVersion}, [this] {
        QString version;
        GetVersionInfo(3, version);
        return version;
    });
    // The creation handler is an event handler: what leaves it (a colour in the settings
    // file that is no colour) goes to the default error report, and the window opens
    // with what was loaded before it, instead of ending the program.
    try {
        FormCreate(this);
    } catch (...) {
        ShowCurrentException();
    }
    // Centred on the desktop at the size the settings gave; the frame, once the window
    // manager gives one, is fitted around the same centre (see OuterSize.h).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

TWirlexForm::~TWirlexForm()
{
    // The hint route captures this window; a later window routes its own.
    if (TApplication* app = TApplication::Instance()) {
        const THintRoute* route = app->OnShowHint.target<THintRoute>();
        if (route && route->Form == this)
            app->OnShowHint = nullptr;
    }
    // A transfer lets go of the port first; the port closes before the widgets its
    // handlers show things in go.
    delete FTransferControl;
    FTransferControl = nullptr;
    delete FConnection;
    FConnection = nullptr;
    ComPort = nullptr;
}

// ---------------------------------------------------------------------------------------
// Controls

void TWirlexForm::CreateControls()
{
    InstallFontSubstitutes();
    setObjectName(QStringLiteral("WirlexForm"));
    setWindowTitle(QStringLiteral("Wirlex"));
    setFont(DesignFont());
    resize(701, 746);
    ImageList16 = MakeImageList16();
    ImageList22 = MakeImageList22();

    CreateMenus();
    CreateMainToolBar();

    auto* central = MakePanel(this, "CentralPanel");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateInputArea(central));
    layout->addWidget(CreateReceiveArea(central), 1);
    setCentralWidget(central);

    CreateStatusBar();

    tmSend = new TSendTimer(this);
    tmSend->setObjectName(QStringLiteral("tmSend"));
    tmSend->SetInterval(400);
}

void TWirlexForm::CreateMenus()
{
    popHelp = MakeNamed<QMenu>(this, "popHelp");
    showHelp = MakeAction(popHelp, "showHelp", QStringLiteral("ヘルプを表示(&H)"));
    showHelp->setIcon(ImageList16[8]);
    showVersion = MakeAction(popHelp, "showVersion", QStringLiteral("バージョン情報(&V)"));
    popHelp->addAction(showHelp);
    popHelp->addAction(showVersion);

    popMenu = MakeNamed<QMenu>(this, "popMenu");
    struct Item {
        QAction** action;
        const char* name;
        const char* caption;
        int icon;
        QKeySequence shortcut;
    };
    const Item items[] = {
        {&popMenuCopy, "popMenuCopy", "コピー(&C)", 1, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {&popMenuPaste, "popMenuPaste", "ペースト(&P)", 2, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {&popMenuCut, "popMenuCut", "切り取り(&X)", 0, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {&popMenuSelectAll, "popMenuSelectAll", "全て選択(&A)", -1, QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const Item& item : items) {
        QAction* action = MakeAction(popMenu, item.name, QString::fromUtf8(item.caption));
        if (item.icon >= 0)
            action->setIcon(ImageList16[item.icon]);
        action->setShortcut(item.shortcut);
        // Live only while the focus is in a pane: the panes add these actions.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        popMenu->addAction(action);
        *item.action = action;
    }
    N1 = popMenu->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    popMenuSave = MakeAction(popMenu, "popMenuSave", QStringLiteral("データログ保存(&S)"));
    popMenuSave->setIcon(ImageList16[9]);
    popMenu->addAction(popMenuSave);
}

void TWirlexForm::CreateMainToolBar()
{
    ToolBar1 = MakeNamed<QToolBar>(this, "ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(22, 22));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setContentsMargins(4, 0, 0, 0);
    ToolBar1->setMinimumHeight(44);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    tbtnConnect = MakeToolButton(ToolBar1, "tbtnConnect", QStringLiteral("接続"), QStringLiteral("ポートに接続します"), ImageList22[0]);
    tbtnDisconnect = MakeToolButton(ToolBar1, "tbtnDisconnect", QStringLiteral("切断"), QStringLiteral("ポートを切断します"), ImageList22[1]);
    tbtnDisconnect->setEnabled(false);
    AddDivider(ToolBar1, "ToolButton3", 8);

    // The boxes give up width before any button would go into the bar's overflow menu.
    auto* lineSettings = new TShrinkingRow(ToolBar1, 1, 4, 36,
                                           [](const QWidget& box) { return ToolBarBoxWidths(static_cast<const QComboBox&>(box)); });
    lineSettings->setObjectName(QStringLiteral("Panel6"));
    Panel6 = lineSettings;

    cbxBaudRate = MakeNamed<QComboBox>(Panel6, "cbxBaudRate");
    cbxBaudRate->setEditable(true);
    cbxBaudRate->setCompleter(nullptr);
    cbxBaudRate->setInsertPolicy(QComboBox::NoInsert);
    cbxBaudRate->addItems({QStringLiteral("ボーレート"), "2400", "4800", "9600", "14400", "19200", "38400", "50000", "57600",
                           "115200", "200000", "230400", "460800", "500000", "625000", "800000", "921600", "1000000",
                           "1250000"});
    cbxBaudRate->setCurrentIndex(0);
    cbxBaudRate->setAccessibleName(QStringLiteral("ボーレート"));

    cbxPort = MakeNamed<TComComboBox>(Panel6, "cbxPort");
    cbxPort->SetOffText(QStringLiteral("COM接続"));
    cbxPort->setCurrentIndex(-1);
    cbxPort->setAccessibleName(QStringLiteral("COMポート"));

    cbxParity = MakeNamed<QComboBox>(Panel6, "cbxParity");
    cbxParity->addItems({QStringLiteral("パリティ"), QStringLiteral("なし/None"), QStringLiteral("偶数/Even"), QStringLiteral("奇数/Odd")});
    cbxParity->setCurrentIndex(0);
    cbxParity->setAccessibleName(QStringLiteral("パリティ"));

    for (QComboBox* box : {static_cast<QComboBox*>(cbxBaudRate), static_cast<QComboBox*>(cbxPort), cbxParity})
        lineSettings->Add(box);
    ToolBar1->addWidget(Panel6);
    AddDivider(ToolBar1, "ToolButton1", 8);

    tbtnConfig = MakeToolButton(ToolBar1, "tbtnConfig", QStringLiteral("設定"), QStringLiteral("設定ウィンドウを表示します"), ImageList22[3]);
    tbtnAbout = MakeToolButton(ToolBar1, "tbtnAbout", QStringLiteral("ヘルプ"), QStringLiteral("ヘルプを表示します"), ImageList22[2]);
    tbtnAbout->setMenu(popHelp);
    tbtnAbout->setPopupMode(QToolButton::MenuButtonPopup);
    tbtnQuit = MakeToolButton(ToolBar1, "tbtnQuit", QStringLiteral("終了"), QStringLiteral("ポートを切断して、プログラムを終了します"),
                              ImageList22[4]);
    for (QToolButton* button : {tbtnConnect, tbtnDisconnect, tbtnConfig, tbtnAbout, tbtnQuit})
        button->setMinimumHeight(36);
}

QWidget* TWirlexForm::CreateInputArea(QWidget* parent)
{
    Panel7 = MakePanel(parent, "Panel7");
    Panel7->setFixedHeight(232);
    auto* layout = new QHBoxLayout(Panel7);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateInputPanel(Panel7), 1);
    layout->addWidget(CreateButtonColumn(Panel7));
    return Panel7;
}

// Panel1: the code fields beside the send list, the send mode beside the free text.
// Fixed parts keep their design positions; the grid and the free-text area stretch.
QWidget* TWirlexForm::CreateInputPanel(QWidget* parent)
{
    Panel1 = MakePanel(parent, "Panel1");
    Panel1->setToolTip(QStringLiteral("ポート接続後に入力可能となります"));

    auto* codeBlock = MakePanel(Panel1, "CodeBlock");
    codeBlock->setFixedSize(44 + CodeFieldWidth(), 144);
    Label6 = MakeLabel(codeBlock, "Label6", QStringLiteral("コード入力"), 6, 6);
    MakeBlue(Label6);
    Label1 = MakeLabel(codeBlock, "Label1", QStringLiteral("CHR"), 8, 29);
    Label2 = MakeLabel(codeBlock, "Label2", QStringLiteral("BIN"), 8, 52);
    Label3 = MakeLabel(codeBlock, "Label3", QStringLiteral("DEC"), 8, 75);
    Label4 = MakeLabel(codeBlock, "Label4", QStringLiteral("HEX"), 8, 98);
    edChr = MakeCodeField(codeBlock, "edChr", 26, 1, QStringLiteral("2進数入力エリア（1キャラクタ）"), QStringLiteral("CHR"), Label1);
    edBin = MakeCodeField(codeBlock, "edBin", 49, 8, QStringLiteral("2進数入力エリア（8bit）"), QStringLiteral("BIN"), Label2);
    edDec = MakeCodeField(codeBlock, "edDec", 72, 3, QStringLiteral("10進数入力エリア(255まで)"), QStringLiteral("DEC"), Label3);
    edHex = MakeCodeField(codeBlock, "edHex", 95, 2, QStringLiteral("16進数入力エリア（FFまで）"), QStringLiteral("HEX"), Label4);
    chkConfirmVZL6 = MakeNamed<QCheckBox>(codeBlock, "chkConfirmVZL6");
    chkConfirmVZL6->setText(QStringLiteral("Sync VZL6"));
    chkConfirmVZL6->setGeometry(8, 122, 89, 17);

    CreateSendGrid();

    auto* modeBlock = MakePanel(Panel1, "ModeBlock");
    modeBlock->setFixedSize(112, 88);
    Label5 = MakeLabel(modeBlock, "Label5", QStringLiteral("文字列入力"), 6, 8);
    MakeBlue(Label5);
    rbSelSeq = MakeNamed<QRadioButton>(modeBlock, "rbSelSeq");
    rbSelSeq->setText(QStringLiteral("逐次送信"));
    rbSelSeq->setToolTip(QStringLiteral("入力ごとに送信します"));
    rbSelSeq->setGeometry(10, 36, 98, 17);
    rbSelSeq->setChecked(true);
    rbSelEnter = MakeNamed<QRadioButton>(modeBlock, "rbSelEnter");
    rbSelEnter->setText(QStringLiteral("ENTERで送信"));
    rbSelEnter->setToolTip(QStringLiteral("ENTERで一括送信します"));
    rbSelEnter->setGeometry(10, 56, 98, 17);

    memIn = MakeNamed<QPlainTextEdit>(Panel1, "memIn");
    memIn->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memIn->setToolTip(QStringLiteral("送信データ入力エリア"));
    memIn->setAccessibleName(QStringLiteral("送信データ入力エリア"));
    memIn->setFont(DesignFont());
    // Tab moves the focus, as in any single form field; it is no character to send.
    memIn->setTabChangesFocus(true);
    memIn->setFixedHeight(78);
    memIn->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 8, 0);
    top->setSpacing(0);
    top->addWidget(codeBlock, 0, Qt::AlignTop);
    auto* gridColumn = new QVBoxLayout;
    gridColumn->setContentsMargins(0, 2, 0, 0);
    gridColumn->addWidget(sgSendData);
    gridColumn->addStretch();
    top->addLayout(gridColumn, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 8, 0);
    bottom->setSpacing(0);
    bottom->addWidget(modeBlock, 0, Qt::AlignTop);
    auto* memoColumn = new QVBoxLayout;
    memoColumn->setContentsMargins(0, 2, 0, 0);
    memoColumn->addWidget(memIn);
    memoColumn->addStretch();
    bottom->addLayout(memoColumn, 1);

    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addLayout(bottom);
    layout->addStretch();
    return Panel1;
}

// The send list: row 0 numbers the entries and is fixed; rows 1 to 4 hold each entry's
// CHR, BIN, DEC and HEX.
void TWirlexForm::CreateSendGrid()
{
    sgSendData = MakeNamed<QTableWidget>(Panel1, "sgSendData");
    sgSendData->setRowCount(5);
    sgSendData->setColumnCount(8);
    sgSendData->horizontalHeader()->hide();
    sgSendData->verticalHeader()->hide();
    sgSendData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgSendData->verticalHeader()->setDefaultSectionSize(22);
    sgSendData->horizontalHeader()->setDefaultSectionSize(SendColumnWidth(sgSendData));
    sgSendData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgSendData->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sgSendData->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sgSendData->setSelectionBehavior(QAbstractItemView::SelectItems);
    sgSendData->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed);
    sgSendData->setTabKeyNavigation(true);
    sgSendData->setAccessibleName(QStringLiteral("送信リスト"));
    sgSendData->setFixedHeight(138);
    sgSendData->setMinimumWidth(100);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 8; ++col)
            sgSendData->setItem(row, col, new QTableWidgetItem);
    MarkFixedRow(sgSendData);
}

// Panel8: the list and repeat buttons, the interval and the free-text clear button, one
// above the other at their design distances.
QWidget* TWirlexForm::CreateButtonColumn(QWidget* parent)
{
    Panel8 = MakePanel(parent, "Panel8");
    btnAddQueue = MakeQueueButton(Panel8, "btnAddQueue", QStringLiteral("追加"), QStringLiteral("リストに文字を追加します"));
    btnDelQueue = MakeQueueButton(Panel8, "btnDelQueue", QStringLiteral("削除"), QStringLiteral("リスト末尾の文字を削除します"));
    btnDelAllQueue = MakeQueueButton(Panel8, "btnDelAllQueue", QStringLiteral("全削除"), QStringLiteral("リストから全ての文字を削除します"));
    btnSendSeq = MakeQueueButton(Panel8, "btnSendSeq", QStringLiteral("個別に送信"), QStringLiteral("1文字ごとに送信します"));
    btnSendSeq->setEnabled(false);
    btnSendQueue = MakeQueueButton(Panel8, "btnSendQueue", QStringLiteral("一括送信"), QStringLiteral("文字列をまとめて送信します"));
    btnSendQueue->setEnabled(false);
    Label8 = MakeNamed<QLabel>(Panel8, "Label8");
    Label8->setText(QStringLiteral("出力間隔[ms]"));
    seSendIntVal = MakeNamed<QSpinBox>(Panel8, "seSendIntVal");
    seSendIntVal->setFixedSize(82, 23);
    seSendIntVal->setRange(0, 60000);
    seSendIntVal->setValue(0);
    seSendIntVal->setToolTip(QStringLiteral("0のとき繰り返し出力しません"));
    seSendIntVal->setAccessibleName(QStringLiteral("出力間隔[ms]"));
    Label8->setBuddy(seSendIntVal);
    btnClearTransMemo = MakeQueueButton(Panel8, "btnClearTransMemo", QStringLiteral("削除"), QStringLiteral("入力エリアの文字列を削除します"));

    auto* column = new QVBoxLayout(Panel8);
    column->setContentsMargins(2, 2, 3, 0);
    column->setSpacing(2);
    for (QWidget* button : {btnAddQueue, btnDelQueue, btnDelAllQueue, btnSendSeq, btnSendQueue})
        column->addWidget(button);
    column->addSpacing(5);
    column->addWidget(Label8);
    column->addWidget(seSendIntVal);
    column->addSpacing(11);
    column->addWidget(btnClearTransMemo);
    column->addStretch();
    return Panel8;
}

// Panel5: the text pane with its tool bar, the splitter, and the code pane with its
// mode box. Hints show here only on the tool bar's items.
QWidget* TWirlexForm::CreateReceiveArea(QWidget* parent)
{
    Panel5 = MakePanel(parent, "Panel5");
    Splitter1 = MakeNamed<QSplitter>(Panel5, "Splitter1");
    Splitter1->setOrientation(Qt::Horizontal);
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);

    Panel4 = MakePanel(Splitter1, "Panel4");
    ToolBar3 = MakeNamed<QToolBar>(Panel4, "ToolBar3");
    ToolBar3->setIconSize(QSize(16, 16));
    ToolBar3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar3->setFixedHeight(25);
    ToolBar3->setContentsMargins(8, 0, 0, 0);
    tbOutClear = MakeToolButton(ToolBar3, "tbOutClear", QStringLiteral("クリア"), QStringLiteral("受信エリアの文字を全て削除します"),
                                ImageList16[3]);
    tbOutClear->setMinimumWidth(57);
    AddDivider(ToolBar3, "ToolButton9", 8);
    chbShowASCII = MakeNamed<QCheckBox>(ToolBar3, "chbShowASCII");
    chbShowASCII->setText(QStringLiteral("表示する"));
    chbShowASCII->setToolTip(QStringLiteral("受信エリアを表示します"));
    chbShowASCII->setChecked(true);
    ToolBar3->addWidget(chbShowASCII);
    chbInsEnter = MakeNamed<QCheckBox>(ToolBar3, "chbInsEnter");
    chbInsEnter->setText(QStringLiteral("改行で区切る"));
    chbInsEnter->setToolTip(QStringLiteral("断続的な入力の区切りに改行を入れます"));
    chbInsEnter->setChecked(false);
    ToolBar3->addWidget(chbInsEnter);
    AddDivider(ToolBar3, "ToolButton2", 8);
    // The main tool bar is full at the window's usual width; this one has room after
    // the described items.
    tbtnTransfer = MakeToolButton(ToolBar3, "tbtnTransfer", QStringLiteral("転送"),
                                  QStringLiteral("ファイルを送信・受信します (Alt+T)"), WirlexIcon(TWirlexIcon::Transfer, 16));
    tbtnTransfer->setEnabled(false);
    Memo1 = MakePane(Panel4, "Memo1", QStringLiteral("受信テキスト"));
    auto* textColumn = new QVBoxLayout(Panel4);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    textColumn->addWidget(ToolBar3);
    textColumn->addWidget(Memo1, 1);

    Panel3 = MakePanel(Splitter1, "Panel3");
    Panel2 = MakePanel(Panel3, "Panel2");
    Panel2->setFixedHeight(25);
    Label7 = MakeLabel(Panel2, "Label7", QStringLiteral("表示"), 8, 6);
    cbxShowCode = MakeNamed<QComboBox>(Panel2, "cbxShowCode");
    cbxShowCode->setEditable(true);
    cbxShowCode->setInsertPolicy(QComboBox::NoInsert);
    cbxShowCode->addItems({QStringLiteral("OFF"), QStringLiteral("BIN"), QStringLiteral("HEX"), QStringLiteral("DEC")});
    cbxShowCode->setCurrentIndex(0);
    cbxShowCode->setAccessibleName(QStringLiteral("表示"));
    // The box has a hint text, but hints are off in the receive area.
    cbxShowCode->setAccessibleDescription(QStringLiteral("2進数、または16進数を表示します"));
    Label7->setBuddy(cbxShowCode);
    auto* modeRow = new QHBoxLayout(Panel2);
    modeRow->setContentsMargins(8, 1, 4, 1);
    modeRow->setSpacing(8);
    modeRow->addWidget(Label7);
    modeRow->addWidget(cbxShowCode, 1);
    Memo2 = MakeCodePane(Panel3, "Memo2", QStringLiteral("受信コード"));
    Memo2->setFont(DesignFont());
    auto* codeColumn = new QVBoxLayout(Panel3);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(0);
    codeColumn->addWidget(Panel2);
    codeColumn->addWidget(Memo2, 1);

    // The pane menu's shortcuts are live while the focus is in either pane.
    for (QWidget* pane : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2)})
        pane->addActions({popMenuCopy, popMenuPaste, popMenuCut, popMenuSelectAll});

    Splitter1->addWidget(Panel4);
    Splitter1->addWidget(Panel3);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({545, 144});
    auto* layout = new QHBoxLayout(Panel5);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);
    return Panel5;
}

void TWirlexForm::CreateStatusBar()
{
    StatusBar = MakeNamed<QStatusBar>(this, "StatusBar");
    setStatusBar(StatusBar);
    // The port state grows with its text (it changes seldom, so the bar may be laid out
    // again); the counters keep their width, as they change with every burst.
    const char* names[3] = {"StatusPanel0", "StatusPanel1", "StatusPanel2"};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new TStatusPanel(StatusBar, names[i], 120, i == 0 ? TStatusPanel::GrowsWithText : TStatusPanel::FixedWidth);
        StatusBar->addWidget(StatusPanels[i]);
    }
    // Takes the room the panels leave and no more: a long notice is cut, never widens
    // the window.
    StatusNotice = MakeNamed<QLabel>(StatusBar, "StatusNotice");
    StatusNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    StatusNotice->setFixedHeight(StatusPanels[0]->height());
    StatusBar->addPermanentWidget(StatusNotice, 1);
    FStatusTexts->Attach(StatusPanels, StatusNotice);
}

void TWirlexForm::AddQueue() { FSendList->AddQueue(); }

void TWirlexForm::StopRepeat() { FRepeatSender->StopRepeat(); }

bool TWirlexForm::Repeating() const { return FRepeatSender->Repeating(); }

void TWirlexForm::DoShowHint(QString& HintStr, bool& CanShow, const THintInfo& HintInfo)
{
    FSendList->DoShowHint(HintStr, CanShow, HintInfo);
}

// ---------------------------------------------------------------------------------------
// Start-up and close

void TWirlexForm::FormCreate(QObject* Sender)
{
    GetSystemFontMetric();
    // Qt paints every widget off screen already; the panes need no switch for it.
    SetStatusText(0, QStringLiteral("Port is closed."));
    ShowCodeOfChrField();
    LoadIniFile();
    cbxPortnameChange(Sender);
    cbxBaudRateChange(Sender);
    cbxParityChange(Sender);
    cbxShowCodeChange(Sender);
    FCounters.ClearReceived();
    FCounters.ClearTransmitted();
    SetStatusText(1, QStringLiteral("RX: 0"));
    SetStatusText(2, QStringLiteral("TX: 0"));
    if (TApplication* app = TApplication::Instance())
        app->OnShowHint = THintRoute{this};
}

// Brings BIN, DEC and HEX in step with the CHR field (empty at start, so code 0).
void TWirlexForm::ShowCodeOfChrField()
{
    const QString chr = edChr->text();
    const int code = chr.isEmpty() ? 0 : CodePage932::CharByte(chr);
    edBin->setText(IntToBin(code, 8));
    edDec->setText(QString::number(code));
    edHex->setText(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
}

void TWirlexForm::FormClose(QObject*)
{
    FConnection->StopWaitingForPort();
    FTransferControl->EndForPort(QStringLiteral("ウィンドウを閉じます"));
    ComPort->Close();
}

// The window takes the face of the desktop's menu font at 9 points; every control
// without a font of its own follows.
void TWirlexForm::GetSystemFontMetric()
{
    QFont menuFont = QApplication::font("QMenu");
    if (menuFont.family().isEmpty())
        menuFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont windowFont = font();
    windowFont.setFamily(menuFont.family());
    windowFont.setPointSize(9);
    setFont(windowFont);
    // Labels placed by position keep the size of their old font otherwise.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->parentWidget() && !label->parentWidget()->layout())
            label->adjustSize();
}

void TWirlexForm::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    event->accept();
}

void TWirlexForm::wheelEvent(QWheelEvent* event)
{
    // Only the vertical wheel steps values; the window keeps every notification.
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta != 0)
        FCodeFields->WMMousewheel(delta);
}
