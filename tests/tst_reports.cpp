#include "core/record_line.h"
#include "core/record_log.h"
#include "core/reports.h"

#include <QtTest>

#include "test_support.h"

Q_DECLARE_METATYPE(ReportKind)

namespace {

const QString Date = QStringLiteral("12.03.10");

// A record line as the program files it; T3 never shows in a report.
QString rec(const QString &outs, const QString &time, const QString &t1 = QStringLiteral("37,5"),
            const QString &t2 = QStringLiteral("37,4"), const QString &hm = QStringLiteral("60"),
            const QString &date = Date)
{
    return QStringLiteral("T1=%1  T2=%2  T3=29,1  HM=%3  OUT=%4  %5 %6").arg(t1, t2, hm, outs, date, time);
}

// A report line: date, two blanks, time, four blanks, event text, suffix.
QString ev(const QString &time, const QString &text, const QString &suffix = QString(), const QString &date = Date)
{
    return date + QStringLiteral("  ") + time + QStringLiteral("    ") + text + suffix;
}

// Outputs text with only the given positions on.
QString outs(std::initializer_list<int> on)
{
    QString text(8, QLatin1Char('_'));
    for (int k : on)
        text[k - 1] = QLatin1Char(char('0' + k));
    return text;
}

// Every output on except position k.
QString allBut(int k)
{
    QString text = QStringLiteral("12345678");
    text[k - 1] = QLatin1Char('_');
    return text;
}

enum class SuffixKind { None, Humidity, Temperatures };

struct Single
{
    const char *name;
    ReportKind kind;
    int position;
    QString heading;
    QString onText;
    SuffixKind suffix;
};

const QList<Single> &singles()
{
    static const QList<Single> list{
        {"humidifier", ReportKind::Humidifier, 4, QStringLiteral("- Влажность -"),
         QStringLiteral("Увлажнение включено"), SuffixKind::Humidity},
        {"diffT1T2", ReportKind::DiffT1T2, 3, QStringLiteral("- Разность между Т1 и Т2 -"),
         QStringLiteral("Включение"), SuffixKind::Temperatures},
        {"heater", ReportKind::Heater, 2, QStringLiteral("- Включение вывода НАГРЕВ (2) -"),
         QStringLiteral("Включение"), SuffixKind::Temperatures},
        {"sound", ReportKind::SoundAlarm, 1, QStringLiteral("- Звуковая сигнализация -"),
         QStringLiteral("Включение"), SuffixKind::None},
        {"cooling", ReportKind::Cooling, 7, QStringLiteral("- Включение вывода аварийного охлаждения -"),
         QStringLiteral("Включение"), SuffixKind::None},
        {"relay", ReportKind::Relay, 8, QStringLiteral("- Включение вывода аварийного реле -"),
         QStringLiteral("Включение"), SuffixKind::None},
    };
    return list;
}

QString suffixFor(SuffixKind kind, const QString &t1, const QString &t2, const QString &hm)
{
    switch (kind) {
    case SuffixKind::None:
        return {};
    case SuffixKind::Humidity:
        return QStringLiteral("  ") + hm + QStringLiteral("%");
    case SuffixKind::Temperatures:
        return QStringLiteral("  T1=") + t1 + QStringLiteral(" T2=") + t2;
    }
    return {};
}

const QString Off = QStringLiteral("_Выключение");

} // namespace

class TestReports : public QObject
{
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void emptyLogGivesHeadingOnly_data();
    void emptyLogGivesHeadingOnly();
    void unknownKindBuildsNothing();
    void readsRecordLog();
    void logLinesReadInPlace();
    void reportText();
};

