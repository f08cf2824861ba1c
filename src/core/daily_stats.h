#pragma once

#include <QDate>
#include <QString>

// The daily statistics file: the record lines filed during a day, appended
// every few minutes and at every close to <data folder>/log/yyyy-mm-dd.txt.
// The data folder is the executable's own, or for an installed copy the
// user's (see core/locations.h).

// Which missing folders a write may make. Beside the executable only "log"
// itself: a folder that vanished with its medium is not made anew elsewhere.
// In the user's data folder the whole way down, as a fresh account has none
// of it yet.
enum class LogFolderCreation { LogOnly, WithParents };

// dataDir + "/log/" + date as yyyy-mm-dd + ".txt".
QString DailyStatsPath(const QString &dataDir, const QDate &date);

// The folder of the daily files: dataDir + "/log".
QString LogFolderPath(const QString &dataDir);
// Makes dataDir's folder "log" where it is missing, as far as folders allows.
// True when it exists (as a folder) afterwards.
bool MakeLogFolder(const QString &dataDir, LogFolderCreation folders);

// Appends pending (CR LF before every line, as AppendPending builds it) to the
// file of date, unchanged, as UTF-8, in one write. Creates the folder "log" in
// dataDir (with LogOnly only that folder, with WithParents dataDir and its
// parents too) and the file, empty, where they are missing; with an empty
// pending text that is all it does. Returns true only when all of the
// text reached the file and the file was closed without error; the caller
// empties its pending text only then, so nothing is lost and a later call
// writes it all. A write that fails midway is cut back off the file, so a
// retry does not write those lines twice. Never shows anything; on a failure
// *error (when given) says which file or folder and why.
bool AppendDailyStats(const QString &dataDir, const QDate &date, const QString &pending,
                      LogFolderCreation folders = LogFolderCreation::LogOnly, QString *error = nullptr);
