#pragma once

#include <QString>

// Where the program keeps its files: the configuration file and the folder
// that holds the daily statistics (they go into its subfolder "log"). The
// main window and the data path receive one value of this, so a test or
// another installation layout changes both places at once.
struct ProgramPaths
{
    QString configFile;
    QString dataFolder;

    // Both beside the running executable (needs the application object).
    static ProgramPaths besideExecutable();
};
