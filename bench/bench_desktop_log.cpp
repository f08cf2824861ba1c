// A three-week record log through the real program, as a user handles it: the
// real incumon on an X server of its own with the xcb platform, a window
// manager (openbox) and a notification area (trayer), driven with the mouse
// and the keyboard (xdotool) through its menus and Qt's file dialogs.
//
//   bench_desktop_log [--lines N] [--bin-dir DIR] [--program NAME] [--keep]
//
// Tools: Xvfb, openbox, trayer, dbus-daemon, xdotool (bash scripts/deps.sh bench).
//
// A log of N lines (default 1,814,400: 21 days of a line a second, outputs
// switching the way an incubator's do) is written to a file under Russian
// regional settings, which the program then runs with. Then, one after the
// other:
//   load:    "Файл" -> "Открыть..", the path typed into the file dialog;
//            timed from the Return that accepts the dialog until the program
//            is idle again (the log read, the chart drawn);
//   reports: each of the seven items of "Анализ", timed from the Return on the
//            item until the report window is mapped and until the program is
//            idle again (the report built and painted); closed with Escape;
//   copy:    "Правка" -> "Копировать в буфер обмена Т1", until idle;
//   save:    "Файл" -> "Сохранить как..", a new path typed into the dialog,
//            until idle; the saved file must equal the loaded one byte for byte.
// Each figure is the wall-clock time and the program's time on a processor
// meanwhile (its CPU-time clock, threads that ended included): on a shared
// machine the second is the one to compare. Resident memory is read from
// /proc/<pid>/status before the load and after each step; "per line" is the
// growth over the empty program. The program makes its open dialog only when
// it is needed, and what the dialog took is not all given back when it goes,
// so that growth includes part of the dialog's megabytes. The log's own share
// is measured between two moments in the same state, the open dialog made and
// gone: once opened and cancelled before the load, and after the load.
//
// "Idle" means no 5 ms sample in which the program ran more than half the time
// for 300 ms; the end of the work is the last such busy sample. A caret that
// blinks or a timer that ticks is far below that.

#include "bench_support.h"
#include "desktop_session.h"

#include "core/record_line.h"
#include "core/telemetry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kThreeWeeks = 21 * 86400;

using bench::Switching;

void PutRaw(TelemetryFrame &frame, int offset, int raw)
{
    frame[offset] = std::uint8_t(raw & 0xFF);
    frame[offset + 1] = std::uint8_t(raw >> 8);
}

// The record lines of a three-week incubation, a line a second, ending now,
// written with CR LF as the program writes them. The lines are those the
// program would file (checked against its own line builder now and then).
bool WriteLog(const QString &path, int lines, const RegionalFormat &format)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(20240301);
    Switching alarm{5, 40, 40000, 120000};
    Switching heater{20, 90, 30, 120};
    Switching diff{30, 300, 2000, 9000};
    Switching humidifier{60, 300, 200, 900};
    Switching trays{10, 12, 3590, 3600}; // a turn an hour
    Switching cooling{20, 200, 60000, 180000};
    Switching relay{10, 60, 100000, 300000};
    bool reverse = false;
    bool traysWereOn = false;
    int t1 = 600, t2 = 598, t3 = 472; // sixteenths of a degree

    const QDateTime start = QDateTime::currentDateTime().addSecs(-lines);
    const QDate firstDay = start.date();
    const int firstSecond = start.time().msecsSinceStartOfDay() / 1000;
    QByteArray out;
    out.reserve(1 << 22);
    for (int i = 0; i < lines; ++i) {
        const bool traysOn = trays.next(random);
        if (traysOn && !traysWereOn)
            reverse = !reverse;
        traysWereOn = traysOn;
        const bool heating = heater.next(random);
        t1 = std::clamp(t1 + (heating ? 1 : -1) * int(random.bounded(2)), 592, 608);
        t2 = std::clamp(t2 + int(random.bounded(3)) - 1, t1 - 6, t1 + 6);
        const bool humidifying = humidifier.next(random);
        if (random.bounded(8) == 0)
            t3 = std::clamp(t3 + (humidifying ? 1 : -1), 456, 488);

        TelemetryFrame frame{};
        frame[0] = std::uint8_t((alarm.next(random) ? 0x01 : 0) | (heating ? 0x02 : 0) | (diff.next(random) ? 0x04 : 0)
                                | (humidifying ? 0x08 : 0) | (traysOn ? (reverse ? 0x10 : 0x20) : 0)
                                | (cooling.next(random) ? 0x40 : 0) | (relay.next(random) ? 0x80 : 0));
        PutRaw(frame, 1, t1);
        PutRaw(frame, 3, t2);
        PutRaw(frame, 5, t3);
        frame[7] = FrameChecksum(frame);
        const std::optional<Reading> reading = DecodeFrame(frame);

        const int second = firstSecond + i;
        const QDate day = firstDay.addDays(second / 86400);
        const int s = second % 86400;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d %d%c%02d%c%02d", day.day(), day.month(), day.year() % 100,
                      s / 3600, char(format.timeSeparator.unicode()), (s / 60) % 60,
                      char(format.timeSeparator.unicode()), s % 60);
        const QByteArray line = QByteArrayLiteral("T1=") + FormatTenths(reading->t1, format.decimalPoint).toLatin1()
            + "  T2=" + FormatTenths(reading->t2, format.decimalPoint).toLatin1()
            + "  T3=" + FormatTenths(reading->t3, format.decimalPoint).toLatin1() + "  HM=" + QByteArray::number(reading->hm)
            + "  OUT=" + reading->outputs.toLatin1() + "  " + stamp;
        if (i % 100000 == 0
            && line != BuildRecordLine(*reading, QDateTime(day, QTime::fromMSecsSinceStartOfDay(s * 1000)), format).toLatin1()) {
            std::fprintf(stderr, "the generated line differs from the program's: %s\n", line.constData());
            return false;
        }
        out += line;
        out += "\r\n";
        if (out.size() > (1 << 22) - 200) {
            if (file.write(out) != out.size())
                return false;
            out.clear();
        }
    }
    return file.write(out) == out.size() && file.flush();
}

