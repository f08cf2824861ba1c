/*
 * Tests the record line code against the expected text for each case. BuildRecordLine turns
 * readings and a timestamp into a line, and the get_* readers take fields back out of any text.
 * The field steppers must agree on Latin-1 and QString input. The frame decimation counter, the
 * pending-text buffer and LocalSecondClock's conversion of epoch milliseconds to local time are
 * also covered. Each slot with a _data twin runs once per row added there, and localSecondClock
 * changes the process TZ and puts it back when it ends.
 */
#include "core/local_clock.h"
#include "core/record_filing.h"
#include "core/record_line.h"

#include <QtTest>

#include <climits>
#include <ctime>

#include "test_support.h"

class TestRecordLine : public QObject
{
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void readers_data();
    void readers();
    void latin1StepsReadAlike();
    void decimation_data();
    void decimation();
    void pendingText();
    void localSecondClock_data();
    void localSecondClock();
};

namespace {
// The reference line has temperatures with a decimal comma, two blanks between fields, the date as
// dd.MM.yy and an hour without a leading zero; build expects it to be 64 characters long.
const QString Example = QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:05:07");

// Temperatures are given in tenths of a degree (375 builds as 37,5), and humidity is given as it
// is printed.
Reading reading(int t1, int t2, int t3, int hm, const QString &outs)
{
    Reading r;
    r.t1 = t1;
    r.t2 = t2;
    r.t3 = t3;
    r.hm = hm;
    r.outputs = outs;
    return r;
}
} // namespace

void TestRecordLine::build_data()
{
    QTest::addColumn<int>("t1");
    QTest::addColumn<int>("t2");
    QTest::addColumn<int>("t3");
    QTest::addColumn<int>("hm");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QChar>("point");
    QTest::addColumn<QChar>("timeSep");
    QTest::addColumn<QString>("expected");

    const QDate dec14(2024, 12, 14);
    const QChar comma(','), dot('.'), colon(':');
    // Rows vary the decimal point and the time separator passed through RegionalFormat, alongside
    // the readings.
    QTest::newRow("example") << 375 << 374 << 291 << 60 << QDateTime(dec14, QTime(9, 5, 7)) << comma << colon << Example;
    QTest::newRow("english") << 375 << 374 << 291 << 60 << QDateTime(dec14, QTime(9, 5, 7)) << dot << colon
                             << QStringLiteral("T1=37.5  T2=37.4  T3=29.1  HM=60  OUT=12_4____  14.12.24 9:05:07");
    // Temperatures pad to two integer digits: 53 tenths gives 05,3 and 0 gives 00,0, while 1000
    // widens to 100,0 rather than being cut. Humidity -1 prints with its sign.
    QTest::newRow("leading zero, zero, large, hm -1")
        << 53 << 0 << 1000 << -1 << QDateTime(dec14, QTime(19, 5, 7)) << comma << colon
        << QStringLiteral("T1=05,3  T2=00,0  T3=100,0  HM=-1  OUT=12_4____  14.12.24 19:05:07");
    // A dot time separator gives 0.00.00; midnight shows hour 0 unpadded, and year 2000 shows as
    // 00.
    QTest::newRow("hm 100, midnight, year 2000, dot time separator")
        << 5 << 99 << 999 << 100 << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)) << comma << dot
        << QStringLiteral("T1=00,5  T2=09,9  T3=99,9  HM=100  OUT=12_4____  01.01.00 0.00.00");
}

void TestRecordLine::build()
{
    QFETCH(int, t1);
    QFETCH(int, t2);
    QFETCH(int, t3);
    QFETCH(int, hm);
    QFETCH(QDateTime, at);
    QFETCH(QChar, point);
    QFETCH(QChar, timeSep);
    QFETCH(QString, expected);
    // Every row uses the same outputs text, so only the readings, the instant and the format vary.
    const QString line = BuildRecordLine(reading(t1, t2, t3, hm, QStringLiteral("12_4____")), at, RegionalFormat{point, timeSep});
    QCOMPARE(line, expected);
    // Only the reference row checks the fixed width of 64.
    if (expected == Example)
        QCOMPARE(line.size(), 64);
}

