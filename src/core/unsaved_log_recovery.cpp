/*
 * Saves a run's record log to a recovery file of its own in the log folder under the data folder,
 * and keeps a note file that lists the recovery files the user has not yet been told about. save()
 * fixes the file name once per object, from the time of the first call, rewrites the file whole on
 * each call and adds the name to the note. withdraw() takes that name off the note again.
 * takeUntold() reads the note, removes it and returns the listed files that still exist. Every
 * change to the note reads all its lines through readNote() and rewrites them through writeNote().
 */
#include "unsaved_log_recovery.h"

#include "app_error.h"
#include "log_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace {
// The leading dot means this name never starts with the unsaved- prefix, so takeUntold() can never
// return the note itself.
const QString NoteName = QStringLiteral(".unsaved-pending");
} // namespace

UnsavedLogRecovery::UnsavedLogRecovery(QString dataFolder, LogFolderCreation folders)
    : m_dataFolder(std::move(dataFolder)), m_folders(folders)
{
}

// The literal parts are quoted so that Qt does not read letters such as the d and s of unsaved as
// format fields; the result is a bare name with no folder.
QString UnsavedLogRecovery::fileNameFor(const QDateTime &when)
{
    return when.toString(QStringLiteral("'unsaved-'yyyy-MM-dd-HHmmss'.txt'"));
}

QString UnsavedLogRecovery::logFolder() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("log"));
}

QString UnsavedLogRecovery::notePath() const
{
    return QDir(logFolder()).filePath(NoteName);
}

// Every failure returns through fail, which writes the reason only when the caller passed a
// non-null error.
bool UnsavedLogRecovery::save(const RecordLog &log, const QDateTime &now, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!MakeLogFolder(m_dataFolder, m_folders))
        return fail(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(logFolder())));
    // The name is chosen only while m_path is empty, so later saves replace the same file instead
    // of adding one per call.
    if (m_path.isEmpty()) {
        // Another run (the other edition shares the folder) may have ended in
        // the same second: its file is left alone.
        const QDir folder(logFolder());
        QString name = fileNameFor(now);
        // When unsaved-…-140709.txt exists, the loop tries unsaved-…-140709-2.txt, then -3, and so
        // on; chopped(4) removes the .txt before the suffix is added.
        for (int n = 2; folder.exists(name); ++n)
            name = fileNameFor(now).chopped(4) + QStringLiteral("-%1.txt").arg(n);
        m_path = folder.filePath(name);
    }
    // When writing fails, m_path stays set, so the next call tries the same file again.
    try {
        SaveRecordLogFile(m_path, log);
    } catch (const AppError &failure) {
        return fail(failure.message());
    }
    QStringList names = readNote();
    const QString name = QFileInfo(m_path).fileName();
    // The note is rewritten only when the name is new, so a repeated save costs one read of the
    // note.
    if (!names.contains(name)) {
        names.append(name);
        if (!writeNote(names))
            return fail(QStringLiteral("Не удалось записать %1").arg(QDir::toNativeSeparators(notePath())));
    }
    return true;
}

// Does nothing before the first save. A failure to rewrite the note is ignored, and the recovery
// file is not touched.
void UnsavedLogRecovery::withdraw()
{
    if (m_path.isEmpty())
        return;
    QStringList names = readNote();
    if (names.removeAll(QFileInfo(m_path).fileName()) > 0)
        writeNote(names);
}

// The note is removed before the names are checked, so names dropped below also count as told.
QStringList UnsavedLogRecovery::takeUntold()
{
    const QStringList names = readNote();
    if (names.isEmpty())
        return {};
    QFile::remove(notePath());
    QStringList paths;
    const QDir folder(logFolder());
    for (const QString &name : names) {
        // Only recovery files of this folder: the note is a file anybody may edit.
        if (!name.startsWith(QLatin1String("unsaved-")) || name.contains(QLatin1Char('/')) || !folder.exists(name))
            continue;
        paths.append(folder.filePath(name));
    }
    return paths;
}

// A missing or unreadable note reads as an empty list. Trimming drops CR line ends and blank
// lines; duplicate names are kept as they stand.
QStringList UnsavedLogRecovery::readNote() const
{
    QFile note(notePath());
    if (!note.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray &line : note.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// An empty list removes the note instead of writing an empty file; this counts as success whenever
// no note exists afterwards. Otherwise QSaveFile replaces the note whole on commit(), so a failed
// write leaves the old note in place.
bool UnsavedLogRecovery::writeNote(const QStringList &names) const
{
    if (names.isEmpty())
        return QFile::remove(notePath()) || !QFileInfo::exists(notePath());
    QSaveFile note(notePath());
    if (!note.open(QIODevice::WriteOnly))
        return false;
    note.write(names.join(QLatin1Char('\n')).toUtf8() + '\n');
    return note.commit();
}
