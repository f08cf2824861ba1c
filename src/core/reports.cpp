#include "reports.h"

#include "record_line.h"
#include "record_log.h"

namespace {

// What follows the event text of a report line, read from the same record line.
enum class Suffix { None, Humidity, Temperatures };

const QString &offText()
{
    static const QString text = QStringLiteral("_Выключение");
    return text;
}

// A user may type anything into the log, so the outputs text can be short or
// foreign: a position that is missing or holds anything but its digit is off.
bool outputOn(const QString &outs, int position)
{
    return outs.size() >= position && outs.at(position - 1) == QLatin1Char(char('0' + position));
}

QString suffixOf(Suffix suffix, const QString &line)
{
    switch (suffix) {
    case Suffix::None:
        return {};
    case Suffix::Humidity:
        return QStringLiteral("  ") + get_HM(line) + QLatin1Char('%');
    case Suffix::Temperatures:
        return QStringLiteral("  T1=") + get_T1(line) + QStringLiteral(" T2=") + get_T2(line);
    }
    return {};
}

// The frame every report shares. rule(outs, current, on) updates the current
// event text and the on flag from one line's outputs text; a report line is
// added wherever the event text changes.
template <typename Rule>
QStringList buildReport(const ReportInput &input, const QString &heading, Rule rule, Suffix suffix,
                        bool clearAfterLine)
{
    QStringList report{heading};
    QString current;
    QString last;
    bool on = false;
    const int count = input.count;
    QString line;
    for (int i = 0; i < count; ++i) {
        input.readLine(i, line);
        if (line.isEmpty())
            continue;
        rule(get_outs(line), current, on);
        if (current.size() > 3) {
            if (current != last) {
                // The date and time only matter for the few lines that are added.
                report.append(get_date(line) + QStringLiteral("  ") + get_time(line) + QStringLiteral("    ")
                              + current + suffixOf(suffix, line));
            }
            last = current;
        }
        // The heater report forgets its event text after every line; the result is
        // the same, since an unchanged on-run still matches the last event text.
        if (clearAfterLine)
            current.clear();
    }
    return report;
}

QStringList singleOutputReport(const ReportInput &input, const QString &heading, int position,
                               const QString &onText, Suffix suffix, bool clearAfterLine = false)
{
    auto rule = [position, &onText](const QString &outs, QString &current, bool &on) {
        if (outputOn(outs, position)) {
            current = onText;
            on = true;
        } else {
            if (on)
                current = offText();
            on = false;
        }
    };
    return buildReport(input, heading, rule, suffix, clearAfterLine);
}

const QString &switchOnText()
{
    static const QString text = QStringLiteral("Включение");
    return text;
}

} // namespace

ReportInput ReportInput::fromLog(const RecordLog &log)
{
    return {log.count(), [&log](int i, QString &into) { log.readLine(i, into); }};
}

ReportInput ReportInput::fromLines(const QStringList &lines)
{
    return {int(lines.size()), [lines](int i, QString &into) { into = lines.at(i); }};
}

QStringList ReportTrays(const ReportInput &input)
{
    static const QString reverse = QStringLiteral("Реверс  ");
    static const QString forward = QStringLiteral("Движение");
    // Output 5 is reported as the reverse run and wins when both are on.
    auto rule = [](const QString &outs, QString &current, bool &on) {
        const bool five = outputOn(outs, 5);
        const bool six = outputOn(outs, 6);
        if (five)
            current = reverse;
        else if (six)
            current = forward;
        else if (on)
            current = offText();
        on = five || six;
    };
    return buildReport(input, QStringLiteral("- Движение лотков -"), rule, Suffix::None, false);
}

QStringList ReportHumidifier(const ReportInput &input)
{
    static const QString onText = QStringLiteral("Увлажнение включено");
    return singleOutputReport(input, QStringLiteral("- Влажность -"), 4, onText, Suffix::Humidity);
}

QStringList ReportDiffT1T2(const ReportInput &input)
{
    // The heading writes Т1 and Т2 with the Cyrillic letter, the suffix with the Latin one.
    return singleOutputReport(input, QStringLiteral("- Разность между Т1 и Т2 -"), 3, switchOnText(),
                              Suffix::Temperatures);
}

QStringList ReportHeater(const ReportInput &input)
{
    return singleOutputReport(input, QStringLiteral("- Включение вывода НАГРЕВ (2) -"), 2, switchOnText(),
                              Suffix::Temperatures, true);
}

QStringList ReportSoundAlarm(const ReportInput &input)
{
    return singleOutputReport(input, QStringLiteral("- Звуковая сигнализация -"), 1, switchOnText(), Suffix::None);
}

QStringList ReportCooling(const ReportInput &input)
{
    return singleOutputReport(input, QStringLiteral("- Включение вывода аварийного охлаждения -"), 7,
                              switchOnText(), Suffix::None);
}

QStringList ReportRelay(const ReportInput &input)
{
    return singleOutputReport(input, QStringLiteral("- Включение вывода аварийного реле -"), 8, switchOnText(),
                              Suffix::None);
}

QStringList ReportTrays(const RecordLog &log) { return ReportTrays(ReportInput::fromLog(log)); }
QStringList ReportHumidifier(const RecordLog &log) { return ReportHumidifier(ReportInput::fromLog(log)); }
QStringList ReportDiffT1T2(const RecordLog &log) { return ReportDiffT1T2(ReportInput::fromLog(log)); }
QStringList ReportHeater(const RecordLog &log) { return ReportHeater(ReportInput::fromLog(log)); }
QStringList ReportSoundAlarm(const RecordLog &log) { return ReportSoundAlarm(ReportInput::fromLog(log)); }
QStringList ReportCooling(const RecordLog &log) { return ReportCooling(ReportInput::fromLog(log)); }
QStringList ReportRelay(const RecordLog &log) { return ReportRelay(ReportInput::fromLog(log)); }

QStringList BuildReport(ReportKind kind, const ReportInput &input)
{
    switch (kind) {
    case ReportKind::Trays:
        return ReportTrays(input);
    case ReportKind::Humidifier:
        return ReportHumidifier(input);
    case ReportKind::DiffT1T2:
        return ReportDiffT1T2(input);
    case ReportKind::Heater:
        return ReportHeater(input);
    case ReportKind::SoundAlarm:
        return ReportSoundAlarm(input);
    case ReportKind::Cooling:
        return ReportCooling(input);
    case ReportKind::Relay:
        return ReportRelay(input);
    }
    return {};
}

QStringList BuildReport(ReportKind kind, const RecordLog &log)
{
    return BuildReport(kind, ReportInput::fromLog(log));
}

QString ReportText(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}
