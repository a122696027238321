/*
 * Builds the modeless settings window in code, fills it from the copy of the values it was given
 * and hands the edited copy back piece by piece through hooks. Construction creates the controls,
 * connects them and then loads the values, so loading already runs the margin handlers. The boxes
 * and radio groups hold pending edits until Apply reads them, while the preview pane itself holds
 * the pending font and colours. Transfer options go from their own dialog straight into the copy.
 * Cancel and reset put nothing in force; that takes Apply, or OK, which runs Apply first.
 */
#include "ui/dialogs/Config.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <algorithm>

#include "platform/ColorNames.h"
#include "serial/CommDefaults.h"
#include "ui/app/Application.h"
#include "ui/dialogs/ConfigIndexTables.h"
#include "ui/app/Dialogs.h"
#include "ui/dialogs/FontColorDialogs.h"
#include "ui/dialogs/TransferOptionsDialog.h"
#include "ui/text/FontFaces.h"
#include "ui/widgets/FormControls.h"
#include "ui/text/IntText.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/text/TermLook.h"
#include "ui/widgets/NamedWidget.h"

namespace {

const QString SamplePhrase = QStringLiteral("ターミナルフォントサンプル");
// The dialog's floor for both buffer sizes: the component's default.
constexpr int MinBufLen = DefaultBufLen;

// The sample text of the preview: the phrase six times in lines of eight characters,
// then an empty line.
QString SampleText()
{
    const QString all = SamplePhrase.repeated(6);
    QStringList lines;
    // The phrase has 13 characters, so six of them make 78: nine full lines and a last one of six,
    // as mid() stops at the end of the text.
    for (int i = 0; i < all.size(); i += 8)
        lines << all.mid(i, 8);
    // The empty string makes join() end the last sample line with a break, and the break added
    // after it closes an empty line. Text appended later therefore starts on a line of its own.
    lines << QString();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Converts a buffer-size box (EConvertError when it holds no integer); below MinBufLen
// the user is told and MinBufLen is used instead.
int BufferSize(QWidget* parent, const QLineEdit* edit)
{
    // Converted before the comparison, so text that is no integer leaves by exception and the
    // message below is not shown for it.
    const int size = TextToInt(edit->text());
    if (size >= MinBufLen)
        return size;
    // The box keeps the number the user typed, since just the returned value is raised. Another
    // Apply with the same text tells the user again.
    ShowMessageBox(parent, TMessageKind::Plain, QStringLiteral("注意"),
                   QStringLiteral("送受信バッファサイズは強制的に%1以上になります").arg(MinBufLen));
    return MinBufLen;
}

}  // namespace

// Qt::Dialog makes this a window of its own although it has a parent. The hooks are stored before
// the body runs because CreateControls already looks at one of them, and FormCreate comes last
// because it needs both the controls and their connections.
TConfigForm::TConfigForm(QWidget* owner, const TConfigValues& current, TConfigTarget target)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FValues(current), FTarget(std::move(target))
{
    setObjectName(QStringLiteral("ConfigForm"));
    CreateControls();
    Wire();
    FormCreate(this);
}

void TConfigForm::CreateControls()
{
    setWindowTitle(QStringLiteral("Wirlex 設定"));
    setFixedSize(490, 331);
    setFont(DesignFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, ColorToRGB(clBtnFace));
    setPalette(face);
    // Qt's default tab order follows the order of construction, so moving these calls, or the
    // lines inside them, also changes how Tab walks through the dialog.
    CreateLineGroups();
    CreateTerminalGroup();
    CreateButtons();
    // Must follow CreateButtons, which creates the menu this adds its item to.
    CreateRemotePortsButton();
    FontDialog = new TFontDialog(this);
    FontDialog->setObjectName(QStringLiteral("FontDialog"));
    ColorDialog = new TColorDialog(this);
    ColorDialog->setObjectName(QStringLiteral("ColorDialog"));
}

namespace {

// Places a box on the row that both number groups share, so only the left edge differs. The
// accessible name is longer than the caption because 送信 and 受信 each appear in two groups and would
// not tell the boxes apart.
TLabeledEdit* NumberEdit(const char* name, const QString& caption, const QString& accessible, QWidget* parent,
                         int left, const QString& text)
{
    auto* edit = Named(new TLabeledEdit(caption, parent), name);
    edit->setGeometry(left, 21, 58, 22);
    edit->setText(text);
    edit->setAccessibleName(accessible);
    return edit;
}

// Sets no range, so the control's own limits apply; they have to admit negative values, as reset
// puts -4 into two of these boxes.
TStepOnlySpinEdit* MarginEdit(const char* name, const QString& hint, const QString& accessible, QWidget* parent,
                              int left, int top)
{
    auto* edit = Named(new TStepOnlySpinEdit(parent), name);
    edit->setGeometry(left, top, 41, 23);
    edit->setValue(0);
    edit->setToolTip(hint);
    edit->setAccessibleName(accessible);
    return edit;
}

}  // namespace

void TConfigForm::CreateLineGroups()
{
    // The order of the captions is tied to ConfigIndexTables.h: FormCreate picks an item by the
    // index found there, and ApplyLineSettings turns the item's index back into a setting. Adding
    // or moving a caption here needs the same change in the tables. This holds for the two groups
    // below as well.
    rgBitLength = Named(new TRadioGroup(QStringLiteral("　ビット長　"), {"7bit", "8bit", "9bit"}, 3, this), "rgBitLength");
    rgBitLength->setGeometry(8, 8, 226, 41);
    // The choice made here, 8bit, stays visible when FormCreate finds no index for the current
    // setting.
    rgBitLength->SetItemIndex(1);
    rgStopBits = Named(new TRadioGroup(QStringLiteral("　ストップビット　"), {"1bit", "1.5bit", "2bit"}, 3, this), "rgStopBits");
    rgStopBits->setGeometry(8, 54, 226, 41);
    rgStopBits->SetItemIndex(0);
    rgFlowControl = Named(new TRadioGroup(QStringLiteral("　フロー制御　"),
                                          {QStringLiteral("なし"), "RTS/DTS", "DTR/DSR", "XON/XOFF"}, 2, this),
                          "rgFlowControl");
    rgFlowControl->setGeometry(8, 102, 226, 65);
    rgFlowControl->SetItemIndex(0);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("　バッファサイズ　"), this), "GroupBox1");
    GroupBox1->setGeometry(8, 177, 226, 52);
    // The hint text is kept, but hints are not switched on for this group.
    GroupBox1->setProperty("Hint", QStringLiteral("バッファサイズは%1以上にしてください").arg(MinBufLen));
    leSendBufSize = NumberEdit("leSendBufSize", QStringLiteral("送信"), QStringLiteral("送信バッファサイズ"), GroupBox1, 48, QString::number(DefaultBufLen));
    leRecvBufSize = NumberEdit("leRecvBufSize", QStringLiteral("受信"), QStringLiteral("受信バッファサイズ"), GroupBox1, 152, QString::number(DefaultBufLen));

    GroupBox2 = Named(new QGroupBox(QStringLiteral("　タイムアウト[ms]　"), this), "GroupBox2");
    GroupBox2->setGeometry(8, 237, 226, 52);
    // Receive stands on the left here, the reverse of the buffer group above, so the left edges
    // cannot be copied from one group to the other.
    leRecvTimeout = NumberEdit("leRecvTimeout", QStringLiteral("受信"), QStringLiteral("受信タイムアウト[ms]"), GroupBox2, 48, QString::number(DefaultTimeOut));
    leSendTimeout = NumberEdit("leSendTimeout", QStringLiteral("送信"), QStringLiteral("送信タイムアウト[ms]"), GroupBox2, 152, QString::number(DefaultTimeOut));
}

