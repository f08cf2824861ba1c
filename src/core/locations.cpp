/*
 * Decides where a program keeps its INI file and the data folder that holds its logs, and makes
 * the first copy of a seed INI for installed copies. ReadLocationFacts gathers the executable
 * path, whether its folder is writable, the XDG variables and the home folder. DecideLocations
 * turns those facts into a Locations without touching the disk. SetUpRunningProgramLocations
 * chains both for the running executable and then calls SeedUserConfig, printing a seeding error
 * on standard error instead of stopping.
 */
#include "locations.h"

#include "folders.h"
#include "ini_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kFolderName = QStringLiteral("incumon");

// The executable's folder is compared as text with a fixed list. absolutePath does not resolve
// links, so a linked or differently spelled path to the same folder does not match.
bool InSystemProgramFolder(const QString &executablePath)
{
    const QString folder = QFileInfo(executablePath).absolutePath();
    for (const char *system : {"/usr/bin", "/usr/sbin", "/usr/games", "/usr/local/bin", "/usr/local/sbin",
                               "/usr/local/games", "/bin", "/sbin"}) {
        if (folder == QLatin1String(system))
            return true;
    }
    return false;
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
QString BaseFolder(const QString &variable, const QString &home, const char *fallbackBelowHome)
{
    if (!variable.isEmpty() && QDir::isAbsolutePath(variable))
        return QDir::cleanPath(variable);
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    // A HOME that is unset or relative falls back to the password entry of the real user id, and
    // then to the root folder.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return QFile::decodeName(entry->pw_dir);
    return QDir::rootPath();
}

} // namespace

Locations DecideLocations(const LocationFacts &facts)
{
    const QFileInfo exe(facts.executablePath);
    // completeBaseName drops only the last suffix, so "/opt/app/monitor.bin" gives "monitor.ini"
    // in "/opt/app".
    const QString iniName = exe.completeBaseName() + QStringLiteral(".ini");
    const QString besideExecutable = exe.dir().filePath(iniName);

    Locations result;
    // Either condition makes a copy installed: a folder this user cannot write to, or a system
    // program folder even when it is writable, as it is for root.
    result.installed = !facts.executableDirWritable || InSystemProgramFolder(facts.executablePath);
    if (!result.installed) {
        result.configPath = besideExecutable;
        result.dataDir = exe.absolutePath();
        return result;
    }
    const QString configHome = BaseFolder(facts.xdgConfigHome, facts.home, ".config");
    const QString dataHome = BaseFolder(facts.xdgDataHome, facts.home, ".local/share");
    result.configPath = configHome + QLatin1Char('/') + kFolderName + QLatin1Char('/') + iniName;
    result.dataDir = dataHome + QLatin1Char('/') + kFolderName;
    // Only installed copies may need their whole XDG data path created. A portable copy's data
    // folder is the executable's own folder.
    result.logFolders = LogFolderCreation::WithParents;
    result.seedConfigPath = besideExecutable;
    return result;
}

LocationFacts ReadLocationFacts(const QString &executablePath)
{
    LocationFacts facts;
    facts.executablePath = executablePath;
    // access() answers for this user and also knows read-only mounts.
    const QByteArray folder = QFile::encodeName(QFileInfo(executablePath).absolutePath());
    facts.executableDirWritable = ::access(folder.constData(), W_OK) == 0;
    facts.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = HomeFolder();
    return facts;
}

QString UserConfigHome()
{
    return BaseFolder(qEnvironmentVariable("XDG_CONFIG_HOME"), HomeFolder(), ".config");
}

Locations RunningProgramLocations()
{
    return DecideLocations(ReadLocationFacts(QCoreApplication::applicationFilePath()));
}

QString SeedUserConfig(const Locations &locations)
{
    if (locations.seedConfigPath.isEmpty())
        return QString();
    const QFileInfo target(locations.configPath);
    // exists() follows links, so a dangling link at the target is caught only by isSymLink; either
    // way nothing is copied through a link. A seed that is missing or is not a regular file leaves
    // nothing to do.
    if (target.exists() || target.isSymLink() || !QFileInfo(locations.seedConfigPath).isFile())
        return QString();

    // The bytes only: the administrator's file may be read-only or foreign-owned,
    // and the user's copy must be the user's to write.
    QFile seed(locations.seedConfigPath);
    // A seed larger than IniFile accepts is not copied, so the user's INI is never a file that
    // IniFile would refuse.
    if (!seed.open(QIODevice::ReadOnly) || seed.size() > IniFile::MaxFileSize)
        return QStringLiteral("Unable to read %1").arg(locations.seedConfigPath);
    const QByteArray bytes = seed.readAll();
    if (seed.error() != QFileDevice::NoError)
        return QStringLiteral("Unable to read %1").arg(locations.seedConfigPath);

    QSaveFile copy(locations.configPath);
    // The order matters: the folders must exist before QSaveFile can open its temporary file
    // beside the target. commit then renames that file into place, so a failed write leaves no
    // partial user INI.
    if (!CreateFolderPath(target.absolutePath()) || !copy.open(QIODevice::WriteOnly)
        || copy.write(bytes) != bytes.size() || !copy.commit())
        return QStringLiteral("Unable to write to %1").arg(locations.configPath);
    return QString();
}

Locations SetUpRunningProgramLocations()
{
    const Locations locations = RunningProgramLocations();
    const QString error = SeedUserConfig(locations);
    if (!error.isEmpty())
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(error));
    return locations;
}
