#include "core/daily_stats.h"
#include "core/record_filing.h"

#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

#include <csignal>
#include <sys/resource.h>

class TestDailyStats : public QObject
{
    Q_OBJECT
private slots:
    void path();
    void firstWritesCreateFolderAndFile();
    void emptyPendingOnlyCreates();
    void blockedFolderKeepsPendingUntilFixed();
    void missingDataFolder_data();
    void missingDataFolder();
    void failedWriteLeavesNoPart();
};

namespace {

const QDate Day(2024, 3, 5);

// What the data path does on every tick: write, and empty the pending text
// only when the write succeeded.
void tick(const QString &exeDir, const QDate &date, QString &pending)
{
    if (AppendDailyStats(exeDir, date, pending))
        pending.clear();
}

} // namespace

void TestDailyStats::path()
{
    QCOMPARE(DailyStatsPath(QStringLiteral("/opt/inc"), Day), QStringLiteral("/opt/inc/log/2024-03-05.txt"));
}

void TestDailyStats::firstWritesCreateFolderAndFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString pending;
    for (const char *line : {"T1=37,5  L1", "T1=37,6  L2", "Т1 typed"}) {
        AppendPending(pending, QString::fromUtf8(line));
        tick(dir.path(), Day, pending);
        QVERIFY(pending.isEmpty());
    }
    QCOMPARE(testsupport::ReadBytes(dir.filePath("log/2024-03-05.txt"), "<unreadable>"),
             QByteArray("\r\nT1=37,5  L1\r\nT1=37,6  L2\r\n\xd0\xa2\x31 typed"));
    // Another day goes to a file of its own.
    AppendPending(pending, QStringLiteral("L4"));
    tick(dir.path(), Day.addDays(1), pending);
    QCOMPARE(testsupport::ReadBytes(dir.filePath("log/2024-03-06.txt"), "<unreadable>"), QByteArray("\r\nL4"));
}

void TestDailyStats::emptyPendingOnlyCreates()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(AppendDailyStats(dir.path(), Day, QString()));
    QVERIFY(QFileInfo(dir.filePath("log")).isDir());
    QCOMPARE(testsupport::ReadBytes(dir.filePath("log/2024-03-05.txt"), "<unreadable>"), QByteArray());
    // An existing file is left as it is.
    QVERIFY(AppendDailyStats(dir.path(), Day, QStringLiteral("\r\nL1")));
    QVERIFY(AppendDailyStats(dir.path(), Day, QString()));
    QCOMPARE(testsupport::ReadBytes(dir.filePath("log/2024-03-05.txt"), "<unreadable>"), QByteArray("\r\nL1"));
}

// "log" taken by a plain file: no folder can be made there, whoever runs the
// test. The lines wait and all reach the file once the way is clear.
void TestDailyStats::blockedFolderKeepsPendingUntilFixed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile blocker(dir.filePath("log"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QString pending;
    for (const char *line : {"L1", "L2"}) {
        AppendPending(pending, QString::fromLatin1(line));
        tick(dir.path(), Day, pending);
    }
    QCOMPARE(pending, QStringLiteral("\r\nL1\r\nL2"));

    QVERIFY(QFile::remove(dir.filePath("log")));
    AppendPending(pending, QStringLiteral("L3"));
    tick(dir.path(), Day.addDays(1), pending); // the date of the write that succeeds
    QVERIFY(pending.isEmpty());
    QCOMPARE(testsupport::ReadBytes(dir.filePath("log/2024-03-06.txt"), "<unreadable>"), QByteArray("\r\nL1\r\nL2\r\nL3"));
}

// The executable's folder gone (its medium pulled out) is not made anew
// somewhere else; the user's data folder is made the whole way down.
void TestDailyStats::missingDataFolder_data()
{
    QTest::addColumn<LogFolderCreation>("folders");
    QTest::addColumn<bool>("written");
    QTest::newRow("beside the executable") << LogFolderCreation::LogOnly << false;
    QTest::newRow("user's data folder") << LogFolderCreation::WithParents << true;
}

void TestDailyStats::missingDataFolder()
{
    QFETCH(LogFolderCreation, folders);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dataDir = dir.filePath("gone/incumon");
    QString pending = QStringLiteral("\r\nL1");
    QCOMPARE(AppendDailyStats(dataDir, Day, pending, folders), written);
    QCOMPARE(QFileInfo::exists(dir.filePath("gone")), written);
    QCOMPARE(testsupport::ReadBytes(dataDir + "/log/2024-03-05.txt", "<none>"), written ? pending.toUtf8() : "<none>");
}

// A write cut short (here by the file size limit, which binds root as well)
// reports failure and leaves no half of the text behind, so the retry does
// not write the first lines twice.
void TestDailyStats::failedWriteLeavesNoPart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString pending;
    AppendPending(pending, QStringLiteral("L0"));
    tick(dir.path(), Day, pending);
    for (int i = 0; i < 5000; ++i)
        AppendPending(pending, QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:05:07"));

    bool ok = true;
    {
        const testsupport::FileSizeLimit limit(50000);
        ok = AppendDailyStats(dir.path(), Day, pending);
    }

    QVERIFY(!ok);
    const QString path = dir.filePath("log/2024-03-05.txt");
    QCOMPARE(testsupport::ReadBytes(path, "<unreadable>"), QByteArray("\r\nL0"));
    tick(dir.path(), Day, pending);
    QVERIFY(pending.isEmpty());
    QCOMPARE(QFileInfo(path).size(), qint64(4 + 5000 * 66));
}

QTEST_GUILESS_MAIN(TestDailyStats)
#include "tst_daily_stats.moc"