void TestReports::build_data()
{
    QTest::addColumn<ReportKind>("kind");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("expected");

    const QString trays = QStringLiteral("- Движение лотков -");
    const QString reverse = QStringLiteral("Реверс  ");
    const QString forward = QStringLiteral("Движение");

    QTest::newRow("trays: worked example")
        << ReportKind::Trays
        << QStringList{rec(QStringLiteral("12______"), QStringLiteral("8:00:00")),
                       rec(QStringLiteral("12___6__"), QStringLiteral("8:00:03")),
                       rec(QStringLiteral("12___6__"), QStringLiteral("8:00:06")),
                       rec(QStringLiteral("12__56__"), QStringLiteral("8:00:09")),
                       rec(QStringLiteral("12______"), QStringLiteral("8:00:12")),
                       rec(QStringLiteral("12______"), QStringLiteral("8:00:15")),
                       rec(QStringLiteral("12__5___"), QStringLiteral("8:00:18"))}
        << QStringList{trays, ev(QStringLiteral("8:00:03"), forward), ev(QStringLiteral("8:00:09"), reverse),
                       ev(QStringLiteral("8:00:12"), Off), ev(QStringLiteral("8:00:18"), reverse)};

    // Reverse wins while both are on; dropping back to output 6 alone is a change
    // of its own, and switching straight between them never reports an off.
    QTest::newRow("trays: both on from the start, then 6 alone")
        << ReportKind::Trays
        << QStringList{rec(outs({5, 6}), QStringLiteral("9:00:00")), rec(outs({5}), QStringLiteral("9:00:03")),
                       rec(outs({6}), QStringLiteral("9:00:06")), QString(),
                       rec(outs({6}), QStringLiteral("9:00:09")), rec(outs({1, 2, 3, 4, 7, 8}), QStringLiteral("9:00:12")),
                       rec(outs({5, 6}), QStringLiteral("9:00:15"))}
        << QStringList{trays, ev(QStringLiteral("9:00:00"), reverse), ev(QStringLiteral("9:00:06"), forward),
                       ev(QStringLiteral("9:00:12"), Off), ev(QStringLiteral("9:00:15"), reverse)};

    QTest::newRow("trays: never on")
        << ReportKind::Trays
        << QStringList{rec(outs({1, 2, 3, 4, 7, 8}), QStringLiteral("9:00:00")), QString(),
                       rec(outs({}), QStringLiteral("9:00:03"))}
        << QStringList{trays};

    // A log a user typed into: a position the outputs text does not reach is
    // off, and a foreign line is read for whatever stands where outputs would.
    QTest::newRow("trays: short and foreign lines")
        << ReportKind::Trays
        << QStringList{QStringLiteral("OUT=1234"), rec(outs({6}), QStringLiteral("9:00:03")),
                       QStringLiteral("OUT=12345"), QStringLiteral("garbage")}
        << QStringList{trays, ev(QStringLiteral("9:00:03"), forward),
                       QStringLiteral("OUT=1234  OUT=1234    ") + reverse,
                       QStringLiteral("garbage  garbage    ") + Off};

    for (const Single &s : singles()) {
        const int k = s.position;
        // Every record line carries its own values, so a suffix read from the
        // wrong line shows. Off lines have every other output on, so a builder
        // watching the wrong position shows too.
        struct Row { QString outs; QString time; QString t1; QString t2; QString hm; };
        const QList<Row> rows{
            {allBut(k), QStringLiteral("8:00:00"), QStringLiteral("37,0"), QStringLiteral("36,0"), QStringLiteral("50")},
            {outs({k}), QStringLiteral("8:00:03"), QStringLiteral("37,1"), QStringLiteral("36,1"), QStringLiteral("51")},
            {QString(), {}, {}, {}, {}},
            {outs({k}), QStringLiteral("8:00:06"), QStringLiteral("37,2"), QStringLiteral("36,2"), QStringLiteral("52")},
            {allBut(k), QStringLiteral("8:00:09"), QStringLiteral("37,3"), QStringLiteral("36,3"), QStringLiteral("-1")},
            {allBut(k), QStringLiteral("8:00:12"), QStringLiteral("37,4"), QStringLiteral("36,4"), QStringLiteral("54")},
            {QString(), {}, {}, {}, {}},
            {outs({k}), QStringLiteral("19:05:07"), QStringLiteral("37,5"), QStringLiteral("36,5"), QStringLiteral("100")},
            {outs({k}), QStringLiteral("19:05:10"), QStringLiteral("37,6"), QStringLiteral("36,6"), QStringLiteral("56")},
        };
        QStringList log;
        for (const Row &r : rows)
            log << (r.outs.isEmpty() ? QString() : rec(r.outs, r.time, r.t1, r.t2, r.hm));
        const auto line = [&](int i, const QString &text) {
            const Row &r = rows.at(i);
            return ev(r.time, text, suffixFor(s.suffix, r.t1, r.t2, r.hm));
        };
        QTest::addRow("%s: runs with gaps, on to the end", s.name)
            << s.kind << log << QStringList{s.heading, line(1, s.onText), line(4, Off), line(7, s.onText)};

        // On from the first record line: the report opens with an on line there.
        QTest::addRow("%s: on from the start", s.name)
            << s.kind << QStringList{rec(outs({k}), QStringLiteral("7:00:00"), QStringLiteral("38,0"), QStringLiteral("37,0"), QStringLiteral("70")),
                                    QString(), rec(outs({k}), QStringLiteral("7:00:03")),
                                    rec(outs({}), QStringLiteral("7:00:06"), QStringLiteral("38,2"), QStringLiteral("37,2"), QStringLiteral("72"))}
            << QStringList{s.heading,
                           ev(QStringLiteral("7:00:00"), s.onText, suffixFor(s.suffix, QStringLiteral("38,0"), QStringLiteral("37,0"), QStringLiteral("70"))),
                           ev(QStringLiteral("7:00:06"), Off, suffixFor(s.suffix, QStringLiteral("38,2"), QStringLiteral("37,2"), QStringLiteral("72")))};

        // A line too short to hold the watched position counts it as off.
        const QString shortLine = QStringLiteral("OUT=") + QString(k - 1, QLatin1Char('x'));
        const QString shortPrefix = shortLine.left(8) + QStringLiteral("  ") + shortLine.left(8) + QStringLiteral("    ");
        QString shortSuffix;
        if (s.suffix == SuffixKind::Humidity)
            shortSuffix = QStringLiteral("  ") + QString(k - 1, QLatin1Char('x')).left(2) + QStringLiteral("%");
        else if (s.suffix == SuffixKind::Temperatures)
            shortSuffix = QStringLiteral("  T1=%1 T2=%1").arg(QString(k - 1, QLatin1Char('x')).left(4));
        QTest::addRow("%s: short outputs text", s.name)
            << s.kind << QStringList{rec(outs({k}), QStringLiteral("7:00:00")), shortLine}
            << QStringList{s.heading, ev(QStringLiteral("7:00:00"), s.onText, suffixFor(s.suffix, QStringLiteral("37,5"), QStringLiteral("37,4"), QStringLiteral("60"))),
                           shortPrefix + Off + shortSuffix};

        // A record line a user edited: tabs, control characters and a NUL around
        // and inside the fields, then one cut short inside T2. The report reads
        // every field of a line it adds exactly as the field readers do.
        const QString edited = QStringLiteral("\tT1=\x01" "38,1\t\x02 T2=\x1f" "6,9\x7f  T3=29,1 \tHM=\r7\t  OUT=")
                               + outs({k}) + QStringLiteral(" \t12.03.10\x03 \v 9:05:07") + QChar(u'\0')
                               + QStringLiteral(" \x01");
        const QString cut = QStringLiteral("T1=38,2\t \x02T2=3\x01");
        const auto asReaders = [&](const QString &l, const QString &text) {
            return get_date(l) + QStringLiteral("  ") + get_time(l) + QStringLiteral("    ") + text
                   + suffixFor(s.suffix, get_T1(l), get_T2(l), get_HM(l));
        };
        QTest::addRow("%s: edited and cut lines read as the field readers read them", s.name)
            << s.kind << QStringList{edited, cut}
            << QStringList{s.heading, asReaders(edited, s.onText), asReaders(cut, Off)};
    }
}

