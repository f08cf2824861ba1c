#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct Edition;
struct Locations;

// The programs' command line: -h/--help and -v/--version print to standard
// output and end the program; the programs take nothing else, apart from the
// options Qt itself understands (-platform, -display, -session...). The texts
// are Russian, as everything the programs say.

// Answers -h/--help and -v/--version before any window exists, so they work
// without a display. Call it before the application object is created; while
// it answers it holds a QCoreApplication of its own. Returns the exit code when
// the program is to end now, nothing when it is to start.
std::optional<int> AnswerInformationOptions(int &argc, char **argv, const Edition &edition);

// What is left of the arguments once Qt took its own (the program name
// first): nothing when there is nothing left, else the exit code after the
// complaint has been printed on standard error.
std::optional<int> RefuseLeftoverArguments(const QStringList &arguments, const Edition &edition);

QString VersionText(const Edition &edition);
QString HelpText(const Edition &edition, const Locations &locations);
