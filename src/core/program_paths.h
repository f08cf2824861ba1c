#pragma once

#include "daily_stats.h"

#include <QString>

// Where the program keeps its files: the configuration file and the folder
// that holds the daily statistics (they go into its subfolder "log"). The
// main window and the data path receive one value of this, so a test or
// another installation layout changes both places at once.
struct ProgramPaths
{
    QString configFile;
    QString dataFolder;
    // Beside a portable executable only "log" itself is made; in the user's
    // folders the whole way down (see core/locations.h).
    LogFolderCreation logFolders = LogFolderCreation::LogOnly;

    // As core/locations.h decides for the running program, with an installed
    // copy's first-start INI seeded (needs the application object).
    static ProgramPaths forRunningProgram();
};