void TestReports::build()
{
    QFETCH(ReportKind, kind);
    QFETCH(QStringList, log);
    QFETCH(QStringList, expected);
    const QStringList report = BuildReport(kind, ReportInput::fromLines(log));
    QCOMPARE(report, expected);
}

void TestReports::emptyLogGivesHeadingOnly_data()
{
    QTest::addColumn<ReportKind>("kind");
    QTest::addColumn<QString>("heading");
    QTest::newRow("trays") << ReportKind::Trays << QStringLiteral("- Движение лотков -");
    for (const Single &s : singles())
        QTest::newRow(s.name) << s.kind << s.heading;
}

void TestReports::emptyLogGivesHeadingOnly()
{
    QFETCH(ReportKind, kind);
    QFETCH(QString, heading);
    QCOMPARE(BuildReport(kind, ReportInput::fromLines({})), QStringList{heading});
    QCOMPARE(BuildReport(kind, ReportInput::fromLines({QString(), QString()})), QStringList{heading});
}

void TestReports::unknownKindBuildsNothing()
{
    const QStringList log{rec(QStringLiteral("12345678"), QStringLiteral("8:00:00"))};
    QVERIFY(BuildReport(static_cast<ReportKind>('X'), ReportInput::fromLines(log)).isEmpty());
    QVERIFY(BuildReport(static_cast<ReportKind>('l'), ReportInput::fromLines(log)).isEmpty());
}

