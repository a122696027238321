// The settings dialog on its own, with no main window: what Apply hands back, in which
// order, and where it stops when a live port refuses a value. The port is a real
// component on the scripted driver, which refuses what each case asks it to.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "support/ScriptedCommDriver.h"
#include "ui/app/LineSettings.h"
#include "ui/dialogs/Config.h"
#include "ui/widgets/FormControls.h"

namespace {

// Every step of Apply, in the order the dialog must hand them back.
const std::vector<std::string> kAllSteps = {"CharSize",       "StopBit",      "FlowCtrl", "BufLenTrans", "BufLenReceive",
                                            "TimeOutReceive", "TimeOutTrans", "Look",     "Settings"};

std::string StepName(TLineSetting which)
{
    return kAllSteps[size_t(which)];
}

// The edited value of each line setting as the port reports it.
int ValueOf(const TLineSettings& s, TLineSetting which)
{
    switch (which) {
    case TLineSetting::CharSize: return s.CharSize;
    case TLineSetting::StopBit: return s.StopBit;
    case TLineSetting::FlowCtrl: return s.FlowCtrl;
    case TLineSetting::BufLenTrans: return s.BufLenTrans;
    case TLineSetting::BufLenReceive: return s.BufLenReceive;
    case TLineSetting::TimeOutReceive: return s.TimeOutReceive;
    case TLineSetting::TimeOutTrans: return s.TimeOutTrans;
    }
    return -1;
}

const TLineSettings kEdited{7, csb2, cfcXonXoff, 4096, 5000, 1234, 4321};

struct RefusalCase {
    const char* name;
    std::function<void(ScriptedCommDriver&)> refuse;  // empty: the port takes everything
    size_t refusedStep;                               // index in kAllSteps; kAllSteps.size() for none
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const RefusalCase kRefusals[] = {
    {"NothingRefused", {}, kAllSteps.size()},
    {"CharSize", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& dcb) { return dcb.ByteSize == 7; }); }, 0},
    {"StopBit", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& dcb) { return dcb.StopBits == TWOSTOPBITS; }); }, 1},
    {"FlowCtrl", [](ScriptedCommDriver& d) { d.RefuseState([](const CommDcb& dcb) { return (dcb.Flags & DcbOutX) != 0; }); }, 2},
    {"BufferSizes", [](ScriptedCommDriver& d) { d.RefuseSetupComm(true); }, 3},
    {"Timeouts", [](ScriptedCommDriver& d) { d.RefuseTimeouts(true); }, 5},
};

class ConfigHandBack : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override
    {
        ClearMessageBoxes();
        port.SetPortNo(3);
        port.Open();
        before = LineSettingsOf(port);
        // Every edited value differs from what the port holds.
        for (int i = 0; i <= int(TLineSetting::TimeOutTrans); ++i)
            ASSERT_NE(ValueOf(before, TLineSetting(i)), ValueOf(kEdited, TLineSetting(i))) << StepName(TLineSetting(i));

        TConfigTarget target;
        target.ApplyLineSetting = [this](const TLineSettings& edited, TLineSetting which) {
            handedBack.push_back(StepName(which));
            PutLineSetting(port, edited, which);
        };
        target.ApplyTermLook = [this](const TTermLook&) { handedBack.push_back("Look"); };
        target.ApplySettings = [this](const TWindowSettings&) { handedBack.push_back("Settings"); };
        owner.show();
        dialog = new TConfigForm(&owner, TConfigValues{before, TTermLook{}, TWindowSettings{}}, std::move(target));
        dialog->show();
    }

    void TearDown() override
    {
        port.Close();
        ClearMessageBoxes();
    }

    // Every box and group edited to kEdited, as the user does.
    void EditEverything()
    {
        QTest::mouseClick(dialog->rgBitLength->Button(0), Qt::LeftButton);
        QTest::mouseClick(dialog->rgStopBits->Button(2), Qt::LeftButton);
        QTest::mouseClick(dialog->rgFlowControl->Button(3), Qt::LeftButton);
        dialog->leSendBufSize->setText(QString::number(kEdited.BufLenTrans));
        dialog->leRecvBufSize->setText(QString::number(kEdited.BufLenReceive));
        dialog->leRecvTimeout->setText(QString::number(kEdited.TimeOutReceive));
        dialog->leSendTimeout->setText(QString::number(kEdited.TimeOutTrans));
    }

    std::shared_ptr<ScriptedCommDriver> driver = std::make_shared<ScriptedCommDriver>();
    TCommX port{nullptr, driver};
    TLineSettings before;
    QWidget owner;
    TConfigForm* dialog = nullptr;  // a child of owner
    std::vector<std::string> handedBack;
};

TEST_P(ConfigHandBack, OkHandsBackInOrderAndStopsWhereThePortRefuses)
{
    const RefusalCase& c = GetParam();
    EditEverything();
    if (c.refuse)
        c.refuse(*driver);
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);

    const bool refused = c.refusedStep < kAllSteps.size();
    const size_t reached = refused ? c.refusedStep + 1 : kAllSteps.size();
    EXPECT_EQ(handedBack, std::vector<std::string>(kAllSteps.begin(), kAllSteps.begin() + reached));

    // The steps before the refusal are in force on the live port; those after it never ran.
    const TLineSettings now = LineSettingsOf(port);
    for (int i = 0; i <= int(TLineSetting::TimeOutTrans); ++i) {
        const auto which = TLineSetting(i);
        if (size_t(i) < c.refusedStep) {
            EXPECT_EQ(ValueOf(now, which), ValueOf(kEdited, which)) << StepName(which);
        } else if (size_t(i) > c.refusedStep) {
            EXPECT_EQ(ValueOf(now, which), ValueOf(before, which)) << StepName(which);
        }
    }

    // A refusal goes to the default error report and the dialog stays open for another try.
    EXPECT_EQ(dialog->isVisible(), refused);
    ASSERT_EQ(RecordedMessageBoxes().size(), refused ? 1u : 0u);
    if (refused) {
        EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, ConfigHandBack, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
