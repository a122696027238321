// Sends one file's bytes as they are, in order, with optional pacing for devices
// without flow control: a pause after each line end and after each byte. A pause counts
// from the moment the bytes before it have left the port (OutputDrained), so the device
// gets the gap it needs however deep the port's queues are.
//
// It hands out a piece at a time and waits for OutputDrained() before the next, so a
// large file never piles up in memory or in the port's queue. It answers nothing to
// what arrives and sends nothing of its own on a cancel.
#pragma once

#include <memory>

#include "transfer/TransferEngine.h"
#include "transfer/TransferFiles.h"

namespace transfer {

struct RawPacing {
    int LineEndDelayMs = 0;  // after each line end: LF, CR LF, or a CR alone
    int ByteDelayMs = 0;     // after each byte
};

class RawSender : public TransferEngine {
public:
    // Most bytes in one piece when nothing is paced.
    static constexpr qint64 PieceBytes = 16 * 1024;

    RawSender(std::unique_ptr<TransferSource> source, RawPacing pacing);

    void Start(qint64 now) override;
    void OutputDrained(qint64 now) override;
    bool WaitsForDrain() const override { return true; }
    // The pacing for the bytes not yet handed out.
    void SetPacing(RawPacing pacing) { FPacing = pacing; }

protected:
    void OnBytes(QByteArrayView bytes, qint64 now) override;
    void OnTick(qint64 now) override;
    bool TellsPeerOnFailure() const override { return false; }

private:
    // Sends the next piece if its time has come; finishes at the end of the file.
    void SendNext(qint64 now);
    // Fills the look-ahead so that a piece can be cut; false when the read failed.
    bool FillAhead();
    // How many bytes of the look-ahead the next piece takes, and the pause after it.
    qsizetype PieceLength(int& pauseMs) const;

    std::unique_ptr<TransferSource> FSource;
    RawPacing FPacing;
    QByteArray FAhead;
    bool FAtEnd = false;
    bool FWaitingForDrain = false;
    int FPauseMs = 0;
    qint64 FNotBefore = 0;
};

}  // namespace transfer
