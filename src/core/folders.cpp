/*
 * Makes a folder and any missing ancestors. It walks up from the cleaned absolute path to the
 * first folder that exists, then creates the gathered names downward with owner-only permissions.
 */
#include "folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <utility>

bool CreateFolderPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    while (!QFileInfo(existing).exists()) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        // Reaching a root that does not exist ends the walk with failure.
        if (parent == existing)
            return false;
        missing.prepend(info.fileName());
        existing = parent;
    }
    QDir dir(existing);
    for (const QString &name : std::as_const(missing)) {
        // Another program may make the same folder at the same moment.
        if (!dir.mkdir(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            && !QFileInfo(dir.filePath(name)).isDir())
            return false;
        if (!dir.cd(name))
            return false;
    }
    return QFileInfo(dir.path()).isDir();
}
