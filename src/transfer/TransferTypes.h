// What a file transfer reports: why it ended, how far it got, and the events a caller
// turns into a progress display. Plain values, no threads.
#pragma once

#include <QString>
#include <QtGlobal>

namespace transfer {

// Why a transfer failed. None while it runs and after it succeeded.
enum class TransferCause {
    None,
    UserCancelled,   // Cancel() on our side
    PeerCancelled,   // the other side sent CAN CAN
    NoAnswer,        // nothing arrived within the silence limit
    Unanswered,      // every repeat of a block or of a request (MaxRetries) went unanswered
    TooManyRetries,  // one block (Block) was refused or unanswered too often
    OutOfSequence,   // the other side skipped blocks; the data cannot be trusted
    ReadFailed,      // a file to send could not be read
    WriteFailed,     // a received file could not be created, written or finished
    FileExists,      // a received file's name is taken and replacing was not allowed
    Incomplete,      // the other side ended a file before the size it announced
    PortClosed,      // the port refused our bytes (closed, or its device went away)
};

// A short English name of the cause for logs and test output.
const char* CauseName(TransferCause cause);

struct TransferProgress {
    QString FileName;    // the file under way (the name written, for a receiver)
    int FileIndex = 0;   // 1 for the first file of a batch; 0 before any
    qint64 Bytes = 0;    // of this file: sent (handed to the line) or written
    qint64 Total = -1;   // of this file; -1 when the protocol does not tell (XMODEM receive)
    int Blocks = 0;      // blocks acknowledged (sent) or accepted (received), this file
    int Retries = 0;     // blocks repeated, NAKs sent, time-outs: the whole transfer
};

struct TransferEvent {
    enum class Kind {
        FileStarted,   // Progress names the new file
        Progress,      // after every block
        NameReplaced,  // the peer's name was refused; Name is the name used, Detail why
        FileDone,      // a file arrived whole (Name) or was sent whole
        Done,          // the whole transfer succeeded
        Failed,        // ended; Cause and (for block causes) Block tell why
    };
    Kind What = Kind::Progress;
    QString Name;
    QString Detail;  // NameReplaced: the refused name as it came (control bytes escaped) and why
    TransferCause Cause = TransferCause::None;
    int Block = 0;   // the block number (1 for the first data block) a failure is about
    // FileDone and Done of a sender: every data block was acknowledged, but the far
    // side never answered the end (EOT, or YMODEM's empty block 0). Many receivers
    // leave without that last answer; the file arrived all the same.
    bool EndUnanswered = false;
};

// Timing of the block protocols. The defaults are the customary ones; tests shrink them.
struct TransferTiming {
    // How long a receiver waits for a block before it asks again; a sender waits half
    // as long again for an answer before it repeats its block.
    qint64 RetryMs = 10000;
    // How long a receiver waits between its start requests ('C' or NAK).
    qint64 StartRetryMs = 3000;
    // Repeats of one block (or of one request) before the transfer gives up.
    int MaxRetries = 10;
    // Nothing at all from the other side for this long ends the transfer (NoAnswer).
    qint64 SilenceLimitMs = 60000;
    // After a damaged block a receiver waits until the line has been quiet this long
    // before it asks again, so the rest of a damaged block is not taken for a new one.
    qint64 PurgeQuietMs = 1000;
    // How long a sender waits for the answer to its end (EOT, the empty block 0) once
    // every data block was acknowledged. Silence then is taken as a receiver that left
    // without answering: the transfer succeeds, and the end is not sent again, as it
    // would reach whatever reads the line next.
    qint64 EndAnswerWaitMs = 3000;
    // A pause before each answer and each block sent in reply (see
    // TransferEngine::SetTurnaround): some senders and receivers clear their input
    // right after they write, and lose an answer that comes back faster.
    qint64 TurnaroundMs = 0;
};

}  // namespace transfer