void TestRecordLine::readers_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields"); // date, time, T1, T2, T3, HM, outs

    // Date and time are the sixth and seventh blank-separated fields; the other fields are read
    // after their '='.
    QTest::newRow("example") << Example
                             << QStringList{"14.12.24", "9:05:07", "37,5", "37,4", "29,1", "60", "12_4____"};
    QTest::newRow("after ten o'clock, hm -1")
        << QStringLiteral("T1=05,3  T2=00,0  T3=29,1  HM=-1  OUT=________  14.12.24 19:05:07")
        << QStringList{"14.12.24", "19:05:07", "05,3", "00,0", "29,1", "-1", "________"};
    QTest::newRow("hm 100") << QStringLiteral("T1=37,5  T2=37,4  T3=37,0  HM=100  OUT=1_______  01.01.25 0:00:00")
                            << QStringList{"01.01.25", "0:00:00", "37,5", "37,4", "37,0", "100", "1_______"};
    // The row expects leading and trailing blanks and control characters to be trimmed before any
    // field is read.
    QTest::newRow("blanks and control characters around")
        << QStringLiteral(" \t\x01") + Example + QStringLiteral("  \r\x1f")
        << QStringList{"14.12.24", "9:05:07", "37,5", "37,4", "29,1", "60", "12_4____"};
    // With only two fields, the rows expect skips past the end to stay on the last one: date and
    // time both read T2=37,4. Every '='-keyed field reads the text after the last '=', cut to its
    // width, so HM keeps two characters, 37.
    QTest::newRow("cut short after T2") << QStringLiteral("T1=37,5  T2=37,4")
                                        << QStringList{"T2=37,4", "T2=37,4", "37,5", "37,4", "37,4", "37", "37,4"};
    QTest::newRow("empty") << QString() << QStringList{"", "", "", "", "", "", ""};
    QTest::newRow("blanks only") << QStringLiteral("     ") << QStringList{"", "", "", "", "", "", ""};
    QTest::newRow("control characters only") << QStringLiteral("\t\x01\x1f \r\n")
                                             << QStringList{"", "", "", "", "", "", ""};
    // Without blanks or '=', the whole text is one field, so the readers cut it to eight
    // characters for date, time and outputs, four for temperatures and two for humidity.
    QTest::newRow("no separator") << QStringLiteral("abcdefghijk")
                                  << QStringList{"abcdefgh", "abcdefgh", "abcd", "abcd", "abcd", "ab", "abcdefgh"};
    // Non-Latin text reads the same way: the last blank field serves as date and time, and the
    // fields after the single '=' are cut to their widths, with outputs keeping the double blank.
    QTest::newRow("typed text") << QStringLiteral("Привет, мир = всем  здесь")
                                << QStringList{"здесь", "здесь", "всем", "всем", "всем", "вс", "всем  зд"};
}

void TestRecordLine::readers()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(get_date(line), fields.at(0));
    QCOMPARE(get_time(line), fields.at(1));
    QCOMPARE(get_T1(line), fields.at(2));
    QCOMPARE(get_T2(line), fields.at(3));
    QCOMPARE(get_T3(line), fields.at(4));
    QCOMPARE(get_HM(line), fields.at(5));
    QCOMPARE(get_outs(line), fields.at(6));
}

