// Transfer files in memory for the engine tests: a source that can be told to fail, and a
// folder that keeps partial and final files apart and refuses anything but a single name.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "transfer/LocalFiles.h"
#include "transfer/TransferFiles.h"

// Keeps transfer files in memory so engine tests need no disk. A source hands out its bytes from a
// moving read position and can fail at a chosen offset. A folder's Create opens an entry in
// Partial, the sink's Write appends to it, and Commit moves it to Files. Sinks work through a
// reference to their folder, so the folder must outlive them.
class MemorySource : public transfer::TransferSource {
public:
    MemorySource(QString name, QByteArray data, qint64 failAt = -1)
        : FName(std::move(name)), FData(std::move(data)), FFailAt(failAt)
    {
    }
    QString Name() const override { return FName; }
    qint64 Size() const override { return FData.size(); }
    std::optional<QByteArray> Read(qint64 max) override
    {
        // The requested range counts, not the bytes left. With FFailAt at 20000, a read of 4096
        // from 16384 reaches 20480 and fails. FPos stays put, so the same request fails again.
        if (FFailAt >= 0 && FPos + max > FFailAt)
            return std::nullopt;
        // At the end of the data this gives an empty array, which keeps a normal end apart from
        // the nullopt of a failure.
        const QByteArray part = FData.mid(FPos, max);
        FPos += part.size();
        return part;
    }

private:
    QString FName;
    QByteArray FData;
    qint64 FFailAt;
    qint64 FPos = 0;
};

class MemoryFolder : public transfer::TransferFolder {
public:
    std::map<QString, QByteArray> Files;    // final names
    std::map<QString, QByteArray> Partial;  // partial names
    QStringList Created;                    // every name Create was asked for
    bool FailWrites = false;

    bool Exists(const QString& name) override { return Files.count(name) || Partial.count(name); }

    std::unique_ptr<transfer::TransferSink> Create(const QString& name, QString& error) override
    {
        Created.append(name);
        EXPECT_TRUE(transfer::LocalFolder::IsSingleName(name)) << name.toStdString();
        // EXPECT_TRUE records a failure but does not leave the function, so the refusal needs its
        // own check.
        if (!transfer::LocalFolder::IsSingleName(name)) {
            error = QStringLiteral("not a single name");
            return nullptr;
        }
        const QString partial = transfer::LocalFolder::PartialName(name, 1);
        // The lookup alone inserts an empty entry, so a file of zero bytes can still be committed.
        Partial[partial];
        return std::make_unique<Sink>(*this, name, partial);
    }

private:
    class Sink : public transfer::TransferSink {
    public:
        Sink(MemoryFolder& folder, QString name, QString partial)
            : FFolder(folder), FName(std::move(name)), FPartial(std::move(partial))
        {
        }
        bool Write(const QByteArray& bytes) override
        {
            if (FFolder.FailWrites)
                return false;
            FFolder.Partial[FPartial].append(bytes);
            return true;
        }
        CommitResult Commit(bool replace) override
        {
            // Returns before anything changes, so Commit can be called again with replace set.
            if (FFolder.Files.count(FName) && !replace)
                return CommitResult::NameTaken;
            FFolder.Files[FName] = FFolder.Partial[FPartial];
            FFolder.Partial.erase(FPartial);
            return CommitResult::Done;
        }
        void Abandon() override {}
        QString PartialName() const override { return FPartial; }

    private:
        MemoryFolder& FFolder;
        QString FName;
        QString FPartial;
    };
};