class Session
{
public:
    Session(bench::Desktop &desktop, bench::ProgramCopy &program) : m_desktop(desktop), m_program(program) {}

    bool findWindow()
    {
        const auto mapped = m_desktop.x().waitForWindowOf(m_program.pid(), 30000);
        if (!mapped)
            return false;
        m_window = mapped->client;
        settle();
        return true;
    }

    // Lets the program finish what the last step started.
    void settle() { bench::WaitUntilIdle(m_program.pid(), bench::Clock::now(), bench::RunNanos(m_program.pid()), 60000); }

    // Opens the main menu "Файл" with a click and moves right through the
    // menus. Nothing is chosen yet; a menu reached with Right has its first
    // item highlighted, "Файл" opened by the click none.
    bool openMenu(int rightMoves)
    {
        const QRect place = m_desktop.x().geometryOf(m_window);
        if (place.isEmpty())
            return false;
        // A dialog that just closed may leave the window unfocused, and a
        // click on the menu bar of a window being activated opens nothing.
        m_desktop.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_window)});
        settle();
        // "Файл" is the first item of the menu bar at the top of the window.
        // After a modal dialog the first click on the menu bar may open
        // nothing; it is repeated until the menu is seen.
        const QString x = QString::number(place.x() + 16);
        const QString y = QString::number(place.y() + 9);
        bool opened = false;
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            m_desktop.x().drain();
            // From elsewhere onto the item, so that the click lands on a menu
            // bar that knows the pointer is over it.
            if (!m_desktop.xdotool({QStringLiteral("mousemove"), QString::number(place.x() + 300),
                                    QString::number(place.y() + 200), QStringLiteral("mousemove"), x, y,
                                    QStringLiteral("click"), QStringLiteral("1")}))
                return false;
            opened = m_desktop.x().waitForPopupOf(m_program.pid(), 2000);
        }
        settle();
        if (!opened)
            return false;
        for (int i = 0; i < rightMoves; ++i) {
            m_desktop.xdotool({QStringLiteral("key"), QStringLiteral("Right")});
            settle();
        }
        shot(QStringLiteral("menu"));
        return true;
    }

    // With shots on, a screenshot of each step goes into the program's folder.
    void setShots(bool on) { m_shots = on; }
    void shot(const QString &name)
    {
        if (!m_shots || !bench::HaveTool("import"))
            return;
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                          QStringLiteral("DISPLAY=%1 import -window root %2/%3-%4.png")
                              .arg(m_desktop.display(), m_program.folder())
                              .arg(++m_shotCount, 2, 10, QLatin1Char('0'))
                              .arg(name)});
    }

    bool keys(const QStringList &names)
    {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")};
        arguments += names;
        const bool ok = m_desktop.xdotool(arguments);
        settle();
        shot(names.join(QLatin1Char('-')));
        return ok;
    }

    // Replaces the text of the focused field of a file dialog with path.
    bool typePath(const QString &path)
    {
        keys({QStringLiteral("ctrl+a")});
        const bool ok = m_desktop.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
        settle();
        return ok;
    }

    bool waitForDialog()
    {
        const bool ok = m_desktop.x().waitForWindowOf(m_program.pid(), 20000).has_value();
        settle();
        return ok;
    }

    // Presses Return and times the work it starts; with waitForWindow, also
    // until a new window of the program is mapped.
    bench::Work timedReturn(double *toWindowSeconds = nullptr)
    {
        m_desktop.x().drain();
        const qint64 pid = m_program.pid();
        const qint64 runFrom = bench::RunNanos(pid);
        const bench::Clock::time_point from = bench::Clock::now();
        if (!m_desktop.xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
            return {};
        if (toWindowSeconds) {
            const auto mapped = m_desktop.x().waitForWindowOf(pid, 120000);
            if (!mapped)
                return {};
            *toWindowSeconds = bench::SecondsBetween(from, mapped->at);
        }
        const bench::Work work = bench::WaitUntilIdle(pid, from, runFrom);
        shot(QStringLiteral("done"));
        return work;
    }

    long rssKiB() const
    {
        const auto sample = bench::SampleProcess(m_program.pid());
        return sample ? sample->rssKiB : 0;
    }

private:
    bench::Desktop &m_desktop;
    bench::ProgramCopy &m_program;
    xcb_window_t m_window = 0;
    bool m_shots = false;
    int m_shotCount = 0;
};

