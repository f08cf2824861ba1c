#include "log_text.h"

#include "app_error.h"
#include "record_log.h"
#include "text_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

QString loadError(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

QString saveError(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось сохранить файл \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

// Lines written per piece when saving, so the whole text never sits in memory twice.
constexpr int kSaveLinesPerPiece = 65536;

bool IsAscii(const char *p, qsizetype size)
{
    // Whole words at a time: a three-week log is over a hundred megabytes.
    const char *const end = p + size;
    std::uint64_t high = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; p < end; ++p)
        high |= std::uint8_t(*p);
    return (high & 0x8080808080808080ULL) == 0;
}

} // namespace

bool LoadRecordLogFile(const QString &path, RecordLog &log, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = loadError(path, reason);
        return false;
    };
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("это папка"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    try {
        bool ascii = true;
        {
            // A log of record lines is plain ASCII, which every encoding the
            // file may be in reads alike: its pieces are stored as they come,
            // without decoding and without holding the whole file first.
            RecordLog::Replacement replacement;
            QByteArray piece(kRecordLogReadPiece, Qt::Uninitialized);
            for (;;) {
                const qint64 got = file.read(piece.data(), piece.size());
                if (got < 0)
                    return fail(file.errorString());
                if (got == 0)
                    break;
                if (!IsAscii(piece.constData(), got)) {
                    ascii = false;
                    break;
                }
                replacement.add(QLatin1StringView(piece.constData(), got));
            }
            if (ascii)
                log.replaceAll(std::move(replacement));
        }
        if (!ascii) {
            // Which encoding the file is in takes all of its bytes to tell.
            if (!file.seek(0))
                return fail(file.errorString());
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                return fail(file.errorString());
            log.replaceAll(DecodeFileText(bytes));
        }
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("недостаточно памяти"));
    }
    return true;
}

void SaveRecordLogFile(const QString &path, const RecordLog &log)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk) shows in write()'s
    // result: QSaveFile::commit() ignores a failing final flush and would put
    // a cut file in place of the old one and call it saved.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(saveError(path, file.errorString()));
    const int count = log.count();
    for (int first = 0; first < count; first += kSaveLinesPerPiece) {
        const QByteArray piece = log.toUtf8Text(first, kSaveLinesPerPiece);
        if (file.write(piece) != piece.size()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw AppError(saveError(path, reason));
        }
    }
    if (!file.commit())
        throw AppError(saveError(path, file.errorString()));
}

QByteArray ColumnText(const RecordLog &log, RecordField field)
{
    QByteArray text;
    const int count = log.count();
    if (count == 0)
        return text;
    // Four characters of a temperature and a line break; the field is ASCII
    // in a record line, so the bytes are the characters.
    text.reserve(qsizetype(count) * 6);
    QLatin1StringView narrow;
    QString wide;
    for (int i = 0; i < count; ++i) {
        if (log.latin1Line(i, narrow)) {
            const QLatin1StringView value = RecordFieldOf(narrow, field);
            if (IsAscii(value.data(), value.size()))
                text.append(value.data(), value.size());
            else
                text += QString(value).toUtf8();
        } else {
            log.readLine(i, wide);
            text += RecordFieldOf(QStringView(wide), field).toUtf8();
        }
        text.append("\r\n", 2);
    }
    return text;
}
