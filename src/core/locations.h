#pragma once

#include "core/daily_stats.h"

#include <QString>

// Where a program keeps its configuration file and its daily statistics.
//
// Portable: a copy in a folder of its own that the user may write to (unpacked
// into the home folder, onto a USB stick) keeps both beside the executable:
// the INI named after it, and the folder "log". Existing setups keep working.
//
// Installed: a copy whose folder the user may not write to, or any copy in one
// of the system's program folders (/usr/bin, /usr/local/bin, /bin and the like,
// where even root must not leave files the package manager does not know),
// keeps them in the user's folders:
//   $XDG_CONFIG_HOME/incumon/<program>.ini   ($XDG_CONFIG_HOME: ~/.config)
//   $XDG_DATA_HOME/incumon/log/              ($XDG_DATA_HOME: ~/.local/share)
// An XDG variable that is unset, empty or not an absolute path is ignored, as
// the XDG rules ask. Each program keeps its own INI; both share the log folder,
// as they do when they sit side by side. An INI beside an installed executable
// (put there by an administrator) holds the values of a user's first start: it
// is copied to the user's INI while that does not exist, and never written.

struct LocationFacts
{
    QString executablePath;             // absolute
    bool executableDirWritable = false; // by the user running the program
    QString xdgConfigHome;              // as in the environment; empty when unset
    QString xdgDataHome;
    QString home;                       // absolute
};

struct Locations
{
    bool installed = false;
    QString configPath;
    QString dataDir; // holds the folder "log"
    LogFolderCreation logFolders = LogFolderCreation::LogOnly;
    // Installed copies: the INI beside the executable that seeds a first start.
    QString seedConfigPath;

    QString logDir() const { return dataDir + QLatin1String("/log"); }
};

// The rule above, from the facts alone.
Locations DecideLocations(const LocationFacts &facts);

// The facts for the executable at `executablePath`, read from the file system
// and the environment now.
LocationFacts ReadLocationFacts(const QString &executablePath);

// The running program's locations (needs the application object). Reads only.
Locations RunningProgramLocations();

// On an installed copy's first start, copies the seed INI, when there is one,
// to the user's INI, creating its folders; an existing user INI is never
// replaced. Returns an empty text when all went well or there was nothing to
// do, else what went wrong.
QString SeedUserConfig(const Locations &locations);

// The user's configuration folder now: $XDG_CONFIG_HOME, else ~/.config.
QString UserConfigHome();

// RunningProgramLocations(), with the user's INI seeded; a failure to seed is
// told on standard error (the first write to the INI then reports its own).
Locations SetUpRunningProgramLocations();