// The record log's lines read in place as Latin-1 text give, field for
// field, what the same characters give as a QString.
void TestRecordLine::latin1StepsReadAlike()
{
    int compared = 0;
    for (const QString &line : testsupport::EditedRecordLines(3000, 20241214)) {
        // Characters beyond U+00FF cannot survive toLatin1, so lines holding them are left out of
        // the comparison.
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() > 0xFF; }))
            continue;
        const QByteArray bytes = line.toLatin1();
        const QLatin1StringView narrow(bytes);
        const QStringView wide(line);
        // Looking up a field by name must give the same text from the narrow and the wide view.
        for (const RecordField field : {RecordField::T1, RecordField::T2, RecordField::T3, RecordField::HM})
            QCOMPARE(QString(RecordFieldOf(narrow, field)), RecordFieldOf(wide, field).toString());
        QLatin1StringView narrowRest = narrow;
        QStringView wideRest = wide;
        // The steps are cumulative, six on blanks and then one on '=', and the remainders are
        // compared after every step.
        for (int k = 0; k < 7; ++k) {
            narrowRest = NextRecordField(narrowRest, k < 6 ? ' ' : '=');
            wideRest = NextRecordField(wideRest, QLatin1Char(k < 6 ? ' ' : '='));
            QCOMPARE(QString(narrowRest), wideRest.toString());
        }
        QCOMPARE(QString(HumidityFieldOf(narrow)), HumidityFieldOf(wide).toString());
        // Several skips in one pass land where the steps one by one land.
        for (const char separator : {' ', '='}) {
            QLatin1StringView stepped = narrow;
            for (int count = 0; count <= 7; ++count) {
                // For count n, SkipRecordFields must equal n single NextRecordField steps from the
                // untrimmed text; count 0 instead returns the trimmed text.
                const QLatin1StringView skipped = SkipRecordFields(narrow, count, separator);
                QCOMPARE(QString(skipped), QString(count == 0 ? TrimRecordText(narrow) : stepped));
                // The QString overload must land on the same text.
                QCOMPARE(SkipRecordFields(wide, count, QLatin1Char(separator)).toString(), QString(skipped));
                stepped = NextRecordField(stepped, separator);
            }
        }
        ++compared;
    }
    // This keeps the filter from dropping nearly all lines, which would let the test pass while
    // comparing little.
    QVERIFY(compared > 1000);
}

void TestRecordLine::decimation_data()
{
    QTest::addColumn<int>("skipData");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("filed"); // one character per accepted frame

    // A SkipData of 0 or 1 files every frame.
    QTest::newRow("SkipData 0") << 0 << 0 << QStringLiteral("11111");
    QTest::newRow("SkipData 1") << 1 << 1 << QStringLiteral("11111");
    // Starting at counter 3 with SkipData 3, the first frame is filed and then one in every three.
    QTest::newRow("SkipData 3 from start") << 3 << 3 << QStringLiteral("1001001");
    // Counter 5 already exceeds the lowered SkipData of 2, so the first frame is filed at once and
    // then every second one.
    QTest::newRow("lowered 10 to 2 at counter 5") << 2 << 5 << QStringLiteral("10101");
    // With counter 1 and SkipData 10, eight frames are dropped and the ninth is filed, then nine
    // are dropped and the tenth is filed.
    QTest::newRow("raised 2 to 10 at counter 1") << 10 << 1 << QStringLiteral("0000000010000000001");
    // A negative SkipData files every frame.
    QTest::newRow("negative SkipData") << -4 << 0 << QStringLiteral("111");
    // With counter and SkipData both at INT_MAX, the row expects the first frame filed and the
    // next two not.
    QTest::newRow("counter at INT_MAX") << INT_MAX << INT_MAX << QStringLiteral("100");
}

void TestRecordLine::decimation()
{
    QFETCH(int, skipData);
    QFETCH(int, counter);
    QFETCH(QString, filed);
    QString got;
    // The same counter variable is passed to every call, one call per expected character.
    for (int k = 0; k < filed.size(); ++k)
        got += DecimationFiles(counter, skipData) ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(got, filed);
}

void TestRecordLine::pendingText()
{
    QString pending;
    // AppendPending puts CRLF before the line rather than after, so after two lines the text
    // starts with a break and ends with L2.
    AppendPending(pending, QStringLiteral("L1"));
    QCOMPARE(pending, QStringLiteral("\r\nL1"));
    AppendPending(pending, QStringLiteral("L2"));
    QCOMPARE(pending, QStringLiteral("\r\nL1\r\nL2"));
}

