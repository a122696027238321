// The private state of TCustomCommX, shared by its source files (lifecycle, settings,
// transfer). User-interface thread only, except what lives in CommShared.
#pragma once

#include <memory>
#include <vector>

#include "serial/CommDefaults.h"
#include "serial/CommMessages.h"
#include "serial/CommReceiveThread.h"
#include "serial/CommShared.h"
#include "serial/CommTransThread.h"
#include "serial/CommX.h"
#include "serial/NotificationChannel.h"

struct TCustomCommX::Impl {
    Impl(TCustomCommX* self, std::shared_ptr<CommDriver> driver);

    TCustomCommX* const Self;
    const std::shared_ptr<CommDriver> Driver;
    std::shared_ptr<NotificationChannel> Channel;

    // Settings, kept while the port is closed and applied at Open.
    int PortNo = 1;
    int BitRate = 9600;
    int CharSize = 8;
    TCommParityBits ParityBit = cpbNone;
    TCommStopBits StopBit = csb1;
    TCommFlowCtrls FlowCtrl = cfcRtsCts;
    int TimeOutTrans = DefaultTimeOut;
    int TimeOutReceive = DefaultTimeOut;
    char XonChar = 17;
    char XoffChar = 19;
    int BufLenTrans = DefaultBufLen;
    int BufLenReceive = DefaultBufLen;
    TCommLanguage Language = clJapanese;

    // The driver's line state as Open read it, edited field by field by the settings;
    // every SetState sends all of it.
    CommDcb Dcb;

    // The open port: Shared is set exactly while Handle is valid.
    uint32_t Handle = INVALID_HANDLE_VALUE;
    uint64_t LastSession = 0;
    std::shared_ptr<CommShared> Shared;
    std::unique_ptr<TCommTransThread> TransThread;
    std::unique_ptr<TCommReceiveThread> ReceiveThread;
    // Workers of closed sessions, still finishing; joined when done.
    std::vector<std::unique_ptr<CommWorker>> Retired;

    bool IsOpen() const { return Shared != nullptr; }
    // True while `session` is still the open port's session.
    bool IsCurrent(const std::shared_ptr<CommShared>& session) const { return session && session == Shared; }

    [[noreturn]] void Fail(CommMessage message) const;

    // Setting application; each raises ECommError with its message when refused and
    // does nothing while closed.
    void SendDcb(CommMessage message);
    void ApplyBitRate();
    void ApplyCharSize();
    void ApplyParityBit();
    void ApplyStopBit();
    void ApplyFlowCtrl();
    void ApplyTimeouts();
    void ApplyXonChar();
    void ApplyXoffChar();
    void ApplyBufferSizes();

    void OpenDevice();
    void ApplyAllSettings();
    void StartThreads();
    void StopThreads();
    void JoinFinishedWorkers();
    void JoinAllWorkers();

    // One step of a wait on the user-interface thread: application events, then the
    // channel, then 1 ms of sleep.
    void WaitStep();

    // The handlers of the three notifications.
    void Dispatch(const CommNotification& notification);
    void DoReceive();
    void DoBreak();
    void DoError(int errorState);
    // Collects line errors after a failed read and reports them at once.
    void ReportReadErrors();
};

// 1000 / (rate / 10) + 1 ms; false when the rate is below 10 (no character time).
bool CharTimeFor(int bitRate, int& charTime);
