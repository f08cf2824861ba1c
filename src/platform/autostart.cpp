#include "autostart.h"

#include "core/app_error.h"
#include "core/locations.h"

const QString Autostart::kValueName = QStringLiteral("Инкубатор");

QString Autostart::dataFor(const QString &exePath)
{
    return QLatin1Char('"') + exePath + QLatin1Char('"');
}

#ifdef Q_OS_WIN

#include <qt_windows.h>
#include <vector>

namespace {
const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunKeyShown[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}
} // namespace

Autostart::Autostart(QString, QString) {}

QString Autostart::defaultFolder()
{
    return QString();
}

QString Autostart::defaultUserFolder()
{
    return QString();
}

bool Autostart::isEnabledFor(const QString &exePath) const
{
    // Opened for writing as well, as the dialog that shows the entry may change
    // it; a user who may not change it sees it as absent.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return false;
    bool result = false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, wide(kValueName), nullptr, &type, nullptr, &size) == ERROR_SUCCESS
        && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, wide(kValueName), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                             &size) == ERROR_SUCCESS)
            result = QString::fromWCharArray(buffer.data()) == dataFor(exePath);
    }
    RegCloseKey(key);
    return result;
}

void Autostart::enable(const QString &exePath) const
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        throw AppError(QStringLiteral("Failed to create key %1").arg(QLatin1String(kRunKeyShown)));
    const QString data = dataFor(exePath);
    const LONG status = RegSetValueExW(key, wide(kValueName), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.utf16()),
                                       DWORD((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        throw AppError(QStringLiteral("Failed to set data for '%1'").arg(kValueName));
}

void Autostart::disable() const
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, wide(kValueName));
    RegCloseKey(key);
}

#else // XDG desktop entry

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <optional>
#include <unistd.h>

namespace {
const QString kGroup = QStringLiteral("[Desktop Entry]");
// A desktop entry is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxEntrySize = 1 << 20;

// Escapes of the desktop-entry string type, applied to the whole value.
QString escapeString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

QString unescapeString(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += QLatin1Char('\\'); out += next; break; // not ours to judge
        }
    }
    return out;
}

bool needsBackslashInQuotes(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\');
}

// The content of a value that is exactly one double-quoted argument; nothing
// when it is anything else.
std::optional<QString> quotedArgument(const QString &value)
{
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')))
        return std::nullopt;
    QString inner;
    for (int i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('"'))
            return i + 1 == value.size() ? std::optional<QString>(inner) : std::nullopt;
        if (c == QLatin1Char('\\') && i + 1 < value.size() && needsBackslashInQuotes(value.at(i + 1))) {
            inner += value.at(++i);
            continue;
        }
        inner += c;
    }
    return std::nullopt; // no closing quote
}

// The raw Exec value of the [Desktop Entry] group; nothing when the file or
// the key is missing or unreadable.
std::optional<QString> readExecValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxEntrySize + 1);
    if (bytes.size() > kMaxEntrySize)
        return std::nullopt;
    bool inGroup = false;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            inGroup = trimmed == kGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec"))
            continue;
        QString value = line.mid(eq + 1);
        int start = 0;
        while (start < value.size() && (value.at(start) == QLatin1Char(' ') || value.at(start) == QLatin1Char('\t')))
            ++start;
        return value.mid(start);
    }
    return std::nullopt;
}

bool entryExists(const QString &path)
{
    const QFileInfo entry(path);
    return entry.exists() || entry.isSymLink();
}

bool entryNames(const QString &path, const QString &data)
{
    const std::optional<QString> exec = readExecValue(path);
    return exec && Autostart::dataFromExecValue(*exec) == data;
}

