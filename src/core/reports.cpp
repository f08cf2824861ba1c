#include "reports.h"

#include "record_line.h"
#include "record_log.h"

#include <algorithm>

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
template <typename View>
bool outputOn(View outs, int position)
{
    return outs.size() >= position && outs[position - 1].unicode() == '0' + position;
}

// The fields are read with the readers' own steps, as views into the line: a
// report of a pulsing output adds a line for every record line, and a copy of
// every field read would cost more than the rest of the build. A line is read
// in place where the record log holds it as Latin-1 text (View is then
// QLatin1StringView), else from its QString (QStringView). Every line's
// outputs are read; the date, time, temperatures and humidity only for the
// few lines a report adds.
template <typename View>
View firstChars(View s, qsizetype count)
{
    return s.first(std::min(count, s.size()));
}

// Copies pieces into a string made at its final size, so a report line costs
// one allocation however many pieces it has.
class LineWriter
{
public:
    explicit LineWriter(QString &into) : m_at(reinterpret_cast<char16_t *>(into.data())) {}
    LineWriter &operator<<(QStringView piece)
    {
        m_at = std::copy(piece.utf16(), piece.utf16() + piece.size(), m_at);
        return *this;
    }
    LineWriter &operator<<(QLatin1StringView piece)
    {
        for (const char c : piece)
            *m_at++ = char16_t(uchar(c));
        return *this;
    }

private:
    char16_t *m_at;
};

// date, two blanks, time, four blanks, event text, suffix.
template <typename View>
QString reportLine(View line, QStringView event, Suffix suffix)
{
    const View dateRest = SkipRecordFields(line, 5, ' ');
    const View date = firstChars(dateRest, 8);
    const View time = firstChars(NextRecordField(dateRest, ' '), 8);
    constexpr QStringView afterDate = u"  ";
    constexpr QStringView afterTime = u"    ";

    qsizetype size = date.size() + afterDate.size() + time.size() + afterTime.size() + event.size();
    View t1, t2, hm;
    constexpr QStringView beforeHumidity = u"  ";
    constexpr QStringView afterHumidity = u"%";
    constexpr QStringView beforeT1 = u"  T1=";
    constexpr QStringView beforeT2 = u" T2=";
    switch (suffix) {
    case Suffix::None:
        break;
    case Suffix::Humidity:
        hm = RecordFieldOf(line, RecordField::HM);
        size += beforeHumidity.size() + hm.size() + afterHumidity.size();
        break;
    case Suffix::Temperatures:
        t1 = RecordFieldOf(line, RecordField::T1);
        t2 = RecordFieldOf(line, RecordField::T2);
        size += beforeT1.size() + t1.size() + beforeT2.size() + t2.size();
        break;
    }

    QString text(size, Qt::Uninitialized);
    LineWriter out(text);
    out << date << afterDate << time << afterTime << event;
    if (suffix == Suffix::Humidity)
        out << beforeHumidity << hm << afterHumidity;
    else if (suffix == Suffix::Temperatures)
        out << beforeT1 << t1 << beforeT2 << t2;
    return text;
}

// The frame every report shares. rule(outs, current, on) updates the current
// event text and the on flag from one line's outputs text; a report line is
// added wherever the event text changes. Event texts are views of the
// builders' static texts.
template <typename Rule>
QStringList buildReport(const ReportInput &input, const QString &heading, Rule rule, Suffix suffix,
                        bool clearAfterLine)
{
    QStringList report{heading};
    QStringView current;
    QStringView last;
    bool on = false;
    auto step = [&](auto line) {
        if (line.isEmpty())
            return;
        rule(OutputsFieldOf(line), current, on);
        if (current.size() > 3) {
            // The date, time and suffix only matter for the few lines that are added.
            if (current != last)
                report.append(reportLine(line, current, suffix));
            last = current;
        }
        // The heater report forgets its event text after every line; the result is
        // the same, since an unchanged on-run still matches the last event text.
        if (clearAfterLine)
            current = {};
    };
    const int count = input.count;
    QLatin1StringView narrow;
    QString wide;
    for (int i = 0; i < count; ++i) {
        if (input.readLine(i, narrow, wide))
            step(narrow);
        else
            step(QStringView(wide));
    }
    return report;
}

QStringList singleOutputReport(const ReportInput &input, const QString &heading, int position,
                               const QString &onText, Suffix suffix, bool clearAfterLine = false)
{
    auto rule = [position, &onText](auto outs, QStringView &current, bool &on) {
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
    return {log.count(), [&log](int i, QLatin1StringView &narrow, QString &wide) {
                if (log.latin1Line(i, narrow))
                    return true;
                log.readLine(i, wide);
                return false;
            }};
}

ReportInput ReportInput::fromLines(const QStringList &lines)
{
    return {int(lines.size()), [lines](int i, QLatin1StringView &, QString &wide) {
                wide = lines.at(i);
                return false;
            }};
}

QStringList ReportTrays(const ReportInput &input)
{
    static const QString reverse = QStringLiteral("Реверс  ");
    static const QString forward = QStringLiteral("Движение");
    // Output 5 is reported as the reverse run and wins when both are on.
    auto rule = [](auto outs, QStringView &current, bool &on) {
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

const std::array<ReportChoice, 7> &ReportChoices()
{
    // "Разность T1 T2" with Latin letters T.
    static const std::array<ReportChoice, 7> choices{{
        {ReportKind::Trays, "Перевороты лотков"},
        {ReportKind::Humidifier, "Влажность"},
        {ReportKind::DiffT1T2, "Разность T1 T2"},
        {ReportKind::Heater, "Включение нагрева"},
        {ReportKind::SoundAlarm, "Звуковой сигнал"},
        {ReportKind::Cooling, "Аварийное охлаждение"},
        {ReportKind::Relay, "Аварийное реле"},
    }};
    return choices;
}

QStringList BuildReport(ReportKind kind, const RecordLog &log)
{
    return BuildReport(kind, ReportInput::fromLog(log));
}

QString ReportText(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}
