// The warnings of wirlex.platform while an instance lives, from any thread. One at a
// time: it takes Qt's message handler and gives the previous one back when it goes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

class PlatformWarnings {
public:
    PlatformWarnings() { FPrevious = qInstallMessageHandler(&PlatformWarnings::Record); }
    ~PlatformWarnings()
    {
        qInstallMessageHandler(FPrevious);
        std::lock_guard lock(Mutex());
        Recorded().clear();
    }
    PlatformWarnings(const PlatformWarnings&) = delete;
    PlatformWarnings& operator=(const PlatformWarnings&) = delete;

    // How many warnings read exactly `message`.
    int Count(const QString& message) const
    {
        std::lock_guard lock(Mutex());
        return int(Recorded().count(message));
    }
    // Every warning so far, in order.
    QStringList All() const
    {
        std::lock_guard lock(Mutex());
        return Recorded();
    }
    // How many warnings contain `part`.
    int CountContaining(const QString& part) const
    {
        std::lock_guard lock(Mutex());
        return int(Recorded().filter(part).size());
    }

private:
    static QStringList& Recorded()
    {
        static QStringList messages;
        return messages;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && context.category && QByteArray(context.category) == "wirlex.platform") {
            std::lock_guard lock(Mutex());
            Recorded() << message;
        }
    }
    QtMessageHandler FPrevious = nullptr;
};