void TestRecordLine::localSecondClock_data()
{
    QTest::addColumn<QByteArray>("zone"); // POSIX rules, so no zone files are needed
    QTest::addColumn<QList<qint64>>("instants");
    QTest::addColumn<QList<int>>("offsets"); // seconds east of UTC at each, so the zone is known to be in force
    // Converts a UTC calendar time with milliseconds to epoch milliseconds, so rows can name
    // instants exactly at and around switch-overs.
    const auto utc = [](int year, int month, int day, int h, int m, int s, int ms) {
        return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), Qt::UTC).toMSecsSinceEpoch();
    };
    // Summer time begins at 01:00 UTC on the last Sunday of March and ends at
    // 01:00 UTC on the last Sunday of October.
    QTest::newRow("summer time on and off") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3")
                                            << QList<qint64>{utc(2024, 3, 31, 0, 59, 59, 0), utc(2024, 3, 31, 0, 59, 59, 999),
                                                             utc(2024, 3, 31, 1, 0, 0, 0), utc(2024, 3, 31, 1, 0, 0, 1),
                                                             utc(2024, 10, 27, 0, 59, 59, 999), utc(2024, 10, 27, 1, 0, 0, 0),
                                                             utc(2024, 10, 27, 1, 0, 0, 500)}
                                            << QList<int>{3600, 3600, 7200, 7200, 7200, 3600, 3600};
    // Half an hour of summer time on a half-hour offset.
    QTest::newRow("Lord Howe") << QByteArray("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0")
                               << QList<qint64>{utc(2024, 10, 5, 15, 29, 59, 999), utc(2024, 10, 5, 15, 30, 0, 0),
                                                utc(2024, 10, 5, 15, 30, 0, 999)}
                               << QList<int>{37800, 39600, 39600};
    // The system clock set back, to an earlier second and within one.
    QTest::newRow("clock set back") << QByteArray("MSK-3")
                                    << QList<qint64>{utc(2024, 12, 14, 19, 5, 7, 900), utc(2024, 12, 14, 19, 5, 7, 100),
                                                     utc(2024, 12, 14, 19, 5, 6, 999), utc(2024, 12, 14, 19, 5, 7, 0)}
                                    << QList<int>(4, 10800);
    // Negative milliseconds must fall to the earlier second: -1 ms is 23:59:59.999 UTC on 31
    // December 1969, so it reads 02:59:59 in MSK-3, not 03:00:00.
    QTest::newRow("before 1970") << QByteArray("MSK-3") << QList<qint64>{-1001, -1000, -999, -1, 0, 999, 1000}
                                 << QList<int>(7, 10800);
}

// Every instant reads as a conversion of its own would read it, to the second.
void TestRecordLine::localSecondClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(QList<qint64>, instants);
    QFETCH(QList<int>, offsets);
    const QByteArray oldZone = qgetenv("TZ");
    // Both the value and whether TZ was set at all are saved, so an unset TZ is unset again rather
    // than left set to an empty value.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", oldZone);
        else
            qunsetenv("TZ");
        // tzset makes the C runtime reread TZ; without it, the restored zone would not take effect
        // for the tests that follow.
        tzset();
    });
    qputenv("TZ", zone);
    // TZ is reread before the clock is built, so both the clock and QDateTime's local time use the
    // row's zone.
    tzset();
    LocalSecondClock clock;
    for (qsizetype k = 0; k < instants.size(); ++k) {
        const qint64 instant = instants.at(k);
        // The reference is a fresh QDateTime conversion of each instant, compared only down to the
        // second.
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime);
        const QDateTime got = clock.at(instant);
        const QString context = QString::number(instant);
        QVERIFY2(got.date() == expected.date(), qPrintable(context));
        QVERIFY2(got.time() == QTime(expected.time().hour(), expected.time().minute(), expected.time().second()),
                 qPrintable(context + " " + got.toString(Qt::ISODateWithMs) + " " + expected.toString(Qt::ISODateWithMs)));
        // Matching the listed offset shows that the row's zone, not the machine's, was in force.
        QCOMPARE(got.offsetFromUtc(), offsets.at(k));
    }
}

QTEST_GUILESS_MAIN(TestRecordLine)
#include "tst_record_line.moc"
