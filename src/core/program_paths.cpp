#include "program_paths.h"

#include "config.h"
#include "daily_stats.h"

ProgramPaths ProgramPaths::besideExecutable()
{
    return {ConfigPath(), ExecutableDir()};
}
