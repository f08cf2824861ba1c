/*
 * Builds the running program's paths from what SetUpRunningProgramLocations decides.
 */
#include "program_paths.h"

#include "locations.h"

ProgramPaths ProgramPaths::forRunningProgram()
{
    const Locations locations = SetUpRunningProgramLocations();
    return {locations.configPath, locations.dataDir, locations.logFolders};
}