void TConfigForm::CreateTerminalGroup()
{
    GroupBox4 = Named(new QGroupBox(QStringLiteral("　ターミナル設定　"), this), "GroupBox4");
    GroupBox4->setGeometry(240, 8, 241, 281);
    seTopMargin = MarginEdit("seTopMargin", QStringLiteral("上余白を指定します"), QStringLiteral("上余白"), GroupBox4, 100, 16);

    // More than a sample: the font and background buttons change this pane directly, and Apply
    // reads the look back from it.
    memTerm = Named(new TReceivePane(GroupBox4), "memTerm");
    memTerm->setGeometry(56, 42, 129, 127);
    QFont sampleFont(StandardTermFontName);
    sampleFont.setPixelSize(13);
    memTerm->setFont(sampleFont);
    memTerm->setPlainText(SampleText());
    memTerm->setAccessibleName(QStringLiteral("ターミナルフォントサンプル"));

    seLeftMargin = MarginEdit("seLeftMargin", QStringLiteral("左余白を指定します"), QStringLiteral("左余白"), GroupBox4, 8, 94);
    seRightMargin = MarginEdit("seRightMargin", QStringLiteral("右余白を指定します"), QStringLiteral("右余白"), GroupBox4, 192, 94);
    seBottomMargin = MarginEdit("seBottomMargin", QStringLiteral("下余白を指定します"), QStringLiteral("下余白"), GroupBox4, 100, 176);

    btnTermFont = Named(new QPushButton(QStringLiteral("フォント"), GroupBox4), "btnTermFont");
    btnTermFont->setGeometry(14, 208, 73, 25);
    btnTermBGColor = Named(new QPushButton(QStringLiteral("背景色"), GroupBox4), "btnTermBGColor");
    btnTermBGColor->setGeometry(155, 208, 73, 25);

    Label1 = Named(new QLabel(QStringLiteral("画面スクロールバッファ"), GroupBox4), "Label1");
    Label1->move(16, 252);
    seDisplayBufSize = Named(new TClampingSpinEdit(GroupBox4), "seDisplayBufSize");
    seDisplayBufSize->setGeometry(152, 248, 73, 23);
    // The tooltip below quotes these two limits, so they have to change together. The 100 set next
    // lasts until FormCreate loads the current size.
    seDisplayBufSize->setRange(50, 1000);
    seDisplayBufSize->setValue(100);
    seDisplayBufSize->setToolTip(QStringLiteral("画面バッファサイズです。50～1000まで選択できます"));
    // The box has no accessible name of its own; the buddy link lets assistive tools name it by
    // this label.
    Label1->setBuddy(seDisplayBufSize);

    // In the one free strip of the group, under the font buttons and above the
    // scroll-back box: two boxes side by side, each just as wide as its caption.
    chbShowTimestamps = Named(new QCheckBox(QStringLiteral("受信時刻を表示"), GroupBox4), "chbShowTimestamps");
    chbShowTimestamps->setGeometry(14, 233, 109, 16);
    chbHoldView = Named(new QCheckBox(QStringLiteral("表示位置を保持"), GroupBox4), "chbHoldView");
    chbHoldView->setGeometry(124, 233, 109, 15);
    chbHoldView->setToolTip(QStringLiteral("スクロールして読んでいる間や選択中は、受信しても表示位置と選択を動かしません"));
}

