#include "daily_stats.h"

#include "folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString DailyStatsPath(const QString &dataDir, const QDate &date)
{
    return dataDir + QLatin1String("/log/") + date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(".txt");
}

QString LogFolderPath(const QString &dataDir)
{
    return dataDir + QLatin1String("/log");
}

bool MakeLogFolder(const QString &dataDir, LogFolderCreation folders)
{
    const QDir dir(dataDir);
    if (folders == LogFolderCreation::WithParents)
        return CreateFolderPath(dir.filePath(QStringLiteral("log")));
    return dir.exists(QStringLiteral("log")) || dir.mkdir(QStringLiteral("log"));
}

bool AppendDailyStats(const QString &dataDir, const QDate &date, const QString &pending, LogFolderCreation folders)
{
    const QString path = DailyStatsPath(dataDir, date);
    if (!QFileInfo::exists(path)) {
        if (!MakeLogFolder(dataDir, folders))
            return false;
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        create.close();
        if (create.error() != QFileDevice::NoError)
            return false;
    }

    QFile file(path);
    // Unbuffered: the text goes to the file in one write call, and a failure
    // shows up here rather than in a later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const qint64 sizeBefore = file.size();
    const QByteArray bytes = pending.toUtf8();
    const qint64 written = bytes.isEmpty() ? 0 : file.write(bytes);
    bool ok = written == bytes.size();
    if (ok)
        ok = file.flush();
    if (!ok)
        file.resize(sizeBefore); // the whole text is written again next time
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}
