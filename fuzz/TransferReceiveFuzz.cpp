// The file transfer receivers fed with whatever a hostile or broken sender may send,
// in pieces, with time passing between them: they never crash, never run on without
// end (every step is bounded), and never write outside the folder they were given.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "transfer/BlockReceiver.h"
#include "transfer/LocalFiles.h"

using namespace transfer;

namespace {

// A folder for the received files inside a root that must hold nothing else.
struct Place {
    QTemporaryDir Root;
    QString Folder() const { return Root.filePath(QStringLiteral("in")); }
};

Place& ThePlace()
{
    static Place place;
    return place;
}

// Everything under the root but the folder itself must be absent; inside the folder
// only plain files (no folders, no links) may appear.
void CheckNothingOutside(const Place& place)
{
    const QStringList top = QDir(place.Root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (top != QStringList{QStringLiteral("in")})
        abort();
    QDirIterator it(place.Folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !info.isFile())
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Place& place = ThePlace();
    QDir(place.Folder()).removeRecursively();
    QDir().mkpath(place.Folder());

    // The first byte picks the protocol and the receiver's choices.
    BlockReceiveOptions options;
    options.Protocol = (data[0] & 1) ? BlockProtocol::Ymodem : BlockProtocol::Xmodem;
    options.Crc = (data[0] & 2) != 0;
    options.XmodemName = QStringLiteral("x.bin");
    options.Timing.TurnaroundMs = (data[0] & 4) ? 2 : 0;
    const auto answer = static_cast<ExistingFileAnswer>((data[0] >> 3) % 3);
    options.OnExistingFile = [answer](const QString&) { return answer; };
    LocalFolder folder(place.Folder());
    BlockReceiver receiver(folder, options);

    // Then pieces: a length byte (up to 255 bytes follow), a time step byte (in units of
    // 64 ms, so every timeout can be reached), the bytes.
    qint64 now = 0;
    receiver.Start(now);
    size_t at = 1;
    int steps = 0;
    while (at + 2 <= size && !receiver.Finished()) {
        const size_t length = std::min<size_t>(data[at], size - at - 2);
        now += qint64(data[at + 1]) * 64;
        at += 2;
        receiver.Tick(now);
        receiver.Receive(QByteArrayView(reinterpret_cast<const char*>(data + at), qsizetype(length)), now);
        receiver.TakeOutput();
        receiver.TakeEvents();
        at += length;
        ++steps;
    }
    // Left alone, a receiver must give up by itself, within a bounded number of steps.
    for (int i = 0; i < 10000 && !receiver.Finished(); ++i) {
        const qint64 next = receiver.NextDeadline();
        if (next < 0)
            abort();  // waiting on nothing: it would hang
        now = std::max(now, next);
        receiver.Tick(now);
        receiver.TakeOutput();
    }
    if (!receiver.Finished())
        abort();
    CheckNothingOutside(place);
    return 0;
}
