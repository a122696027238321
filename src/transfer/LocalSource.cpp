/*
 * Reads a file from disk front to back, up to the size it had when opened, and checks and builds
 * the single names used in the receiving folder.
 */
#include <QFile>
#include <QFileInfo>

#include "transfer/LocalFiles.h"

namespace transfer {

struct LocalSource::Impl {
    QFile File;
    QString Name;
    qint64 Size = 0;
};

std::unique_ptr<LocalSource> LocalSource::Open(const QString& path, QString& error)
{
    auto impl = std::make_unique<Impl>();
    impl->File.setFileName(path);
    if (!impl->File.open(QIODevice::ReadOnly)) {
        error = impl->File.errorString();
        return nullptr;
    }
    impl->Name = QFileInfo(path).fileName();
    // Taken once: Read counts down from it, and BlockSender puts it in the YMODEM header and finds
    // the last block by it.
    impl->Size = impl->File.size();
    // std::make_unique could not call the private constructor.
    return std::unique_ptr<LocalSource>(new LocalSource(std::move(impl)));
}

LocalSource::LocalSource(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
LocalSource::~LocalSource() = default;

QString LocalSource::Name() const
{
    return d->Name;
}

qint64 LocalSource::Size() const
{
    return d->Size;
}

std::optional<QByteArray> LocalSource::Read(qint64 max)
{
    // The announced size is what goes out, even if the file grows meanwhile.
    const qint64 left = d->Size - d->File.pos();
    // Empty means the end, which BlockSender answers with EOT; nullopt makes it fail the transfer.
    if (left <= 0)
        return QByteArray();
    // With Size 1000 and max 128, the eighth call asks for the remaining 104 bytes.
    QByteArray bytes(std::min(max, left), Qt::Uninitialized);
    const qint64 n = d->File.read(bytes.data(), bytes.size());
    if (n <= 0)
        return std::nullopt;  // an error, or a file that shrank under us
    bytes.truncate(n);
    return bytes;
}

bool LocalFolder::IsSingleName(const QString& name)
{
    // The backslash is refused on every platform, not only where it separates folders.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString LocalFolder::PartialName(const QString& name, int attempt)
{
    return attempt <= 1 ? name + QStringLiteral(".part") : QStringLiteral("%1.%2.part").arg(name).arg(attempt);
}

}  // namespace transfer