void TConfigForm::CreateButtons()
{
    // Shared by the whole button row: 75 wide at one height. The name goes in as the object name
    // and the dialog becomes the parent, so no button needs deleting.
    auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = Named(new QPushButton(caption, this), name);
        b->setGeometry(left, 296, 75, 25);
        b->setAutoDefault(false);  // Enter and Escape do nothing by themselves
        return b;
    };
    btnCfgReset = button("btnCfgReset", QStringLiteral("標準に戻す"), 8);
    btnOK = button("btnOK", QStringLiteral("OK"), 240);
    btnApply = button("btnApply", QStringLiteral("適用"), 323);
    btnCancel = button("btnCancel", QStringLiteral("キャンセル"), 406);

    chkAutoReconnect = Named(new QCheckBox(QStringLiteral("自動再接続"), this), "chkAutoReconnect");
    chkAutoReconnect->setGeometry(92, 300, 142, 17);
    chkAutoReconnect->setToolTip(QStringLiteral("接続中の機器が外れたとき、同じCOM番号に機器が戻ると同じ設定で接続し直します"));
    // Just as wide as its caption, so that the transfer options' button fits beside it
    // before OK.
    constexpr int RowEnd = 234;
    // The slot runs from 92 to RowEnd (92 + 142 = 234), 6 pixels before OK at 240. A caption
    // needing 80 pixels leaves right() at 171, as QRect counts the last pixel inside; the next
    // button then starts at 175 and is 59 wide, ending at RowEnd.
    chkAutoReconnect->setFixedWidth(std::min(chkAutoReconnect->sizeHint().width(), 142));
    const int buttonLeft = chkAutoReconnect->geometry().right() + 4;
    btnMoreSettings = button("btnMoreSettings", QStringLiteral("その他"), buttonLeft);
    // Replaces the width of 75 the helper gave, so the button fills just what the check box left
    // over.
    btnMoreSettings->setFixedWidth(RowEnd - buttonLeft);
    btnMoreSettings->setToolTip(QStringLiteral("ファイル転送とリモートポートの設定"));
    // setMenu() does not take ownership, so the button is made the menu's parent and destroys it.
    // A button with a menu opens it when pressed, which is why Wire connects the actions and not
    // this button.
    popMoreSettings = Named(new QMenu(btnMoreSettings), "popMoreSettings");
    btnMoreSettings->setMenu(popMoreSettings);
    actTransferOptions = popMoreSettings->addAction(QStringLiteral("転送..."));
    actTransferOptions->setObjectName(QStringLiteral("actTransferOptions"));
    actTransferOptions->setToolTip(QStringLiteral("ファイル転送の設定(1Kブロック、送信の待ち時間)"));
}

