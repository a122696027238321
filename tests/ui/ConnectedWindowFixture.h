// A main window connected to a pseudo-terminal device: the test plays the device on
// `device` (COM9) and the window receives through its real port component.
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QToolButton>

#include "WindowFixture.h"
#include "support/PtyDevice.h"
#include "ui/ComComboBox.h"
#include "ui/ReceivePane.h"

class ConnectedWindowTest : public WindowTest {
protected:
    // Made before the window, so the window's port list has COM9.
    PtyDevice device;

    void Connect()
    {
        form->cbxPort->SetPortNo(device.PortNo());
        form->cbxPortnameChange(form->cbxPort);
        form->tbtnConnectClick(form->tbtnConnect);
        ASSERT_TRUE(form->ComPort->IsOpen());
    }

    // One burst: the device sends `bytes` and the window has taken them all; the
    // panes show them (without waiting out a display frame).
    void Receive(const QByteArray& bytes)
    {
        const int expected = ReceiveTotal + int(bytes.size());
        ASSERT_TRUE(device.Send(bytes));
        ASSERT_TRUE(WaitUntil([&] { return ReceiveTotal >= expected; })) << "received " << ReceiveTotal;
        form->Memo1->FlushPending();
        form->Memo2->FlushPending();
    }

    // Selects a code mode as the user does, by picking it in the box.
    void ChooseCodeMode(int index)
    {
        form->cbxShowCode->setCurrentIndex(index);
    }
};
