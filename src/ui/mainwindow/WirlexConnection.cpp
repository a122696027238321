// The connection's place in the window: what TConnection (Connection.h) gets from the
// window's other concerns, the auto-reconnect setting's key in the settings file, and the
// settings button, which opens the settings window.
#include "ui/mainwindow/Wirlex.h"

#include <QToolButton>

#include "platform/ProfileFile.h"
#include "ui/app/Application.h"
#include "ui/mainwindow/TransferControl.h"

namespace {

const QString AutoReconnectSection = QStringLiteral("Serial");
const QString AutoReconnectKey = QStringLiteral("AutoReconnect");

}  // namespace

// Each hook captures this window and looks up its state when called, so the returned set must not
// be used after the window is gone. FlushCapture leaves a running capture going, while StopCapture
// ends it and updates the menu.
TConnectionHooks TWirlexForm::ConnectionHooks()
{
    TConnectionHooks hooks;
    hooks.AutoReconnect = [this] { return FSettings.AutoReconnect; };
    hooks.Repeating = [this] { return Repeating(); };
    hooks.StopRepeat = [this] { StopRepeat(); };
    hooks.FlushCapture = [this] { FlushCapture(); };
    hooks.StopCapture = [this] { StopCapture(); };
    hooks.SaveSettings = [this] { SaveIniFile(); };
    hooks.CloseWindow = [this] { close(); };
    hooks.ShowNotice = [this](const QString& text) { ShowStatusNotice(text); };
    hooks.EndTransfer = [this](const QString& why) {
        // Tested at each call, not when the hooks are built, so a missing transfer control makes
        // this hook do nothing.
        if (FTransferControl)
            FTransferControl->EndForPort(why);
    };
    hooks.PortPresent = [this](int portNo) { return PortPresent(portNo); };
    return hooks;
}

void TWirlexForm::WireConnection()
{
    connect(tbtnConfig, &QToolButton::clicked, this, Guard([this](bool) { tbtnConfigClick(tbtnConfig); }));
}

void TWirlexForm::tbtnConfigClick(QObject*)
{
    OpenConfigDialog();
}

void TWirlexForm::LoadAutoReconnect(const ProfileFile& ini)
{
    FSettings.AutoReconnect = ini.ReadBool(AutoReconnectSection, AutoReconnectKey, false);
}

void TWirlexForm::SaveAutoReconnect(ProfileFile& ini)
{
    // A default that differs from an empty string, so a key present with no value still counts as
    // present.
    const QString absent = QStringLiteral("\x01");
    // The key is written when the setting is on or the file already has it. Off with no key leaves
    // the file untouched; off with an earlier true overwrites it, since skipping the write would
    // bring the setting back on at the next load.
    if (FSettings.AutoReconnect || ini.ReadString(AutoReconnectSection, AutoReconnectKey, absent) != absent)
        ini.WriteBool(AutoReconnectSection, AutoReconnectKey, FSettings.AutoReconnect);
}