// The second item of the button row's menu: the remote ports' editor, when the window
// gives one.
void TConfigForm::CreateRemotePortsButton()
{
    actRemotePorts = popMoreSettings->addAction(QStringLiteral("リモートポート..."));
    actRemotePorts->setObjectName(QStringLiteral("actRemotePorts"));
    actRemotePorts->setToolTip(QStringLiteral("ネットワーク越しのシリアルポート (RFC 2217 / TCP) を COM 番号で登録します"));
    // An empty std::function converts to false. Calling one would throw std::bad_function_call, so
    // the item is disabled when the hook is unset and cannot trigger the call below.
    actRemotePorts->setEnabled(static_cast<bool>(FTarget.EditRemotePorts));
    connect(actRemotePorts, &QAction::triggered, this, Guard([this](bool) { FTarget.EditRemotePorts(this); }));
}

void TConfigForm::Wire()
{
    // Each lambda drops the signal's argument and passes the control as Sender, which lets the
    // handlers also be called directly, as btnOKClick does with btnApplyClick.
    connect(btnOK, &QPushButton::clicked, this, Guard([this](bool) { btnOKClick(btnOK); }));
    connect(btnCancel, &QPushButton::clicked, this, Guard([this](bool) { btnCancelClick(btnCancel); }));
    connect(btnApply, &QPushButton::clicked, this, Guard([this](bool) { btnApplyClick(btnApply); }));
    connect(btnTermFont, &QPushButton::clicked, this, Guard([this](bool) { btnTermFontClick(btnTermFont); }));
    connect(btnTermBGColor, &QPushButton::clicked, this, Guard([this](bool) { btnTermBGColorClick(btnTermBGColor); }));
    connect(btnCfgReset, &QPushButton::clicked, this, Guard([this](bool) { btnCfgResetClick(btnCfgReset); }));
    connect(actTransferOptions, &QAction::triggered, this, Guard([this](bool) { actTransferOptionsClick(actTransferOptions); }));
    // Only the margins are followed while they change, because the preview shows them. The other
    // boxes, the check boxes and the radio groups are read when Apply runs.
    connect(seTopMargin, &QSpinBox::valueChanged, this, Guard([this](int) { seTopMarginChange(seTopMargin); }));
    connect(seLeftMargin, &QSpinBox::valueChanged, this, Guard([this](int) { seLeftMarginChange(seLeftMargin); }));
    connect(seRightMargin, &QSpinBox::valueChanged, this, Guard([this](int) { seRightMarginChange(seRightMargin); }));
    connect(seBottomMargin, &QSpinBox::valueChanged, this, Guard([this](int) { seBottomMarginChange(seBottomMargin); }));
}

void TConfigForm::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and must not move a dialog the user has placed. With the owner's frame at (100, 100)
    // sized 800 x 600 the centre is (499, 399); less this dialog's own (244, 165), it goes to
    // (255, 234).
    if (QWidget* owner = parentWidget(); owner && !event->spontaneous())
        move(owner->frameGeometry().center() - rect().center());
    QWidget::showEvent(event);
}

