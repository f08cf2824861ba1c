/*
 * Builds the paths of the daily statistics files and appends pending text to them. A missing file
 * is first created empty, after making the log folder as far as the creation mode allows. The text
 * then goes in with one unbuffered write; a short write or a failed flush cuts the file back to
 * its earlier size, and any failure is reported with the path and the reason.
 */
#include "daily_stats.h"

#include "folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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
    // LogOnly uses a single mkdir, which fails when dataDir itself is gone; a log folder that
    // already exists counts as success.
    return QFileInfo(dir.filePath(QStringLiteral("log"))).isDir() || dir.mkdir(QStringLiteral("log"));
}

bool AppendDailyStats(const QString &dataDir, const QDate &date, const QString &pending, LogFolderCreation folders,
                      QString *error)
{
    const QString path = DailyStatsPath(dataDir, date);
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
        return false;
    };
    // The file is created in a step of its own, so even an empty pending text leaves an empty day
    // file behind.
    if (!QFileInfo::exists(path)) {
        if (!MakeLogFolder(dataDir, folders))
            return fail(QStringLiteral("не удалось создать папку"));
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(create.errorString());
        create.close();
        if (create.error() != QFileDevice::NoError)
            return fail(create.errorString());
    }

    QFile file(path);
    // Unbuffered: the text goes to the file in one write call, and a failure
    // shows up here rather than in a later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(file.errorString());
    const qint64 sizeBefore = file.size();
    const QByteArray bytes = pending.toUtf8();
    // An empty text skips the write: written 0 equals size 0, so only the flush and the close
    // decide the result.
    const qint64 written = bytes.isEmpty() ? 0 : file.write(bytes);
    bool ok = written == bytes.size();
    if (ok)
        ok = file.flush();
    QString reason;
    if (written != bytes.size()) // a disk that filled up may take part of the text without an error
        reason = QStringLiteral("записано %1 байт из %2: %3").arg(std::max<qint64>(written, 0)).arg(bytes.size()).arg(file.errorString());
    else if (!ok)
        reason = file.errorString();
    // Suppose 40 of 100 bytes were taken: cutting the file to sizeBefore removes those 40, so the
    // caller's retry cannot duplicate them.
    if (!ok)
        file.resize(sizeBefore); // the whole text is written again next time
    file.close();
    // A close error after a successful flush still makes the call fail, so the caller keeps its
    // pending text.
    if (ok && file.error() != QFileDevice::NoError) {
        ok = false;
        reason = file.errorString();
    }
    return ok ? true : fail(reason);
}
