#include "core/record_log.h"
#include "core/unsaved_log_recovery.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

using testsupport::ReadBytes;

// The record log of a run that ended unattended, in a file of its own, told
// about once at the next start.
class TestUnsavedLogRecovery : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void savedWholeAndToldOnce();
    void laterSavesReplaceTheRunsFile();
    void withdrawnFileIsNotTold();
    void runsOfTheSameSecondKeepTheirFiles();
    void failureSaysWhy();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    RecordLog m_log;
};

namespace {
const QDateTime Ended(QDate(2024, 3, 5), QTime(7, 8, 9));
const QString Line1 = QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  05.03.24 7:08:08");
const QString Line2 = QStringLiteral("typed by the user: Ж");
} // namespace

void TestUnsavedLogRecovery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_log.replaceAll(Line1 + QStringLiteral("\r\n") + Line2);
    m_log.setModified(true);
}

// In the log folder (made where missing), as a saved log is: every line with
// CR LF. The next start hears of it, the one after that no more.
void TestUnsavedLogRecovery::savedWholeAndToldOnce()
{
    UnsavedLogRecovery ending(m_dir->path(), LogFolderCreation::LogOnly);
    QString error;
    QVERIFY2(ending.save(m_log, Ended, &error), qPrintable(error));
    const QString expected = m_dir->filePath(QStringLiteral("log/unsaved-2024-03-05-070809.txt"));
    QCOMPARE(ending.path(), expected);
    QCOMPARE(ReadBytes(expected), (Line1 + QStringLiteral("\r\n") + Line2 + QStringLiteral("\r\n")).toUtf8());
    QVERIFY(m_log.isModified());

    UnsavedLogRecovery nextStart(m_dir->path(), LogFolderCreation::LogOnly);
    QCOMPARE(nextStart.takeUntold(), QStringList{expected});
    QCOMPARE(UnsavedLogRecovery(m_dir->path(), LogFolderCreation::LogOnly).takeUntold(), QStringList());
    QVERIFY(QFile::exists(expected));
}

// A commit of the session and then its end: one file, holding the log of the end.
void TestUnsavedLogRecovery::laterSavesReplaceTheRunsFile()
{
    UnsavedLogRecovery ending(m_dir->path(), LogFolderCreation::LogOnly);
    QString error;
    QVERIFY(ending.save(m_log, Ended, &error));
    m_log.append(QStringLiteral("filed after the commit"));
    QVERIFY(ending.save(m_log, Ended.addSecs(30), &error));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("log"))).entryList(QDir::Files),
             QStringList{QStringLiteral("unsaved-2024-03-05-070809.txt")});
    QVERIFY(ReadBytes(ending.path()).endsWith("filed after the commit\r\n"));
    QCOMPARE(UnsavedLogRecovery(m_dir->path(), LogFolderCreation::LogOnly).takeUntold(), QStringList{ending.path()});
}

// A logout cancelled and the program closed in order later: no news at the next start.
void TestUnsavedLogRecovery::withdrawnFileIsNotTold()
{
    UnsavedLogRecovery earlier(m_dir->path(), LogFolderCreation::LogOnly);
    UnsavedLogRecovery cancelled(m_dir->path(), LogFolderCreation::LogOnly);
    QString error;
    QVERIFY(earlier.save(m_log, Ended.addDays(-1), &error));
    QVERIFY(cancelled.save(m_log, Ended, &error));
    cancelled.withdraw();
    QVERIFY(QFile::exists(cancelled.path()));
    QCOMPARE(UnsavedLogRecovery(m_dir->path(), LogFolderCreation::LogOnly).takeUntold(), QStringList{earlier.path()});
}

// The other edition ending in the same second (the folder is shared).
void TestUnsavedLogRecovery::runsOfTheSameSecondKeepTheirFiles()
{
    UnsavedLogRecovery wide(m_dir->path(), LogFolderCreation::LogOnly);
    UnsavedLogRecovery tall(m_dir->path(), LogFolderCreation::LogOnly);
    QString error;
    QVERIFY(wide.save(m_log, Ended, &error));
    QVERIFY(tall.save(m_log, Ended, &error));
    QVERIFY(wide.path() != tall.path());
    QCOMPARE(QFileInfo(tall.path()).fileName(), QStringLiteral("unsaved-2024-03-05-070809-2.txt"));
    QCOMPARE(UnsavedLogRecovery(m_dir->path(), LogFolderCreation::LogOnly).takeUntold(),
             (QStringList{wide.path(), tall.path()}));
}

// A log folder that cannot be made (a file stands in its way, which binds
// root as well): false, and the reason names the folder.
void TestUnsavedLogRecovery::failureSaysWhy()
{
    testsupport::WriteBytes(m_dir->filePath(QStringLiteral("log")), "not a folder");
    UnsavedLogRecovery ending(m_dir->path(), LogFolderCreation::LogOnly);
    QString error;
    QVERIFY(!ending.save(m_log, Ended, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("log")))), qPrintable(error));
    QCOMPARE(UnsavedLogRecovery(m_dir->path(), LogFolderCreation::LogOnly).takeUntold(), QStringList());
}

QTEST_GUILESS_MAIN(TestUnsavedLogRecovery)
#include "tst_unsaved_log_recovery.moc"