// Writes the whole entry into folder, or leaves the earlier state as it was.
void writeEntry(const QString &folder, const QString &path, const QString &exec)
{
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Failed to create key %1").arg(QDir::toNativeSeparators(folder)));

    const QString text = kGroup + QLatin1Char('\n')
        + QLatin1String("Type=Application\n")
        + QLatin1String("Name=") + Autostart::kValueName + QLatin1Char('\n')
        + QLatin1String("Exec=") + exec + QLatin1Char('\n')
        + QLatin1String("Terminal=false\n");

    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size()
        // Every user's session reads the per-machine entry.
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                               | QFileDevice::ReadOther)
        && file.commit();
    if (!written)
        throw AppError(QStringLiteral("Failed to set data for '%1'").arg(Autostart::kValueName));
}

// A folder where this user may create and remove files, or one that this user
// could create: its nearest existing ancestor is such a folder.
bool folderWritable(const QString &folder)
{
    QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return false;
        info = QFileInfo(parent);
    }
    // access() answers for this user and also knows read-only mounts.
    return info.isDir() && ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}
} // namespace

Autostart::Autostart(QString folder, QString userFolder)
    : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
    , m_userFolder(userFolder.isEmpty() ? defaultUserFolder() : std::move(userFolder))
{
}

QString Autostart::defaultUserFolder()
{
    return UserConfigHome() + QLatin1String("/autostart");
}

QString Autostart::defaultFolder()
{
    const QString override = qEnvironmentVariable("INCUMON_AUTOSTART_DIR");
    if (!override.isEmpty())
        return override;
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    const QString first = dirs.section(QLatin1Char(':'), 0, 0);
    if (!first.isEmpty())
        return first + QLatin1String("/autostart");
    return QStringLiteral("/etc/xdg/autostart");
}

QString Autostart::entryPath() const
{
    return m_folder + QLatin1Char('/') + kValueName + QLatin1String(".desktop");
}

QString Autostart::userEntryPath() const
{
    return m_userFolder + QLatin1Char('/') + kValueName + QLatin1String(".desktop");
}

bool Autostart::canChangeSystemEntry() const
{
    return folderWritable(m_folder);
}

QString Autostart::execValueFor(const QString &data)
{
    QString exec;
    if (data.size() >= 2 && data.startsWith(QLatin1Char('"')) && data.endsWith(QLatin1Char('"'))) {
        exec += QLatin1Char('"');
        for (const QChar c : data.mid(1, data.size() - 2)) {
            if (needsBackslashInQuotes(c))
                exec += QLatin1Char('\\');
            exec += c;
        }
        exec += QLatin1Char('"');
    } else {
        exec = data;
    }
    // A lone percent sign would start a field code.
    exec.replace(QLatin1Char('%'), QLatin1String("%%"));
    return escapeString(exec);
}

QString Autostart::dataFromExecValue(const QString &execValue)
{
    QString exec = unescapeString(execValue);
    exec.replace(QLatin1String("%%"), QLatin1String("%"));
    const std::optional<QString> inner = quotedArgument(exec);
    return inner ? dataFor(*inner) : exec;
}

bool Autostart::isEnabledFor(const QString &exePath) const
{
    // The session takes the user's entry in place of the system-wide one.
    if (entryExists(userEntryPath()))
        return entryNames(userEntryPath(), dataFor(exePath));
    return canChangeSystemEntry() && entryNames(entryPath(), dataFor(exePath));
}

void Autostart::enable(const QString &exePath) const
{
    const QString exec = execValueFor(dataFor(exePath));
    if (!canChangeSystemEntry()) {
        writeEntry(m_userFolder, userEntryPath(), exec);
        return;
    }
    writeEntry(m_folder, entryPath(), exec);
    // A user's entry of the same name would hide the new one from this user.
    if (entryExists(userEntryPath()))
        QFile::remove(userEntryPath());
}

void Autostart::disable() const
{
    // Entries that cannot be removed are left alone silently, as the registry
    // key that cannot be opened for writing.
    if (entryExists(userEntryPath()))
        QFile::remove(userEntryPath());
    if (canChangeSystemEntry() && entryExists(entryPath()))
        QFile::remove(entryPath());
}

#endif