// The builders over the real log give what they give over a plain list, and
// each named builder is the one its letter dispatches to.
void TestReports::readsRecordLog()
{
    const QStringList lines{rec(QStringLiteral("12345678"), QStringLiteral("8:00:00")), QString(),
                            rec(QStringLiteral("________"), QStringLiteral("8:00:03"))};
    RecordLog log;
    for (const QString &l : lines)
        log.append(l);
    const ReportInput input = ReportInput::fromLines(lines);
    QCOMPARE(ReportTrays(log), BuildReport(ReportKind::Trays, input));
    QCOMPARE(ReportHumidifier(log), BuildReport(ReportKind::Humidifier, input));
    QCOMPARE(ReportDiffT1T2(log), BuildReport(ReportKind::DiffT1T2, input));
    QCOMPARE(ReportHeater(log), BuildReport(ReportKind::Heater, input));
    QCOMPARE(ReportSoundAlarm(log), BuildReport(ReportKind::SoundAlarm, input));
    QCOMPARE(ReportCooling(log), BuildReport(ReportKind::Cooling, input));
    QCOMPARE(ReportRelay(log), BuildReport(ReportKind::Relay, input));
    QCOMPARE(BuildReport(ReportKind::Relay, log).size(), 3);

    // The count is taken when the input is made: lines filed later are not read.
    const ReportInput snapshot = ReportInput::fromLog(log);
    log.append(rec(QStringLiteral("12345678"), QStringLiteral("8:00:06")));
    QCOMPARE(BuildReport(ReportKind::Relay, snapshot).size(), 3);
    QCOMPARE(BuildReport(ReportKind::Relay, log).size(), 4);
}

// The record log's lines are read in place where it holds them as Latin-1
// text and as a QString where it does not; a report over edited lines of
// both kinds is the one the same lines give as plain text.
void TestReports::logLinesReadInPlace()
{
    const QStringList lines = testsupport::EditedRecordLines(4000, 3);
    RecordLog log;
    for (const QString &line : lines)
        log.append(line);
    QCOMPARE(log.count(), int(lines.size()));
    int inPlace = 0;
    QLatin1StringView view;
    for (int i = 0; i < log.count(); ++i)
        inPlace += log.latin1Line(i, view) ? 1 : 0;
    QVERIFY(inPlace > 100 && inPlace < log.count()); // both kinds are there
    for (const ReportChoice &choice : ReportChoices()) {
        const QStringList expected = BuildReport(choice.kind, ReportInput::fromLines(lines));
        QVERIFY(expected.size() > 20);
        QCOMPARE(BuildReport(choice.kind, log), expected);
    }
}

void TestReports::reportText()
{
    QCOMPARE(ReportText({QStringLiteral("- Влажность -")}), QStringLiteral("- Влажность -"));
    QCOMPARE(ReportText({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a\nb"));
    QCOMPARE(ReportText({}), QString());
}

QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
