#pragma once

#include "core/daily_stats.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class RecordLog;

// The record log of a run that had to end with nobody there to answer
// "Сохранить статистику?" (SIGTERM, SIGHUP, the desktop session ending): it
// is written whole, in the format of a saved log, to a file of its own in the
// log folder, unsaved-yyyy-mm-dd-hhmmss.txt, and the next start tells the user
// where it is, once.
//
// Which files are still to be told sits in a small note in the same folder
// (".unsaved-pending", one file name a line), so the telling survives an INI
// file that could not be written and needs nothing beyond the folder that
// holds the file itself.
class UnsavedLogRecovery
{
public:
    UnsavedLogRecovery(QString dataFolder, LogFolderCreation folders);

    // Writes the whole log to this run's recovery file, named after `now` at
    // the first call and replaced whole by later calls, and puts it on the
    // note. False on failure, with *error saying which file and why.
    bool save(const RecordLog &log, const QDateTime &now, QString *error);
    // This run's recovery file, empty before the first save().
    QString path() const { return m_path; }
    // The run ended in order after all (a logout was cancelled and the user
    // closed the program later): its file is no longer news. The file stays.
    void withdraw();

    // The recovery files of earlier runs not yet told, oldest first; they
    // count as told from now on. Files since removed by the user are left out.
    QStringList takeUntold();

    static QString fileNameFor(const QDateTime &when);

private:
    QString logFolder() const;
    QString notePath() const;
    QStringList readNote() const;
    bool writeNote(const QStringList &names) const;

    QString m_dataFolder;
    LogFolderCreation m_folders;
    QString m_path;
};
