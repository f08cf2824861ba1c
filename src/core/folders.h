#pragma once

#include <QString>

// Creates the folder `path` and every missing folder above it. Folders made
// here are private to the user (rwx------), as the XDG rules ask of the
// user's configuration and data folders; existing ones are left as they are.
// True when the folder exists afterwards.
bool CreateFolderPath(const QString &path);