void TConfigForm::FormCreate(QObject*)
{
    // Only digits can be typed into the four number boxes; an emptied box is still
    // possible and is reported when applied.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(leSendBufSize), static_cast<QLineEdit*>(leRecvBufSize),
                            static_cast<QLineEdit*>(leRecvTimeout), static_cast<QLineEdit*>(leSendTimeout)})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));

    // Hands the preview the look in force, in place of the starting font CreateTerminalGroup gave
    // it.
    SetTermLook(memTerm, FValues.Look, true);

    const TWindowSettings& settings = FValues.Window;
    seTopMargin->setValue(settings.TermTopMargin);
    seBottomMargin->setValue(settings.TermBottomMargin);
    seLeftMargin->setValue(settings.TermLeftMargin);
    seRightMargin->setValue(settings.TermRightMargin);
    seDisplayBufSize->setValue(settings.DisplayBufSize);
    chbShowTimestamps->setChecked(settings.ShowTimestamps);
    chbHoldView->setChecked(settings.HoldView);
    // A spin box emits valueChanged only when its value differs. Margins that are all 0 equal the
    // starting values and emit nothing, so the preview is set explicitly.
    SetMargin();

    // Adds 78 characters without a break after the short lines, so the sample also has a line far
    // longer than eight characters.
    memTerm->setPlainText(memTerm->toPlainText() + SamplePhrase.repeated(6));

    const TLineSettings& line = FValues.Line;
    // A negative index means the setting matches none of the choices. The group then keeps its
    // initial choice, and that visible choice is what Apply reads. Stop bits and flow control work
    // the same way.
    if (const int index = CharSizeIndex(line.CharSize); index >= 0)
        rgBitLength->SetItemIndex(index);
    if (const int index = StopBitIndex(line.StopBit); index >= 0)
        rgStopBits->SetItemIndex(index);
    if (const int index = FlowCtrlIndex(line.FlowCtrl); index >= 0)
        rgFlowControl->SetItemIndex(index);

    // Shown as stored, even below MinBufLen; the floor is enforced when Apply reads the boxes.
    leSendBufSize->setText(QString::number(line.BufLenTrans));
    leRecvBufSize->setText(QString::number(line.BufLenReceive));
    leSendTimeout->setText(QString::number(line.TimeOutTrans));
    leRecvTimeout->setText(QString::number(line.TimeOutReceive));
    chkAutoReconnect->setChecked(settings.AutoReconnect);
}

void TConfigForm::btnCancelClick(QObject*)
{
    // Calls no hook and undoes nothing: what an earlier Apply put in force stays so.
    close();
}

// Hands back step by step with no rollback: a failing box (not a number) or a step the
// target refuses (a value a live port will not take) stops here and leaves the earlier
// steps in force.
void TConfigForm::btnApplyClick(QObject*)
{
    // First, because the number boxes can raise: a bad number then stops Apply before the look or
    // the window settings are touched.
    ApplyLineSettings();

    FValues.Look = TermLookOf(memTerm);
    FTarget.ApplyTermLook(FValues.Look);

    // A reference into the copy, so the hook receives the whole structure, including the transfer
    // options that no control of this dialog holds.
    TWindowSettings& settings = FValues.Window;
    settings.DisplayBufSize = seDisplayBufSize->value();
    settings.TermTopMargin = seTopMargin->value();
    settings.TermBottomMargin = seBottomMargin->value();
    settings.TermLeftMargin = seLeftMargin->value();
    settings.TermRightMargin = seRightMargin->value();
    settings.ShowTimestamps = chbShowTimestamps->isChecked();
    settings.HoldView = chbHoldView->isChecked();
    settings.AutoReconnect = chkAutoReconnect->isChecked();
    FTarget.ApplySettings(settings);
}

