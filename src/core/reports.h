#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class RecordLog;

// The report to build, named by one letter. Any other letter can be held
// (static_cast<ReportKind>('X')) and builds nothing.
enum class ReportKind : char {
    Trays = 'L',      // tray turning, outputs 5 and 6
    Humidifier = 'H', // output 4
    DiffT1T2 = 'D',   // T1-T2 difference, output 3
    Heater = 'N',     // output 2
    SoundAlarm = 'Z', // output 1
    Cooling = 'O',    // emergency cooling, output 7
    Relay = 'A',      // emergency relay, output 8
};

// The seven reports as both report menus offer them, in menu order, with
// their captions.
struct ReportChoice
{
    ReportKind kind;
    const char *caption; // UTF-8
};
const std::array<ReportChoice, 7> &ReportChoices();

// The lines a report is built from. count is taken once, when the input is
// made, so a log that grows afterwards does not change the build. readLine(i,
// narrow, wide) gives the text of line i either as a view of Latin-1 text it
// holds (returning true: a record log's lines are read in place) or in wide, a
// buffer the builder keeps for the whole build (returning false); either way a
// walk over millions of lines allocates no string per line. It is called for
// 0 <= i < count only.
struct ReportInput
{
    int count = 0;
    std::function<bool(int i, QLatin1StringView &narrow, QString &wide)> readLine;

    // The caller keeps log alive and unchanged while the input is used.
    static ReportInput fromLog(const RecordLog &log);
    // The input keeps its own copy of lines.
    static ReportInput fromLines(const QStringList &lines);
};

// The builders. Each returns the report as a list of lines: its heading first,
// then one line per switch of its output, for example
// "12.03.10  8:00:03    Движение". Empty record lines are skipped; a line
// whose outputs text is too short or does not hold the digit counts the watched
// output as off. None of them fails on any text.
QStringList ReportTrays(const ReportInput &input);
QStringList ReportHumidifier(const ReportInput &input);
QStringList ReportDiffT1T2(const ReportInput &input);
QStringList ReportHeater(const ReportInput &input);
QStringList ReportSoundAlarm(const ReportInput &input);
QStringList ReportCooling(const ReportInput &input);
QStringList ReportRelay(const ReportInput &input);

QStringList ReportTrays(const RecordLog &log);
QStringList ReportHumidifier(const RecordLog &log);
QStringList ReportDiffT1T2(const RecordLog &log);
QStringList ReportHeater(const RecordLog &log);
QStringList ReportSoundAlarm(const RecordLog &log);
QStringList ReportCooling(const RecordLog &log);
QStringList ReportRelay(const RecordLog &log);

// Calls the builder that kind names; any other letter gives an empty list
// (no heading either).
QStringList BuildReport(ReportKind kind, const ReportInput &input);
QStringList BuildReport(ReportKind kind, const RecordLog &log);

// The report as the report window shows it and the clipboard receives it: the lines
// joined by "\n", no line break after the last one.
QString ReportText(const QStringList &lines);
