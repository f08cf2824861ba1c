#include "ini_file.h"

#include "app_error.h"
#include "folders.h"
#include "text_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <utility>

namespace {

// How long a write waits for another copy of the program to finish its own.
constexpr int kLockTimeoutMs = 5000;

enum class LineKind { Other, Section, Key };

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QStringView name;
    QStringView value;
    qsizetype equalsAt = -1; // position of '=' in the untrimmed line
};

ParsedLine ParseLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close < 0)
            return {};
        return {LineKind::Section, trimmed.mid(1, close - 1).trimmed(), {}, -1};
    }
    if (trimmed.startsWith(u';'))
        return {};
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return {};
    const QStringView name = line.left(equals).trimmed();
    if (name.isEmpty())
        return {};
    return {LineKind::Key, name, line.mid(equals + 1).trimmed(), equals};
}

bool SameName(QStringView a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the text: [start, end) without its terminator, next = start of
// the following line (end + 1 when a '\n' ends it, end otherwise).
struct LineSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

// Calls visit(span, lineText) for each line; a '\r' before the '\n' is not
// part of the line's text. Stops early when visit returns false.
template <typename Visit>
void ForEachLine(const QString &text, Visit visit)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype newline = text.indexOf(u'\n', start);
        const qsizetype next = newline < 0 ? size : newline + 1;
        qsizetype end = newline < 0 ? size : newline;
        if (end > start && text.at(end - 1) == u'\r')
            --end;
        if (!visit(LineSpan{start, end, next}, QStringView(text).mid(start, end - start)))
            return;
        start = next;
    }
}

enum class LoadResult { Missing, Loaded, Unreadable };

LoadResult LoadBytes(const QString &path, QByteArray *bytes)
{
    const QFileInfo info(path);
    if (!info.exists())
        return LoadResult::Missing;
    // Directories, pipes and devices are nothing we could read or replace.
    if (!info.isFile() || info.size() > IniFile::MaxFileSize)
        return LoadResult::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    *bytes = file.read(IniFile::MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes->size() > IniFile::MaxFileSize)
        return LoadResult::Unreadable;
    return LoadResult::Loaded;
}

std::optional<QString> FindValue(const QString &path, const QString &section, const QString &key)
{
    QByteArray bytes;
    if (LoadBytes(path, &bytes) != LoadResult::Loaded)
        return std::nullopt;
    const QString text = DecodeFileText(bytes);
    std::optional<QString> found;
    bool inSection = false;
    ForEachLine(text, [&](const LineSpan &, QStringView line) {
        const ParsedLine parsed = ParseLine(line);
        if (parsed.kind == LineKind::Section) {
            inSection = SameName(parsed.name, section);
        } else if (parsed.kind == LineKind::Key && inSection && SameName(parsed.name, key)) {
            found = parsed.value.toString();
            return false;
        }
        return true;
    });
    return found;
}

std::optional<int> ParseInteger(QStringView text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < size && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < size && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= size)
        return std::nullopt;
    // Accumulating in 64 bits and stopping at the bound keeps huge texts from
    // wrapping round into some unrelated number.
    const qint64 bound = negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    qint64 magnitude = 0;
    for (; i < size; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > bound)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// The text with key set to value, by the private-profile rules: an existing
// key is changed where it stands (keeping everything before its '='), a new
// key follows the last key of its section, a new section ends the file.
QString WithValue(const QString &text, const QString &section, const QString &key, const QString &value)
{
    QString eol = QStringLiteral("\r\n");
    const qsizetype firstNewline = text.indexOf(u'\n');
    if (firstNewline >= 0 && (firstNewline == 0 || text.at(firstNewline - 1) != u'\r'))
        eol = QStringLiteral("\n");

    bool inSection = false;
    bool inFirstSection = false;
    bool sectionSeen = false;
    LineSpan insertAfter;          // last key line (or header) of the first matching section
    std::optional<qsizetype> valueStart; // where the existing key's value begins
    qsizetype valueEnd = 0;
    ForEachLine(text, [&](const LineSpan &span, QStringView line) {
        const ParsedLine parsed = ParseLine(line);
        if (parsed.kind == LineKind::Section) {
            inSection = SameName(parsed.name, section);
            inFirstSection = inSection && !sectionSeen;
            if (inFirstSection) {
                sectionSeen = true;
                insertAfter = span;
            }
        } else if (parsed.kind == LineKind::Key && inSection) {
            if (SameName(parsed.name, key)) {
                valueStart = span.start + parsed.equalsAt + 1;
                valueEnd = span.end;
                return false;
            }
            if (inFirstSection)
                insertAfter = span;
        }
        return true;
    });

    const QString entry = key + u'=' + value;
    if (valueStart)
        return text.left(*valueStart) + value + text.mid(valueEnd);
    if (sectionSeen) {
        const bool terminated = insertAfter.next > insertAfter.end;
        return text.left(insertAfter.next) + (terminated ? QString() : eol) + entry + eol
            + text.mid(insertAfter.next);
    }
    const bool needsBreak = !text.isEmpty() && !text.endsWith(u'\n');
    return text + (needsBreak ? eol : QString()) + u'[' + section + u']' + eol + entry + eol;
}

[[noreturn]] void ThrowUnableToWrite(const QString &path)
{
    throw AppError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return readStringIfPresent(section, key).value_or(defaultValue);
}

std::optional<QString> IniFile::readStringIfPresent(const QString &section, const QString &key) const
{
    std::optional<QString> value = FindValue(m_path, section, key);
    if (value && value->size() > MaxValueLength) {
        // Never leave half of a surrogate pair at the cut.
        const bool splitsPair = value->at(MaxValueLength - 1).isHighSurrogate();
        value->truncate(splitsPair ? MaxValueLength - 1 : MaxValueLength);
    }
    return value;
}

std::optional<int> IniFile::readIntegerIfValid(const QString &section, const QString &key) const
{
    const std::optional<QString> text = readStringIfPresent(section, key);
    return text ? ParseInteger(*text) : std::nullopt;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    return readIntegerIfValid(section, key).value_or(defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const std::optional<int> value = readIntegerIfValid(section, key);
    return value ? *value != 0 : defaultValue;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return FindValue(m_path, section, key).has_value();
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');

    // Read, change and replace must not interleave with another copy's, or
    // that copy's key would be lost. The lock is a courtesy: when it cannot be
    // had, the write goes ahead and the last writer wins.
    // A user's first write makes the INI's folder (an installed copy keeps it
    // below ~/.config, which a fresh account may not have yet).
    CreateFolderPath(QFileInfo(m_path).absolutePath());
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.tryLock(kLockTimeoutMs);

    QByteArray bytes;
    const LoadResult loaded = LoadBytes(m_path, &bytes);
    if (loaded == LoadResult::Unreadable)
        ThrowUnableToWrite(m_path);
    const FileTextEncoding encoding =
        loaded == LoadResult::Loaded ? DetectFileTextEncoding(bytes) : FileTextEncoding::Utf8;
    const QString text = loaded == LoadResult::Loaded ? DecodeFileText(bytes) : QString();
    const QByteArray newBytes = EncodeFileTextAs(WithValue(text, section, key, oneLine), encoding);

    // Unbuffered, so that a short write (a full disk, a size limit) shows in
    // write()'s result: QSaveFile::commit() ignores a failing final flush and
    // would rename a cut file into place. Not committing discards the new file.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(newBytes) != newBytes.size()
        || !out.commit())
        ThrowUnableToWrite(m_path);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