// Each box is read just before its setting is handed back, so a box that holds no
// number stops Apply after the settings above it. A radio group without a choice
// leaves its setting as it is.
void TConfigForm::ApplyLineSettings()
{
    TLineSettings& line = FValues.Line;
    // Every call passes the whole structure and names the one field that is new. Fields further
    // down still hold their former values at that moment, so a hook should act on the named field
    // alone.
    auto put = [this, &line](TLineSetting which) { FTarget.ApplyLineSetting(line, which); };

    // The table function writes into the field and reports whether the index had a value; on
    // false, nothing is sent.
    if (CharSizeOfIndex(rgBitLength->ItemIndex(), line.CharSize))
        put(TLineSetting::CharSize);
    if (StopBitOfIndex(rgStopBits->ItemIndex(), line.StopBit))
        put(TLineSetting::StopBit);
    if (FlowCtrlOfIndex(rgFlowControl->ItemIndex(), line.FlowCtrl))
        put(TLineSetting::FlowCtrl);

    line.BufLenTrans = BufferSize(this, leSendBufSize);
    put(TLineSetting::BufLenTrans);
    line.BufLenReceive = BufferSize(this, leRecvBufSize);
    put(TLineSetting::BufLenReceive);

    // The time-outs have no floor here, so 0 is passed on as typed. An empty box raises, and by
    // then the line settings above are already in force.
    line.TimeOutReceive = TextToInt(leRecvTimeout->text());
    put(TLineSetting::TimeOutReceive);
    line.TimeOutTrans = TextToInt(leSendTimeout->text());
    put(TLineSetting::TimeOutTrans);
}

void TConfigForm::btnOKClick(QObject* Sender)
{
    btnApplyClick(Sender);
    // Reached only when Apply returned normally; an exception leaves the dialog open with the
    // user's input in it.
    close();
}

void TConfigForm::btnTermFontClick(QObject*)
{
    // Loaded from the preview on each click, so the dialog starts from the pending look and not
    // from what an earlier, cancelled run left in it.
    FontDialog->Font = memTerm->font();
    FontDialog->FontColor = FontColor(memTerm);
    if (!FontDialog->Execute(this))
        return;
    memTerm->setFont(FontDialog->Font);
    SetFontColor(memTerm, FontDialog->FontColor);
}

void TConfigForm::btnTermBGColorClick(QObject*)
{
    if (ColorDialog->Execute(this))
        SetBackColor(memTerm, ColorDialog->Color);
}

// One changed side is enough to send all four, since the pane takes its margins in a single call.
void TConfigForm::seTopMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seLeftMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seRightMarginChange(QObject*) { SetMargin(); }
void TConfigForm::seBottomMarginChange(QObject*) { SetMargin(); }

void TConfigForm::SetMargin()
{
    // The arguments go left, top, right, bottom, unlike the order the boxes are loaded and saved
    // in. Values pass unchanged, signs included: reset uses 4 for left and top and -4 for right
    // and bottom.
    memTerm->SetFormattingMargins(seLeftMargin->value(), seTopMargin->value(), seRightMargin->value(),
                                  seBottomMargin->value());
    // repaint() draws at once, where update() would wait for the event loop, so each step of a
    // spin box is visible.
    memTerm->repaint();
}

// Changes the controls and the preview alone; the standard values come into force with Apply or
// OK. The auto-reconnect box and the transfer options keep their state.
void TConfigForm::btnCfgResetClick(QObject*)
{
    rgBitLength->SetItemIndex(1);
    rgStopBits->SetItemIndex(0);
    rgFlowControl->SetItemIndex(0);
    leSendBufSize->setText(QString::number(DefaultBufLen));
    leRecvBufSize->setText(QString::number(DefaultBufLen));
    leRecvTimeout->setText(QString::number(DefaultTimeOut));
    leSendTimeout->setText(QString::number(DefaultTimeOut));
    seTopMargin->setValue(4);
    seBottomMargin->setValue(-4);
    seLeftMargin->setValue(4);
    seRightMargin->setValue(-4);
    QFont font = memTerm->font();
    font.setFamily(StandardTermFontName);
    // A point size replaces a pixel size in QFont. Working on a copy of the pane's font keeps its
    // other attributes.
    font.setPointSize(10);
    memTerm->setFont(font);
    SetFontColor(memTerm, clBlack);
    SetBackColor(memTerm, clWhite);
    seDisplayBufSize->setValue(200);
    chbShowTimestamps->setChecked(false);
    chbHoldView->setChecked(false);
    SetMargin();
}

void TConfigForm::actTransferOptionsClick(QObject*)
{
    TTransferOptionsDialog dialog(this, FValues.Window);
    // On acceptance only the dialog's copy changes. The options reach the target as part of the
    // window settings on the next Apply, and cancelling there leaves the copy untouched.
    if (ShowModal(&dialog) == QDialog::Accepted)
        FValues.Window = dialog.Options(FValues.Window);
}