QByteArray FileHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

struct Row
{
    QString what;
    bench::Work work;
    double toWindow = -1;
    long rssKiB = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A three-week record log loaded, reported on, copied and saved through the real incumon program's menus "
        "and dialogs on an X server with a window manager; prints the times and the resident memory."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("lines"), QStringLiteral("Lines of the log (default 1814400)."), QStringLiteral("N")},
        {QStringLiteral("bin-dir"), QStringLiteral("Folder of incumon (default: this program's)."), QStringLiteral("DIR")},
        {QStringLiteral("program"), QStringLiteral("Program to drive in that folder (default incumon)."),
         QStringLiteral("NAME")},
        {QStringLiteral("keep"), QStringLiteral("Keep the program's folder (with the log) and print its path.")},
        {QStringLiteral("shots"), QStringLiteral("Save a screenshot of every step in the program's folder (kept).")},
    });
    parser.process(app);

    const int lines = bench::NumberOption(parser, QStringLiteral("lines"), kThreeWeeks, 200, 20000000);
    const QString binary = bench::ProgramOption(parser);

    bench::ProgramCopy program(binary);
    if (!program.ok()) {
        std::fprintf(stderr, "cannot copy the program\n");
        return 2;
    }
    const QString logPath = program.folder() + QStringLiteral("/three-weeks.txt");
    const QString savedPath = program.folder() + QStringLiteral("/saved.txt");
    std::printf("writing %d lines to %s\n", lines, qPrintable(logPath));
    std::fflush(stdout);
    if (!WriteLog(logPath, lines, RegionalFormat::russian())) {
        std::fprintf(stderr, "cannot write the log\n");
        return 2;
    }
    const qint64 logBytes = QFileInfo(logPath).size();

    bench::Desktop desktop;
    QString why;
    if (!desktop.start(&why)) {
        std::fprintf(stderr, "cannot set up the desktop: %s\n", qPrintable(why));
        return 2;
    }
    std::printf("program %s on display %s (Xvfb, openbox, trayer); log %.1f MB\n", qPrintable(binary),
                qPrintable(desktop.display()), logBytes / 1e6);
    std::printf("%ld online cores, load average %s\n", sysconf(_SC_NPROCESSORS_ONLN), qPrintable(bench::LoadAverage()));
    std::fflush(stdout);

    // A Russian user's settings: the log's decimal commas are the program's.
    QProcessEnvironment env = desktop.environment();
    for (const char *name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANGUAGE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    desktop.x().drain();
    if (!program.start(env)) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }
    Session session(desktop, program);
    if (parser.isSet(QStringLiteral("shots"))) {
        session.setShots(true);
        program.keepFolder();
    }
    auto failed = [&](const char *what) {
        std::fprintf(stderr, "%s\n%s\n", what, qPrintable(program.outputTail()));
        // What the screen showed then, for whoever looks into it.
        if (bench::HaveTool("import")) {
            QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                              QStringLiteral("DISPLAY=%1 import -window root %2/failure.png")
                                  .arg(desktop.display(), program.folder())});
            program.keepFolder();
            std::fprintf(stderr, "screen: %s/failure.png\n", qPrintable(program.folder()));
        }
        return 1;
    };
    if (!session.findWindow())
        return failed("no window appeared");
    std::this_thread::sleep_for(2s);
    const long emptyKiB = session.rssKiB();
    std::vector<Row> rows;

    // The open dialog made and cancelled, as it is made and gone after the load.
    if (!session.openMenu(0))
        return failed("the menu \"Файл\" did not open");
    if (!session.keys({QStringLiteral("Down")}) || !session.timedReturn().done || !session.waitForDialog())
        return failed("the open dialog did not appear");
    session.keys({QStringLiteral("Escape")});
    const long dialogGoneKiB = session.rssKiB();

    // Load: "Файл" -> "Открыть..", the first item.
    if (!session.openMenu(0))
        return failed("the menu \"Файл\" did not open");
    if (!session.keys({QStringLiteral("Down")}) || !session.timedReturn().done || !session.waitForDialog())
        return failed("the open dialog did not appear");
    if (!session.typePath(logPath))
        return failed("cannot type into the open dialog");
    rows.push_back({QStringLiteral("load (\"Открыть..\" to chart drawn)"), session.timedReturn(), -1, 0});
    rows.back().rssKiB = session.rssKiB();
    const long loadedKiB = rows.back().rssKiB;

    // The seven reports: "Анализ" is two menus to the right of "Файл".
    const char *reportNames[] = {"Перевороты лотков", "Влажность",           "Разность T1 T2", "Включение нагрева",
                                 "Звуковой сигнал",   "Аварийное охлаждение", "Аварийное реле"};
    for (int k = 0; k < 7; ++k) {
        QStringList downs;
        for (int d = 0; d < k; ++d)
            downs << QStringLiteral("Down");
        if (!session.openMenu(2) || (!downs.isEmpty() && !session.keys(downs)))
            return failed("cannot reach the menu \"Анализ\"");
        Row row{QStringLiteral("report \"%1\"").arg(QString::fromUtf8(reportNames[k])), {}, -1, 0};
        row.work = session.timedReturn(&row.toWindow);
        row.rssKiB = session.rssKiB();
        rows.push_back(row);
        if (!row.work.done)
            return failed("the report window did not open");
        session.keys({QStringLiteral("Escape")});
    }

    // Copy: "Правка" -> "Копировать в буфер обмена Т1" (after "Сброс тревоги").
    if (!session.openMenu(1) || !session.keys({QStringLiteral("Down")}))
        return failed("cannot reach the menu \"Правка\"");
    rows.push_back({QStringLiteral("copy the T1 column"), session.timedReturn(), -1, 0});
    rows.back().rssKiB = session.rssKiB();

    // Save: "Файл" -> "Сохранить как..", the second item.
    if (!session.openMenu(0))
        return failed("the menu \"Файл\" did not open");
    if (!session.keys({QStringLiteral("Down"), QStringLiteral("Down")}) || !session.timedReturn().done
        || !session.waitForDialog())
        return failed("the save dialog did not appear");
    if (!session.typePath(savedPath))
        return failed("cannot type into the save dialog");
    rows.push_back({QStringLiteral("save (\"Сохранить как..\")"), session.timedReturn(), -1, 0});
    rows.back().rssKiB = session.rssKiB();

    const bool sameFile = FileHash(savedPath) == FileHash(logPath) && !FileHash(logPath).isEmpty();
    const bool endedInOrder = program.end();

    std::printf("\n| | wall, s | program on a processor, s | window mapped after, s | resident, MiB |\n");
    std::printf("|---|---|---|---|---|\n");
    std::printf("| empty program | | | | %.1f |\n", emptyKiB / 1024.0);
    std::printf("| open dialog opened and cancelled | | | | %.1f |\n", dialogGoneKiB / 1024.0);
    double reportWall = 0;
    double reportCpu = 0;
    int reports = 0;
    for (const Row &row : rows) {
        if (!row.work.done) {
            std::printf("| %s | not measured | | | |\n", qPrintable(row.what));
            continue;
        }
        std::printf("| %s | %.3f | %.3f | %s | %.1f |\n", qPrintable(row.what), row.work.wallSeconds,
                    row.work.cpuSeconds, row.toWindow >= 0 ? qPrintable(QString::number(row.toWindow, 'f', 3)) : "",
                    row.rssKiB / 1024.0);
        if (row.toWindow >= 0) {
            reportWall += row.work.wallSeconds;
            reportCpu += row.work.cpuSeconds;
            ++reports;
        }
    }
    if (reports > 0)
        std::printf("| reports, mean of %d (opened to painted) | %.3f | %.3f | | |\n", reports, reportWall / reports,
                    reportCpu / reports);
    std::printf("| resident memory above the empty program, per line | | | | %.1f B |\n",
                double(loadedKiB - emptyKiB) * 1024.0 / lines);
    std::printf("| resident memory the load adds (dialog made and gone at both ends), per line | | | | %.1f B |\n",
                double(loadedKiB - dialogGoneKiB) * 1024.0 / lines);
    std::printf("\nsaved file equals the loaded one: %s; ended by SIGTERM: %s\n", sameFile ? "yes" : "NO",
                endedInOrder ? "in order" : "NO, killed");
    if (parser.isSet(QStringLiteral("keep"))) {
        program.keepFolder();
        std::printf("kept: %s\n", qPrintable(program.folder()));
    }
    return sameFile && endedInOrder ? 0 : 1;
}
