#include "core/problem_log.h"

#include <QBuffer>
#include <QtTest>

// Problems the program carries on through, on standard error: one line with
// the time, once a minute per kind at most.
class TestProblemLog : public QObject
{
    Q_OBJECT
private slots:
    void oncePerKindPerMinute();
    void clockSetBackDoesNotSilence();
};

namespace {
const QDateTime Start(QDate(2024, 3, 5), QTime(21, 4, 9));

QStringList linesOf(QBuffer &out)
{
    QStringList lines = QString::fromUtf8(out.data()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

// A delivery failing on every frame for ten minutes gives one line a minute,
// each saying how many it stands for; another kind in between is not held
// back by it.
void TestProblemLog::oncePerKindPerMinute()
{
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    ProblemLog log(QStringLiteral("incumon"), &out);

    int written = 0;
    for (int s = 0; s < 600; s += 5)
        written += log.reportAt(QStringLiteral("delivery"), QStringLiteral("сбой приёма"), Start.addSecs(s));
    QCOMPARE(written, 10);
    QVERIFY(log.reportAt(QStringLiteral("daily-file"), QStringLiteral("файл не записан"), Start.addSecs(30)));
    QVERIFY(!log.reportAt(QStringLiteral("daily-file"), QStringLiteral("файл не записан"), Start.addSecs(89)));
    QVERIFY(log.reportAt(QStringLiteral("daily-file"), QStringLiteral("файл не записан"), Start.addSecs(90)));

    const QStringList lines = linesOf(out);
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.at(0), QStringLiteral("2024-03-05 21:04:09 incumon: сбой приёма"));
    QCOMPARE(lines.at(1), QStringLiteral("2024-03-05 21:05:09 incumon: сбой приёма (повторов с 21:04:09: 11)"));
    QCOMPARE(lines.at(10), QStringLiteral("2024-03-05 21:04:39 incumon: файл не записан"));
    QCOMPARE(lines.at(11), QStringLiteral("2024-03-05 21:05:39 incumon: файл не записан (повторов с 21:04:39: 1)"));
}

// A clock put back an hour must not keep a problem quiet for that hour.
void TestProblemLog::clockSetBackDoesNotSilence()
{
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    ProblemLog log(QStringLiteral("incumon-tall"), &out);
    QVERIFY(log.reportAt(QStringLiteral("port-reopen"), QStringLiteral("a"), Start));
    QVERIFY(log.reportAt(QStringLiteral("port-reopen"), QStringLiteral("b"), Start.addSecs(-3600)));
    QVERIFY(!log.reportAt(QStringLiteral("port-reopen"), QStringLiteral("c"), Start.addSecs(-3590)));
    QCOMPARE(linesOf(out).size(), 2);
    QVERIFY(linesOf(out).at(1).endsWith(QStringLiteral("incumon-tall: b")));
}

QTEST_GUILESS_MAIN(TestProblemLog)
#include "tst_problem_log.moc"
