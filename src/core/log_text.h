#pragma once

#include "record_line.h"

#include <QByteArray>
#include <QString>

class RecordLog;

// The record log as files and clipboard text.

// Reads the whole file at path, decodes it (UTF-8 when it is valid UTF-8, else
// Windows-1251) and makes its lines the log (CR LF, lone CR and lone LF each
// end a line; a final line break adds no empty line), clearing the changed
// mark. Only once the whole file has been read and stored is the log replaced:
// on a failure it returns false, the log and its changed mark stay as they
// were, and *error (when given) says which file and why, for the user.
bool LoadRecordLogFile(const QString &path, RecordLog &log, QString *error);
// How much of the file is read at a time.
inline constexpr qint64 kRecordLogReadPiece = qint64(1) << 20;

// Writes every line of the log followed by CR LF, UTF-8, to path. The text goes
// to a new file that replaces the old one only once it is complete, so a
// failure midway leaves the old file as it was. Throws AppError naming the file
// on failure. Does not touch the changed mark (the caller clears it on success).
void SaveRecordLogFile(const QString &path, const RecordLog &log);

// One field of every line, as get_T1, get_T2, get_T3 or get_HM reads it, and
// CR LF per line, the last included; empty for an empty log. UTF-8: the
// clipboard holds a column of a three-week log in half the memory of UTF-16
// and hands it out without converting it.
QByteArray ColumnText(const RecordLog &log, RecordField field);
